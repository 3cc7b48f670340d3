// Opens the built tuner page from disk in the system's Chromium and uses it
// as a user does: through its controls, reading its canvas. Its frames are
// compared byte for byte with those of the "nitrate preview" command line
// the page shows; every refusal is tried; nothing may be fetched. Prints
// the effect's and the whole frame's time at three sizes.
//   PAGE=.../nitrate-tuner.html TOOL=.../nitrate OUT=folder node --test tuner.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { findChromium } from './find-chromium.mjs';
import { cHRM, gAMA, writePng as writePngFile } from './png-files.mjs';

const execFileAsync = promisify(execFile);
const page = process.env.PAGE, tool = process.env.TOOL, out = process.env.OUT;
assert.ok(page && tool && out, 'PAGE, TOOL and OUT name the page, the nitrate tool and a folder for results');

// PNG files written here: width x height pixels of `channels` bytes (3
// RGB, 4 RGBA; bitDepth 1 grey, 16 as two bytes each), byte i of row y
// `pixel(y, i)`, with extra chunks.
function writePng(path, { width, height, channels = 3, bitDepth = 8, pixel, extra = [] }) {
  const rowBytes = bitDepth === 1 ? Math.ceil(width / 8) : channels * width * (bitDepth / 8);
  return writePngFile(path, { width, height, type: bitDepth === 1 ? 0 : channels === 4 ? 6 : 2, depth: bitDepth, extra,
                              row: (y) => Buffer.from(Array.from({ length: rowBytes }, (_, i) => pixel(y, i))) });
}
const busy = (y, i) => (y * 31 + i * 7 + ((i * i) >> 5)) & 255;

let browser, context, tab;
const requests = [], problems = [];

async function openPage(viewport = { width: 1366, height: 768 }) {
  const opened = await context.newPage();
  await opened.setViewportSize(viewport);  // a context's page takes no size of its own when made
  opened.on('request', (request) => requests.push(request.url()));
  opened.on('pageerror', (error) => problems.push(error.message));
  opened.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await opened.goto(pathToFileURL(page).href);
  await opened.waitForFunction(() => document.querySelector('#level').textContent !== '');
  return opened;
}

// The page in a browser context of its own, with `initScript` run before
// the page's scripts; closing its context closes it.
async function openPageWith(initScript) {
  const own = await browser.newContext();
  await own.addInitScript(initScript);
  const opened = await own.newPage();
  opened.on('pageerror', (error) => problems.push(error.message));
  await opened.goto(pathToFileURL(page).href);
  await opened.waitForFunction(() => document.querySelector('#level').textContent !== '');
  return opened;
}

before(async () => {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  context = await browser.newContext();
  // What the page copies, as a clipboard would hold it.
  await context.addInitScript(() => {
    window.copied = [];
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (text) => { window.copied.push(text); } } });
  });
  tab = await openPage();
});

after(async () => {
  await browser?.close();
  // The screenshot stays; what the tests made for themselves goes.
  for (const name of readdirSync(out)) if (!/^tuner(-\d+)?\.png$/.test(name)) rmSync(join(out, name), { recursive: true, force: true });
});

const status = () => tab.textContent('#status');
const lastCopied = () => tab.evaluate(() => window.copied.at(-1));

// The canvas shown: the 2D one of the CPU engine or the GPU's WebGL2 one.
const SCREEN = '#drop canvas:not([hidden])';

// SHA-256 of the shown canvas's RGB bytes, as the user sees them; the
// bytes are kept in the page as `keepAs`, where given.
function canvasDigest(on = tab, keepAs = null) {
  return on.evaluate(async ([screen, key]) => {
    const shown = document.querySelector(screen);
    const canvas = Object.assign(document.createElement('canvas'), { width: shown.width, height: shown.height });
    const context = canvas.getContext('2d');
    context.drawImage(shown, 0, 0);
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(rgba.length / 4 * 3);
    for (let p = 0, q = 0; p < rgba.length; p += 4, q += 3) rgb.set(rgba.subarray(p, p + 3), q);
    if (key) (window.keptFrames ??= {})[key] = { rgb, width: canvas.width };
    const digest = await crypto.subtle.digest('SHA-256', rgb);
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  }, [SCREEN, keepAs]);
}

async function pause(on = tab) {
  if ((await on.textContent('#play')) === 'Pause') await on.click('#play');
}

// Started again from the game's start-up, then `count` steps, each read off the canvas.
async function stepFrames(count) {
  await pause();
  await tab.click('#restart');
  const digests = [];
  for (let frame = 0; frame < count; ++frame) {
    await tab.click('#step');
    digests.push(await canvasDigest());
  }
  return digests;
}

// The tool's arguments in the command line the page shows, with the files
// it names found in OUT, and its frames written into `folder`.
function toolArguments(commandLine, folder) {
  const words = [...commandLine.matchAll(/'([^']*)'|(\S+)/g)].map((m) => m[1] ?? m[2]);
  assert.equal(words[0], 'nitrate');
  const args = words.slice(1).map((word) => (/\.png$/.test(word) ? join(out, word) : word));
  return [...args, '--outputs', 'frames', '--out', folder];
}

let previews = 0;
const newFolder = () => join(out, `preview-${process.pid}-${++previews}`);

// SHA-256 of a PNG frame's RGB bytes.
async function frameDigest(path) {
  const { stdout } = await execFileAsync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                                         { encoding: 'buffer', maxBuffer: 1 << 30 });
  return createHash('sha256').update(stdout).digest('hex');
}

