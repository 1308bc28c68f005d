// The browser side of the virtual PC's host: the page's clock and event loop, the canvas and
// Web Audio. The page (web/page.js) fills in Module.lumo with its hooks; everything here reaches
// the page only through them.
mergeInto(LibraryManager.library, {
  $LumoWait: {
    wake: null,
    timer: 0,
    channel: null,
    resume: function() {
      var wake = LumoWait.wake;
      if (!wake) return;
      LumoWait.wake = null;
      if (LumoWait.timer) clearTimeout(LumoWait.timer);
      LumoWait.timer = 0;
      try {
        wake();
      } catch (e) {
        // The program's end unwinds the show's stack out of here: that is no error of the page.
        if (!(e instanceof ExitStatus) && e !== 'unwind') throw e;
      }
    },
    // Resumes the show on the next turn of the event loop: a message comes back without the
    // clamp of a timer.
    soon: function() {
      if (!LumoWait.channel) {
        LumoWait.channel = new MessageChannel();
        LumoWait.channel.port1.onmessage = LumoWait.resume;
      }
      LumoWait.channel.port2.postMessage(0);
    },
    // A key press: a waiting show looks at once.
    poke: function() {
      if (LumoWait.wake) LumoWait.soon();
    },
  },

  // Lets the browser run until `ms` milliseconds from now have passed (or a key comes), then
  // resumes the show where it waited. 0 only lets the page's queued work run.
  lumo_host_wait__deps: ['$LumoWait'],
  lumo_host_wait__sig: 'vd',
  lumo_host_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      LumoWait.wake = wakeUp;
      // The browser's timers count whole milliseconds and drop the fraction: a wait of 1.7 ms
      // would come back after 1 ms, too early, and the show would only wait again.
      if (ms > 0)
        LumoWait.timer = setTimeout(LumoWait.resume, Math.ceil(ms));
      else
        LumoWait.soon();
      if (Module.lumo && Module.lumo.onWait) Module.lumo.onWait();
    });
  },

  // Where the C stack stood when the show's entry was first called: a run again from the start
  // begins there.
  lumo_mark_show_stack__deps: ['$LumoWait'],
  lumo_mark_show_stack: function() { LumoWait.showStack = stackSave(); },

  // A seek back: the show's stack unwinds to the browser as in a wait, but is never wound back.
  // On the next turn what was saved of it is freed, the C stack is set back to where the entry
  // was first called, and the show starts again from its entry (lumo_run_again).
  lumo_host_restart__deps: ['$LumoWait'],
  lumo_host_restart__sig: 'v',
  lumo_host_restart: function() {
    return Asyncify.handleSleep(function() {
      if (LumoWait.timer) clearTimeout(LumoWait.timer);
      LumoWait.timer = 0;
      LumoWait.wake = null;
      setTimeout(function() {
        if (Asyncify.currData) _free(Asyncify.currData);
        Asyncify.currData = null;
        {{{ runtimeKeepalivePop(); }}}
        stackRestore(LumoWait.showStack);
        try {
          Module['_lumo_run_again']();
        } catch (e) {
          if (!(e instanceof ExitStatus) && e !== 'unwind') throw e;
        }
      }, 0);
    });
  },

  lumo_host_poke__deps: ['$LumoWait'],
  lumo_host_poke: function() { LumoWait.poke(); },

  // The display: the mode's size (0 × 0: text mode) and the newest picture, RGBA at `rgba`.
  lumo_display_mode: function(width, height) {
    if (Module.lumo && Module.lumo.displayMode) Module.lumo.displayMode(width, height);
  },
  lumo_display_frame: function(rgba, width, height) {
    if (Module.lumo && Module.lumo.displayFrame) Module.lumo.displayFrame(rgba, width, height);
  },

  // A screenshot that the show's clock made due: RGB bytes, width × height × 3, and the shape of
  // its pixels for its PNG, x wide for y tall (0:0: none told).
  lumo_screenshot: function(name, rgb, width, height, shapeX, shapeY) {
    if (Module.lumo && Module.lumo.screenshot)
      Module.lumo.screenshot(UTF8ToString(name), HEAPU8.slice(rgb, rgb + width * height * 3), width, height,
        [shapeX, shapeY]);
  },

  // The host's audio output: the page's Web Audio graph, fed from lumo_audio_render.
  lumo_audio_open: function() {
    return Module.lumo && Module.lumo.audioOpen ? (Module.lumo.audioOpen() ? 1 : 0) : 0;
  },
  lumo_audio_pause: function(paused) {
    if (Module.lumo && Module.lumo.audioPause) Module.lumo.audioPause(!!paused);
  },
  lumo_audio_close: function() {
    if (Module.lumo && Module.lumo.audioClose) Module.lumo.audioClose();
  },

  // The viewer's gain on the page's output (its volume and mute).
  lumo_audio_gain: function(gain) {
    if (Module.lumo && Module.lumo.audioGain) Module.lumo.audioGain(gain);
  },

  // A viewer command was taken: the on-screen display's model may say something new.
  lumo_viewer_changed: function() {
    if (Module.lumo && Module.lumo.viewerChanged) Module.lumo.viewerChanged();
  },

  // While held, what the show prints does not reach the page (it printed it before).
  lumo_hold_output: function(held) {
    if (Module.lumo && Module.lumo.holdOutput) Module.lumo.holdOutput(!!held);
  },

  // The viewer's pause: whether the machine stands still, and at what show time.
  lumo_pause_shown: function(paused, showTime) {
    if (Module.lumo && Module.lumo.pauseShown) Module.lumo.pauseShown(!!paused, showTime);
  },
});
