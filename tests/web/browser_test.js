// The page in a real browser: headless Chromium (software GL, its default autoplay policy, as on a
// phone) driven over the DevTools protocol with real touch events. Sound starts with the first
// tap; a second finger neither presses a button, breaks a drag nor starts a run; a swipe starts the
// run and squeezes the character, as much for the same CSS swipe at every pixel ratio; a hidden
// page and a landscape phone stand still and go on from the same moment; the bot finishes levels;
// taps during a result screen's opening do nothing and one tap on NEXT goes on; a reload during a
// result screen, a reload after NEXT and tabs closed right after a change keep the progress; two
// tabs take turns and lose nothing; the page starts with the server gone. The frame times at a
// phone's size are reported, with and without the resolution scaling, and screenshots of the page
// at phone sizes are saved beside SCREENSHOT.png.
// At the end a level is played by touch and its recording, as the page keeps it, replays to the
// same digests natively, in the Node build and on the page itself, from squish.replay and from a
// link; a damaged link is refused.
//   node browser_test.js SITE_DIR SCREENSHOT.png
//   node browser_test.js SITE_DIR --record OUT.jsonl [LEVELS]   (records LEVELS levels played by touch)
//   node browser_test.js SITE_DIR SCREENSHOT.png --replays       (the recordings' part alone)
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');

const [siteDir, screenshotPath, recordLevels] = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const recording = process.argv.includes('--record');
const onlyReplays = process.argv.includes('--replays');  // the recordings' part alone
if (!siteDir || !screenshotPath) {
  console.error('usage: node browser_test.js SITE_DIR SCREENSHOT.png | SITE_DIR --record OUT.jsonl [LEVELS]');
  process.exit(2);
}
const ROOT = path.join(__dirname, '..', '..');
const NATIVE = path.join(ROOT, 'build', 'squish-run');
const NODE_PROGRAM = path.join(ROOT, 'build-web', 'build', 'squish-run.js');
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

// The start screen fades in over half a second once its level is set up: a picture taken a second
// after the launch shows it whole, not its grey, see-through first frames.
async function startScreenWhole(evaluate) {
  await waitFor('the start screen to fade in', 30, () => evaluate(`(() => {
    const s = squish.snapshot();
    return s.ui.screen === 'start' && s.time >= 1.0;
  })()`));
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
async function serve(dir, port) {
  port = port || await freePort();
  const server = spawn('python3', [path.join(__dirname, '..', '..', 'web', 'serve.py'), '--bind', '127.0.0.1',
                                   '--directory', dir, String(port)], {stdio: 'ignore'});
  children.push(server);
  const http = require('http');
  await waitFor('the page server', 20, () => new Promise((resolve) => {
    http.get({host: '127.0.0.1', port, path: '/index.html'}, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    }).on('error', () => resolve(false));
  }));
  return {url: 'http://127.0.0.1:' + port + '/index.html', server};
}

async function startChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'squish-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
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