// The frames of the command line the page shows, in order, as SHA-256 of
// their RGB bytes.
function toolFrames(commandLine) {
  const folder = newFolder();
  execFileSync(tool, toolArguments(commandLine, folder), { stdio: 'pipe' });
  const digests = readdirSync(folder).filter((name) => /^frame-\d+\.png$/.test(name)).sort().map((name) => {
    const rgb = execFileSync('ffmpeg', ['-v', 'error', '-i', join(folder, name), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                             { maxBuffer: 1 << 30 });
    return createHash('sha256').update(rgb).digest('hex');
  });
  rmSync(folder, { recursive: true, force: true });
  return digests;
}

// The page as it stands, paused: its frame, its command line and what it
// says of them.
async function pageState(label, on = tab) {
  await pause(on);
  return { label, line: await on.textContent('#toolcommand'), note: await on.textContent('#toolnote'),
           digest: await canvasDigest(on) };
}

// Each state's command line run in the tool, four at a time: the frame the
// page names is the page's frame, byte for byte.
async function checkWithTool(states) {
  const queue = [...states];
  const failures = [];
  const worker = async () => {
    for (let state = queue.shift(); state; state = queue.shift()) {
      const named = /The frame shown is (frame-\d+\.png) of this command line\./.exec(state.note);
      if (!named) {
        failures.push(`${state.label}: no frame named: ${state.note}`);
        continue;
      }
      const folder = newFolder();
      try {
        await execFileAsync(tool, toolArguments(state.line, folder));
        const made = await frameDigest(join(folder, named[1]));
        if (made !== state.digest) failures.push(`${state.label}: ${named[1]} of ${state.line} is not the page's frame`);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  assert.deepEqual(failures, []);
}

test('the page is one file within its budget, loads nothing from anywhere, and names every control', async () => {
  assert.ok(statSync(page).size <= 400 * 1024, `${statSync(page).size} bytes`);
  assert.deepEqual(requests.filter((url) => !url.startsWith('file:') && !url.startsWith('data:') && !url.startsWith('blob:')), []);
  assert.deepEqual(problems, []);
  // SwiftShader runs WebGL2 in software, far slower than the CPU engine.
  assert.match(await tab.textContent('#level'),
               /^CPU \(WebAssembly SIMD\): faster than this browser's software WebGL2 \(SwiftShader\)$/);
  // The page shows the version the tool of the same build reports.
  const toolVersion = execFileSync(tool, ['--version'], { encoding: 'utf8' }).trim().replace(/^nitrate /, '');
  assert.equal(await tab.textContent('#version'), toolVersion);
  const unnamed = await tab.evaluate(() => [...document.querySelectorAll('input, select, button')]
    .filter((control) => !control.hidden && control.labels?.length === 0 && !control.getAttribute('aria-label') &&
                         !(control.tagName === 'BUTTON' && control.textContent.trim()))
    .map((control) => control.id));
  assert.deepEqual(unnamed, []);
});

test('looks picked in the page give the frames of its tool command line, tone and vignette included', async () => {
  for (const [look, seed, tone] of [['old', '7', 'sepia'], ['ancient', '12345', 'mono'], ['worn', '3', '9C8E7C']]) {
    await tab.selectOption('#look', look);
    await tab.fill('#seed', seed);
    const frames = await stepFrames(3);
    const commandLine = await tab.textContent('#toolcommand');
    assert.match(commandLine, new RegExp(`--tone ${tone} .* --frames 3$`), commandLine);
    assert.equal(await tab.inputValue('#look'), look);
    assert.equal(await tab.textContent('#toolnote'), 'The frame shown is frame-0003.png of this command line.');
    assert.deepEqual(frames, toolFrames(commandLine), `${look}: ${commandLine}`);
  }
});

test('pictures with colour chunks, of 16 bits and half transparent, and a coloured half-transparent speck sheet give the tool\'s frames', async () => {
  const sheet = writePng(join(out, 'sheet.png'), {
    width: 64, height: 16, channels: 4,
    // Colours at every opacity, which a canvas would round where half transparent.
    pixel: (y, i) => (i % 4 === 3 ? (y * 16 + (i >> 2) * 5) & 255 : (y * 37 + i * 11) & 255),
  });
  await tab.fill('#cells', '4');
  await tab.setInputFiles('#speck-sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'Specks from sheet.png, 4 cells.');
  // Samples whose low bytes a browser drops where the tool rounds them.
  const sixteen = (y, i) => (i % 2 === 0 ? busy(y, i >> 1) : (y * 97 + i * 61) & 255);
  const pictures = [
    ['gamma-linear.png', { pixel: busy, extra: [gAMA(1.0)] }],
    ['gamma-chrm.png', { pixel: busy, extra: [gAMA(0.45455), cHRM()] }],
    ['sixteen-bits.png', { bitDepth: 16, pixel: sixteen }],
    ['sixteen-bits-half-transparent.png', { bitDepth: 16, channels: 4, pixel: sixteen }],
  ];
  for (const [name, kind] of pictures) {
    const picture = writePng(join(out, name), { width: 160, height: 96, ...kind });
    await tab.setInputFiles('#picture', picture);
    await tab.waitForFunction((n) => document.querySelector('#status').textContent === `${n}: 160 x 96`, name);
    await tab.selectOption('#look', 'ancient');
    const frames = await stepFrames(4);
    const commandLine = await tab.textContent('#toolcommand');
    assert.match(commandLine, new RegExp(`${name} .*--speck-sheet sheet.png --cells 4`), commandLine);
    assert.equal(await tab.textContent('#toolnote'), 'The frame shown is frame-0004.png of this command line.');
    assert.deepEqual(frames, toolFrames(commandLine), commandLine);
  }
  await tab.click('#builtinsheet');
  await tab.click('#builtin');
});

test('every state the page reaches makes its frame with its own command line', async () => {
  const picture = writePng(join(out, 'states.png'), { width: 96, height: 64, pixel: busy });
  await tab.setInputFiles('#picture', picture);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'states.png: 96 x 64');
  const states = [];
  const note = () => tab.textContent('#toolnote');
  const clicks = async (...ids) => { for (const id of ids) await tab.click(id); };
  const play = async (milliseconds) => { await tab.click('#play'); await tab.waitForTimeout(milliseconds); await pause(); };
  await tab.selectOption('#look', 'old');
  await tab.fill('#seed', '7');
  await pause();
  await tab.click('#restart');
  assert.match(await note(), /^Before the first draw/);
  // Steps, and redraws between them in a steady pattern.
  await clicks('#step', '#step');
  states.push(await pageState('two steps'));
  await clicks('#restart', '#step', '#redraw', '#redraw', '#step');
  assert.match(await tab.textContent('#toolcommand'), / --frames 2 --redraws 2$/);
  states.push(await pageState('a step, two redraws, a step'));
  await tab.click('#step');
  assert.match(await note(), /no one pair of rates makes.*Restart for frames it makes/, 'an uneven pattern is named');
  // Values changed while paused: the same draws again with them.
  await clicks('#restart', '#step', '#step', '#step');
  await tab.fill('#weave-number', '6');
  await tab.fill('#specks-number', '700');
  states.push(await pageState('values changed while paused'));
  // Playing at rates: equal, whole draws per tick, uneven, no ticks at all.
  for (const [ticks, draws, options] of [['25', '25', / --frames \d+$/], ['25', '50', / --redraws 1$/],
                                         ['25', '60', / --tick-rate 25 --draw-rate 60 --frames \d+$/],
                                         ['0', '30', / --tick-rate 0 --draw-rate 30 --frames \d+$/]]) {
    await typeInto('#tick-rate', ticks);
    await typeInto('#draw-rate', draws);
    await tab.click('#restart');
    await play(350);
    assert.match(await tab.textContent('#toolcommand'), options, `${ticks} ticks, ${draws} draws`);
    states.push(await pageState(`played at ${ticks} ticks and ${draws} draws a second`));
    // Paused and stepped on where a step fits the pattern.
    if (draws === '25') await tab.click('#step');
    if (ticks === '0') await tab.click('#redraw');
    if (draws === '25' || ticks === '0') states.push(await pageState(`and one more draw at ${ticks}/${draws}`));
  }
  // A change while playing acts as the game's set command, which the tool
  // does not replay; a change while paused draws the same draws again.
  await tab.click('#restart');
  await tab.click('#play');
  await tab.waitForTimeout(200);
  await tab.fill('#grain-number', '9');
  await pause();
  assert.match(await note(), /changed while playing/);
  await tab.selectOption('#tone', 'mono');
  states.push(await pageState('after a change while playing, a tone picked while paused'));
  // Every draw a new frame, toning and vignette of the user's.
  await tab.check('#every-draw');
  await clicks('#step', '#redraw', '#redraw');
  await tab.locator('#tone-colour').fill('#336699');
  await tab.locator('#vignette').evaluate((slider) => {
    slider.value = '0.6';
    slider.dispatchEvent(new Event('input'));
  });
  states.push(await pageState('every draw, a tone colour and a vignette'));
  await tab.uncheck('#every-draw');
  // A sheet of the user's, and edits refused on the way: all as they were.
  const sheet = writePng(join(out, 'states-sheet.png'), {
    width: 48, height: 12, channels: 4, pixel: (y, i) => (i % 4 === 3 ? (y * 20 + (i >> 2) * 9) & 255 : 0),
  });
  await typeInto('#cells', '3');
  await tab.setInputFiles('#speck-sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'Specks from states-sheet.png, 3 cells.');
  await tab.selectOption('#look', 'ancient');
  // A cell count or a seed typed starts afresh with each digit taken, as a
  // new sheet or seed does; the others draw the same draws again.
  for (const [field, text] of [['#cells', '5'], ['#cells', '100000'], ['#seed', '1630217319']]) await typeInto(field, text);
  await clicks('#restart', '#step', '#step', '#step');
  for (const [field, text] of [['#weave-number', '2147483648'], ['#tick-rate', '241']]) await typeInto(field, text);
  // A sheet the cell count does not cut evenly is refused, and the sheet drawn from stays the one named.
  const uneven = writePng(join(out, 'states-uneven.png'), { width: 50, height: 12, channels: 4, pixel: () => 255 });
  await tab.setInputFiles('#speck-sheet', uneven);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.startsWith('states-uneven.png: '));
  await tab.click('#step');
  assert.match(await tab.textContent('#toolcommand'), /--speck-sheet states-sheet.png --cells 3/);
  states.push(await pageState('a sheet of the user\'s after refused edits'));
  for (const look of ['fresh', 'worn', 'classic']) {
    await tab.selectOption('#look', look);
    await clicks('#restart', '#step', '#step');
    states.push(await pageState(look));
  }
  await checkWithTool(states);
  await typeInto('#draw-rate', '25');
  await typeInto('#tick-rate', '25');
  await tab.click('#builtinsheet');
  await tab.click('#builtin');
});

test('a paused picture follows the controls', async () => {
  await tab.selectOption('#look', 'classic');
  await stepFrames(1);
  const before = await canvasDigest();
  await tab.selectOption('#tone', 'mono');
  const toned = await canvasDigest();
  assert.notEqual(toned, before);
  await tab.fill('#grain-number', '12');
  assert.notEqual(await canvasDigest(), toned);
  await tab.uncheck('#on');
  const off = await canvasDigest();
  await tab.check('#on');
  assert.notEqual(await canvasDigest(), off);
  await tab.selectOption('#look', 'classic');
});

test('what cannot be used is refused visibly and never copied', async () => {
  await tab.selectOption('#look', 'classic');
  const valid = await tab.inputValue('#command');
  const refusals = [
    ['#sprite-number', '99999999999', /out of range for the sprite/],
    ['#weave-number', '2.7', /"2.7" is not a weave value/],
    ['#weave-number', '1e', /"1e" is not a weave value/],
    ['#grain-number', '', /"" is not a grain value/],
    ['#seed', '0', /the seed must not be 0: the generator would stand still/],
    ['#seed', '-5', /"-5" is not a seed/],
    ['#seed', '1e20', /"1e20" is not a seed/],
    ['#seed', '2.5', /"2.5" is not a seed/],
    ['#seed', '4294967296', /"4294967296" is not a seed/],
    ['#cells', '0', /"0" is not a number of cells/],
    ['#cells', '', /is not a number of cells/],
    ['#tick-rate', '1e9', /from 0 to 240/],
    ['#draw-rate', '100000', /from 1 to 240/],
    ['#paste', 'S,1,2,3,4,5,6', /"S,1,2,3,4,5,6" is not a set command/],
    ['#paste', '1.5', /is not a start-up text/],
    ['#paste', 's,1,2', /is not a set command/],
  ];
  for (const [field, text, message] of refusals) {
    const shownBefore = await tab.inputValue(field);
    await tab.fill(field, text);
    if (field === '#paste') await tab.click('#loadpaste');
    assert.match(await status(), message, `${field} ${text}`);
    assert.equal(await tab.getAttribute(field, 'aria-invalid'), 'true', field);
    assert.equal(await tab.inputValue(field), text, 'the refused text stays to be mended');
    assert.equal(await tab.inputValue('#command'), valid);
    await tab.click('#copycommand');
    assert.equal(await lastCopied(), valid, 'the command as it was');
    if (field !== '#paste') {
      await tab.locator(field).blur();
      assert.equal(await tab.inputValue(field), shownBefore, `${field} shows what the settings hold again`);
    }
  }
  // Values beyond their useful range are what the plug-in takes: taken, and said so.
  await tab.fill('#weave-number', '5000');
  assert.equal(await tab.inputValue('#command'), 's,5000,2,1,100,150,5');
  assert.match(await tab.textContent('#weave-useful'), /beyond the useful 0 to 10/);
  await tab.click('#weave-reset');
  assert.equal(await tab.inputValue('#command'), valid);
  // The page still runs at once after a refused rate.
  await tab.fill('#tick-rate', '1e9');
  const started = Date.now();
  await tab.click('#play');
  await tab.waitForTimeout(300);
  await tab.click('#play');
  assert.ok(Date.now() - started < 3000);
  await tab.locator('#tick-rate').blur();
});

// Types `text` into `field` key by key, as a user does, and leaves it with Tab.
async function typeInto(field, text) {
  await tab.locator(field).click();
  await tab.locator(field).press('Control+A');
  await tab.locator(field).press('Backspace');
  await tab.locator(field).pressSequentially(text);
  const status = await tab.textContent('#status');
  await tab.locator(field).press('Tab');
  return status;
}

test('a refused text typed key by key leaves every setting as it was before the edit', async () => {
  await tab.selectOption('#look', 'worn');
  // From the start: each digit of a seed typed starts afresh, as a new seed does.
  await pause();
  await tab.click('#restart');
  const command = await tab.inputValue('#command');
  const tool = await tab.textContent('#toolcommand');
  const refusals = [
    ['#weave-number', '2147483648', /out of range for the weave/],
    ['#weave-number', '1e3', /"1e3" is not a weave value/],
    ['#seed', '1630217319', /must not be 1630217319/],
    ['#seed', '42949672950', /is not a seed/],
    ['#cells', '100000', /is not a number of cells/],
    ['#tick-rate', '241', /from 0 to 240/],
    ['#tick-rate', '12.5', /"12.5" is not a tick rate/],
    ['#tick-rate', '1e2', /"1e2" is not a tick rate/],
    ['#tick-rate', '-0', /"-0" is not a tick rate/],
    ['#draw-rate', 'abc', /"abc" is not a draw rate: a whole number from 1 to 240/],
  ];
  for (const [field, text, message] of refusals) {
    const before = await tab.inputValue(field);
    assert.match(await typeInto(field, text), message, `${field} ${text}`);
    assert.equal(await tab.inputValue(field), before, `${field} ${text}: back to the value before the edit`);
    assert.equal(await tab.inputValue('#command'), command, `${field} ${text}`);
    assert.equal(await tab.textContent('#toolcommand'), tool, `${field} ${text}`);
  }
  // A taken value is shown as the settings hold it.
  await typeInto('#weave-number', ' 7 ');
  assert.equal(await tab.inputValue('#weave-number'), '7');
  assert.match(await tab.inputValue('#command'), /^s,7,/);
  // Reset goes to the picked look's value, not the default look's.
  await typeInto('#specks-number', '333');
  await tab.click('#weave-reset');
  await tab.click('#specks-reset');
  assert.equal(await tab.inputValue('#command'), command, "worn's weave and specks");
  // The latest settings survive a reload, also with a link in the address.
  await tab.click('#copylink');
  await typeInto('#weave-number', '9');
  await tab.reload();
  await tab.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.match(await tab.inputValue('#command'), /^s,9,2,1,50,80,0$/, 'the edit after the link');
  // A link's rates that cannot be used are named.
  const linked = await openPage();
  await linked.goto(`${pathToFileURL(page).href}#set=s%2C1%2C1%2C0%2C25%2C25%2C0&tick-rate=9999&draw-rate=abc&tickrate=5`);
  await linked.reload();  // a new fragment alone does not load the page again
  await linked.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.match(await linked.textContent('#status'), /Not taken from the link: "9999" is not a tick rate.*"abc" is not a draw rate.*no setting named "tickrate"/);
  assert.equal(await linked.inputValue('#command'), 's,1,1,0,25,25,0');
  // A link made by the earlier page, under its names for every-draw and the rates, is still taken.
  await linked.goto(`${pathToFileURL(page).href}#set=s%2C2%2C1%2C0%2C25%2C25%2C0&startup=1&tickrate=12&drawrate=36`);
  await linked.reload();
  await linked.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.equal(await linked.inputValue('#command'), 's,2,1,0,25,25,0');
  assert.equal(await linked.inputValue('#startup'), '1');
  assert.deepEqual([await linked.inputValue('#tick-rate'), await linked.inputValue('#draw-rate')], ['12', '36']);
  assert.doesNotMatch(await linked.textContent('#status'), /Not taken/);
  await linked.close();
  // Picking a tone colour picks the tone of that colour.
  await tab.selectOption('#tone', 'sepia');
  await tab.locator('#tone-colour').fill('#336699');
  assert.equal(await tab.inputValue('#tone'), 'colour');
  assert.match(await tab.textContent('#toolcommand'), /--tone 336699/);
  await tab.selectOption('#look', 'classic');
});

test('a refused text goes back to the value held when it was typed, after the field was passed by Tab and the value moved', async () => {
  await tab.selectOption('#look', 'classic');
  await pause();
  await tab.focus('#weave-slider');
  await tab.keyboard.press('ArrowRight');
  await tab.keyboard.press('Tab');  // through the number without an edit
  await tab.keyboard.press('Tab');
  await tab.keyboard.press('Enter');  // Reset: back to the look's 3
  assert.match(await tab.inputValue('#command'), /^s,3,/);
  await tab.keyboard.press('Shift+Tab');
  await tab.keyboard.press('End');
  await tab.keyboard.type('x');
  assert.equal(await tab.getAttribute('#weave-number', 'aria-invalid'), 'true');
  assert.match(await tab.inputValue('#command'), /^s,3,/, 'the weave held when the edit began');
  await tab.keyboard.press('Tab');
  assert.equal(await tab.inputValue('#weave-number'), '3');
  assert.equal(await tab.getAttribute('#weave-number', 'aria-invalid'), null);
  await tab.locator(SCREEN).click();
});

test('a picture too large for the page is refused for its memory, and the next one is taken', async () => {
  const big = writePng(join(out, 'huge.png'), { width: 20000, height: 20000, bitDepth: 1, pixel: () => 0x55 });
  await tab.evaluate(() => {
    window.said = [];
    new MutationObserver(() => window.said.push(document.querySelector('#status').textContent))
      .observe(document.querySelector('#status'), { childList: true, characterData: true, subtree: true });
  });
  await tab.setInputFiles('#picture', big);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.startsWith('huge.png'), null,
                            { timeout: 120000 });
  assert.match(await status(), /a 20000x20000 picture needs about 5.2 GB of memory, more than the .* this page can hold/);
  assert.ok((await tab.evaluate(() => window.said)).includes('Reading huge.png…'), 'the page says it is reading');
  const small = writePng(join(out, 'small.png'), { width: 64, height: 48, pixel: busy });
  await tab.setInputFiles('#picture', small);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'small.png: 64 x 48');
  await tab.setInputFiles('#picture', small);  // the same file again is read again
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'small.png: 64 x 48');
  const shown = await tab.locator(SCREEN).evaluate((screen) => {
    const box = screen.getBoundingClientRect();
    return { frame: [screen.width, screen.height], factor: box.width / 64, high: box.height / 48,
             rendering: getComputedStyle(screen).imageRendering };
  });
  assert.deepEqual(shown.frame, [64, 48], 'the frame keeps its size');
  assert.ok(Number.isInteger(shown.factor) && shown.factor >= 4 && shown.high === shown.factor && shown.rendering === 'pixelated',
            `a small picture is shown enlarged by a whole factor: ${JSON.stringify(shown)}`);
  const text = join(out, 'notes.png');
  writeFileSync(text, 'not a picture');
  await tab.setInputFiles('#picture', text);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.startsWith('notes.png'));
  assert.match(await status(), /notes.png: this browser cannot read it as a picture/);
  await tab.click('#builtin');
});

test('a speck sheet takes a new cell count, and the same file again', async () => {
  const sheet = writePng(join(out, 'cells.png'), { width: 48, height: 12, channels: 4, pixel: (y, i) => (i % 4 === 3 ? 200 : 0) });
  await tab.fill('#cells', '5');
  await tab.setInputFiles('#speck-sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.includes('cannot hold 5 cells'));
  await tab.fill('#cells', '3');
  await tab.setInputFiles('#speck-sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'Specks from cells.png, 3 cells.');
  await tab.fill('#cells', '6');
  assert.equal(await status(), 'Specks from cells.png, 6 cells.');
  assert.match(await tab.getAttribute('#sheetpreview', 'aria-label'), /6 cells of 8 x 12/);
  await tab.setInputFiles('#speck-sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'Specks from cells.png, 6 cells.');
  await tab.click('#builtinsheet');
  assert.match(await tab.getAttribute('#sheetpreview', 'aria-label'), /8 cells of/);
});

test('keys, compare, paste, and settings kept in a link and across a reload', async () => {
  await tab.selectOption('#look', 'classic');
  await stepFrames(1);
  const frame = await canvasDigest();
  await tab.locator('body').press('c', { delay: 0 });
  await tab.keyboard.down('c');
  const source = await canvasDigest();
  await tab.keyboard.up('c');
  assert.notEqual(source, frame, 'held: the picture without the effect');
  assert.equal(await canvasDigest(), frame, 'released: the frame again');
  const ticks = await tab.textContent('#framecount');
  await tab.locator(SCREEN).click();
  await tab.keyboard.press('ArrowRight');
  assert.notEqual(await tab.textContent('#framecount'), ticks, 'the right arrow steps');
  await tab.keyboard.press(' ');
  assert.equal(await tab.textContent('#play'), 'Pause', 'space plays');
  await tab.keyboard.press(' ');
  await tab.fill('#paste', 's,5,4,3,200,100,2');
  await tab.click('#loadpaste');
  assert.equal(await tab.inputValue('#command'), 's,5,4,3,200,100,2');
  assert.equal(await tab.inputValue('#specks-number'), '100');
  await tab.fill('#paste', '1');
  await tab.click('#loadpaste');
  assert.equal(await tab.inputValue('#startup'), '1');
  await tab.fill('#seed', '4242');
  await tab.locator('#tone-colour').fill('#336699');
  await typeInto('#draw-rate', '50');
  await tab.click('#copylink');
  const link = await lastCopied();
  assert.match(link, /#set=s%2C5%2C4%2C3%2C200%2C100%2C2&.*tone-colour=336699&tone=336699&.*draw-rate=50/);
  const linked = await openPage();
  await linked.goto(link);
  await linked.reload();  // a fragment alone does not load the page again
  await linked.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.equal(await linked.inputValue('#command'), 's,5,4,3,200,100,2');
  assert.equal(await linked.inputValue('#seed'), '4242');
  assert.equal(await linked.inputValue('#startup'), '1');
  for (const on of [linked, tab]) {
    if (on === tab) {
      await tab.reload();
      await tab.waitForFunction(() => document.querySelector('#level').textContent !== '');
      assert.equal(await tab.inputValue('#command'), 's,5,4,3,200,100,2', 'kept across a reload');
    }
    assert.equal(await on.inputValue('#tone'), 'colour');
    assert.equal(await on.inputValue('#draw-rate'), '50');
    assert.match(await on.textContent('#toolcommand'), /--tone 336699 .*--seed 4242 --every-draw/);
  }
  await linked.close();
  await typeInto('#draw-rate', '25');
  await tab.selectOption('#look', 'classic');
  await tab.uncheck('#every-draw');
  await tab.fill('#seed', '1');
});

// The page opened at a link, in the same browser as the tab, so with its
// kept settings.
async function openLink(link) {
  const linked = await openPage();
  await linked.goto(link);
  await linked.reload();  // a fragment alone does not load the page again
  await linked.waitForFunction(() => document.querySelector('#level').textContent !== '');
  return linked;
}

// Two steps from the start, read off the canvas, on `on`.
async function twoSteps(on) {
  await pause(on);
  await on.click('#restart');
  await on.click('#step');
  await on.click('#step');
  return canvasDigest(on);
}

test('a link as chat programs change it, reordered, of the earlier page, or shortened opens with "Leave the link", which gives back the user\'s own settings', async () => {
  // A link of other settings.
  await tab.fill('#paste', 's,7,1,1,50,50,1');
  await tab.click('#loadpaste');
  await tab.fill('#seed', '99');
  await tab.check('#every-draw');
  await tab.click('#copylink');
  const link = await lastCopied();
  // The user's own settings, and their frame.
  await tab.selectOption('#look', 'ancient');
  await tab.fill('#seed', '777');
  await tab.uncheck('#every-draw');
  await typeInto('#tick-rate', '12');
  const ownFrame = await twoSteps(tab);
  const own = { command: await tab.inputValue('#command'), line: await tab.textContent('#toolcommand'), frame: ownFrame };
  const [address, fragment] = link.split('#');
  const pairs = fragment.split('&');
  const earlier = { 'every-draw': 'startup', 'tick-rate': 'tickrate', 'draw-rate': 'drawrate' };
  const links = {
    'commas as chat programs show them': `${address}#${fragment.replace(/%2C/g, ',')}`,
    'its fields in another order': `${address}#${[...pairs].reverse().join('&')}`,
    "the earlier page's names": `${address}#${pairs.map((pair) => pair.replace(/^[^=]*/, (name) => earlier[name] ?? name)).join('&')}`,
    'shortened to the set command and the seed': `${address}#${pairs.filter((pair) => /^(set|seed)=/.test(pair)).join('&')}`,
  };
  for (const [how, changed] of Object.entries(links)) {
    const linked = await openLink(changed);
    assert.equal(await linked.isVisible('#leavelink'), true, `${how}: "Leave the link"`);
    assert.equal(await linked.inputValue('#command'), 's,7,1,1,50,50,1', how);
    assert.equal(await linked.inputValue('#seed'), '99', how);
    assert.equal(await linked.inputValue('#startup'), how.startsWith('shortened') ? '0' : '1', how);
    assert.doesNotMatch(await linked.textContent('#status'), /Not taken/, how);
    // The engine picked is kept also while the address holds a link, and the link stays.
    await linked.selectOption('#engine', 'cpu');
    assert.notEqual(await linked.evaluate(() => location.hash), '', `${how}: the engine picked left the link`);
    await linked.click('#leavelink');
    await linked.waitForFunction(() => !location.hash && document.querySelector('#level').textContent !== '');
    assert.equal(await linked.inputValue('#engine'), 'cpu', `${how}: the engine picked`);
    await linked.selectOption('#engine', 'auto');
    const frame = await twoSteps(linked);
    assert.deepEqual({ command: await linked.inputValue('#command'), line: await linked.textContent('#toolcommand'), frame }, own,
                     `${how}: back to the user's own`);
    await linked.close();
  }
  // A change made at a link is the user's from then on: the address drops the link.
  const linked = await openLink(links['commas as chat programs show them']);
  await linked.fill('#grain-number', '9');
  assert.equal(await linked.evaluate(() => location.hash), '');
  assert.equal(await linked.isVisible('#leavelink'), false);
  await linked.close();
  await tab.reload();
  await tab.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.equal(await tab.inputValue('#command'), 's,7,9,1,50,50,1');
  await typeInto('#tick-rate', '25');
  await tab.selectOption('#look', 'classic');
  await tab.uncheck('#every-draw');
  await tab.fill('#seed', '1');
  assert.deepEqual(problems, []);
});

test('"Effect on" is the effect\'s state: off while the weave is negative, and on again with the weave the user had', async () => {
  await tab.selectOption('#look', 'classic');
  await tab.fill('#weave-number', '4');
  await tab.fill('#weave-number', '-5');
  assert.equal(await tab.isChecked('#on'), false, 'weave -5: the effect is off');
  await tab.uncheck('#on');
  assert.match(await tab.inputValue('#command'), /^s,-5,/);
  await tab.reload();
  await tab.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.equal(await tab.isChecked('#on'), false);
  await tab.check('#on');
  assert.match(await tab.inputValue('#command'), /^s,4,/, 'the user\'s weave back after a reload');
  assert.equal(await tab.inputValue('#weave-number'), '4');
  // And at a link of the effect off.
  await tab.uncheck('#on');
  await tab.click('#copylink');
  const linked = await openLink(await lastCopied());
  assert.equal(await linked.isChecked('#on'), false);
  await linked.check('#on');
  assert.match(await linked.inputValue('#command'), /^s,4,/, 'the weave back at a link');
  await linked.close();
  await tab.check('#on');
  await tab.selectOption('#look', 'classic');
});

test('paused, a new seed, Random and every draw make the draws again: the frame has the effect and is the tool\'s', async () => {
  const picture = writePng(join(out, 'paused.png'), { width: 96, height: 64, pixel: busy });
  await tab.setInputFiles('#picture', picture);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'paused.png: 96 x 64');
  await tab.selectOption('#look', 'old');
  await pause();
  await tab.click('#restart');
  await tab.keyboard.down('c');
  const source = await canvasDigest();
  await tab.keyboard.up('c');
  // Redraws, which every draw a new frame makes new frames.
  for (const button of ['#step', '#redraw', '#step', '#redraw']) await tab.click(button);
  const states = [];
  await typeInto('#seed', '4321');
  states.push(await pageState('a seed typed'));
  await tab.click('#randomseed');
  states.push(await pageState('a random seed'));
  await tab.check('#every-draw');
  states.push(await pageState('every draw a new frame'));
  for (const state of states) {
    assert.notEqual(state.digest, source, `${state.label}: the picture without the effect`);
    assert.match(state.line, state.label.startsWith('every') ? / --every-draw --frames 4$/ : / --frames 2 --redraws 1$/, state.label);
  }
  assert.equal(new Set(states.map(({ digest }) => digest)).size, 3);
  await checkWithTool(states);
  await tab.uncheck('#every-draw');
  await tab.fill('#seed', '1');
  await tab.click('#builtin');
});

test('the keys where the page left them: space on a slider plays, Enter held on "Hold to compare" compares, Record keeps the focus', async () => {
  await tab.selectOption('#look', 'classic');
  const frame = await (async () => { await stepFrames(1); return canvasDigest(); })();
  await tab.focus('#grain-slider');
  await tab.keyboard.press(' ');
  assert.equal(await tab.textContent('#play'), 'Pause', 'space on a slider plays');
  await tab.keyboard.press(' ');
  assert.equal(await tab.textContent('#play'), 'Play');
  await stepFrames(1);
  await tab.focus('#compare');
  await tab.keyboard.down('Enter');
  const source = await canvasDigest();
  assert.notEqual(source, frame, 'Enter held on "Hold to compare" shows the picture');
  await tab.keyboard.up('Enter');
  assert.equal(await canvasDigest(), frame, 'released: the frame again');
  // Record, pressed from the keyboard, keeps the focus while it records, and a second press does nothing.
  await tab.focus('#record');
  await tab.keyboard.press('Enter');
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'record');
  assert.equal(await tab.getAttribute('#record', 'aria-disabled'), 'true');
  await tab.keyboard.press('Enter');
  assert.equal(await status(), 'Recording 5 seconds…');
  const recorded = tab.waitForEvent('download', { timeout: 15000 });
  assert.match((await recorded).suggestedFilename(), /^nitrate-tuner\.(webm|mp4)$/);
  await tab.waitForFunction(() => document.querySelector('#status').textContent === 'Recording done.');
  assert.equal(await tab.getAttribute('#record', 'aria-disabled'), 'false');
  // A refusal leaves the status once its field shows the settings' value again.
  await tab.fill('#seed', '0');
  assert.match(await status(), /the seed must not be 0/);
  await tab.locator('#seed').blur();
  assert.equal(await status(), '');
  await tab.locator(SCREEN).click();
});

test('a link\'s scale beyond the list and a vignette between two steps are shown as they are; the command line wraps between options', async () => {
  const base = pathToFileURL(page).href;
  for (const scale of ['0.5', '7']) {
    const linked = await openLink(`${base}#set=s,3,2,1,100,150,5&scale=${scale}&vignette=0.37`);
    assert.equal(await linked.inputValue('#scale'), scale);
    assert.match(await linked.textContent('#toolcommand'), new RegExp(` --scale ${scale} `));
    assert.deepEqual([await linked.inputValue('#vignette'), await linked.textContent('#vignette-value')], ['0.37', '0.37']);
    const thumb = await linked.locator('#vignette').evaluate((slider) => Number(slider.value));
    assert.equal(thumb, 0.37, 'the slider stands at 0.37');
    await linked.focus('#vignette');
    await linked.keyboard.press('ArrowRight');
    assert.equal(await linked.inputValue('#vignette'), '0.4', 'a key goes to the next twentieth');
    await linked.keyboard.press('ArrowLeft');
    await linked.keyboard.press('ArrowLeft');
    assert.equal(await linked.inputValue('#vignette'), '0.3');
    // Picked from the list, the value from the link leaves it.
    await linked.selectOption('#scale', '2');
    assert.deepEqual(await linked.evaluate(() => [...document.querySelector('#scale').options].map((o) => o.value)),
                     ['1', 'auto', '1.5', '2', '3', '4']);
    // Each option of the command line stays with its value on one line.
    const broken = await linked.locator('#toolcommand span').evaluateAll((spans) => spans
      .filter((span) => span.getClientRects().length !== 1 || span.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(span).lineHeight))
      .map((span) => span.textContent));
    assert.deepEqual(broken, []);
    assert.match(await linked.textContent('#toolcommand'), /^nitrate preview .*--vignette 0.3 /);
    await linked.close();
  }
});

// The page with the engine's setting table changed as a new row of the
// table would change it: the vignette in another group, with its own label,
// help and useful range; the scale with other suggested values and another
// start; the draw rate with another start and label; the seed after the rates.
function changedTable() {
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async (...args) => {
    const made = await instantiate(...args);
    const exports = made.instance.exports;
    const calls = { ...exports };
    calls.tuner_describe = () => {
      const described = exports.tuner_describe();  // which may grow the memory
      const bytes = new Uint8Array(exports.memory.buffer, described);
      const description = JSON.parse(new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0))));
      const rows = description.settings;
      const row = (name) => rows.find((fields) => fields.name === name);
      Object.assign(row('vignette'), { usefulMost: 0.5, label: 'Gate shadow', group: 'timing', help: 'how dark the gate is' });
      Object.assign(row('scale'), { start: '2', suggested: ['1', '2'], why: '' });
      Object.assign(row('draw-rate'), { start: '30', label: 'Frames a second' });
      rows.push(...rows.splice(rows.indexOf(row('seed')), 1));
      const text = new TextEncoder().encode(JSON.stringify(description));
      const at = exports.tuner_text(text.length + 1);
      new Uint8Array(exports.memory.buffer, at, text.length + 1).set([...text, 0]);
      return at;
    };
    return { module: made.module, instance: { exports: calls } };
  };
}

