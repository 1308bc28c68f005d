// The web version in a real browser (Debian's chromium, headless), against the native build:
//
// 1. the virtual clock: screenshots at times in every part of the show are the native build's
//    --shot-at screenshots, pixel for pixel, their PNGs with the native screenshots' pHYs chunk,
//    and the run ends with status 0; the same at ?hires=2, whose first scene is on a canvas of
//    640x400;
// 2. a data set of one's own, given as a zip with its names in capitals and one title picture
//    swapped: the page plays it, and its screens are the native build's on the same files;
// 3. real time: after a click on Start the picture changes, the Web Audio graph runs and plays
//    the music, F9 holds it, m and 9 mute and lower it, F12 saves the picture (a title card,
//    with the native screenshot's pHYs chunk: pixels 5 wide for 6 tall), and Esc ends the show
//    with the credit line on the page;
// 4. the viewer's keys in real time: the seeks while paused (on, back, to the next part, to the
//    start), each picture on the canvas the native build's --shot-at screenshot at that show
//    time; the on-screen display over the canvas on a key, fading out; F1 and the Keys button
//    open the help with every key; the title names the part and the time; in part 3, 9 and m
//    set the gain of the page's output; in the finale F12 saves its picture with square pixels
//    (the native screenshot's pHYs chunk).
//
// Usage: node web_browser.js SOURCE_DIR NATIVE_LUMO DATA_DIR WORK_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const [sourceDir, lumo, dataDir, workDir] = process.argv.slice(2);
const { serveSite, launchBrowser } = require(path.join(sourceDir, 'web/browser.js'));

// Times in every part: the two title sequences, scene 1, the logo effect, scene 2 with the
// greetings, the 640x480 finale.
const SHOTS = [3.5, 8, 20, 27.5, 36, 60, 80, 90, 100, 120, 140, 148, 155, 160];

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

function shotName(t) {
  return `shot-${t.toFixed(2).padStart(7, '0')}.png`;
}

// The RGB pixels of an 8-bit RGB PNG such as the native build writes, or of an RGBA one such as
// a browser's canvas makes (its alpha is left out).
function pngPixels(file) {
  const b = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < b.length) {
    const length = b.readUInt32BE(at), type = b.toString('latin1', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) throw new Error(`${file}: not 8-bit RGB or RGBA`);
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const n = channels, stride = width * n, pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= n ? pixels[y * stride + x - n] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= n && y > 0 ? pixels[(y - 1) * stride + x - n] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      pixels[y * stride + x] = v & 255;
    }
  }
  if (n === 3) return { width, height, rgb: pixels };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < pixels.length; i += 4, j += 3) pixels.copy(rgb, j, i, i + 3);
  return { width, height, rgb };
}

// The chunks of a PNG in their order: type, data, and whether the CRC is that of the type and
// the data (zlib's CRC-32).
function pngChunks(bytes) {
  const chunks = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = bytes.readUInt32BE(at), end = at + 12 + length;
    const type = bytes.toString('latin1', at + 4, at + 8), data = bytes.subarray(at + 8, end - 4);
    chunks.push({ type, data, crcRight: bytes.readUInt32BE(end - 4) === zlib.crc32(bytes.subarray(at + 4, end - 4)) });
    at = end;
  }
  return chunks;
}

function sha256(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// The native build's screenshots: name -> { width, height, sha256 }.
function nativeShots(data, times, dir, extra = []) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const stdout = execFileSync(lumo, ['--data', data, '--headless', '--fast', '--shot-at', times.join(','),
    '--shot-dir', dir, ...extra], { encoding: 'latin1' });
  const shots = {};
  for (const t of times) {
    const p = pngPixels(path.join(dir, shotName(t)));
    shots[shotName(t)] = { width: p.width, height: p.height, sha256: sha256(p.rgb) };
  }
  return { shots, stdout };
}

