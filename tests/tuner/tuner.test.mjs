// Opens the built tuner page from disk in the system's Chromium, as a user
// would, and checks that it runs offline, that its frames are byte for byte
// those of "nitrate preview" with the same picture, settings and seed, and
// that every control has a name. Prints the effect's time per frame at
// 1920x1080 with and without the SIMD twin, and saves a screenshot.
//   PAGE=.../nitrate-tuner.html TOOL=.../nitrate OUT=folder node --test tuner.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const page = process.env.PAGE, tool = process.env.TOOL, out = process.env.OUT;
assert.ok(page && tool && out, 'PAGE, TOOL and OUT name the page, the nitrate tool and a folder for results');

// Chromium from PATH, or where CHROMIUM says.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of process.env.PATH.split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {}
    }
  }
  throw new Error('no chromium on PATH: set CHROMIUM');
}

let browser, tab;
const requests = [], problems = [];

before(async () => {
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  tab = await browser.newPage({ viewport: { width: 1360, height: 900 } });
  tab.on('request', (request) => requests.push(request.url()));
  tab.on('pageerror', (error) => problems.push(error.message));
  tab.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await tab.goto(pathToFileURL(page).href);
  await tab.evaluate(() => window.nitrateTuner.ready);
});

after(async () => { await browser?.close(); });

// The frames of "nitrate preview", as SHA-256 of their RGB bytes.
function toolFrames(args) {
  const folder = join(out, `preview-${Date.now()}`);
  execFileSync(tool, ['preview', ...args, '--out', folder], { stdio: 'pipe' });
  return readdirSync(folder).filter((name) => /^frame-\d+\.png$/.test(name)).sort().map((name) => {
    const rgb = execFileSync('ffmpeg', ['-v', 'error', '-i', join(folder, name), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                             { maxBuffer: 1 << 30 });
    return createHash('sha256').update(rgb).digest('hex');
  });
}

test('the page is one file within its budget, and loads nothing from anywhere', async () => {
  assert.ok(statSync(page).size <= 400 * 1024, `${statSync(page).size} bytes`);
  assert.deepEqual(requests.filter((url) => !url.startsWith('file:') && !url.startsWith('data:')), []);
  assert.deepEqual(problems, []);
  assert.equal(await tab.textContent('#level'), 'WebAssembly SIMD');
});

test('frames on the built-in picture equal the tool\'s, redraws included', async () => {
  const settings = { set: 's,4,5,2,250,300,0', seed: 7, scale: '1', tone: 'sepia', vignette: 0.5, 'every-draw': 0 };
  const page = await tab.evaluate((s) => window.nitrateTuner.frames({ settings: s, count: 5, redraws: 1 }), settings);
  const native = toolFrames(['--set', settings.set, '--seed', '7', '--scale', '1', '--tone', 'sepia',
                             '--vignette', '0.5', '--frames', '5', '--redraws', '1']);
  assert.equal(page.length, 10);
  assert.deepEqual(page, native);
});

test('frames on a picture of the user\'s equal the tool\'s, at the look\'s own scale', async () => {
  const picture = join(out, 'screenshot.png');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=800x500', '-frames:v', '1', picture]);
  await tab.setInputFiles('#picture', picture);
  await tab.waitForFunction(() => document.querySelector('#picturesize').textContent.startsWith('800 x 500'));
  const settings = { set: 's,6,9,4,500,600,0', seed: 12345, scale: 'auto', tone: 'mono', vignette: 0.6, 'every-draw': 1 };
  const page = await tab.evaluate((s) => window.nitrateTuner.frames({ settings: s, count: 4 }), settings);
  const native = toolFrames([picture, '--look', 'ancient', '--seed', '12345', '--every-draw', '--frames', '4']);
  assert.deepEqual(page, native);
});

test('pictures outside what the plug-in supports are refused with a reason', async () => {
  const tiny = join(out, 'tiny.png');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=size=4x4', '-frames:v', '1', tiny]);
  await tab.setInputFiles('#picture', tiny);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.includes('outside'));
  assert.match(await tab.textContent('#status'), /tiny.png: a 4x4 picture is outside what the effect supports \(6x6 up to 32641 on a side\)/);
});

test('a speck sheet of the user\'s is taken, or refused when its cells do not fit', async () => {
  const sheet = join(out, 'sheet.png');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=black@0.5:size=64x16,format=rgba',
                          '-frames:v', '1', sheet]);
  await tab.fill('#cells', '3');
  await tab.setInputFiles('#sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.includes('cannot hold'));
  assert.match(await tab.textContent('#status'), /64 pixels wide cannot hold 3 cells/);
  await tab.fill('#cells', '4');
  await tab.setInputFiles('#sheet', []);
  await tab.setInputFiles('#sheet', sheet);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Specks from sheet.png'));
  await tab.click('#builtinsheet');
  assert.equal(await tab.textContent('#status'), 'Specks from the built-in sheet.');
});

test('the controls make the set command and the start-up text, and every control has a name', async () => {
  await tab.click('#builtin');
  await tab.selectOption('#look', 'old');
  assert.equal(await tab.inputValue('#command'), 's,4,5,2,250,300,0');
  await tab.fill('#grain-number', '7');
  assert.equal(await tab.inputValue('#command'), 's,4,7,2,250,300,0');
  assert.equal(await tab.inputValue('#look'), '');
  await tab.uncheck('#on');
  assert.equal(await tab.inputValue('#command'), 's,-1,7,2,250,300,0');
  await tab.check('#on');
  await tab.check('#everydraw');
  assert.equal(await tab.inputValue('#startup'), '1');
  await tab.click('#step');
  assert.match(await tab.textContent('#drawtime'), /Draw: [0-9.]+ ms/);
  const [saved] = await Promise.all([tab.waitForEvent('download'), tab.click('#save')]);
  assert.equal(saved.suggestedFilename(), 'nitrate-frame.png');
  const unnamed = await tab.evaluate(() => [...document.querySelectorAll('input, select, button')]
    .filter((control) => !control.hidden && control.labels?.length === 0 && !control.getAttribute('aria-label') &&
                         !(control.tagName === 'BUTTON' && control.textContent.trim()))
    .map((control) => control.id));
  assert.deepEqual(unnamed, []);
  if ((await tab.textContent('#play')) === 'Play') await tab.click('#play');
  assert.equal(await tab.getAttribute('#play', 'aria-pressed'), 'true');
  await tab.waitForTimeout(500);
  await tab.screenshot({ path: join(out, 'tuner.png') });
  assert.deepEqual(problems, []);
});

test('the effect\'s time per frame at 1920x1080, with the SIMD twin and with the scalar reference', async () => {
  const simd = await tab.evaluate(() => window.nitrateTuner.measure({ simd: true, frames: 60 }));
  const scalar = await tab.evaluate(() => window.nitrateTuner.measure({ simd: true, level: 'c', frames: 20 }));
  const plain = await tab.evaluate(() => window.nitrateTuner.measure({ simd: false, frames: 20 }));
  assert.equal(simd.level, 'simd128');
  assert.equal(scalar.level, 'c');
  console.log(`Draw at 1920x1080 in Chromium: ${simd.medianMs.toFixed(2)} ms with the SIMD twin, ` +
              `${scalar.medianMs.toFixed(2)} ms with the scalar reference (${(scalar.medianMs / simd.medianMs).toFixed(1)} ` +
              `times), ${plain.medianMs.toFixed(2)} ms in the engine without SIMD`);
});