test('the controls are the engine table\'s: a row\'s group, label, help, range, list and start drive the engine', async () => {
  const other = await openPageWith(changedTable);
  const vignette = await other.locator('#vignette').evaluate((slider) => ({
    group: slider.closest('fieldset').querySelector('legend').textContent, label: slider.labels[0].firstChild.textContent,
    title: slider.title, min: slider.min, max: slider.max, step: slider.step,
  }));
  assert.deepEqual(vignette, { group: 'Start-up and timing', label: 'Gate shadow ', title: 'how dark the gate is',
                               min: '0', max: '0.5', step: 'any' });
  const timing = await other.evaluate(() => [...document.querySelector('[data-group=timing]').querySelectorAll('input')]
    .map((control) => control.id));
  assert.deepEqual(timing, ['vignette', 'every-draw', 'tick-rate', 'draw-rate', 'seed'], "in the table's order");
  assert.deepEqual(await other.evaluate(() => [...document.querySelector('#scale').options].map((o) => o.value)), ['1', '2']);
  assert.equal(await other.inputValue('#scale'), '2');
  assert.match(await other.textContent('#toolcommand'), / --scale 2 /);
  assert.deepEqual([await other.inputValue('#draw-rate'), await other.textContent('label[for=draw-rate]')], ['30', 'Frames a second']);
  // The rate the table starts at drives the clock; the moved and relabelled
  // controls drive the engine as before, and are kept in the link.
  await other.waitForTimeout(300);
  await pause(other);
  assert.match(await other.textContent('#toolcommand'), / --tick-rate 25 --draw-rate 30 /);
  await other.click('#step');
  const before = await canvasDigest(other);
  await other.focus('#vignette');
  for (let step = 0; step < 20; ++step) await other.keyboard.press('ArrowRight');
  assert.match(await other.textContent('#toolcommand'), / --vignette 0.5 /);
  assert.notEqual(await canvasDigest(other), before, 'the vignette darkens the frame');
  await other.selectOption('#scale', '1');
  await other.click('#copylink');
  assert.match(await other.evaluate(() => window.copied?.at(-1) ?? location.href), /vignette=0.5&scale=1&/);
  await other.context().close();
  assert.deepEqual(problems, []);
});

