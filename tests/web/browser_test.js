// The page in a real browser: headless Chromium (software GL) driven over the DevTools protocol.
// A swipe starts the run and squeezes the character, the bot finishes a level, a reload keeps the
// progress, and a screenshot of the page at a phone's size is saved.
//   node browser_test.js SITE_DIR SCREENSHOT.png
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');

const [siteDir, screenshotPath] = process.argv.slice(2);
if (!siteDir || !screenshotPath) {
  console.error('usage: node browser_test.js SITE_DIR SCREENSHOT.png');
  process.exit(2);
}
const PHONE = {width: 390, height: 844, deviceScaleFactor: 2, mobile: true};
const children = [];

function fail(message) {
  throw new Error(message);
}

function check(ok, message) {
  if (!ok) fail(message);
  console.log('ok   ' + message);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, seconds, probe) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) fail('timed out after ' + seconds + ' s waiting for ' + what);
    await sleep(100);
  }
}

// A free port from the system, for the page's server.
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

// The same server as `./dev web serve`.
async function serve(dir) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, String(port)],
                       {stdio: 'ignore'});
  children.push(server);
  const http = require('http');
  await waitFor('the page server', 20, () => new Promise((resolve) => {
    http.get({host: '127.0.0.1', port, path: '/index.html'}, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    }).on('error', () => resolve(false));
  }));
  return 'http://127.0.0.1:' + port + '/index.html';
}

async function startChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'squish-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
    '--autoplay-policy=no-user-gesture-required',
    '--user-data-dir=' + profile, '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1',
    '--window-size=' + PHONE.width + ',' + PHONE.height, 'about:blank',
  ];
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const chromium = spawn(process.env.CHROMIUM || 'chromium', args, {stdio: ['ignore', 'ignore', 'pipe']});
  children.push(chromium);
  let log = '';
  chromium.stderr.on('data', (d) => { log += d; });
  const portFile = path.join(profile, 'DevToolsActivePort');
  const port = await waitFor('Chromium to open its DevTools port', 60, () => {
    if (chromium.exitCode !== null) fail('Chromium ended (' + chromium.exitCode + '):\n' + log);
    try {
      return Number(fs.readFileSync(portFile, 'utf8').split('\n')[0]) || null;
    } catch (e) {
      return null;
    }
  });
  return {port, profile};
}

