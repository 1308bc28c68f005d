// The page around the show: the start button, the canvas, the keys, fullscreen, the sound, a
// data set of the viewer's own, the viewer's keys with their on-screen display and help, and the
// virtual clock for tests.
//
// URL parameters:
//   ?fast            the virtual clock, without sound: starts at once, runs as fast as it can
//   &shots=5,40,100  screenshots at those show times (seconds), kept in lumoState.shots with the
//                    SHA-256 of their RGB pixels and a PNG (with its pixel shape, as natively)
//   &keys=3.5:space  scripted keys, as lumo --keys
//   &headless        no picture on the page (the virtual clock's pure speed)
//   &wait            with ?fast: wait for the Start button (to choose files of one's own first)
//   ?sound=none      real time without sound (as lumo --sound none: frames as on the virtual clock)
//   &hires=2         the 3D scenes drawn at 2 (or 4) times 320x200, as lumo --hires; the canvas
//                    takes the size of each picture
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const fast = params.has('fast');
  const headless = params.has('headless');
  const shots = params.get('shots');
  const keys = params.get('keys');
  const hires = params.get('hires');
  const silent = params.get('sound') === 'none';

  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas'), text = $('text'), screen = $('screen'), overlay = $('overlay');
  const startButton = $('start'), againButton = $('again'), panel = $('start-panel');
  const context2d = canvas.getContext('2d', { alpha: false });

  // What a test (or a curious viewer in the console) can read.
  const state = window.lumoState = {
    phase: 'loading',      // loading, ready, running, ended
    status: null,          // exit status
    console: '',           // what the program wrote to its console
    framesDrawn: 0,        // pictures put on the canvas
    firstFrameMs: null,    // from navigation start to the first picture
    runStartMs: null, runEndMs: null,
    shots: [],             // { name, width, height, sha256, png }
    audio: { state: 'none', fed: 0, played: 0, starved: 0, peak: 0, gain: 1 },
    mode: [0, 0],
    paused: null,          // the show time at which the viewer's pause holds the machine
    saved: [],             // the names of the pictures saved with F12
    osd: { alpha: 0, lines: ['', ''], help: [] },  // the viewer's display as the page shows it
  };

  // ---- the data set: the default one packed with the page, or the viewer's own ----------------

  let ownFiles = null;  // [{ path: 'TEXTURES/NUV.GIF', data: Uint8Array }] or null
  let ownName = '';

  // The files of a data set are those below the folder that holds the module; a folder or zip
  // usually has one level (its own name) above that.
  function rootOf(paths) {
    let best = null;
    for (const p of paths) {
      const parts = p.split('/');
      if (/\.s3m$/i.test(parts[parts.length - 1])) {
        const dir = parts.slice(0, -1).join('/');
        if (best === null || dir.length < best.length) best = dir;
      }
    }
    return best === null ? '' : best;
  }

  function keepOwn(files, name) {
    const root = rootOf(files.map((f) => f.path));
    ownFiles = [];
    for (const f of files) {
      if (root && !f.path.startsWith(root + '/')) continue;
      const path = root ? f.path.slice(root.length + 1) : f.path;
      if (path && !path.endsWith('/')) ownFiles.push({ path, data: f.data });
    }
    ownName = name;
    $('data-name').textContent = `${name} (${ownFiles.length} files)`;
    $('error').textContent = '';
  }

  $('own-folder').addEventListener('change', async (e) => {
    const list = Array.from(e.target.files);
    if (!list.length) return;
    const files = [];
    for (const f of list)
      files.push({ path: f.webkitRelativePath || f.name, data: new Uint8Array(await f.arrayBuffer()) });
    keepOwn(files, list[0].webkitRelativePath ? list[0].webkitRelativePath.split('/')[0] : 'your folder');
  });

  $('own-zip').addEventListener('change', async (e) => {
    const f = e.target.files[0];
    if (!f) return;
    try {
      keepOwn(await readZip(new Uint8Array(await f.arrayBuffer())), f.name);
    } catch (err) {
      $('error').textContent = `${f.name}: ${err.message}`;
    }
  });

  // A zip archive's files, from its central directory: stored or deflated entries.
  async function readZip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 65557); --i)
      if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
    if (end < 0) throw new Error('not a zip file');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const decoder = new TextDecoder();
    const files = [];
    for (let n = 0; n < count; ++n) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new Error('damaged zip directory');
      const method = view.getUint16(at + 10, true);
      const packed = view.getUint32(at + 20, true);
      const nameLength = view.getUint16(at + 28, true);
      const extraLength = view.getUint16(at + 30, true);
      const commentLength = view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)).replace(/\\/g, '/');
      at += 46 + nameLength + extraLength + commentLength;
      if (name.endsWith('/')) continue;
      if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) throw new Error(`damaged entry ${name}`);
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      const raw = bytes.subarray(start, start + packed);
      let data;
      if (method === 0) data = raw.slice();
      else if (method === 8) data = await inflate(raw);
      else throw new Error(`${name}: compression method ${method} is not supported`);
      files.push({ path: name, data });
    }
    return files;
  }

  async function inflate(raw) {
    const stream = new Blob([raw]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // ---- the picture -------------------------------------------------------------------------

  let module = null;
  let frame = null;        // { ptr, width, height } of the newest picture
  let frameNew = false;
  let drawPending = false;  // a refresh is asked for
  let image = null, imageBuffer = null;

  function layout() {
    const w = screen.clientWidth, h = screen.clientHeight;
    let cw = w, ch = Math.floor(w * 3 / 4);
    if (ch > h) { ch = h; cw = Math.floor(h * 4 / 3); }
    for (const el of [canvas, text, overlay]) {
      el.style.width = cw + 'px';
      el.style.height = ch + 'px';
    }
    // The text screen: 80 columns and 25 lines of it fit the picture's place.
    text.style.padding = Math.floor(ch / 40) + 'px';
    text.style.fontSize = Math.max(6, Math.floor(Math.min(ch * 0.95 / 25 / 1.25, cw * 0.95 / 80 / 0.61))) + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  function showText() {
    text.textContent = state.console;
  }

  // The newest picture goes on the canvas at the page's next refresh; a refresh comes only when
  // there is a new picture to show.
  function draw() {
    drawPending = false;
    if (!frameNew || !module) return;
    frameNew = false;
    const { ptr, width, height } = frame;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = null;
    }
    const heap = module.HEAPU8.buffer;
    if (!image || imageBuffer !== heap || image.ptr !== ptr) {
      image = new ImageData(new Uint8ClampedArray(heap, ptr, width * height * 4), width, height);
      image.ptr = ptr;
      imageBuffer = heap;
    }
    context2d.putImageData(image, 0, 0);
    if (state.framesDrawn++ === 0) state.firstFrameMs = performance.now();
  }

  // ---- the sound ---------------------------------------------------------------------------

  const RATE = 48000;
  const LEAD = 3072;   // frames mixed ahead of the output (64 ms)
  const BLOCK = 512;   // frames the module player mixes at a time, as natively
  let audio = null;    // { context, node, played, post } while the page has an output
  let feeding = false;

  async function openAudio() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return null;
    const context = new AudioContextClass({ sampleRate: RATE, latencyHint: 'interactive' });
    await context.resume();
    const a = { context, node: null, played: 0, queue: [] };
    if (context.audioWorklet) {
      await context.audioWorklet.addModule('audio-worklet.js');
      a.node = new AudioWorkletNode(context, 'lumo-output', { numberOfInputs: 0, outputChannelCount: [2] });
      // The output says how far it has played every 21 ms; that is when the next blocks are
      // mixed (and the show's waits look too).
      a.node.port.onmessage = (e) => {
        a.played = e.data.played;
        state.audio.played = e.data.played;
        state.audio.starved = e.data.starved;
        feed();
      };
      a.post = (l, r) => a.node.port.postMessage({ left: l, right: r }, [l.buffer, r.buffer]);
    } else {
      // Pages that are not served from a secure origin have no audio worklets.
      a.node = context.createScriptProcessor(1024, 0, 2);
      let offset = 0;
      a.node.onaudioprocess = (e) => {
        const l = e.outputBuffer.getChannelData(0), r = e.outputBuffer.getChannelData(1);
        let i = 0;
        while (i < l.length && a.queue.length) {
          const [bl, br] = a.queue[0];
          const take = Math.min(l.length - i, bl.length - offset);
          l.set(bl.subarray(offset, offset + take), i);
          r.set(br.subarray(offset, offset + take), i);
          i += take; offset += take; a.played += take;
          if (offset === bl.length) { a.queue.shift(); offset = 0; }
        }
        if (i < l.length) {
          l.fill(0, i); r.fill(0, i);
          if (a.played > 0) state.audio.starved++;
        }
        state.audio.played = a.played;
        feed();
      };
      a.post = (l, r) => a.queue.push([l, r]);
    }
    // The viewer's volume and mute (9, 0, m) on the output, after the samples.
    a.gain = context.createGain();
    a.gain.gain.value = state.audio.gain;
    a.node.connect(a.gain);
    a.gain.connect(context.destination);
    return a;
  }

  // Mixes what the output will need next from the show's module player, in blocks, and hands it
  // over in one piece.
  function feed() {
    if (!audio || !feeding || !module) return;
    state.audio.state = audio.context.state;
    // A page in the background gets its timers once a second: the music plays on from a longer
    // queue meanwhile.
    const lead = document.hidden ? 2 * RATE : LEAD;
    const need = lead - (state.audio.fed - audio.played);
    if (need <= 0) return;
    const blocks = Math.ceil(need / BLOCK);
    const l = new Float32Array(blocks * BLOCK), r = new Float32Array(blocks * BLOCK);
    for (let b = 0; b < blocks; ++b) {
      const at = module._lumo_audio_render(BLOCK) >> 2;
      const heap = module.HEAPF32;
      l.set(heap.subarray(at, at + BLOCK), b * BLOCK);
      r.set(heap.subarray(at + BLOCK, at + 2 * BLOCK), b * BLOCK);
      state.audio.peak = Math.max(state.audio.peak, heap[at + 2 * BLOCK]);
    }
    audio.post(l, r);
    state.audio.fed += blocks * BLOCK;
  }

  // While the music is held (the viewer's pause, the show's end) the output is suspended: the
  // browser's audio threads then rest too.
  function holdAudio(held) {
    if (!audio || audio.context.state !== (held ? 'running' : 'suspended')) return;
    const a = audio;
    (held ? a.context.suspend() : a.context.resume())
      .then(() => { if (audio === a) state.audio.state = a.context.state; }, () => {});
  }

  const hooks = {
    onWait: feed,
    pauseShown(paused, showTime) {
      state.paused = paused ? showTime : null;
      viewerChanged();
    },
    viewerChanged,
    holdOutput(held) { outputHeld = held; },
    audioGain(gain) {
      if (audio) audio.gain.gain.value = gain;
      state.audio.gain = audio ? audio.gain.gain.value : gain;
    },
    displayMode(width, height) {
      state.mode = [width, height];
      if (headless) return;
      const graphics = width > 0;
      canvas.style.display = graphics ? 'block' : 'none';
      text.style.display = graphics ? 'none' : 'block';
      if (!graphics) { frameNew = false; showText(); }
      layout();
    },
    displayFrame(ptr, width, height) {
      if (headless) return;
      frame = { ptr, width, height };
      frameNew = true;
      if (!drawPending) {
        drawPending = true;
        requestAnimationFrame(draw);
      }
    },
    screenshot(name, rgb, width, height, shape) {
      const shot = { name, width, height, sha256: null, png: null };
      state.shots.push(shot);
      crypto.subtle.digest('SHA-256', rgb).then((d) => {
        shot.sha256 = Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');
      });
      const c = document.createElement('canvas');
      c.width = width; c.height = height;
      const g = c.getContext('2d');
      const rgba = new ImageData(width, height);
      for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
        rgba.data[j] = rgb[i]; rgba.data[j + 1] = rgb[i + 1]; rgba.data[j + 2] = rgb[i + 2]; rgba.data[j + 3] = 255;
      }
      g.putImageData(rgba, 0, 0);
      shot.png = pngDataUrl(withPixelShape(pngBytes(c.toDataURL('image/png')), shape));
    },
    audioOpen() { return !!audio; },
    audioPause(paused) {
      feeding = !paused;
      if (feeding) {
        feed();
        holdAudio(false);
      } else {
        if (audio && audio.node.port) audio.node.port.postMessage({ clear: true });
        holdAudio(true);
      }
    },
    audioClose() {
      feeding = false;
      holdAudio(true);
    },
  };

  let outputHeld = false;  // a seek back runs the show again: what it prints it printed before

  function write(line) {
    state.console += line + '\n';
    if (state.mode[0] === 0) showText();
  }

  // ---- keys ----------------------------------------------------------------------------------

  // KeyboardEvent.code to set-1 scancodes; grey keys send the 0xE0 prefix first.
  const SCANCODES = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
    Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
    BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20,
    KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D,
    KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
    Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
    CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
    Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
    Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
    NumpadDecimal: 0x53, F11: 0x57, F12: 0x58,
  };
  const GREY = {
    NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47,
    ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50,
    PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const held = new Map();  // code -> [scancode, extended]

  function key(e, down) {
    if (down && ((e.code === 'Enter' && e.altKey) || e.code === 'F11')) {
      e.preventDefault();
      if (!e.repeat) {
        toggleFullscreen();
        if (state.phase === 'running' && module) module._lumo_viewer(VIEWER.FULLSCREEN, NaN);
      }
      return;
    }
    if (state.phase !== 'running' || !module) return;
    if (viewerKey(e, down)) return;
    let code = SCANCODES[e.code], extended = false;
    if (code === undefined && GREY[e.code] !== undefined) { code = GREY[e.code]; extended = true; }
    if (code === undefined) return;
    // The browser keeps its own function keys and shortcuts; everything else is the show's.
    if (!/^F\d+$/.test(e.code) && !e.ctrlKey && !e.metaKey) e.preventDefault();
    if (down) held.set(e.code, [code, extended]); else held.delete(e.code);
    module._lumo_key(code, down ? 1 : 0, extended ? 1 : 0);
  }
  // The viewer's keys, which the show never sees (none is one it reads: Esc, Space, P, O, I, the
  // arrows, keypad + and -); their commands are the engine's (platform/machine.h ViewerCommand).
  const VIEWER = {
    PAUSE: 0, STEP: 1, STEP_BACK: 2, SEEK: 3, PART_PREVIOUS: 4, PART_NEXT: 5, START: 6,
    VOLUME_DOWN: 7, VOLUME_UP: 8, MUTE: 9, OSD: 10, HELP: 11, SCREENSHOT: 12, FULLSCREEN: 13,
  };
  // code -> [command, argument (or a function of the event), whether a held key repeats it,
  // whether only while paused]
  const VIEWER_KEYS = {
    Pause: [VIEWER.PAUSE], F9: [VIEWER.PAUSE],
    Period: [VIEWER.STEP, NaN, true, true], Comma: [VIEWER.STEP_BACK, NaN, true, true],
    BracketLeft: [VIEWER.SEEK, (e) => (e.shiftKey ? -30 : -5), true],
    BracketRight: [VIEWER.SEEK, (e) => (e.shiftKey ? 30 : 5), true],
    PageUp: [VIEWER.PART_PREVIOUS], PageDown: [VIEWER.PART_NEXT], Home: [VIEWER.START],
    Digit9: [VIEWER.VOLUME_DOWN, NaN, true], Digit0: [VIEWER.VOLUME_UP, NaN, true],
    KeyM: [VIEWER.MUTE], Tab: [VIEWER.OSD], F1: [VIEWER.HELP], F12: [VIEWER.SCREENSHOT],
  };

  // True when the key is the viewer's (its press and its release then go no further).
  function viewerKey(e, down) {
    const entry = VIEWER_KEYS[e.code];
    if (!entry || e.ctrlKey || e.metaKey || e.altKey) return false;
    const [command, argument = NaN, repeats = false, whilePaused = false] = entry;
    if (whilePaused && state.paused === null) return false;
    e.preventDefault();
    if (!down || (e.repeat && !repeats)) return true;
    if (command === VIEWER.SCREENSHOT) savePicture();
    module._lumo_viewer(command, typeof argument === 'function' ? argument(e) : argument);
    return true;
  }

  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));
  // Keys held while the page loses the focus are let go.
  window.addEventListener('blur', () => {
    if (state.phase !== 'running' || !module) return;
    for (const [code, extended] of held.values()) module._lumo_key(code, 0, extended ? 1 : 0);
    held.clear();
  });

  // F12: the picture the page shows, at the show's own size, as a PNG download named by the
  // wall clock to the millisecond, as the native window saves it; the PNG says in its pHYs chunk
  // how its pixels are shaped on a 4:3 screen, as the native screenshots do.
  function savePicture() {
    if (state.mode[0] === 0 || state.framesDrawn === 0) return;
    const shape = pixelShape(canvas.width, canvas.height);
    const t = new Date(), two = (n) => String(n).padStart(2, '0');
    const name = `lumo-${t.getFullYear()}${two(t.getMonth() + 1)}${two(t.getDate())}-` +
      `${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}-${String(t.getMilliseconds()).padStart(3, '0')}.png`;
    canvas.toBlob(async (blob) => {
      if (!blob) return;
      const png = withPixelShape(new Uint8Array(await blob.arrayBuffer()), shape);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      state.saved.push(name);
      console.info(name);
    }, 'image/png');
  }

  // The shape [x, y] of a pixel of a width × height picture on a 4:3 screen, x wide for y tall, in
  // lowest terms (5:6 for 320x200, 640x400 and 1280x800; 1:1 for 640x480), as natively: a pixel
  // is 4/width of the screen across and 3/height of it down.
  function pixelShape(width, height) {
    const gcd = (a, b) => (b ? gcd(b, a % b) : a);
    const x = 4 * height, y = 3 * width, g = gcd(x, y);
    return [x / g, y / g];
  }

  // A canvas's PNG with a pHYs chunk after its IHDR (any pHYs of its own left out) for pixels of
  // `shape` [x, y]: pixels per unit across and down, the unit unknown, so a pixel x wide and y
  // tall has y across for x down. Without a shape (0:0) it is left as it is.
  function withPixelShape(png, shape) {
    if (!(shape[0] > 0 && shape[1] > 0)) return png;
    const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
    const phys = new Uint8Array(21);
    const p = new DataView(phys.buffer);
    p.setUint32(0, 9);
    phys.set([0x70, 0x48, 0x59, 0x73], 4);  // "pHYs"
    p.setUint32(8, shape[1]);
    p.setUint32(12, shape[0]);
    phys[16] = 0;
    p.setUint32(17, crc32(phys.subarray(4, 17)));
    const kept = [png.subarray(0, 8)];
    for (let at = 8; at + 12 <= png.length;) {
      const end = at + 12 + view.getUint32(at);
      const type = String.fromCharCode(...png.subarray(at + 4, at + 8));
      if (type !== 'pHYs') kept.push(png.subarray(at, end));
      if (type === 'IHDR') kept.push(phys);
      at = end;
    }
    const out = new Uint8Array(kept.reduce((n, c) => n + c.length, 0));
    kept.reduce((at, c) => (out.set(c, at), at + c.length), 0);
    return out;
  }

  // A PNG's bytes from a data URL, and back.
  function pngBytes(dataUrl) {
    const text = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  function pngDataUrl(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return 'data:image/png;base64,' + btoa(text);
  }

  // The CRC-32 of a PNG chunk (ISO 3309, as zlib's), by a table made on first use.
  let crcTable = null;
  function crc32(bytes) {
    if (!crcTable) {
      crcTable = new Uint32Array(256);
      for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c;
      }
    }
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // ---- the viewer's display, help and title ------------------------------------------------
  // Drawn by the page over the canvas (never into the show's picture), from the engine's model
  // (lumo_viewer_model): looked at when a viewer command was taken, then again only while the
  // display shows or fades, as the model says; the title once in a while besides.

  const osd = $('osd'), osdLines = [$('osd-line1'), $('osd-line2')], osdPosition = $('osd-position');
  const osdParts = $('osd-parts'), help = $('help');
  let viewerTimer = 0, viewerSeen = '', titleTimer = 0;

  function viewerChanged() {
    if (viewerTimer) clearTimeout(viewerTimer);
    viewerTimer = setTimeout(viewerUpdate, 0);
  }

  function viewerUpdate() {
    viewerTimer = 0;
    if (state.phase !== 'running' || !module) return;
    const model = module.UTF8ToString(module._lumo_viewer_model());
    const [head, line1, line2, title, ...helpLines] = model.split('\n');
    const [alpha, redrawMs, position, partCount, ...starts] = head.split(' ').map(Number);
    if (model !== viewerSeen) {
      viewerSeen = model;
      if (!headless && document.title !== title) document.title = title;
      state.osd = { alpha, lines: [line1, line2], help: helpLines };
      osd.style.opacity = alpha;
      osd.hidden = !(alpha > 0);
      if (alpha > 0) {
        if (osdLines[0].textContent !== line1) osdLines[0].textContent = line1;
        if (osdLines[1].textContent !== line2) osdLines[1].textContent = line2;
        osdPosition.style.width = (position * 100).toFixed(2) + '%';
        const marks = starts.slice(0, partCount).map((f) => (f * 100).toFixed(2)).join(' ');
        if (osdParts.dataset.marks !== marks) {
          osdParts.dataset.marks = marks;
          osdParts.replaceChildren(...starts.slice(0, partCount).map((f) => {
            const mark = document.createElement('span');
            mark.style.left = (f * 100).toFixed(2) + '%';
            return mark;
          }));
        }
      }
      const helpText = helpLines.join('\n');
      if (help.textContent !== helpText) help.textContent = helpText;
      help.hidden = helpLines.length === 0;
    }
    if (redrawMs > 0) viewerTimer = setTimeout(viewerUpdate, redrawMs);
  }

  function viewerStart() {
    titleTimer = setInterval(() => { if (!viewerTimer) viewerUpdate(); }, 500);
  }

  function viewerEnd() {
    clearInterval(titleTimer);
    clearTimeout(viewerTimer);
    titleTimer = viewerTimer = 0;
    viewerSeen = '';
    osd.hidden = help.hidden = true;
    state.osd = { alpha: 0, lines: ['', ''], help: [] };
    document.title = 'Lumo';
  }

  $('keys').addEventListener('click', () => {
    if (state.phase === 'running' && module) module._lumo_viewer(VIEWER.HELP, NaN);
    $('keys').blur();
  });

  // ---- fullscreen ----------------------------------------------------------------------------

  async function toggleFullscreen() {
    if (document.fullscreenElement) {
      await document.exitFullscreen();
      return;
    }
    await screen.requestFullscreen();
    // In fullscreen Esc would only leave fullscreen; with the keyboard lock it reaches the show.
    if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
  }
  $('fullscreen').addEventListener('click', () => { toggleFullscreen(); $('fullscreen').blur(); });

  // ---- running the show ----------------------------------------------------------------------

  function arguments_() {
    const args = ['--data', ownFiles ? '/own' : '/data'];
    if (fast) args.push('--fast', '--sound', 'none');
    else if (silent) args.push('--sound', 'none');
    if (headless) args.push('--headless');
    if (keys) args.push('--keys', keys);
    if (hires) args.push('--hires', hires);
    if (shots) args.push('--shot-at', shots, '--shot-dir', '/shots');
    return args;
  }

  function load() {
    state.phase = 'loading';
    return createLumo({
      lumo: hooks,
      print(line) { if (!outputHeld) write(line); },
      printErr: write,
      onExit(status) {
        state.status = status;
        end();
      },
    });
  }

  function end() {
    if (state.phase === 'ended') return;
    state.phase = 'ended';
    state.runEndMs = performance.now();
    feeding = false;
    holdAudio(true);
    viewerEnd();
    hooks.displayMode(0, 0);
    if (!fast) againButton.hidden = false;
  }

  async function run() {
    startButton.disabled = true;
    $('error').textContent = '';
    try {
      if (!fast && !silent && !audio) {
        try {
          audio = await openAudio();
        } catch (err) {
          audio = null;  // the show plays on without sound, as on a PC without a card
        }
      }
      if (!module) module = await load();
      if (ownFiles) {
        module.FS.mkdirTree('/own');
        for (const f of ownFiles) {
          const parts = f.path.split('/');
          if (parts.length > 1) module.FS.mkdirTree('/own/' + parts.slice(0, -1).join('/'));
          module.FS.writeFile('/own/' + f.path, f.data);
        }
      }
      if (shots) module.FS.mkdirTree('/shots');
    } catch (err) {
      $('error').textContent = `The show cannot start: ${err.message || err}`;
      startButton.disabled = false;
      return;
    }
    panel.style.display = 'none';
    state.phase = 'running';
    state.runStartMs = performance.now();
    viewerStart();
    text.style.display = 'block';
    layout();
    try {
      module.callMain(arguments_());
    } catch (err) {
      // The program's exit unwinds through here when it ends before its first wait.
      if (!(err && err.name === 'ExitStatus') && err !== 'unwind') {
        write(`lumo: ${err.message || err}`);
        end();
      }
    }
  }

  startButton.addEventListener('click', run);

  againButton.addEventListener('click', () => {
    // A fresh machine for every run: the program runs once per instance.
    againButton.hidden = true;
    module = null;
    frame = null;
    frameNew = false;
    image = null;
    state.console = '';
    state.framesDrawn = 0;
    state.status = null;
    state.audio.fed = 0;
    if (audio) {
      audio.played = 0;
      audio.node.disconnect();
      audio.context.close();
      audio = null;
    }
    state.audio.played = 0;
    canvas.style.display = 'none';
    text.style.display = 'none';
    panel.style.display = '';
    startButton.disabled = false;
    startButton.textContent = 'Start';
    state.phase = 'ready';
  });

  layout();
  load().then((m) => {
    module = m;
    state.phase = 'ready';
    startButton.disabled = false;
    startButton.textContent = 'Start';
    if (fast && !params.has('wait')) run();
  }).catch((err) => {
    startButton.textContent = 'Cannot load';
    $('error').textContent = String(err && err.message || err);
  });
})();