// A zip of stored and deflated entries.
function makeZip(entries) {
  const locals = [], centrals = [];
  let offset = 0;
  entries.forEach(({ name, data }, i) => {
    const nameBytes = Buffer.from(name, 'latin1');
    const deflate = i % 2 === 0;
    const body = deflate ? zlib.deflateRawSync(data) : data;
    const crc = zlib.crc32 ? zlib.crc32(data) : 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(deflate ? 8 : 0, 8);
    local.writeUInt32LE(crc >>> 0, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(deflate ? 8 : 0, 10);
    central.writeUInt32LE(crc >>> 0, 16);
    central.writeUInt32LE(body.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, body);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + body.length;
  });
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

function listFiles(dir, prefix = '') {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (e.name.startsWith('.')) continue;
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...listFiles(path.join(dir, e.name), rel));
    else out.push(rel);
  }
  return out;
}

async function waitFor(page, predicate, timeoutMs, what, arg = null) {
  try {
    await page.waitForFunction(predicate, arg, { timeout: timeoutMs, polling: 200 });
    return true;
  } catch (err) {
    check(false, `${what} (timed out)`);
    return false;
  }
}

function compareShots(label, webShots, native, outDir) {
  const byName = new Map(webShots.map((s) => [s.name, s]));
  for (const [name, want] of Object.entries(native)) {
    const got = byName.get(name);
    const same = got && got.width === want.width && got.height === want.height && got.sha256 === want.sha256;
    check(same, `${label}: ${name} (${want.width}x${want.height}) equals the native screenshot`);
    if (got && !same && got.png) {
      fs.mkdirSync(outDir, { recursive: true });
      fs.writeFileSync(path.join(outDir, name), Buffer.from(got.png.split(',')[1], 'base64'));
    }
  }
}

const canvasPicture = async (page) => page.evaluate(async () => {
  const c = document.getElementById('canvas');
  const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rgb = new Uint8Array(c.width * c.height * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) rgb.set(rgba.subarray(i, i + 3), j);
  const d = await crypto.subtle.digest('SHA-256', rgb);
  return { width: c.width, height: c.height,
    sha256: Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('') };
});

// The pHYs of the native screenshots: pixels per unit across and down, the unit unknown (0).
const NATIVE_PHYS = { '320x200': [6, 5, 0], '640x400': [6, 5, 0], '640x480': [1, 1, 0] };

// Whether the PNG `bytes` has a pHYs chunk right after its IHDR, its CRC right (and every
// chunk's), the same as that of the native screenshot `nativePng` (a picture of that size) and as
// NATIVE_PHYS has it; `what` tells what it has.
function physAsNative(bytes, nativePng) {
  const chunks = pngChunks(bytes);
  const phys = chunks.filter((c) => c.type === 'pHYs');
  const size = (c) => `${c.data.readUInt32BE(0)}x${c.data.readUInt32BE(4)}`;
  const nativeChunks = pngChunks(fs.readFileSync(nativePng));
  const nativePhys = nativeChunks.find((c) => c.type === 'pHYs');
  const want = NATIVE_PHYS[size(chunks[0])];
  const got = phys.length ? [phys[0].data.readUInt32BE(0), phys[0].data.readUInt32BE(4), phys[0].data[8]] : [];
  const ok = chunks[0].type === 'IHDR' && chunks[1].type === 'pHYs' && phys.length === 1 && phys[0].crcRight &&
    chunks.every((c) => c.crcRight) && size(nativeChunks[0]) === size(chunks[0]) &&
    !!nativePhys && phys[0].data.equals(nativePhys.data) && !!want && got.join() === want.join();
  return { ok, what: `${got.join(' ')}; chunks ${chunks.map((c) => c.type).filter((t, i, all) => t !== all[i - 1]).join(' ')}` };
}

// Every screenshot of a ?shots run has the pHYs of the native one of its name in `nativeDir`.
function checkShotsPhys(label, webShots, nativeDir) {
  const wrong = webShots.map((s) => [s.name, physAsNative(Buffer.from(s.png.split(',')[1], 'base64'), path.join(nativeDir, s.name))])
    .filter(([, p]) => !p.ok).map(([name, p]) => `${name}: ${p.what}`);
  check(webShots.length > 0 && wrong.length === 0,
    `${label}: each screenshot's PNG has its pHYs after its IHDR, its CRC right, and it is the native screenshot's` +
    (wrong.length ? ` (not ${wrong.join('; ')})` : ''));
}

