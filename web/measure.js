// Sizes and speed of the web version, in headless Chromium on a local server:
//   [LUMO_PLAY_FROM=36 LUMO_PLAY_SECONDS=30] [LUMO_MEASURE_ROUNDS=3] node web/measure.js [NATIVE_LUMO] [DATA_DIR]
// Prints the sizes of what the page loads, the time to the first frame, the browser's CPU while
// the show plays in real time (all of Chromium's processes, in % of one core), the same for a bare
// page that only puts a new picture on a canvas of the same size at every refresh (what the
// browser's own compositing takes) and for that page playing sound as the show does, and the
// wall time of a virtual-clock run against the native build's. Needs web/build.sh to have run.
//
// The machine is shared: the show and the two bare pages are each timed ROUNDS times, in turns
// and for as long each, and the figures are the medians, the show's ratio to the bare page with
// sound the median of the rounds' ratios. Each figure comes with where it went, thread by thread
// (the renderer's main thread, its compositor, the GPU process, the audio threads, the rest), and
// the show's main thread is then profiled for a few seconds: the share of its WebAssembly (the
// engine, its music and the picture's conversions), of the page's scripts and of the browser's
// own work there; and traced, its tasks by kind: the show's turns (timers), the page's refreshes,
// the audio output's messages. So is the bare page's with sound.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const root = path.resolve(__dirname, '..');
// LUMO_WEB_SITE measures another build of the site (an older one, to compare).
const site = path.resolve(process.env.LUMO_WEB_SITE || path.join(root, 'build-web/site'));
const lumo = process.argv[2] || path.join(root, 'build/bin/lumo');
const data = process.argv[3] || path.join(root, 'build/data');
const { serveSite, launchBrowser } = require('./browser.js');
// The CPU is measured over PLAY_SECONDS of the show from PLAY_FROM seconds after its first frame.
const PLAY_SECONDS = Number(process.env.LUMO_PLAY_SECONDS || 20);
const PLAY_FROM = Number(process.env.LUMO_PLAY_FROM || 3);
const ROUNDS = Math.max(1, Number(process.env.LUMO_MEASURE_ROUNDS || 3));
const PROFILE_SECONDS = 5;

function size(name) {
  const bytes = fs.readFileSync(path.join(site, name));
  return { bytes: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
}

// The processes of the browser: its own and all below it, each with its type (renderer,
// gpu-process, utility, ...) and, for a utility process, what it serves (audio.mojom.AudioService).
function browserProcesses(rootPid) {
  const parent = new Map(), cmdline = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parent.set(+entry, +stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      cmdline.set(+entry, fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8'));
    } catch (err) { /* gone */ }
  }
  const below = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === rootPid) return true;
    return false;
  };
  const list = [];
  for (const [pid, cmd] of cmdline) {
    if (!below(pid)) continue;
    const type = /--type=([a-z-]+)/.exec(cmd);
    const sub = /--utility-sub-type=([\w.]+)/.exec(cmd);
    list.push({ pid, type: type ? type[1] : 'browser', sub: sub ? sub[1] : '' });
  }
  return list;
}

// Where a thread's time counts: the renderer's main thread (the page's scripts, its WebAssembly,
// style and paint), the renderer's compositor, the GPU process (which composites and scales in
// software without a GPU), the audio threads (the worklet, the output device, the audio
// service), the browser process, the rest.
const THREAD_GROUPS = ['rendererMain', 'compositor', 'gpuProcess', 'audio', 'browserProcess', 'other'];
function threadGroup(proc, tid, name) {
  if (proc.type === 'renderer') {
    if (tid === proc.pid) return 'rendererMain';
    if (/^Compositor/.test(name)) return 'compositor';
    if (/Audio|Realtime/.test(name)) return 'audio';
    return 'other';
  }
  if (proc.type === 'gpu-process') return 'gpuProcess';
  if (/Audio/.test(proc.sub)) return 'audio';
  if (proc.type === 'browser') return 'browserProcess';
  return 'other';
}