async function main() {
  const url = await serve(siteDir);
  const {port, profile} = await startChromium();
  const client = await CDP({host: '127.0.0.1', port});
  const {Page, Runtime, Emulation, Input} = client;
  const problems = [];
  Runtime.exceptionThrown(({exceptionDetails}) => problems.push(exceptionDetails.exception ?
      exceptionDetails.exception.description : exceptionDetails.text));
  Runtime.consoleAPICalled(({type, args}) => {
    const text = args.map((a) => a.value !== undefined ? a.value : a.description).join(' ');
    if (type === 'error') problems.push(text);
    if (process.env.SQUISH_WEB_VERBOSE) console.log('page ' + type + ': ' + text);
  });
  await Promise.all([Page.enable(), Runtime.enable()]);
  await Emulation.setDeviceMetricsOverride(PHONE);
  await Emulation.setTouchEmulationEnabled({enabled: true, maxTouchPoints: 5});

  const evaluate = async (expression) => {
    const r = await Runtime.evaluate({expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) fail(expression + ': ' + (r.exceptionDetails.exception || {}).description);
    return r.result.value;
  };
  const snapshot = () => evaluate('squish.snapshot()');
  const load = async () => {
    await Page.navigate({url});
    await waitFor('the first frame', 120, () => evaluate('!!(window.squish && squish.ready())'));
    return evaluate('squish.firstFrame()');
  };
  // A finger on the canvas, in CSS pixels from the page's top left.
  const touch = (type, x, y) => Input.dispatchTouchEvent({type,
    touchPoints: type === 'touchEnd' ? [] : [{x, y, id: 1, radiusX: 4, radiusY: 4, force: 1}]});

  const firstFrameMs = await load();
  console.log('first frame ' + firstFrameMs.toFixed(0) + ' ms after the page began to load');
  const start = await snapshot();
  check(start.stage === 'START', 'the page opens on the start screen (stage ' + start.stage + ')');
  const level = start.level;

  // An upward swipe from the middle: the run starts and the character grows tall and thin.
  const x = PHONE.width / 2;
  let y = PHONE.height * 0.6;
  await touch('touchStart', x, y);
  for (let i = 0; i < 12; ++i) {
    y -= 12;
    await touch('touchMove', x, y);
    await sleep(30);
  }
  const squeezed = await snapshot();
  const page = await evaluate('({scrollY: window.scrollY, zoom: window.visualViewport.scale})');
  await touch('touchEnd', x, y);
  check(page.scrollY === 0 && page.zoom === 1, 'the swipe neither scrolls nor zooms the page');
  check(squeezed.stage === 'GAME', 'the swipe starts the run (stage ' + squeezed.stage + ')');
  const [sx, sy] = squeezed.player.scale;
  check(sy > start.player.scale[1] + 0.05 && sx < start.player.scale[0] - 0.02,
        'the swipe squeezes the character tall and thin (scale ' + start.player.scale.map((v) => v.toFixed(2)) +
        ' to ' + squeezed.player.scale.map((v) => v.toFixed(2)) + ')');

  await evaluate('squish.bot(true)');
  const finished = await waitFor('the bot to finish the level', 300, async () => {
    const s = await snapshot();
    if (s.stage === 'GAME_OVER') fail('the bot lost the level');
    return s.stage === 'FINISH' ? s : null;
  });
  check(finished.gems > start.gems, 'the bot finishes level ' + (level + 1) + ' (gems ' + start.gems + ' to ' + finished.gems + ')');
  await evaluate('squish.bot(false)');

  // A tap on the result screen's button, once it says NEXT, goes on to the next level.
  await waitFor('the button to offer the next level', 60, async () => {
    const s = await snapshot();
    return Object.entries(s.ui.texts).some(([k, v]) => k.includes('Complete Next') && v === 'NEXT');
  });
  const next = await evaluate('squish.locate("Complete Next Button")');
  check(next !== null, 'the next-level button is on the page at ' + JSON.stringify(next));
  await touch('touchStart', next.x, next.y);
  await sleep(50);
  await touch('touchEnd', next.x, next.y);
  const onward = await waitFor('the next level to be stored', 30, async () => {
    const s = await snapshot();
    return s.store.Level === level + 1 ? s : null;
  });
  check(true, 'a tap on NEXT stores level ' + (level + 2) + ' as the one to play');
  await waitFor('the saves to reach IndexedDB', 30, () => evaluate('squish.persisted()'));
  const storedBefore = onward.store;

  await load();
  const reloaded = await snapshot();
  check(reloaded.level === level + 1,
        'after a reload the game goes on at the next level (level ' + reloaded.level + ', was ' + level + ')');
  const lost = Object.keys(storedBefore).filter((k) => reloaded.store[k] !== storedBefore[k]);
  check(lost.length === 0, 'every saved value survives the reload' + (lost.length ? ' (changed: ' + lost + ')' : ''));

  const shot = await Page.captureScreenshot({format: 'png'});
  fs.writeFileSync(screenshotPath, Buffer.from(shot.data, 'base64'));
  console.log('screenshot: ' + screenshotPath);

  // The canvas fills phones from 9:16 to 9:21 at their pixel ratio, its buffer following a change.
  for (const phone of [{width: 360, height: 640, deviceScaleFactor: 1}, {width: 412, height: 915, deviceScaleFactor: 3},
                       {width: 360, height: 840, deviceScaleFactor: 2}]) {
    await Emulation.setDeviceMetricsOverride(Object.assign({mobile: true}, phone));
    const want = [phone.width * phone.deviceScaleFactor, phone.height * phone.deviceScaleFactor];
    const got = await waitFor('the canvas to fill ' + phone.width + 'x' + phone.height, 10, async () => {
      const c = await evaluate('[Module.canvas.width, Module.canvas.height]');
      return c[0] === want[0] && c[1] === want[1] ? c : null;
    });
    check(true, 'on ' + phone.width + 'x' + phone.height + ' at ' + phone.deviceScaleFactor + 'x the canvas is ' + got.join('x'));
  }
  check(problems.length === 0, 'no script errors on the page' + (problems.length ? ':\n  ' + problems.join('\n  ') : ''));
  await client.close();
  fs.rmSync(profile, {recursive: true, force: true});
}

main().then(() => {
  children.forEach((c) => c.kill());
  console.log('browser test passed');
}, (e) => {
  children.forEach((c) => c.kill());
  console.error('FAIL ' + e.message);
  process.exit(1);
});