// F12 saves the picture the page shows (while it is held): at the show's own size, named as the
// native window names it, the canvas's pixels, and a pHYs chunk right after the IHDR, its CRC
// right, the same as that of the native screenshot `nativePng` (a picture of that size).
async function f12Saves(page, label, savedFile, nativePng) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }), page.keyboard.press('F12')]);
  await download.saveAs(savedFile);
  const saved = pngPixels(savedFile);
  const shown = await canvasPicture(page);
  const mode = await page.evaluate(() => window.lumoState.mode);
  check(/^lumo-\d{8}-\d{6}-\d{3}\.png$/.test(download.suggestedFilename()) &&
    saved.width === mode[0] && saved.height === mode[1] && sha256(saved.rgb) === shown.sha256,
    `F12 ${label} saves the picture shown (${download.suggestedFilename()}, ${saved.width}x${saved.height})`);
  const phys = physAsNative(fs.readFileSync(savedFile), nativePng);
  check(phys.ok, `F12 ${label}: the PNG's pHYs follows its IHDR, its CRC right, and is the native screenshot's (${phys.what})`);
}

// A viewer's seek key while the show is held: true when the show is held still at another time
// and, with `newPicture`, a new picture has come (a part's start may show the screen as it was).
async function seekPaused(page, k, newPicture = true) {
  const before = await page.evaluate(() => [window.lumoState.paused, window.lumoState.framesDrawn]);
  await page.keyboard.press(k);
  return waitFor(page, ([t, n, picture]) => window.lumoState.paused !== null && window.lumoState.paused !== t &&
    (!picture || window.lumoState.framesDrawn > n), 60000, `${k} seeks and stays paused`, [...before, newPicture]);
}