// CPU seconds used so far by the threads of the browser's processes, by group; threads that
// come and go between two samples count for what they used while both saw them.
function cpuByThread(rootPid) {
  const seconds = new Map();
  for (const proc of browserProcesses(rootPid)) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${proc.pid}/task`); } catch (err) { continue; }
    for (const tid of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${proc.pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        seconds.set(`${proc.pid}/${tid}`, { group: threadGroup(proc, +tid, name), s: (+fields[11] + +fields[12]) / 100 });
      } catch (err) { /* gone */ }
    }
  }
  return seconds;
}

// % of one core between two samples taken `wallSeconds` apart: the whole browser and each group.
function cpuPercent(before, after, wallSeconds) {
  const groups = Object.fromEntries(THREAD_GROUPS.map((g) => [g, 0]));
  let total = 0;
  for (const [key, { group, s }] of after) {
    const used = s - (before.has(key) ? before.get(key).s : 0);
    groups[group] += used;
    total += used;
  }
  const percent = (x) => +(100 * x / wallSeconds).toFixed(1);
  return { total: percent(total), byThread: Object.fromEntries(THREAD_GROUPS.map((g) => [g, percent(groups[g])])) };
}

// CPU over `seconds` from now, in % of one core.
async function timeCpu(page, pid, seconds) {
  const a = cpuByThread(pid), t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const b = cpuByThread(pid), t1 = Date.now();
  return { ...cpuPercent(a, b, (t1 - t0) / 1000), seconds: (t1 - t0) / 1000 };
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of a list of cpuPercent results, and the rounds' totals.
function medians(runs) {
  return {
    browserCpuPercentOfOneCore: +median(runs.map((r) => r.total)).toFixed(1),
    rounds: runs.map((r) => r.total),
    byThread: Object.fromEntries(THREAD_GROUPS.map((g) => [g, +median(runs.map((r) => r.byThread[g])).toFixed(1)])),
  };
}

// Where the time of the page's main thread goes, from a sampling profile: its WebAssembly (the
// show's engine, its music and the picture's conversions), the page's scripts (page.js), the
// runtime's glue (lumo.js), the browser's own work ((program): tasks, style, paint, the canvas)
// and its garbage collector, in % of one core. A call into the browser (putImageData,
// postMessage, setTimeout) counts for the script that made it.
async function profileMainThread(context, page, seconds) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 250 });
  await cdp.send('Profiler.start');
  await page.waitForTimeout(seconds * 1000);
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.detach();
  const byId = new Map(profile.nodes.map((n) => [n.id, n])), parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const kind = (id) => {
    for (let q = id; q !== undefined; q = parent.get(q)) {
      const { url, functionName, scriptId } = byId.get(q).callFrame;
      if (url.endsWith('.wasm')) return 'webAssembly';
      if (url.endsWith('/lumo.js')) return 'runtimeGlue';
      if (scriptId !== '0' && scriptId !== '-1') return 'pageScript';  // page.js, or the bare page's
      if (functionName === '(program)') return 'browserOwn';
      if (functionName === '(garbage collector)') return 'garbageCollector';
      if (functionName === '(idle)' || functionName === '(root)') return 'idle';
    }
    return 'browserOwn';
  };
  const time = {};
  for (let i = 0; i < profile.samples.length; ++i) {
    const k = kind(profile.samples[i]);
    time[k] = (time[k] || 0) + (profile.timeDeltas[i + 1] || 0);
  }
  const wall = profile.endTime - profile.startTime;
  const out = { seconds };
  for (const k of ['webAssembly', 'pageScript', 'runtimeGlue', 'browserOwn', 'garbageCollector'])
    out[k] = +(100 * (time[k] || 0) / wall).toFixed(2);
  return out;
}

// Where the renderer's main thread spends its time, from a trace of its tasks, in % of one core:
// timers (the show's turns: every wait of the show ends in one), the page's refreshes (the
// animation frame callbacks, which put the picture on the canvas, with style, paint and the
// commit to the compositor), messages (the audio output's reports, which the music is mixed on)
// and the rest.
async function traceMainThread(context, page, seconds) {
  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => { for (const ev of e.value) events.push(ev); });
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    traceConfig: { includedCategories: ['toplevel', 'devtools.timeline', 'blink', 'cc'] },
    transferMode: 'ReportEvents',
  });
  await page.waitForTimeout(seconds * 1000);
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  // The main thread is the one that runs the animation frames.
  const frames = new Map();
  for (const e of events)
    if (e.name === 'FireAnimationFrame') frames.set(`${e.pid}/${e.tid}`, (frames.get(`${e.pid}/${e.tid}`) || 0) + 1);
  const main = [...frames].sort((a, b) => b[1] - a[1])[0];
  const out = { seconds, busy: 0, timers: 0, refreshes: 0, messages: 0, other: 0 };
  if (!main) return out;
  const spans = events.filter((e) => `${e.pid}/${e.tid}` === main[0] && e.ph === 'X' && e.dur !== undefined)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const kinds = { 'TimerBase::run': 'timers', 'ProxyMain::BeginMainFrame': 'refreshes', 'SimpleWatcher::OnHandleReady': 'messages' };
  const us = { busy: 0, timers: 0, refreshes: 0, messages: 0 };
  let task = null;  // the top-level task open now
  for (const e of spans) {
    if (!task || e.ts >= task.ts + task.dur) {
      task = e;
      us.busy += e.dur;
    } else if (kinds[e.name] && !task.kind) {
      task.kind = kinds[e.name];
      us[task.kind] += task.dur;
    }
  }
  const percent = (x) => +(100 * x / 1e6 / seconds).toFixed(2);
  for (const k of Object.keys(us)) out[k] = percent(us[k]);
  out.other = +(out.busy - out.timers - out.refreshes - out.messages).toFixed(2);
  return out;
}

function browserPid(profile) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmd.includes(`--user-data-dir=${profile}`) && !cmd.includes('--type=')) return +entry;
    } catch (err) { /* gone */ }
  }
  return 0;
}

// The floor under the show's figure: a bare page that puts a new 320x200 picture on a canvas of
// the same size at every refresh, with nothing else to do; with `withSound`, the same page
// playing a near-silence through the page's own audio output, fed in the same way as the show's
// music (what the browser's compositing and its audio path take before the show does anything).
async function bareFloor(context, base, pid, shown, withSound, profiled) {
  const page = await context.newPage();
  try {
    await page.goto(base + 'index.html?wait');
    await page.setContent(`<body style="margin:0;background:#000"><button id="go">go</button>
      <canvas width="320" height="200"
      style="width:${shown[0]}px;height:${shown[1]}px;image-rendering:pixelated"></canvas></body>`);
    await page.evaluate((sound) => {
      document.getElementById('go').onclick = async () => {
        const g = document.querySelector('canvas').getContext('2d', { alpha: false });
        const image = new ImageData(320, 200), pixels = new Uint32Array(image.data.buffer);
        let n = 0;
        const draw = () => {
          pixels.fill(0xff000000 | (++n * 0x010305));
          g.putImageData(image, 0, 0);
          requestAnimationFrame(draw);
        };
        requestAnimationFrame(draw);
        if (!sound) return;
        const audio = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
        await audio.resume();
        await audio.audioWorklet.addModule('audio-worklet.js');
        const node = new AudioWorkletNode(audio, 'lumo-output', { numberOfInputs: 0, outputChannelCount: [2] });
        let fed = 0;
        const feed = (played) => {
          const need = 3072 - (fed - played);
          if (need <= 0) return;
          const frames = Math.ceil(need / 512) * 512;
          const l = new Float32Array(frames), r = new Float32Array(frames);
          for (let i = 0; i < frames; ++i) l[i] = r[i] = 1e-4 * Math.sin(i);
          node.port.postMessage({ left: l, right: r }, [l.buffer, r.buffer]);
          fed += frames;
        };
        node.port.onmessage = (e) => feed(e.data.played);
        feed(0);
        node.connect(audio.destination);
      };
    }, withSound);
    await page.click('#go');
    await page.waitForTimeout(3000);
    const cpu = await timeCpu(page, pid, PLAY_SECONDS);
    if (profiled) {
      cpu.mainThreadProfile = await profileMainThread(context, page, PROFILE_SECONDS);
      cpu.mainThreadTasks = await traceMainThread(context, page, PROFILE_SECONDS);
    }
    return cpu;
  } finally {
    await page.close();
  }
}

async function main() {
  const result = {
    sizes: {
      wasm: size('lumo.wasm'), data: size('lumo.data'), js: size('lumo.js'),
      page: ['index.html', 'page.js', 'audio-worklet.js'].reduce((n, f) => n + size(f).bytes, 0),
    },
  };

  const { server, base } = await serveSite(site);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lumo-measure-'));
  const context = await launchBrowser(profile, server);
  try {
    const pid = browserPid(profile);
    const show = [], floorWithSound = [], floor = [];
    let pictures = [], starved = 0, shown = null, mainThread = null, mainTasks = null;
    for (let round = 0; round < ROUNDS; ++round) {
      // The show: the page loads, Start is clicked as soon as it can be (the first round gives
      // the time to the first frame); the CPU from PLAY_FROM seconds into the show on.
      let page = await context.newPage();
      await page.goto(base);
      await page.waitForFunction(() => window.lumoState.phase === 'ready', null, { timeout: 60000 });
      const readyMs = await page.evaluate(() => performance.now());
      await page.click('#start');
      await page.waitForFunction(() => window.lumoState.framesDrawn > 0, null, { timeout: 60000 });
      if (round === 0) {
        const st0 = await page.evaluate(() => window.lumoState);
        result.firstFrame = {
          pageReadyMs: Math.round(readyMs),
          clickToFirstFrameMs: Math.round(st0.firstFrameMs - st0.runStartMs),
          navigationToFirstFrameMs: Math.round(st0.firstFrameMs),
        };
      }
      await page.waitForTimeout(PLAY_FROM * 1000);
      const frames0 = await page.evaluate(() => window.lumoState.framesDrawn);
      const cpu = await timeCpu(page, pid, PLAY_SECONDS);
      const st1 = await page.evaluate(() => window.lumoState);
      show.push(cpu);
      pictures.push((st1.framesDrawn - frames0) / cpu.seconds);
      starved += st1.audio.starved;
      if (round === 0) {
        shown = await page.evaluate(() => [document.getElementById('canvas').clientWidth,
          document.getElementById('canvas').clientHeight]);
        mainThread = await profileMainThread(context, page, PROFILE_SECONDS);
        mainTasks = await traceMainThread(context, page, PROFILE_SECONDS);
      }
      await page.close();

      floorWithSound.push(await bareFloor(context, base, pid, shown, true, round === 0));
      floor.push(await bareFloor(context, base, pid, shown, false));
    }
    const ratios = show.map((s, i) => s.total / floorWithSound[i].total);
    result.realTime = {
      from: PLAY_FROM, seconds: PLAY_SECONDS, rounds: ROUNDS,
      ...medians(show),
      newPicturesPerSecond: +median(pictures).toFixed(1),
      audioStarvedQuanta: starved,
      mainThreadProfile: mainThread,
      mainThreadTasks: mainTasks,
    };
    result.barePageWithSoundFloor = {
      canvas: `${shown[0]}x${shown[1]}`, ...medians(floorWithSound),
      mainThreadProfile: floorWithSound[0].mainThreadProfile,
      mainThreadTasks: floorWithSound[0].mainThreadTasks,
    };
    result.barePageFloor = { canvas: `${shown[0]}x${shown[1]}`, ...medians(floor) };
    result.showToFloorWithSound = {
      medianOfRounds: +median(ratios).toFixed(2),
      rounds: ratios.map((r) => +r.toFixed(2)),
    };

    // The virtual clock, with and without the picture on the page, against the native build.
    for (const [name, query] of [['virtualClockWithPicture', '?fast'], ['virtualClockHeadless', '?fast&headless']]) {
      const page = await context.newPage();
      await page.goto(base + query);
      await page.waitForFunction(() => window.lumoState.phase === 'ended', null, { timeout: 600000, polling: 100 });
      const st = await page.evaluate(() => window.lumoState);
      result[name] = { seconds: +((st.runEndMs - st.runStartMs) / 1000).toFixed(2), status: st.status };
      await page.close();
    }
    const n0 = Date.now();
    execFileSync(lumo, ['--data', data, '--headless', '--fast'], { stdio: 'ignore' });
    result.nativeVirtualClockHeadless = { seconds: +((Date.now() - n0) / 1000).toFixed(2) };
    result.webToNativeRatio = +(result.virtualClockHeadless.seconds / result.nativeVirtualClockHeadless.seconds).toFixed(2);
  } finally {
    await context.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(JSON.stringify(result, null, 2));
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
