// Sizes and speed of the web version, in headless Chromium on a local server:
//   [LUMO_PLAY_FROM=36 LUMO_PLAY_SECONDS=30] node web/measure.js [NATIVE_LUMO] [DATA_DIR]
// Prints the sizes of what the page loads, the time to the first frame, the browser's CPU while
// the show plays in real time (all of Chromium's processes, in % of one core), the same for a bare
// page that only puts a new picture on a canvas of the same size at every refresh (what the
// browser's own compositing takes) and for that page playing sound as the show does, and the
// wall time of a virtual-clock run against the native build's. Needs web/build.sh to have run.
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

function size(name) {
  const bytes = fs.readFileSync(path.join(site, name));
  return { bytes: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length };
}

// CPU seconds used so far by a process and all its descendants.
function treeCpuSeconds(rootPid) {
  const children = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = +fields[1];
      ticks.set(+entry, +fields[11] + +fields[12]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(+entry);
    } catch (err) { /* gone */ }
  }
  let total = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    total += ticks.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total / 100;  // USER_HZ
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

    // Time to the first frame: the page loads, Start is clicked as soon as it can be.
    let page = await context.newPage();
    await page.goto(base);
    await page.waitForFunction(() => window.lumoState.phase === 'ready', null, { timeout: 60000 });
    const readyMs = await page.evaluate(() => performance.now());
    await page.click('#start');
    await page.waitForFunction(() => window.lumoState.framesDrawn > 0, null, { timeout: 60000 });
    const st0 = await page.evaluate(() => window.lumoState);
    result.firstFrame = {
      pageReadyMs: Math.round(readyMs),
      clickToFirstFrameMs: Math.round(st0.firstFrameMs - st0.runStartMs),
      navigationToFirstFrameMs: Math.round(st0.firstFrameMs),
    };

    // CPU while playing, from PLAY_FROM seconds into the show on.
    await page.waitForTimeout(PLAY_FROM * 1000);
    const cpu0 = treeCpuSeconds(pid), t0 = Date.now();
    const frames0 = await page.evaluate(() => window.lumoState.framesDrawn);
    await page.waitForTimeout(PLAY_SECONDS * 1000);
    const cpu1 = treeCpuSeconds(pid), t1 = Date.now();
    const st1 = await page.evaluate(() => window.lumoState);
    result.realTime = {
      from: PLAY_FROM, seconds: (t1 - t0) / 1000,
      browserCpuPercentOfOneCore: +(100 * (cpu1 - cpu0) / ((t1 - t0) / 1000)).toFixed(1),
      newPicturesPerSecond: +((st1.framesDrawn - frames0) / ((t1 - t0) / 1000)).toFixed(1),
      audioStarvedQuanta: st1.audio.starved,
    };
    const shown = await page.evaluate(() => [document.getElementById('canvas').clientWidth,
      document.getElementById('canvas').clientHeight]);
    await page.close();

    // The floor under that: a bare page that puts a new 320x200 picture on a canvas of the same
    // size at every refresh, with nothing else to do; and the same page playing a near-silence
    // through the page's own audio output, fed in the same way as the show's music (what the
    // browser's compositing and its audio path take before the show does anything).
    for (const [name, withSound] of [['barePageFloor', false], ['barePageWithSoundFloor', true]]) {
      page = await context.newPage();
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
      await page.waitForTimeout(1500);
      const f0 = treeCpuSeconds(pid), ft0 = Date.now();
      await page.waitForTimeout(10000);
      const f1 = treeCpuSeconds(pid), ft1 = Date.now();
      result[name] = {
        canvas: `${shown[0]}x${shown[1]}`,
        browserCpuPercentOfOneCore: +(100 * (f1 - f0) / ((ft1 - ft0) / 1000)).toFixed(1),
      };
      await page.close();
    }

    // The virtual clock, with and without the picture on the page, against the native build.
    for (const [name, query] of [['virtualClockWithPicture', '?fast'], ['virtualClockHeadless', '?fast&headless']]) {
      page = await context.newPage();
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
