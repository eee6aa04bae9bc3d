// How soon the page shows its first frame, in headless Chromium (software GL) from the page's own
// server on this machine: ROUNDS first visits (a fresh browser profile each, so nothing is kept)
// and as many starts from the service worker's copy, each with when the large files were asked
// for and had arrived, all in milliseconds from the start of the page's load.
//   node bench/web_first_frame.js SITE_DIR [ROUNDS]    (./dev web first-frame runs it)
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');

const [siteDir, roundsArg] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: node bench/web_first_frame.js SITE_DIR [ROUNDS]');
  process.exit(2);
}
const ROUNDS = Number(roundsArg || 5);
const children = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, seconds, probe) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(20);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = require('net').createServer();
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function serve(dir) {
  const port = await freePort();
  const server = spawn('python3', [path.join(__dirname, '..', 'web', 'serve.py'), '--bind', '127.0.0.1',
                                   '--directory', dir, String(port)], {stdio: 'ignore'});
  children.push(server);
  const http = require('http');
  await until('the page server', 20, () => new Promise((resolve) => {
    http.get({host: '127.0.0.1', port, path: '/index.html'}, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    }).on('error', () => resolve(false));
  }));
  return 'http://127.0.0.1:' + port + '/index.html';
}

async function browser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'squish-first-frame-'));
  const args = ['--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
                '--user-data-dir=' + profile, '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1',
                '--window-size=390,844', 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const chromium = spawn(process.env.CHROMIUM || 'chromium', args, {stdio: 'ignore'});
  children.push(chromium);
  const port = await until('Chromium', 60, () => {
    try {
      return Number(fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]) || null;
    } catch (e) {
      return null;
    }
  });
  const target = (await CDP.List({host: '127.0.0.1', port})).find((t) => t.type === 'page');
  const client = await CDP({host: '127.0.0.1', port, target: target.id});
  await Promise.all([client.Page.enable(), client.Runtime.enable()]);
  await client.Emulation.setDeviceMetricsOverride({width: 390, height: 844, deviceScaleFactor: 2, mobile: true});
  return {client, chromium, profile};
}

async function evaluate(client, expression) {
  const r = await client.Runtime.evaluate({expression, returnByValue: true, awaitPromise: true});
  return r.result.value;
}

// One load: the first frame and the large files' times.
async function load(client, url) {
  await client.Page.navigate({url});
  await until('the first frame', 60, () => evaluate(client, '!!(window.squish && squish.ready())'));
  return evaluate(client, `(() => {
    const files = {};
    for (const e of performance.getEntriesByType('resource')) {
      const name = new URL(e.name).pathname.split('/').pop();
      if (/^game\\.(js|wasm|data)$/.test(name)) files[name] = [Math.round(e.startTime), Math.round(e.responseEnd)];
    }
    return {firstFrame: squish.firstFrame(), files};
  })()`);
}

function median(values) {
  const s = values.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

async function main() {
  const url = await serve(siteDir);
  const first = [], kept = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const {client, chromium, profile} = await browser();
    const a = await load(client, url);
    // The service worker has the build once it is active; the next start comes from its copy.
    await until('the offline copy', 60, () => evaluate(client,
        'navigator.serviceWorker.getRegistration().then((r) => !!r && !!r.active && !r.installing)'));
    const b = await load(client, url);
    first.push(a.firstFrame);
    kept.push(b.firstFrame);
    const files = (f) => Object.entries(f.files).map(([n, [s, e]]) => n + ' ' + s + '-' + e).join(', ');
    console.log('first visit ' + a.firstFrame.toFixed(0) + ' ms (' + files(a) + '); from the kept copy ' +
                b.firstFrame.toFixed(0) + ' ms');
    await client.close();
    chromium.kill();
    await sleep(200);
    fs.rmSync(profile, {recursive: true, force: true});
  }
  console.log('first frame, first visit: median ' + median(first).toFixed(0) + ' ms, ' +
              Math.min(...first).toFixed(0) + ' to ' + Math.max(...first).toFixed(0) + ' ms');
  console.log('first frame, from the kept copy: median ' + median(kept).toFixed(0) + ' ms, ' +
              Math.min(...kept).toFixed(0) + ' to ' + Math.max(...kept).toFixed(0) + ' ms');
}

main().then(() => {
  for (const c of children) c.kill();
  process.exit(0);
}, (e) => {
  console.error(e.message);
  for (const c of children) c.kill();
  process.exit(1);
});