// The seeks while paused, the display, the help, the sound's keys and the title (part 4).
async function viewerKeys(page, data, workDir) {
  await page.waitForTimeout(2000);
  await page.keyboard.press('F9');
  if (!await waitFor(page, () => window.lumoState.paused !== null, 5000, 'F9 pauses') ||
      !await waitFor(page, () => !document.getElementById('osd').hidden, 5000, 'the display shows on F9')) return;

  // The display shows on the key, over the canvas, and fades out.
  const shown = await page.evaluate(() => {
    const osd = document.getElementById('osd');
    return { hidden: osd.hidden, opacity: Number(getComputedStyle(osd).opacity),
      line1: document.getElementById('osd-line1').textContent, line2: document.getElementById('osd-line2').textContent,
      over: osd.parentElement.id === 'overlay' };
  });
  check(!shown.hidden && shown.opacity === 1 && shown.over &&
    /^\d+:\d\d\.\d\d \/ \d+:\d\d\.\d\d  \S/.test(shown.line1) && shown.line2 === 'paused',
    `the display shows on F9 ("${shown.line1}", "${shown.line2}", opacity ${shown.opacity})`);
  await page.screenshot({ path: path.join(workDir, 'viewer-osd.png') });
  const fade = await page.evaluate(async () => {
    const osd = document.getElementById('osd'), seen = new Set();
    const start = performance.now();
    while (performance.now() - start < 4000 && !osd.hidden) {
      seen.add(Number(getComputedStyle(osd).opacity).toFixed(2));
      await new Promise((r) => setTimeout(r, 20));
    }
    return { hidden: osd.hidden, ms: performance.now() - start, between: [...seen].filter((o) => o > 0 && o < 1).length };
  });
  check(fade.hidden && fade.ms > 1500 && fade.between >= 3,
    `the display fades out after about 2 s (gone after ${Math.round(fade.ms)} ms, ${fade.between} steps between)`);

  // The seeks, all while paused: each picture is the frame of a run from the start. Home comes
  // first: the seconds played in real time before it have the timer's phase of that run (when
  // the kit's timer started in real time), which a seek on keeps and a run again from the start
  // has as on the virtual clock.
  const seeks = ['Home', 'BracketRight', 'Shift+BracketRight', 'BracketRight', 'BracketLeft', 'PageDown',
    'BracketRight', 'PageUp', 'BracketRight'];
  const pictures = [];
  for (const k of seeks) {
    if (!await seekPaused(page, k)) return;
    await page.waitForTimeout(100);
    // The show time that the title gives (that of the picture shown, in hundredths), as the
    // window's test takes it.
    const title = await page.title();
    const [, minutes, seconds] = /paused at (\d+):(\d\d\.\d\d)$/.exec(title) || [, 0, 0];
    pictures.push({ key: k, at: Number((Number(minutes) * 60 + Number(seconds) + 0.01).toFixed(2)),
      picture: await canvasPicture(page), png: await page.evaluate(() => document.getElementById('canvas').toDataURL()), title });
  }
  const times = [...new Set(pictures.map((p) => p.at))].sort((a, b) => a - b);
  const native = nativeShots(data, times, path.join(workDir, 'native-seeks'));
  for (const p of pictures) {
    const want = native.shots[shotName(p.at)];
    check(want && p.picture.width === want.width && p.picture.height === want.height && p.picture.sha256 === want.sha256,
      `after ${p.key} ("${p.title}") the canvas is the native screenshot at ${p.at} s`);
    if (!want || p.picture.sha256 !== want.sha256)
      fs.writeFileSync(path.join(workDir, `web-seek-${shotName(p.at)}`), Buffer.from(p.png.split(',')[1], 'base64'));
  }
  check(pictures.some((p, i) => i > 0 && p.at < pictures[i - 1].at), 'a seek went back');
  check(pictures.every((p) => /^Lumo - \S.* - paused at \d+:\d\d\.\d\d$/.test(p.title)),
    `the title names the part and the time (${pictures.map((p) => p.title).join('; ')})`);

  // The help: F1 opens and closes it, and so does the key bar's button; it names every key.
  const helpShown = () => page.evaluate(() => {
    const h = document.getElementById('help');
    return { hidden: h.hidden, text: h.textContent };
  });
  await page.keyboard.press('F1');
  await page.waitForTimeout(300);
  const help = await helpShown();
  await page.screenshot({ path: path.join(workDir, 'viewer-help.png') });
  const keys = ['Esc', 'Space', 'keypad + -', 'Left Right', 'P ', 'O I', 'Pause, F9', '.  ,', '[  ]', '{  }',
    'Page Up', 'Page Down', 'Home', '9  0', 'm ', 'Tab', 'F1', 'F11, Alt+Enter', 'F12'];
  const missing = keys.filter((k) => !help.text.split('\n').some((l) => l.trimStart().startsWith(k)));
  check(!help.hidden && missing.length === 0, `F1 shows the help with every key${missing.length ? ' (missing: ' + missing.join(', ') + ')' : ''}`);
  await page.keyboard.press('F1');
  await page.waitForTimeout(300);
  const closed = await helpShown();
  await page.click('#keys');
  await page.waitForTimeout(300);
  const byButton = await helpShown();
  await page.click('#keys');
  await page.waitForTimeout(300);
  const closedAgain = await helpShown();
  check(closed.hidden && !byButton.hidden && closedAgain.hidden, 'F1 again closes the help; the Keys button opens and closes it');

  // The finale, by the next-part key (its start is still the 320x200 screen, cleared) and 5 s on,
  // still held: F12 saves its 640x480 picture.
  for (let i = 0; i < 4 && !/ - finale - /.test(await page.title()); ++i)
    if (!await seekPaused(page, 'PageDown', false)) return;
  if (!await seekPaused(page, 'BracketRight')) return;
  await page.waitForTimeout(100);
  const finale = { title: await page.title(), mode: await page.evaluate(() => window.lumoState.mode.join('x')) };
  check(/ - finale - /.test(finale.title) && finale.mode === '640x480',
    `Page Down comes to the finale, and 5 s on it shows 640x480 ("${finale.title}", ${finale.mode})`);
  if (finale.mode !== '640x480') return;
  await f12Saves(page, 'in the finale', path.join(workDir, 'saved-finale.png'),
    path.join(workDir, 'native', shotName(155)));
}