test('Tab goes through the controls in the order game makers know: the look, the values, timing, picture, specks, then scale before tone', async () => {
  const values = ['weave', 'grain', 'flicker', 'scratches', 'specks', 'sprite']
    .flatMap((name) => [`${name}-slider`, `${name}-number`, `${name}-reset`]);
  const expected = ['look', 'paste', 'loadpaste', 'on', ...values, 'seed', 'randomseed', 'every-draw', 'tick-rate',
                    'draw-rate', 'picture', 'builtin', 'speck-sheet', 'cells', 'builtinsheet', 'scale', 'tone',
                    'tone-colour', 'vignette', 'toolcommand', 'copytool'];
  await tab.focus('#look');
  const reached = ['look'];
  while (reached.length < expected.length) {
    await tab.keyboard.press('Tab');
    reached.push(await tab.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(reached, expected);
  await tab.locator(SCREEN).click();
});

test('a focused control takes its own keys: sliders the arrows, buttons and boxes space; R and C in either case', async () => {
  await tab.selectOption('#look', 'classic');
  await stepFrames(1);
  const frame = await canvasDigest();
  const ticks = await tab.textContent('#framecount');
  const before = Number(await tab.inputValue('#specks-slider'));
  await tab.focus('#specks-slider');
  await tab.keyboard.press('ArrowRight');
  assert.equal(Number(await tab.inputValue('#specks-slider')), before + 1, 'the right arrow moves the focused slider');
  assert.equal(await tab.textContent('#framecount'), ticks, 'and does not step');
  await tab.selectOption('#look', 'classic');
  await stepFrames(1);
  await tab.focus('#on');
  await tab.keyboard.press(' ');
  assert.equal(await tab.isChecked('#on'), false, 'space turns the effect off');
  assert.match(await tab.inputValue('#command'), /^s,-1,/);
  assert.equal(await tab.textContent('#play'), 'Play', 'and does not play');
  await tab.keyboard.press(' ');
  assert.equal(await tab.isChecked('#on'), true);
  await tab.focus('#every-draw');
  await tab.keyboard.press(' ');
  assert.equal(await tab.inputValue('#startup'), '1', 'space checks "every draw"');
  await tab.keyboard.press(' ');
  assert.equal(await tab.inputValue('#startup'), '0');
  await stepFrames(1);
  assert.equal(await canvasDigest(), frame);
  await tab.focus('#compare');
  await tab.keyboard.down(' ');
  const source = await canvasDigest();
  assert.notEqual(source, frame, 'space held on "Hold to compare" shows the picture');
  await tab.keyboard.up(' ');
  assert.equal(await canvasDigest(), frame, 'released: the frame again');
  assert.equal(await tab.textContent('#play'), 'Play');
  await tab.locator(SCREEN).click();
  await tab.keyboard.down('Shift');
  await tab.keyboard.down('C');
  assert.equal(await canvasDigest(), source, 'upper-case C compares');
  await tab.keyboard.up('C');
  await tab.keyboard.up('Shift');
  assert.equal(await canvasDigest(), frame);
  const drawn = await tab.textContent('#frametime');
  await tab.evaluate(() => { document.querySelector('#frametime').textContent = ''; });
  await tab.keyboard.press('Shift+R');
  assert.notEqual(await tab.textContent('#frametime'), '', `upper-case R redraws (was ${drawn})`);
  await tab.fill('#seed', '1');
  await tab.focus('#seed');
  await tab.keyboard.press('Shift+R');
  assert.equal(await tab.inputValue('#seed'), '1R', 'a text field takes R as a letter');
  await tab.fill('#seed', '1');
  await tab.locator(SCREEN).click();
});

const keepFrame = (name) => canvasDigest(tab, name);

// Every byte of two kept frames compared: how many differ, and the first.
function frameDifference(a, b) {
  return tab.evaluate(([a, b]) => {
    const [one, other] = [window.keptFrames[a], window.keptFrames[b]];
    if (one.rgb.length !== other.rgb.length) return { sizes: [one.rgb.length, other.rgb.length] };
    let differing = 0, first = null;
    for (let i = 0; i < one.rgb.length; ++i) {
      if (one.rgb[i] === other.rgb[i]) continue;
      if (differing++ === 0) {
        const pixel = Math.floor(i / 3);
        first = { x: pixel % one.width, y: Math.floor(pixel / one.width), channel: i % 3, [a]: one.rgb[i], [b]: other.rgb[i] };
      }
    }
    return { differing, first };
  }, [a, b]);
}

// The frames of one engine picked with the Engine control: from the
// start-up, two steps and a redraw, each kept as `engine-N`; then C held.
async function engineFrames(engine) {
  await tab.selectOption('#engine', engine);
  assert.match(await tab.textContent('#level'), engine === 'gpu' ? /^GPU \(WebGL2\)/ : /^CPU \(WebAssembly SIMD\)$/);
  await tab.click('#restart');
  const digests = [];
  for (const button of ['#step', '#step', '#redraw']) {
    await tab.click(button);
    digests.push(await keepFrame(`${engine}-${digests.length}`));
  }
  await tab.locator(SCREEN).click();
  await tab.keyboard.down('c');
  const source = await canvasDigest();
  await tab.keyboard.up('c');
  assert.equal(await canvasDigest(), digests.at(-1), `${engine}: released, the frame again`);
  return { digests, source };
}

test('the Engine control: the GPU and the CPU give the same bytes, compare and save work on both', async () => {
  await pause();
  await tab.selectOption('#zoom', '1');
  const sheet = writePng(join(out, 'engine-sheet.png'), {
    width: 36, height: 11, channels: 4, pixel: (y, i) => (i % 4 === 3 ? (y * 23 + i * 9) & 255 : 0),
  });
  const odd = writePng(join(out, 'odd.png'), { width: 333, height: 61, pixel: busy });
  const looks = await tab.evaluate(() => [...document.querySelectorAll('#look option')].map((o) => o.value).filter(Boolean));
  assert.ok(looks.length >= 5, `looks: ${looks}`);
  const states = [
    ...looks.map((look) => [`look ${look}`, async () => tab.selectOption('#look', look)]),
    ['an odd picture size', async () => {
      await tab.setInputFiles('#picture', odd);
      await tab.waitForFunction(() => document.querySelector('#status').textContent === 'odd.png: 333 x 61');
      await tab.selectOption('#look', 'ancient');
    }],
    ['a sheet of the user\'s', async () => {
      await tab.fill('#cells', '4');
      await tab.setInputFiles('#speck-sheet', sheet);
      await tab.waitForFunction(() => document.querySelector('#status').textContent === 'Specks from engine-sheet.png, 4 cells.');
      await tab.fill('#specks-number', '700');
    }],
    ['scale 1.5, tone mono', async () => { await tab.selectOption('#scale', '1.5'); await tab.selectOption('#tone', 'mono'); }],
    ['scale auto, a tone colour', async () => {
      await tab.selectOption('#scale', 'auto');
      await tab.locator('#tone-colour').fill('#3366cc');
    }],
    ['scale 4, no tone, vignette 1', async () => {
      await tab.selectOption('#scale', '4');
      await tab.selectOption('#tone', 'none');
      await tab.locator('#vignette').fill('1');
    }],
  ];
  for (const [name, setUp] of states) {
    await setUp();
    const cpu = await engineFrames('cpu');
    const gpu = await engineFrames('gpu');
    for (let i = 0; i < cpu.digests.length; ++i) {
      assert.deepEqual(await frameDifference(`cpu-${i}`, `gpu-${i}`), { differing: 0, first: null }, `${name}, frame ${i}`);
    }
    assert.equal(new Set(cpu.digests.slice(0, 2)).size, 2, `${name}: the steps make new frames`);
    assert.ok(!cpu.digests.includes(cpu.source), `${name}: the effect changes the picture`);
    assert.equal(gpu.source, cpu.source, `${name}: both compare with the same picture`);
    // Paused, a switch shows the same frame, made again on the other engine.
    await tab.click('#step');
    await keepFrame('gpu-paused');
    await tab.selectOption('#engine', 'cpu');
    await keepFrame('cpu-paused');
    assert.deepEqual(await frameDifference('cpu-paused', 'gpu-paused'), { differing: 0, first: null }, `${name}: switched paused`);
  }
  // A change while the GPU runs: the built-in sheet follows the scale.
  await tab.click('#builtinsheet');
  await tab.selectOption('#engine', 'gpu');
  await tab.selectOption('#scale', '2');
  await keepFrame('gpu-rescaled');
  await tab.selectOption('#engine', 'cpu');
  await keepFrame('cpu-rescaled');
  assert.deepEqual(await frameDifference('cpu-rescaled', 'gpu-rescaled'), { differing: 0, first: null }, 'rescaled on the GPU');
  // Saved frames are the shown ones, from either engine, and 1:1 is one pixel a pixel.
  for (const engine of ['cpu', 'gpu']) {
    await tab.selectOption('#engine', engine);
    const box = await tab.locator(SCREEN).boundingBox();
    assert.deepEqual([box.width, box.height], [333, 61], `${engine}: 1:1`);
    await tab.selectOption('#zoom', 'fit');
    const fit = await tab.locator(SCREEN).boundingBox();
    assert.ok(Number.isInteger(fit.width / 333) && fit.width / 333 >= 2 && fit.height / 61 === fit.width / 333,
              `${engine}: fit enlarges by a whole factor: ${fit.width} x ${fit.height}`);
    await tab.selectOption('#zoom', '1');
    const saved = tab.waitForEvent('download');
    await tab.click('#save');
    const rgb = execFileSync('ffmpeg', ['-v', 'error', '-i', await (await saved).path(), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                             { maxBuffer: 1 << 26 });
    assert.equal(createHash('sha256').update(rgb).digest('hex'), await canvasDigest(), `${engine}: the saved frame`);
  }
  await tab.click('#builtinsheet');
  await tab.click('#builtin');
  await tab.selectOption('#look', 'classic');
  await tab.selectOption('#scale', '1');
  await tab.selectOption('#zoom', 'fit');
  await tab.selectOption('#engine', 'auto');
  assert.deepEqual(problems, []);
});

// Init scripts for the page: the browser's renderer unnamed, so that only
// timing tells the engines apart; a CPU engine slower than the software
// GPU (each Draw waits 150 ms); no 2D canvas for the CPU engine to show
// its frames on.
function unnamedRenderer() {
  const getParameter = WebGL2RenderingContext.prototype.getParameter;
  WebGL2RenderingContext.prototype.getParameter = function (name) {
    return name === 0x9246 || name === WebGL2RenderingContext.RENDERER ? 'A GPU' : getParameter.call(this, name);
  };
}
function slowCpu() {
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async (...args) => {
    const made = await instantiate(...args);
    const calls = { ...made.instance.exports };
    calls.tuner_draw = () => {
      const until = performance.now() + 150;
      while (performance.now() < until);
      made.instance.exports.tuner_draw();
    };
    return { module: made.module, instance: { exports: calls } };
  };
}
function noCanvas2d() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return kind === '2d' && this.id === 'screen' ? null : getContext.call(this, kind, ...rest);
  };
}
const initScripts = (...scripts) => scripts.map((script) => `(${script})();`).join('\n');

test('Automatic takes the faster engine and says why: the CPU on a software WebGL2, else the one timed faster; the GPU where the CPU cannot paint', async () => {
  const level = (opened) => opened.textContent('#level');
  const decided = (opened) => opened.waitForFunction(() => /^(CPU|GPU)/.test(document.querySelector('#level').textContent));
  for (const [scripts, expected] of [
    [[unnamedRenderer], /^CPU \(WebAssembly SIMD\): faster than this browser's WebGL2 here \([\d.]+ ms against [\d.]+ ms a frame\)$/],
    [[unnamedRenderer, slowCpu], /^GPU \(WebGL2\): A GPU: faster than the CPU here \([\d.]+ ms against [\d.]+ ms a frame\)$/],
    [[noCanvas2d], /^GPU \(WebGL2\): .*SwiftShader.*: Automatic took the GPU, as this browser gives the page no 2D canvas$/],
  ]) {
    const opened = await openPageWith(initScripts(...scripts));
    await decided(opened);
    assert.match(await level(opened), expected);
    // The engine taken paints the frames.
    await pause(opened);
    const source = await canvasDigest(opened);
    await opened.click('#step');
    assert.notEqual(await canvasDigest(opened), source, `${expected}: the frame is the picture`);
    await opened.context().close();
  }
  assert.deepEqual(problems, []);
});

test('the GPU again once the browser gives its context back, asked for or taken by Automatic', async () => {
  const lose = (opened) => opened.evaluate(() => {
    window.lose = document.querySelector('#gpuscreen').getContext('webgl2').getExtension('WEBGL_lose_context');
    window.lose.loseContext();
  });
  const giveBack = (opened) => opened.evaluate(() => new Promise((done) => setTimeout(() => { window.lose.restoreContext(); done(); }, 50)));
  const levelIs = (opened, pattern) => opened.waitForFunction((p) => new RegExp(p).test(document.querySelector('#level').textContent),
                                                              pattern.source);
  for (const [opened, asked] of [[tab, 'gpu'], [await openPageWith(initScripts(unnamedRenderer, slowCpu)), 'auto']]) {
    if (asked === 'gpu') await tab.selectOption('#engine', 'gpu');
    await levelIs(opened, /^GPU \(WebGL2\)/);
    await pause(opened);
    await opened.click('#step');
    const frame = await canvasDigest(opened);
    await lose(opened);
    await levelIs(opened, /^CPU/);
    assert.equal(await opened.textContent('#level'), asked === 'gpu'
      ? 'CPU (WebAssembly SIMD): the GPU cannot paint here, as the browser took the GPU context away'
      : 'CPU (WebAssembly SIMD): Automatic took the CPU, as the browser took the GPU context away');
    assert.equal(await canvasDigest(opened), frame, 'paused, the CPU shows the same frame');
    await giveBack(opened);
    await levelIs(opened, /^GPU \(WebGL2\)/);
    assert.equal(await canvasDigest(opened), frame, 'the GPU shows it again');
    await opened.click('#step');
    assert.notEqual(await canvasDigest(opened), frame, 'and paints the next');
    if (opened !== tab) await opened.context().close();
  }
  await tab.selectOption('#engine', 'auto');
  assert.deepEqual(problems, []);
});

test('where the GPU cannot paint, the CPU does and says why: no WebGL2, no shaders, a picture too large; the engine picked is kept', async () => {
  // A browser that gives the page no WebGL2 context, and a GPU that compiles no shader.
  const noWebGl2 = () => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : getContext.call(this, kind, ...rest);
    };
  };
  const noShaders = () => {
    const getShaderParameter = WebGL2RenderingContext.prototype.getShaderParameter;
    WebGL2RenderingContext.prototype.getShaderParameter = function (shader, name) {
      return name === WebGL2RenderingContext.COMPILE_STATUS ? false : getShaderParameter.call(this, shader, name);
    };
  };
  for (const [initScript, why] of [[noWebGl2, /^this browser gives the page no WebGL2 context$/],
                                   [noShaders, /^a shader did not compile/]]) {
    const without = await openPageWith(initScript);
    const level = await without.textContent('#level');
    assert.ok(level.startsWith('CPU (WebAssembly SIMD): Automatic took the CPU, as ') &&
              why.test(level.replace(/^.*?Automatic took the CPU, as /, '')), level);
    await without.selectOption('#engine', 'gpu');
    assert.match(await without.textContent('#status'), /^Engine: CPU \(WebAssembly SIMD\): the GPU cannot paint here, as /);
    await pause(without);
    const source = await canvasDigest(without);
    await without.click('#step');
    assert.notEqual(await canvasDigest(without), source, 'the CPU paints the frames');
    await without.context().close();
  }
  // A picture larger than the GPU's largest texture.
  const largest = await tab.evaluate(() => document.createElement('canvas').getContext('webgl2').getParameter(WebGL2RenderingContext.MAX_TEXTURE_SIZE));
  const wide = writePng(join(out, 'wide.png'), { width: largest + 1, height: 6, pixel: busy });
  await tab.selectOption('#engine', 'gpu');
  await tab.setInputFiles('#picture', wide);
  await tab.waitForFunction((text) => document.querySelector('#status').textContent === text, `wide.png: ${largest + 1} x 6`);
  assert.equal(await tab.textContent('#level'), `CPU (WebAssembly SIMD): the GPU cannot paint here, as a ${largest + 1}x6 picture ` +
                                                `is larger than this GPU's largest texture, ${largest} pixels a side`);
  await tab.click('#builtin');
  assert.match(await tab.textContent('#level'), /^GPU \(WebGL2\)/, 'the built-in picture on the GPU again');
  // The engine picked is kept as the other settings are.
  await tab.selectOption('#engine', 'cpu');
  await tab.reload();
  await tab.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.equal(await tab.inputValue('#engine'), 'cpu');
  assert.equal(await tab.textContent('#level'), 'CPU (WebAssembly SIMD)');
  await tab.selectOption('#engine', 'auto');
  assert.deepEqual(problems, []);
});