// One tab of the browser: its DevTools client and what the test does with it.
let frontTab = null;
async function attach(port, target, url, problems) {
  const client = await CDP({host: '127.0.0.1', port, target});
  const {Page, Runtime, Emulation, Input, Network} = client;
  Runtime.exceptionThrown(({exceptionDetails}) => problems.push(exceptionDetails.exception ?
      exceptionDetails.exception.description : exceptionDetails.text));
  const tab = {client, url, logged: []};
  Runtime.consoleAPICalled(({type, args}) => {
    const text = args.map((a) => a.value !== undefined ? a.value : a.description).join(' ');
    if (type === 'error') problems.push(text);
    tab.logged.push({type, text});
    if (process.env.SQUISH_WEB_VERBOSE) console.log('page ' + type + ': ' + text);
  });
  // Where every response of a page load came from.
  tab.responses = [];
  Network.responseReceived(({response}) => tab.responses.push(response));
  await Promise.all([Page.enable(), Runtime.enable(), Network.enable()]);
  await Emulation.setDeviceMetricsOverride(PHONE);
  await Emulation.setTouchEmulationEnabled({enabled: true, maxTouchPoints: 5});

  tab.evaluate = async (expression) => {
    const r = await Runtime.evaluate({expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) fail(expression + ': ' + (r.exceptionDetails.exception || {}).description);
    return r.result.value;
  };
  // Every snapshot adds what it counts since the last one (adverts shown) to the tab's tally.
  tab.rewardedShown = 0;
  tab.snapshot = async () => {
    const s = await tab.evaluate('squish.snapshot()');
    if (s && s.ads) tab.rewardedShown += s.ads.rewardedShown || 0;
    return s;
  };
  tab.ready = () => tab.evaluate('!!(window.squish && squish.ready())');
  tab.load = async (address = url) => {
    tab.responses = [];
    await Page.navigate({url: address});
    await waitFor('the first frame', 120, tab.ready);
    return tab.evaluate('squish.firstFrame()');
  };
  // Fingers on the page, in CSS pixels from its top left. Every event lists the fingers still
  // down; the browser tells the page which of them changed.
  const fingers = new Map();
  tab.finger = async (type, id, x, y) => {
    // Touches reach the tab in front only, as on a phone.
    if (frontTab !== tab) {
      await Page.bringToFront();
      frontTab = tab;
    }
    if (type === 'touchEnd') fingers.delete(id);
    else fingers.set(id, {x, y, id, radiusX: 4, radiusY: 4, force: 1});
    await Input.dispatchTouchEvent({type, touchPoints: [...fingers.values()]});
  };
  tab.touch = (type, x, y) => tab.finger(type, 1, x, y);
  tab.tap = async (at) => {
    await tab.touch('touchStart', at.x, at.y);
    await sleep(40);
    await tab.touch('touchEnd', at.x, at.y);
  };
  // A swipe of one finger from (x, y) by dy CSS pixels in steps of step, then lifted.
  tab.swipe = async (x, y, dy, step) => {
    await tab.touch('touchStart', x, y);
    for (let moved = 0; Math.abs(moved) < Math.abs(dy);) {
      moved += step;
      await tab.touch('touchMove', x, y + moved);
      await sleep(30);
    }
    const s = await tab.snapshot();
    await tab.touch('touchEnd', x, y + dy);
    return s;
  };
  tab.elsewhere = () => tab.evaluate('!document.getElementById("elsewhere").hidden');
  // The middle of that screen's "play here" button.
  tab.playHere = () => tab.evaluate(`(() => {
    const box = document.getElementById('elsewhere-play').getBoundingClientRect();
    return {x: box.left + box.width / 2, y: box.top + box.height / 2};
  })()`);
  tab.metrics = (m) => Emulation.setDeviceMetricsOverride(m);
  Object.assign(tab, {Page, Runtime, Emulation, Input, Network});
  return tab;
}

// Waits for the bot to finish the level on screen; returns the snapshot at the finish.
async function botFinishes(tab) {
  await tab.evaluate('squish.bot(true)');
  const finished = await waitFor('the bot to finish the level', 300, async () => {
    const s = await tab.snapshot();
    if (s.stage === 'GAME_OVER') fail('the bot lost the level');
    return s.stage === 'FINISH' ? s : null;
  });
  await tab.evaluate('squish.bot(false)');
  return finished;
}

// The result screen's button, once its screen is up.
const RESULT_BUTTONS = {levelComplete: 'Complete Next Button', gemRushComplete: 'Rush Next Button'};

// ---- recordings ---------------------------------------------------------------------------

// The bot's height of the character frame by frame from the run's start on that level (counted
// from 0), played headless by the native program: the plan a finger follows.
function plan(level) {
  const lines = [{store: {Level: level}}, {relaunch: true}, {frames: 30}, {bot: true}];
  for (let i = 0; i < 60 * 120; ++i) lines.push({frames: 1}, {snapshot: true});
  const file = path.join(os.tmpdir(), 'squish-plan-' + process.pid + '.jsonl');
  fs.writeFileSync(file, lines.map((l) => JSON.stringify(l)).join('\n') + '\n');
  const run = require('child_process').spawnSync(NATIVE, ['sim', '--script', file], {maxBuffer: 1 << 30});
  fs.unlinkSync(file);
  const heights = [];
  let started = false;
  for (const line of run.stdout.toString().split('\n')) {
    if (!line) continue;
    const s = JSON.parse(line);
    started = started || s.stage === 'GAME';
    if (started) heights.push(s.player.scale[1]);
    if (s.stage === 'FINISH' || s.stage === 'GAME_OVER') break;
  }
  return heights;
}

// One level played by one finger on the page, as the plan has it, in real time: a touch move
// every other frame, at most a hand's pace, a little ahead of the plan. 88 CSS px a unit of scale.
async function playByTouch(tab, heights) {
  const x = PHONE.width / 2, y0 = PHONE.height * 0.6;
  await tab.touch('touchStart', x, y0);
  await tab.touch('touchMove', x, y0 - 12);
  await tab.touch('touchMove', x, y0 - 1);
  const began = Date.now();
  let y = y0 - 1;
  for (let i = 0; i < heights.length; i += 2) {
    const wait = began + (i * 1000) / 60 - Date.now();
    if (wait > 0) await sleep(wait);
    const want = y0 - 1 - (heights[Math.min(i + 9, heights.length - 1)] - heights[0]) * 88;
    const step = Math.max(-11, Math.min(11, want - y));
    if (Math.abs(step) >= 0.5) {
      y += step;
      await tab.touch('touchMove', x, y);
    }
    if (i % 30 === 0) {
      const stage = (await tab.snapshot()).stage;
      if (stage === 'FINISH' || stage === 'GAME_OVER') break;
    }
  }
  await tab.touch('touchEnd', x, y);
  await waitFor('the level to end', 60, async () => ['FINISH', 'GAME_OVER'].includes((await tab.snapshot()).stage));
}

// From a level's end to the next level's start screen by tapping what a player taps: NEXT once
// the result screen offers it, an advert's close button, the restart of a failed level.
async function onToTheNextLevel(tab) {
  const level = (await tab.snapshot()).level;
  await waitFor('the next level', 90, async () => {
    const s = await tab.snapshot();
    if (s.stage === 'START' && s.ui.screen === 'start') return true;
    const up = (name) => s.ui.buttons.includes(name);
    const texts = Object.entries(s.ui.texts);
    let target = null;
    if (up('Ad Close Button')) target = 'Ad Close Button';
    else if (RESULT_BUTTONS[s.ui.screen] && texts.some(([k, v]) => k.includes('Next Text') && v === 'NEXT'))
      target = RESULT_BUTTONS[s.ui.screen];
    else if (s.ui.screen === 'levelFailed' && up('Restart Button')) target = 'Restart Button';
    if (target) {
      const at = await tab.evaluate('squish.locate(' + JSON.stringify(target) + ')');
      if (at) await tab.tap(at);
      await sleep(300);
    }
    return false;
  });
  return level;
}

// The session now recording, as the page keeps it: the last of its exported runs.
async function thisSession(tab) {
  const all = await tab.evaluate('squish.exportRuns()');
  const runs = all.split(/(?=^\{"recording":)/m).filter((r) => r.trim());
  return runs[runs.length - 1];
}

// squish-run replay of that text by a program: its exit code and what it said.
function replayBy(program, text) {
  const file = path.join(os.tmpdir(), 'squish-page-run-' + process.pid + '.jsonl');
  fs.writeFileSync(file, text);
  const args = program === NODE_PROGRAM ? ['--no-experimental-fetch', program, 'replay', file] : ['replay', file];
  const run = require('child_process').spawnSync(program === NODE_PROGRAM ? 'node' : program, args);
  fs.unlinkSync(file);
  return {code: run.status, said: (run.stdout.toString() + run.stderr.toString()).replace(file, 'RUN').trim()};
}

// The film on the page to its end; how it went.
async function filmEnds(tab, seconds) {
  await waitFor('the replay to start', 20, async () => {
    const f = await tab.evaluate('squish.film()');
    return f && (f.playing || f.whole !== undefined);
  });
  return waitFor('the replay to end', seconds, async () => {
    const f = await tab.evaluate('squish.film()');
    return f && !f.playing ? f : null;
  });
}

// Levels played by touch in a fresh page; the session's recording.
async function recordByTouch(tab, levels) {
  await tab.load();
  await startScreenWhole(tab.evaluate);
  for (let i = 0; i < levels; ++i) {
    const s = await tab.snapshot();
    await playByTouch(tab, plan(s.level));
    const ended = await tab.snapshot();
    console.log('level ' + (ended.level + 1) + ' played by touch: ' + ended.stage + ', ' + ended.gems + ' gems');
    if (i + 1 < levels) await onToTheNextLevel(tab);
  }
  return thisSession(tab);
}

async function recordingsReplay(tab) {
  const text = await recordByTouch(tab, 1);
  const digests = (text.match(/"digest"/g) || []).length;
  check(text.startsWith('{"recording":') && /"made":"page"/.test(text) && digests >= 1,
        'the page recorded the level played by touch: ' + text.split('\n').length + ' lines, ' + text.length +
        ' bytes, ' + digests + ' digests');
  const native = replayBy(NATIVE, text);
  check(native.code === 0, 'the native program replays it: ' + native.said);
  if (fs.existsSync(NODE_PROGRAM)) {
    const node = replayBy(NODE_PROGRAM, text);
    check(node.code === 0 && node.said === native.said, 'the Node build replays it the same: ' + node.said);
  }
  // The level finished by touch is the player's best run of it, kept with its recording.
  const best = await tab.evaluate('squish.exportBestRuns()');
  const kept = Object.keys(best || {});
  check(kept.length >= 1 && kept.every((l) => replayBy(NATIVE, best[l]).code === 0),
        'the page keeps the best run with its recording, and it replays natively (levels ' + kept.join(', ') + ')');
  // On the page: the film plays while the player's game stands still, then it goes on.
  const before = await tab.snapshot();
  check(await tab.evaluate('squish.replay(' + JSON.stringify(text) + ')') === '', 'squish.replay starts the film');
  const film = await filmEnds(tab, 240);
  const after = await tab.snapshot();
  check(film.whole && !film.mismatch && film.digests === digests,
        'the page replays it on screen with every digest matching (' + film.digests + ' of ' + digests + ', ' +
        film.frames + ' frames)' + (film.error ? ': ' + film.error : ''));
  check(film.playerTime[0] === film.playerTime[1] && after.level === before.level,
        'the player\'s own game stood still through the film (at ' + film.playerTime[0].toFixed(3) +
        ' s) and comes back where it was');
  // A link: the recording deflated into the address; opened, it plays from the start.
  const link = await tab.evaluate('squish.link(' + JSON.stringify(text) + ')');
  check(link.includes('#replay=') && link.length < text.length,
        'a link holds the run in ' + (link.length - link.indexOf('#replay=') - 8) + ' characters (' + text.length + ' bytes of text)');
  await tab.Page.navigate({url: 'about:blank'});
  await tab.load(link);
  const linked = await filmEnds(tab, 240);
  check(linked.whole && !linked.mismatch && linked.digests === digests,
        'opened, the link plays the run on screen with every digest matching (' + linked.digests + ' of ' + digests + ')');
  // A damaged link is said to be so, and the game plays on.
  await tab.Page.navigate({url: 'about:blank'});
  await tab.load(link.slice(0, link.indexOf('#replay=') + 8) + 'AAAA' + link.slice(link.indexOf('#replay=') + 40));
  const refused = await waitFor('the damaged link to be refused', 20, () => tab.evaluate('squish.linkError()'));
  check(!!refused && (await tab.snapshot()).stage === 'START', 'a damaged link is refused ("' + refused + '") and the game plays on');
  // And input during a film is the film's, not the player's: a swipe then starts no run.
  await tab.load();
  check(await tab.evaluate('squish.replay(' + JSON.stringify(text) + ')') === '', 'another film starts');
  await tab.swipe(PHONE.width / 2, PHONE.height * 0.6, -48, -12);
  check((await tab.snapshot()).stage === 'START', 'a swipe during the film leaves the player\'s game on its start screen');
  await filmEnds(tab, 240);
  return text;
}

async function main() {
  const {url, server} = await serve(siteDir);
  const {port, profile} = await startChromium();
  const problems = [];
  const first = (await CDP.List({host: '127.0.0.1', port})).find((t) => t.type === 'page');
  const tab = await attach(port, first.id, url, problems);
  if (recording) {
    const text = await recordByTouch(tab, Number(recordLevels || 3));
    fs.writeFileSync(screenshotPath, text);
    console.log('recorded ' + screenshotPath + ': ' + text.length + ' bytes, ' + replayBy(NATIVE, text).said);
    await tab.client.close();
    fs.rmSync(profile, {recursive: true, force: true});
    return;
  }
  if (onlyReplays) {
    await recordingsReplay(tab);
    check(problems.length === 0, 'no script errors on the page' + (problems.length ? ':\n  ' + problems.join('\n  ') : ''));
    await tab.client.close();
    fs.rmSync(profile, {recursive: true, force: true});
    return;
  }
  const {client, Page, Emulation, evaluate, snapshot, load, finger, touch} = tab;
  // A snapshot's state, without what it counts since the last one (log lines, sounds, adverts).
  const without = (s) => {
    const copy = Object.assign({}, s);
    for (const since of ['log', 'sounds', 'vibrations']) delete copy[since];
    if (copy.music) copy.music = copy.music.playing;
    if (copy.ads) copy.ads = copy.ads.banner;
    return JSON.stringify(copy);
  };
  // The page hidden (another app, the screen off) or shown, as the browser tells it; the
  // snapshot is taken in the same turn of the page, before another frame can run.
  const setHidden = (hidden) => evaluate(`(() => {
    for (const [name, value] of [['hidden', ${hidden}], ['visibilityState', ${hidden} ? 'hidden' : 'visible']])
      Object.defineProperty(document, name, {configurable: true, get: () => value});
    document.dispatchEvent(new Event('visibilitychange'));
    return squish.snapshot();
  })()`);
  // The page's frame times over a number of animation frames while the bot plays.
  const frameTimes = (count) => evaluate(`new Promise((resolve) => {
    const times = [];
    let last = performance.now();
    const step = (now) => {
      times.push(now - last);
      last = now;
      if (times.length < ${count}) requestAnimationFrame(step);
      else resolve({times, scale: squish.renderScale()});
    };
    requestAnimationFrame(step);
  })`);

  const firstFrameMs = await load();
  console.log('first frame ' + firstFrameMs.toFixed(0) + ' ms after the page began to load');
  // The large files come as the copies ./dev web compressed beside them, as the server sends them.
  const encodingOf = (name) => {
    const r = tab.responses.find((x) => new URL(x.url).pathname.endsWith('/' + name));
    const headers = r ? Object.fromEntries(Object.entries(r.headers).map(([k, v]) => [k.toLowerCase(), v])) : {};
    return headers['content-encoding'] || 'none';
  };
  for (const name of ['game.wasm', 'game.data', 'game.js'])
    check(['br', 'gzip'].includes(encodingOf(name)), name + ' comes compressed (' + encodingOf(name) + ')');
  const start = await snapshot();
  check(start.stage === 'START', 'the page opens on the start screen (stage ' + start.stage + ')');
  const level = start.level;

  // Sound: the browser lets it start on a lifted finger, not on a finger going down.
  const x = PHONE.width / 2;
  let y = PHONE.height * 0.6;
  check(await evaluate('squish.audioState()') === 'suspended', 'the sound context waits before the first touch');
  await touch('touchStart', x, y);
  await sleep(300);
  const onTouchStart = await evaluate('squish.audioState()');
  await touch('touchEnd', x, y);
  check(await waitFor('the sound context to start', 10, async () => await evaluate('squish.audioState()') === 'running'),
        'one tap starts the sound context (' + onTouchStart + ' while the finger was down, running once lifted)');

  // A finger resting on the play area, a second one taps the settings button: nothing opens.
  const settings = await evaluate('squish.locate("Settings Button Container")');
  check(settings !== null, 'the settings button is on the page');
  await finger('touchStart', 1, x, y);
  await finger('touchStart', 2, settings.x, settings.y);
  await sleep(50);
  await finger('touchEnd', 2);
  await sleep(100);
  await finger('touchEnd', 1);
  await sleep(300);
  const untouched = await snapshot();
  check(untouched.ui.screen === start.ui.screen && untouched.stage === 'START',
        'a second finger presses no button (screen ' + untouched.ui.screen + ')');
  // A pinch: two fingers land together and spread. It is no swipe, so no run starts.
  await finger('touchStart', 1, x, y);
  await finger('touchStart', 2, x, y + 40);
  for (let i = 1; i <= 8; ++i) {
    await finger('touchMove', 1, x, y - 15 * i);
    await finger('touchMove', 2, x, y + 40 + 15 * i);
    await sleep(30);
  }
  await finger('touchEnd', 1);
  await finger('touchEnd', 2);
  await sleep(300);
  const pinched = await snapshot();
  check(pinched.stage === 'START' && pinched.player.scale[1] === start.player.scale[1],
        'a two-finger pinch on the start screen starts no run (stage ' + pinched.stage + ')');

  // An upward swipe from the middle: the run starts and the character grows tall and thin.
  await touch('touchStart', x, y);
  for (let i = 0; i < 12; ++i) {
    y -= 12;
    await touch('touchMove', x, y);
    await sleep(30);
  }
  const squeezed = await snapshot();
  const page = await evaluate('({scrollY: window.scrollY, zoom: window.visualViewport.scale})');
  check(page.scrollY === 0 && page.zoom === 1, 'the swipe neither scrolls nor zooms the page');

  // Back down a little, off the tallest the character gets, so every change shows.
  const moveFirst = async (dy) => {
    for (let i = 0; i < 3; ++i) {
      y += dy;
      await touch('touchMove', x, y);
      await sleep(30);
    }
    return snapshot();
  };
  const held = await moveFirst(12);
  // A second finger lands and wanders while the first holds still: the squeeze stays.
  await finger('touchStart', 2, x + 80, PHONE.height * 0.7);
  for (let i = 0; i < 8; ++i) {
    await finger('touchMove', 2, x + 80, PHONE.height * 0.7 - 25 * (i + 1));
    await sleep(30);
  }
  const secondFinger = await snapshot();
  check(secondFinger.player.scale[1] === held.player.scale[1],
        'a second finger during a drag changes nothing (scale ' + held.player.scale[1].toFixed(3) + ' to ' +
        secondFinger.player.scale[1].toFixed(3) + ')');
  // The first finger's drag goes on, and lifting it ends the drag though the second stays down.
  const further = await moveFirst(12);
  check(further.player.scale[1] < held.player.scale[1], 'the first finger still squeezes with another one down (scale ' +
        further.player.scale[1].toFixed(3) + ')');
  await finger('touchEnd', 1);
  for (let i = 0; i < 4; ++i) {
    await finger('touchMove', 2, x + 80, PHONE.height * 0.5 + 30 * i);
    await sleep(30);
  }
  const lifted = await snapshot();
  await finger('touchEnd', 2);
  check(lifted.player.scale[1] === further.player.scale[1], 'after the first finger lifts, the other one squeezes nothing');

  // Hidden: the game stands still and the sound stops; shown: it goes on from the same moment.
  const hidden = await setHidden(true);
  check(await evaluate('squish.paused()') && await evaluate('squish.audioState()') !== 'running',
        'a hidden page pauses the game and its sound');
  await sleep(1500);
  const stillHidden = await snapshot();
  check(without(stillHidden) === without(hidden), 'while hidden nothing moves (time ' + hidden.time.toFixed(3) + ')');
  const shown = await setHidden(false);
  check(without(shown) === without(hidden), 'shown again, the page resumes at the same simulated time with the same snapshot');
  await sleep(300);
  const goingOn = await snapshot();
  check(goingOn.time > shown.time && goingOn.time - shown.time < 1.0,
        'then it goes on with no catch-up of the 1.5 s away (' + (goingOn.time - shown.time).toFixed(3) + ' s in 0.3 s)');
  check(await waitFor('the sound to come back', 10, async () => await evaluate('squish.audioState()') === 'running'),
        'and its sound comes back');

  // Turned sideways mid-run: the game stands still as when hidden; upright again, it goes on.
  await tab.metrics({width: PHONE.height, height: PHONE.width, deviceScaleFactor: PHONE.deviceScaleFactor, mobile: true,
                     screenOrientation: {type: 'landscapePrimary', angle: 90}});
  await waitFor('the game to stand still sideways', 10, () => evaluate('squish.paused()'));
  const sideways = await snapshot();
  await sleep(1000);
  const stillSideways = await snapshot();
  check(stillSideways.time === sideways.time && stillSideways.stage === 'GAME',
        'a landscape phone stops simulated time mid-run (' + sideways.time.toFixed(3) + ' s after 1 s sideways)');
  await tab.metrics(PHONE);
  await waitFor('the game to go on upright', 10, async () => !await evaluate('squish.paused()'));
  await sleep(300);
  const upright = await snapshot();
  check(upright.time > sideways.time && upright.time - sideways.time < 1.0,
        'upright again the run goes on from the same moment (' + (upright.time - sideways.time).toFixed(3) + ' s in 0.3 s)');
  // The system's wish for less motion reaches the game while it plays, both ways.
  const reducedMotion = () => evaluate('Module._SrPageReducedMotionOn()');
  check(await reducedMotion() === 0, 'without a wish for less motion the effects move as usual');
  await tab.Emulation.setEmulatedMedia({features: [{name: 'prefers-reduced-motion', value: 'reduce'}]});
  check(await waitFor('reduced motion to reach the game', 10, async () => await reducedMotion() === 1),
        'prefers-reduced-motion: reduce turns the shake and the flashes off');
  await tab.Emulation.setEmulatedMedia({features: [{name: 'prefers-reduced-motion', value: 'no-preference'}]});
  check(await waitFor('full motion to come back', 10, async () => await reducedMotion() === 0),
        'and back on when the wish is gone');
  check(squeezed.stage === 'GAME', 'the swipe starts the run (stage ' + squeezed.stage + ')');
  const [sx, sy] = squeezed.player.scale;
  check(sy > start.player.scale[1] + 0.05 && sx < start.player.scale[0] - 0.02,
        'the swipe squeezes the character tall and thin (scale ' + start.player.scale.map((v) => v.toFixed(2)) +
        ' to ' + squeezed.player.scale.map((v) => v.toFixed(2)) + ')');

  const finished = await botFinishes(tab);
  check(finished.gems > start.gems, 'the bot finishes level ' + (level + 1) + ' (gems ' + start.gems + ' to ' + finished.gems + ')');

  // Leaving during the result screen, before NEXT: the finished level stays finished.
  const resultUp = await waitFor('the result screen', 30, async () => {
    const s = await snapshot();
    return RESULT_BUTTONS[s.ui.screen] ? s : null;
  });
  await load();
  const afterLeaving = await snapshot();
  check(afterLeaving.level === level + 1 && afterLeaving.gems === resultUp.store.gemsCount,
        'a reload during the result screen starts the next level (level ' + (afterLeaving.level + 1) + ', ' +
        afterLeaving.gems + ' gems)');

  // The next level: taps all through its result screen's opening do nothing, not even an advert.
  const second = afterLeaving.level;
  y = PHONE.height * 0.6;
  await tab.swipe(x, y, -24, -12);
  await botFinishes(tab);
  const opening = await waitFor('the result screen to open', 30, async () => {
    const s = await snapshot();
    return RESULT_BUTTONS[s.ui.screen] ? s : null;
  });
  const buttonName = RESULT_BUTTONS[opening.ui.screen];
  const button = await evaluate('squish.locate(' + JSON.stringify(buttonName) + ')');
  check(button !== null, 'the result screen\'s button is on the page at ' + JSON.stringify(button));
  tab.rewardedShown = 0;
  const gemsAtOpening = opening.gems;
  let taps = 0;
  const tapUntil = Date.now() + 1200;
  while (Date.now() < tapUntil) {
    await tab.tap(button);
    ++taps;
    await sleep(40);
  }
  const afterTaps = await snapshot();
  const paid = afterTaps.gems - gemsAtOpening;
  check(tab.rewardedShown === 0 && afterTaps.ui.screen === opening.ui.screen && afterTaps.level === second,
        taps + ' taps during the opening start no advert and leave the screen up (' + paid + ' gems paid on opening)');

  // One tap on a shown NEXT goes on, at once.
  await waitFor('the button to offer the next level', 60, async () => {
    const s = await snapshot();
    return Object.entries(s.ui.texts).some(([k, v]) => k.includes('Next Text') && v === 'NEXT') &&
           s.ui.buttons.includes(buttonName);
  });
  tab.rewardedShown = 0;
  await tab.tap(button);
  const onward = await waitFor('the next level to be set up', 5, async () => {
    const s = await snapshot();
    return s.level === second + 1 && s.ui.screen === 'start' ? s : null;
  });
  check(tab.rewardedShown === 0, 'one tap on NEXT goes on to level ' + (onward.level + 1) + ', no advert');
  check(onward.store.Level === second + 1, 'and level ' + (second + 2) + ' is stored as the one to play');
  await waitFor('the saves to reach IndexedDB', 30, () => evaluate('squish.persisted()'));
  const storedBefore = onward.store;

  await load();
  const reloaded = await snapshot();
  check(reloaded.level === second + 1,
        'after a reload the game goes on at the next level (level ' + reloaded.level + ', was ' + second + ')');
  const lost = Object.keys(storedBefore).filter((k) => reloaded.store[k] !== storedBefore[k]);
  check(lost.length === 0, 'every saved value survives the reload' + (lost.length ? ' (changed: ' + lost + ')' : ''));

  // Two tabs: the one opened later waits behind its screen while the first plays; "play here"
  // moves play over, and each tab starts on everything the other earned.
  const openTab = async () => {
    const {targetId} = await client.Target.createTarget({url: 'about:blank'});
    const other = await attach(port, targetId, url, problems);
    other.targetId = targetId;
    frontTab = other;  // a new tab opens in front
    await other.Page.navigate({url});
    return other;
  };
  y = PHONE.height * 0.6;
  await tab.swipe(x, y, -24, -12);
  await evaluate('squish.bot(true)');
  const earlier = await waitFor('gems in the first tab', 60, async () => {
    const s = await snapshot();
    return s.gems > reloaded.gems ? s : null;
  });
  const later = await openTab();
  await waitFor('the later tab\'s screen', 20, later.elsewhere);
  check(!await later.evaluate('!!window.squish && squish.ready()'),
        'a second tab shows "' + await later.evaluate('document.getElementById("elsewhere-text").textContent') +
        '" and loads no game while the first plays');
  await sleep(500);
  check((await snapshot()).time > earlier.time, 'the first tab plays on meanwhile');
  await later.tap(await later.playHere());
  await waitFor('the game to start in the later tab', 60, later.ready);
  const leftBehind = await snapshot();
  check(await tab.elsewhere() && await evaluate('squish.paused()'),
        'a tap on "play here" moves play: the first tab stands still behind the same screen');
  const taken = await later.snapshot();
  check(taken.gems === leftBehind.gems && taken.level === leftBehind.level,
        'the later tab starts with everything earned in the first (' + taken.gems + ' gems, level ' + (taken.level + 1) + ')');
  await sleep(500);
  check((await snapshot()).time === leftBehind.time, 'the first tab\'s game stays where it stopped');
  // Earn in the later tab, then play moves back: the first tab starts afresh on those saves.
  await later.swipe(x, y, -24, -12);
  await later.evaluate('squish.bot(true)');
  const laterGems = await waitFor('gems in the later tab', 60, async () => {
    const s = await later.snapshot();
    return s.gems > taken.gems ? s : null;
  });
  await tab.tap(await tab.playHere());
  await waitFor('the later tab to stand still', 20, later.elsewhere);
  const laterLast = await later.snapshot();
  await waitFor('the first tab to start again', 60, async () => {
    try {
      return !await tab.elsewhere() && await tab.ready();
    } catch (e) {
      return false;  // between the two pages of its reload
    }
  });
  const returned = await snapshot();
  check(returned.gems === laterLast.gems && laterLast.gems >= laterGems.gems,
        'play moves back and the first tab has what the later one earned (' + returned.gems + ' gems): nothing lost');
  await later.client.Target.closeTarget({targetId: later.targetId});
  await later.client.close().catch(() => {});

  // A tab closed right after a change keeps it: the journal of the changed keys is written before
  // the next frame, however long IndexedDB takes.
  await Page.navigate({url: 'about:blank'});
  let kept = 0;
  const closes = [0, 5, 20, 100];
  for (const delay of closes) {
    const closing = await openTab();
    await waitFor('the game in a new tab', 60, closing.ready);
    const before = await closing.snapshot();
    await closing.swipe(x, y, -24, -12);
    await closing.evaluate('squish.bot(true)');
    // The moment a gem lands in the balance, as the page sees it at the end of a frame.
    const changed = await closing.evaluate(`new Promise((resolve) => {
      const step = () => {
        const gems = squish.snapshot().store.gemsCount;
        if (gems > ${before.gems}) resolve(gems);
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    })`);
    if (delay) await sleep(delay);
    await closing.client.Target.closeTarget({targetId: closing.targetId});
    await closing.client.close().catch(() => {});
    const reopened = await openTab();
    await waitFor('the game in a reopened tab', 60, reopened.ready);
    const after = await reopened.snapshot();
    if (after.gems >= changed) ++kept;
    else console.log('lost: closed ' + delay + ' ms after gems became ' + changed + ', reopened with ' + after.gems);
    await reopened.client.Target.closeTarget({targetId: reopened.targetId});
    await reopened.client.close().catch(() => {});
  }
  check(kept === closes.length, 'tabs closed ' + closes.join(', ') + ' ms after a gem keep it: ' + kept + ' of ' +
        closes.length + ' changes kept');
  await load();
  await startScreenWhole(evaluate);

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

  // Offline: the service worker holds the whole build; with the server gone the page starts
  // again, every file served by the worker.
  await waitFor('the offline copy', 60, () => evaluate(`navigator.serviceWorker.ready.then(() => caches.keys())
      .then((names) => names.some((n) => n.startsWith('squish-run-')))`));
  server.kill();
  await sleep(300);
  await load();
  const offline = await snapshot();
  const fromNetwork = tab.responses.filter((r) => !r.fromServiceWorker && !r.url.startsWith('data:')).map((r) => r.url);
  check(fromNetwork.length === 0 && tab.responses.length >= 4,
        'with the server off the page starts again, ' + tab.responses.length + ' files from the service worker' +
        (fromNetwork.length ? ' (not: ' + fromNetwork.join(', ') + ')' : ''));
  check(offline.level === reloaded.level, 'and goes on at the saved level offline');

  // A new build on the same address: the next start still runs the kept one whole while the new
  // one is fetched; the start after that runs the new one, and the old copy is gone.
  const nextSite = fs.mkdtempSync(path.join(os.tmpdir(), 'squish-next-build-'));
  for (const f of fs.readdirSync(siteDir)) fs.copyFileSync(path.join(siteDir, f), path.join(nextSite, f));
  const marked = (dir) => fs.writeFileSync(path.join(dir, 'index.html'), fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8')
      .replace('<title>', '<meta name="squish-build" content="next">\n<title>'));
  marked(nextSite);
  const worker = fs.readFileSync(path.join(siteDir, 'sw.js'), 'utf8');
  const oldVersion = /const VERSION = '([^']+)'/.exec(worker)[1];
  fs.writeFileSync(path.join(nextSite, 'sw.js'), worker.replace(oldVersion, 'next-' + oldVersion));
  const {server: nextServer} = await serve(nextSite, Number(new URL(url).port));
  const build = () => evaluate('document.querySelector(\'meta[name="squish-build"]\') ? "next" : "kept"');
  await load();
  // The browser looks for a new worker as it navigates: when that one was already fetched whole by
  // the time the page asks, the page hands over before the game loads; either way one build runs.
  const firstBuild = await build();
  const firstWhole = firstBuild === 'kept' || await evaluate(`navigator.serviceWorker.getRegistration()
      .then((r) => !!r && !r.waiting && !!r.active && caches.has('squish-run-next-${oldVersion}'))`);
  check(firstWhole, 'a start after a new build runs one build whole (the ' + firstBuild + ' one)');
  // The page asks for updates as it starts; asking again covers a check the browser put off.
  if (firstBuild === 'kept') {
    await waitFor('the new build to be fetched whole', 120, () => evaluate(`navigator.serviceWorker.getRegistration()
        .then((r) => r && (r.waiting || r.installing ? !!r.waiting : r.update().then(() => false, () => false)))`));
  }
  await load();
  await waitFor('the new build to start', 60, async () => await build() === 'next');
  const names = await evaluate('caches.keys()');
  check(names.length === 1 && names[0] === 'squish-run-next-' + oldVersion,
        'the start after that runs the new build, and only its copy is kept (' + names.join(', ') + ')');
  nextServer.kill();
  fs.rmSync(nextSite, {recursive: true, force: true});

  // Phone screens: the canvas fills the safe area at the device's pixels, portrait; a landscape
  // phone shows the portrait game in the middle and the hint to turn it.
  const base = path.join(path.dirname(screenshotPath), path.basename(screenshotPath, '.png'));
  // The last one has a notch and a home bar: the canvas keeps clear of them.
  const notch = {top: 59, bottom: 34, left: 0, right: 0};
  for (const screen of [{width: 360, height: 640, ratio: 3}, {width: 430, height: 932, ratio: 3},
                        {width: 932, height: 430, ratio: 3}, {width: 430, height: 932, ratio: 3, insets: notch}]) {
    await Emulation.setDeviceMetricsOverride({width: screen.width, height: screen.height,
                                              deviceScaleFactor: screen.ratio, mobile: true});
    if (screen.insets) {
      try {
        await client.send('Emulation.setSafeAreaInsetsOverride', {insets: screen.insets});
      } catch (e) {
        console.log('skip the notch: this Chromium cannot emulate safe-area insets (' + e.message + ')');
        continue;
      }
    }
    await load();
    // A phone held sideways stands still, so its start screen never finishes fading in.
    if (screen.height > screen.width) await startScreenWhole(evaluate);
    else await sleep(500);
    const layout = await evaluate(`(() => {
      const c = Module.canvas, box = c.getBoundingClientRect();
      return {left: box.left, top: box.top, width: box.width, height: box.height, pixels: [c.width, c.height],
              hint: getComputedStyle(document.getElementById('turn')).display !== 'none'};
    })()`);
    const name = screen.width + 'x' + screen.height + (screen.insets ? '-notch' : '');
    const portrait = screen.height > screen.width;
    const inset = screen.insets || {top: 0, bottom: 0, left: 0, right: 0};
    const safe = {width: screen.width - inset.left - inset.right, height: screen.height - inset.top - inset.bottom};
    const fills = portrait ? Math.abs(layout.width - safe.width) < 1 && Math.abs(layout.height - safe.height) < 1 &&
                             Math.abs(layout.top - inset.top) < 1
                           : Math.abs(layout.height - safe.height) < 1 && Math.abs(layout.left + layout.width / 2 - screen.width / 2) < 1;
    check(fills && Math.abs(layout.pixels[0] - Math.round(layout.width * screen.ratio)) <= 1 &&
          Math.abs(layout.pixels[1] - Math.round(layout.height * screen.ratio)) <= 1 && layout.hint === !portrait,
          name + ' at ratio ' + screen.ratio + ': canvas ' + layout.width.toFixed(0) + 'x' + layout.height.toFixed(0) +
          ' CSS px at ' + layout.left.toFixed(0) + ',' + layout.top.toFixed(0) + ', ' + layout.pixels.join('x') + ' pixels' +
          (screen.insets ? ', clear of the notch and the home bar' : '') +
          (portrait ? '' : ', centred, with the hint to turn the phone'));
    const picture = await Page.captureScreenshot({format: 'png'});
    fs.writeFileSync(base + '-' + name + '.png', Buffer.from(picture.data, 'base64'));
    console.log('screenshot: ' + base + '-' + name + '.png');
    if (screen.insets) await client.send('Emulation.setSafeAreaInsetsOverride', {insets: {}});
  }

  // The same swipe in CSS pixels squeezes as much at pixel ratio 2 as at 3.
  const grown = [];
  for (const ratio of [2, 3]) {
    await tab.metrics(Object.assign({}, PHONE, {deviceScaleFactor: ratio}));
    await load();
    const before = await snapshot();
    const swiped = await tab.swipe(PHONE.width / 2, PHONE.height * 0.6, -48, -12);
    grown.push(swiped.player.scale[1] - before.player.scale[1]);
  }
  check(grown[0] > 0.1 && Math.abs(grown[1] - grown[0]) <= 0.1 * grown[0],
        'a swipe of 48 CSS px grows the character by ' + grown.map((g) => g.toFixed(3)).join(' at ratio 2 and ') +
        ' at ratio 3');

  // The language: the browser's first that the game has (Portuguese is Brazilian, Chinese in
  // traditional characters it has not), ?lang= over it, English for the rest; the page's own words
  // follow the game's choice.
  const userAgent = await evaluate('navigator.userAgent');
  await tab.metrics(PHONE);
  for (const c of [{browser: 'zh-TW,pt-PT,en', query: '', settings: 'AJUSTES', page: 'pt-BR'},
                   {browser: 'sv,ja-JP', query: '', settings: '設定', page: 'ja'},
                   {browser: 'sv,nb', query: '', settings: 'SETTINGS', page: 'en'},
                   {browser: 'de-DE,en', query: '?lang=zh-CN', settings: '设置', page: 'zh-Hans'},
                   {browser: 'ko-KR', query: '?lang=xx', settings: '설정', page: 'ko'}]) {
    await tab.Network.setUserAgentOverride({userAgent, acceptLanguage: c.browser});
    await load(url + c.query);
    const shown = (await snapshot()).ui.texts['Settings Button Container/Text'];
    const page = await evaluate('document.documentElement.lang');
    const turn = await evaluate('document.getElementById("turn-text").textContent');
    check(shown === c.settings && page === c.page && (c.page === 'en') === turn.startsWith('Turn'),
          'browser languages ' + c.browser + (c.query ? ' and ' + c.query : '') + ': the game says "' + shown +
          '" on its settings button, the page is in ' + page + ' ("' + turn + '")');
  }
  await tab.Network.setUserAgentOverride({userAgent, acceptLanguage: 'en-US,en'});

  // The frame budget at 390 x 844 CSS px: frame times with the renderer's scaling and without.
  for (const ratio of [2, 3]) {
    await Emulation.setDeviceMetricsOverride({width: 390, height: 844, deviceScaleFactor: ratio, mobile: true});
    for (const [what, query] of [['without scaling', '?scale=1'], ['at a fixed scale of 0.5', '?scale=0.5'],
                                 ['with scaling', '']]) {
      await load(url + query);
      await evaluate('squish.bot(true)');
      await frameTimes(240);  // the run under way and the scale settled
      const {times, scale} = await frameTimes(120);
      await evaluate('squish.bot(false)');
      times.sort((a, b) => a - b);
      const mean = times.reduce((a, b) => a + b, 0) / times.length;
      console.log('frame times 390x844 ratio ' + ratio + ' ' + what + ': median ' + times[times.length >> 1].toFixed(1) +
                  ' ms, mean ' + mean.toFixed(1) + ' ms, 90th percentile ' + times[Math.floor(times.length * 0.9)].toFixed(1) +
                  ' ms at scale ' + scale.toFixed(2));
    }
  }
  // A level played by touch, recorded by the page, replays everywhere.
  await Emulation.setDeviceMetricsOverride(PHONE);
  await recordingsReplay(tab);

  // The game's own log lines are told, not warned of.
  const told = (line) => tab.logged.filter((l) => l.text.startsWith(line)).map((l) => l.type);
  check(told('level - ').length > 0 && told('level - ').every((t) => t === 'info') &&
        tab.logged.every((l) => l.type !== 'warning' || /^(warning|error): |^no offline copy/.test(l.text)),
        'the game\'s log lines ("level - N") go to console.info, only warnings to console.warn');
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