async function main() {
  fs.rmSync(workDir, { recursive: true, force: true });
  fs.mkdirSync(workDir, { recursive: true });

  // The web version, built (or brought up to date) from this tree.
  execFileSync('bash', [path.join(sourceDir, 'web/build.sh')],
    { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, LUMO_WEB_DATA: dataDir } });
  const site = path.join(sourceDir, 'build-web/site');

  const { server, base } = await serveSite(site);
  const profile = fs.mkdtempSync(path.join(workDir, 'profile-'));
  const context = await launchBrowser(profile, server, ['--autoplay-policy=user-gesture-required']);
  const errors = [];
  const newPage = async () => {
    const page = await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    return page;
  };

  try {
    // 1. The virtual clock against the native screenshots.
    const native = nativeShots(dataDir, SHOTS, path.join(workDir, 'native'));
    const credit = native.stdout.split('\n').filter((l) => l.trim()).pop();
    check(/Lumo/.test(credit || ''), `the native run ends with the credit line (${credit})`);
    let page = await newPage();
    await page.goto(`${base}?fast&shots=${SHOTS.join(',')}`);
    if (await waitFor(page, () => window.lumoState.phase === 'ended' &&
        window.lumoState.shots.every((s) => s.sha256), 300000, 'the virtual-clock run ends')) {
      const st = await page.evaluate(() => window.lumoState);
      check(st.status === 0, `the virtual-clock run ends with status 0 (${st.status})`);
      check(st.framesDrawn > 0, `the page showed the show while it ran (${st.framesDrawn} pictures)`);
      compareShots('virtual clock', st.shots, native.shots, path.join(workDir, 'web'));
      checkShotsPhys('virtual clock', st.shots, path.join(workDir, 'native'));
      check(st.console.includes(credit), 'the page shows the credit line at the end');
    }
    await page.close();

    // 1b. ?hires=2: the first scene on a canvas of 640x400, the titles on one of 320x200, and
    // the screenshots those of lumo --hires 2.
    const hiresTimes = [3.5, 36];
    const hiresKeys = '45:esc';
    const nativeHires = nativeShots(dataDir, hiresTimes, path.join(workDir, 'native-hires'),
      ['--hires', '2', '--keys', hiresKeys]);
    check(nativeHires.shots[shotName(36)].width === 640, 'the native run at --hires 2 shows scene 1 at 640x400');
    page = await newPage();
    await page.goto(`${base}?fast&hires=2&keys=${hiresKeys}&shots=${hiresTimes.join(',')}`);
    const canvasSize = () => [document.getElementById('canvas').width, document.getElementById('canvas').height];
    if (await waitFor(page, () => document.getElementById('canvas').width === 640, 300000, 'a picture of 640 columns')) {
      const [w, h] = await page.evaluate(canvasSize);
      check(w === 640 && h === 400, `at ?hires=2 scene 1 is on a canvas of 640x400 (${w}x${h})`);
    }
    if (await waitFor(page, () => window.lumoState.phase === 'ended' &&
        window.lumoState.shots.every((s) => s.sha256), 300000, 'the run at ?hires=2 ends')) {
      const st = await page.evaluate(() => window.lumoState);
      check(st.status === 0, `the run at ?hires=2 ends with status 0 (${st.status})`);
      compareShots('?hires=2', st.shots, nativeHires.shots, path.join(workDir, 'web-hires'));
      checkShotsPhys('?hires=2', st.shots, path.join(workDir, 'native-hires'));
    }
    await page.close();

    // 2. A data set of one's own, from a zip: names in capitals, the first title picture swapped.
    const own = path.join(workDir, 'own');
    const entries = [];
    for (const rel of listFiles(dataDir)) {
      let data = fs.readFileSync(path.join(dataDir, rel));
      if (rel === 'textures/lumo_s1.gif') data = fs.readFileSync(path.join(dataDir, 'textures/tarn.gif'));
      const name = rel.toUpperCase();
      fs.mkdirSync(path.join(own, path.dirname(name)), { recursive: true });
      fs.writeFileSync(path.join(own, name), data);
      entries.push({ name: `MYSHOW/${name}`, data });
    }
    const zipPath = path.join(workDir, 'myshow.zip');
    fs.writeFileSync(zipPath, makeZip(entries));
    const ownTimes = [3.5, 90];
    const nativeOwn = nativeShots(own, ownTimes, path.join(workDir, 'native-own'));
    check(nativeOwn.shots[shotName(3.5)].sha256 !== native.shots[shotName(3.5)].sha256,
      'the swapped picture shows in the native run on the own files');
    page = await newPage();
    await page.goto(`${base}?fast&wait&shots=${ownTimes.join(',')}`);
    await waitFor(page, () => window.lumoState.phase === 'ready', 60000, 'the page loads');
    await page.setInputFiles('#own-zip', zipPath);
    await waitFor(page, () => /files\)/.test(document.getElementById('data-name').textContent), 30000,
      'the page takes the zip');
    await page.click('#start');
    if (await waitFor(page, () => window.lumoState.phase !== 'ready', 30000, 'the show starts on the own files') &&
        await waitFor(page, () => window.lumoState.phase === 'ended' &&
          window.lumoState.shots.every((s) => s.sha256), 300000, 'the run on the own files ends')) {
      const st = await page.evaluate(() => window.lumoState);
      check(st.status === 0, `the run on the own files ends with status 0 (${st.status})`);
      compareShots('own files from a zip', st.shots, nativeOwn.shots, path.join(workDir, 'web-own'));
    }
    await page.close();

    // 3. Real time, with sound, ended by a real Esc key press.
    page = await newPage();
    await page.goto(base);
    await waitFor(page, () => window.lumoState.phase === 'ready', 60000, 'the page loads');
    await page.click('#start');
    if (await waitFor(page, () => window.lumoState.framesDrawn > 0, 30000, 'the first picture comes')) {
      const pictures = new Set();
      let played = 0;
      for (let i = 0; i < 8; ++i) {
        await page.waitForTimeout(700);
        pictures.add(await page.evaluate(() => document.getElementById('canvas').toDataURL()));
        played = await page.evaluate(() => window.lumoState.audio.played);
      }
      const st = await page.evaluate(() => window.lumoState);
      check(pictures.size >= 3, `the picture changes while the show plays (${pictures.size} different of 8)`);
      check(st.audio.state === 'running', `the Web Audio graph is running (${st.audio.state})`);
      check(played > 48000 * 3, `the audio output has played more than 3 s (${played} frames)`);
      check(st.audio.peak > 0.01, `the music is audible (peak ${st.audio.peak.toFixed(3)})`);
      check(st.console.includes('Web Audio output'), 'the status line names the Web Audio output');
      // The viewer's pause holds the picture; a second press lets the show go on.
      await page.keyboard.press('F9');
      await page.waitForTimeout(300);
      const held = new Set();
      for (let i = 0; i < 3; ++i) {
        held.add(await page.evaluate(() => document.getElementById('canvas').toDataURL()));
        await page.waitForTimeout(400);
      }
      const title = await page.title();
      check(held.size === 1 && /^Lumo - \S.* - paused at \d+:\d\d\.\d\d$/.test(title),
        `F9 holds the picture (${held.size} different of 3, "${title}")`);
      const audioHeld = await page.evaluate(() => window.lumoState.audio.state);
      check(audioHeld === 'suspended', `the audio output rests while the show is held (${audioHeld})`);
      // F12 in the first title sequence (a title card, 320x200).
      await f12Saves(page, 'at a title card', path.join(workDir, 'saved.png'), path.join(workDir, 'native', shotName(3.5)));
      // The viewer's sound keys while paused: the gain of the page's output.
      const gainAfter = async (k) => {
        await page.keyboard.press(k);
        await page.waitForTimeout(300);
        return page.evaluate(() => ({ gain: window.lumoState.audio.gain, line2: document.getElementById('osd-line2').textContent }));
      };
      const muted = await gainAfter('m');
      const unmuted = await gainAfter('m');
      const lower = await gainAfter('Digit9');
      check(muted.gain === 0 && muted.line2 === 'paused  muted', `m mutes the page's output (gain ${muted.gain}, "${muted.line2}")`);
      check(unmuted.gain === 1, `m again unmutes it (gain ${unmuted.gain})`);
      check(Math.abs(lower.gain - 0.729) < 1e-6 && lower.line2 === 'paused  volume 90 %',
        `9 turns the viewer's volume down to 90 %, a gain of 0.9 cubed (gain ${lower.gain}, "${lower.line2}")`);
      await gainAfter('Digit0');
      await page.keyboard.press('F9');
      await page.waitForTimeout(1000);
      const going = await page.evaluate(() => document.getElementById('canvas').toDataURL());
      const goingTitle = await page.title();
      check(!held.has(going) && /^Lumo - \S.* - \d+:\d\d$/.test(goingTitle),
        `a second F9 lets the show go on ("${goingTitle}")`);
      // The music goes on as before the pause: the output is fed its whole lead again.
      const a0 = await page.evaluate(() => ({ ...window.lumoState.audio, at: performance.now() }));
      await page.waitForTimeout(1500);
      const a1 = await page.evaluate(() => ({ ...window.lumoState.audio, at: performance.now() }));
      const rate = (a1.played - a0.played) / ((a1.at - a0.at) / 1000);
      check(a1.state === 'running' && rate > 40000 && a1.starved - a0.starved <= 20,
        `the music plays on after the pause (${a1.state}, ${Math.round(rate)} frames a second, ` +
        `${a1.starved - a0.starved} short quanta)`);
      // Fullscreen on the button, and back on Alt+Enter.
      await page.click('#fullscreen');
      await page.waitForTimeout(300);
      const full = await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
      await page.keyboard.press('Alt+Enter');
      await page.waitForTimeout(300);
      const after = await page.evaluate(() => !!document.fullscreenElement);
      check(full === 'screen' && !after, `the button goes fullscreen (${full}) and Alt+Enter comes back (${after})`);
      await page.keyboard.press('Escape');
      if (await waitFor(page, () => window.lumoState.phase === 'ended', 10000, 'Esc ends the show')) {
        const end = await page.evaluate(() => ({ status: window.lumoState.status,
          text: document.getElementById('text').textContent,
          visible: getComputedStyle(document.getElementById('text')).display !== 'none' }));
        check(end.status === 0, `Esc ends the show with status 0 (${end.status})`);
        check(end.visible && end.text.includes(credit), 'the credit line is shown on the page after Esc');
        await waitFor(page, () => window.lumoState.audio.state !== 'running', 5000, 'the audio output rests');
      }
      await page.screenshot({ path: path.join(workDir, 'ended.png') });
    }
    await page.close();

    // 4. The viewer's keys in real time, without sound (as the native run it is compared with:
    // with an output, the music's position, which the 3D scenes follow, is that output's).
    page = await newPage();
    await page.goto(`${base}?sound=none`);
    await waitFor(page, () => window.lumoState.phase === 'ready', 60000, 'the page loads');
    await page.click('#start');
    if (await waitFor(page, () => window.lumoState.framesDrawn > 0, 30000, 'the first picture comes')) {
      await viewerKeys(page, dataDir, workDir);
    }
    await page.close();
    check(errors.length === 0, `no errors on the page${errors.length ? ': ' + errors.join('; ') : ''}`);
  } finally {
    await context.close();
    server.kill();
  }
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
