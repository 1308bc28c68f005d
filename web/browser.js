// Shared by the web test and the web measurements: serves the built site on a free port of
// 127.0.0.1 and starts Debian's headless Chromium on a new, empty profile.
'use strict';

const path = require('path');
const { execFileSync, spawn } = require('child_process');
const { chromium } = require(path.join(__dirname, 'node_modules/playwright-core'));

// Resolves to { server, base } once web/serve.py says where it listens.
async function serveSite(site) {
  const server = spawn('python3', [path.join(__dirname, 'serve.py'), '--port', '0', site],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(d.toString().trim())));
  return { server, base };
}

// The browser on `profile` (its --user-data-dir), with `extraArgs` after the usual ones. Kills
// the server when the browser cannot start.
async function launchBrowser(profile, server, extraArgs = []) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  try {
    return await chromium.launchPersistentContext(profile, {
      executablePath, headless: true, args, viewport: { width: 960, height: 760 },
    });
  } catch (err) {
    server.kill();
    throw err;
  }
}

module.exports = { serveSite, launchBrowser };