test('the picture, the status and the set command with its copy button are in view on a laptop screen', async () => {
  for (const viewport of [{ width: 1366, height: 768 }, { width: 1920, height: 1080 }]) {
    const sized = await openPage(viewport);
    for (const id of [SCREEN, '#status', '#command', '#copycommand', '#step', '#open', '#drophint']) {
      assert.ok(await sized.locator(id).isVisible(), `${id} is shown`);
      const box = await sized.locator(id).boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= viewport.height && box.x + box.width <= viewport.width,
                `${id} at ${JSON.stringify(box)} in ${viewport.width}x${viewport.height}`);
    }
    await sized.waitForTimeout(600);
    await sized.screenshot({ path: join(out, viewport.width === 1366 ? 'tuner.png' : `tuner-${viewport.width}.png`) });
    await sized.close();
  }
  assert.deepEqual(problems, []);
});

test('opening a screenshot, the whole command line, copies the clipboard refuses, and leaving a link', async () => {
  const chooser = tab.waitForEvent('filechooser');
  await tab.focus('#open');
  await tab.keyboard.press('Enter');
  assert.ok((await chooser).element(), '"Open a screenshot" opens the file input');
  await tab.locator(SCREEN).click();
  const tool = tab.locator('#toolcommand');
  const fits = await tool.evaluate((field) => [field.scrollWidth <= field.clientWidth, field.scrollHeight <= field.clientHeight + 2,
                                                field.textContent.length]);
  assert.deepEqual(fits.slice(0, 2), [true, true], `the command line of ${fits[2]} characters reads whole`);
  await tab.evaluate(() => {
    window.kept = navigator.clipboard.writeText;
    navigator.clipboard.writeText = async () => { throw new DOMException('Write permission denied.', 'NotAllowedError'); };
  });
  await tab.focus('#copytool');
  await tab.keyboard.press('Enter');
  await tab.waitForFunction(() => document.querySelector('#status').textContent.includes('refused'));
  assert.doesNotMatch(await status(), /is copied/);
  assert.match(await status(), /Write permission denied/);
  await tab.evaluate(() => { navigator.clipboard.writeText = window.kept; });
  await tab.focus('#copytool');
  await tab.keyboard.press('Enter');
  await tab.waitForFunction(() => document.querySelector('#status').textContent.startsWith('The command line is copied'));
  const own = await tab.inputValue('#command');
  await tab.fill('#paste', 's,7,1,1,50,50,1');
  await tab.focus('#loadpaste');
  await tab.keyboard.press('Enter');
  await tab.focus('#copylink');
  await tab.keyboard.press('Enter');
  const link = await lastCopied();
  await tab.fill('#paste', own);
  await tab.click('#loadpaste');
  const linked = await openPage();
  await linked.goto(link);
  await linked.reload();  // a fragment alone does not load the page again
  await linked.waitForFunction(() => document.querySelector('#level').textContent !== '');
  assert.equal(await linked.inputValue('#command'), 's,7,1,1,50,50,1');
  await linked.focus('#leavelink');
  await linked.keyboard.press('Enter');
  await linked.waitForFunction(() => !location.hash && document.querySelector('#level').textContent !== '');
  assert.equal(await linked.inputValue('#command'), own, 'back to the kept settings');
  assert.equal(await linked.isVisible('#leavelink'), false);
  await linked.close();
});

test('the effect\'s time and the whole frame\'s, classic look: the CPU at three sizes, the GPU at 1920x1080', async () => {
  for (const [width, height, engines] of [[1280, 720, ['cpu']], [1920, 1080, ['cpu', 'gpu']], [3840, 2160, ['cpu']]]) {
    const picture = join(out, `shot-${width}.png`);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}`, '-frames:v', '1', picture]);
    await tab.selectOption('#engine', 'cpu');  // so that the software GPU is handed only the picture it is timed on
    await tab.setInputFiles('#picture', picture);
    await tab.waitForFunction((n) => document.querySelector('#status').textContent.startsWith(n), `shot-${width}.png`);
    await tab.selectOption('#look', 'classic');
    await tab.fill('#draw-rate', '60');
    await tab.fill('#tick-rate', '60');
    for (const engine of engines) {
      await tab.selectOption('#engine', engine);
      if ((await tab.textContent('#play')) === 'Play') await tab.click('#play');
      await tab.waitForTimeout(2000);
      const effect = await tab.textContent('#drawtime'), frame = await tab.textContent('#frametime');
      const level = await tab.textContent('#level');
      console.log(`${width}x${height} in Chromium, classic look, ${level}: ${effect}, ${frame}` +
                  (engine === 'gpu' ? ' (SwiftShader is a software GPU)' : ''));
      assert.match(level, engine === 'gpu' ? /^GPU/ : /^CPU/);
      assert.match(effect, /Effect: [0-9.]+ ms/);
    }
  }
  await tab.click('#play');
  await tab.selectOption('#engine', 'auto');
  await tab.click('#builtin');
});
