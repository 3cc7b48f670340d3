// The nitrate-webgl package as a web game takes it: packed with npm pack,
// installed from the file into a game's folder, the game (game/) bundled
// with esbuild three ways (an ES import, a CommonJS require, the script
// tag's global) and run in the system's Chromium on its software GPU; the
// game's TypeScript checked against the package's declarations with tsc.
// Its frames are compared byte for byte with the native tool's for the same
// settings, ticks and redraws, a bottom-up source, a lost and restored
// context included; refused settings, sizes and calls throw with their
// messages; 10,000 draws allocate nothing.
//   PACKAGE=.../nitrate-webgl TOOL=.../nitrate OUT=folder node --test webgl-module.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { collectProblems, launchWithSoftwareGpu } from './find-chromium.mjs';

const packageFolder = process.env.PACKAGE && resolve(process.env.PACKAGE), tool = process.env.TOOL, out = process.env.OUT;
assert.ok(packageFolder && tool && out, 'PACKAGE, TOOL and OUT name the nitrate-webgl folder, the nitrate tool and a folder for results');
const here = dirname(fileURLToPath(import.meta.url));
mkdirSync(out, { recursive: true });
const work = mkdtempSync(join(out, 'webgl-package-'));
const gameFolder = join(work, 'game');

// A picture with edges, gradients, black and white, as RGB rows from the top.
function picture(width, height) {
  const rgb = Buffer.alloc(3 * width * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = 3 * (y * width + x), band = ((x >> 4) + (y >> 3)) % 4;
      rgb[at] = band === 0 ? 255 : band === 1 ? 0 : (x * 255 / (width - 1)) | 0;
      rgb[at + 1] = band === 0 ? 255 : band === 1 ? 0 : (y * 255 / (height - 1)) | 0;
      rgb[at + 2] = (x * 7 + y * 13 + ((x * y) >> 3)) & 255;
    }
  }
  return rgb;
}

// A speck sheet of three 9x11 cells with every kind of alpha and colour, as RGBA.
const sheetCells = 3, sheetWidth = 9 * sheetCells, sheetHeight = 11;
function sheet() {
  const rgba = Buffer.alloc(4 * sheetWidth * sheetHeight);
  for (let i = 0; i < sheetWidth * sheetHeight; ++i) {
    rgba.set([(i * 37) & 255, (i * 91 + 40) & 255, (255 - i * 5) & 255, (i * 53) % 256], 4 * i);
  }
  return rgba;
}

const width = 203, height = 131;
const rgb = picture(width, height).toString('base64');

// The tool's command-line options for settings as the film takes them.
const toolOptions = (settings) => Object.entries(settings).flatMap(([name, value]) =>
  (value === true ? [`--${name}`] : [`--${name}`, String(value)]));

// The tool's frames of picture.png for the settings, as their RGB bytes.
function toolFrames(name, settings, frames, redraws, withSheet = false) {
  const folder = join(work, name.replace(/\W+/g, '-'));
  const sheetOptions = withSheet ? ['--speck-sheet', join(work, 'sheet.png'), '--cells', String(sheetCells)] : [];
  execFileSync(tool, ['preview', join(work, 'picture.png'), ...toolOptions(settings), ...sheetOptions,
                      '--frames', String(frames), '--redraws', String(redraws), '--outputs', 'frames', '--out', folder],
               { stdio: 'pipe' });
  const shown = readdirSync(folder).filter((file) => /^frame-\d+\.png$/.test(file)).sort().map((file) =>
    execFileSync('ffmpeg', ['-v', 'error', '-i', join(folder, file), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                 { maxBuffer: 1 << 28 }));
  rmSync(folder, { recursive: true, force: true });
  return shown;
}

// The game's frames equal the tool's, or the first byte that differs is named.
function assertSameFrames(name, game, tool) {
  assert.equal(game.length, tool.length, `${name}: frames`);
  game.forEach((text, draw) => {
    const bytes = Buffer.from(text, 'base64');
    const at = bytes.findIndex((byte, i) => byte !== tool[draw][i]);
    const pixel = Math.floor(at / 3);
    assert.ok(at < 0 && bytes.length === tool[draw].length,
              `${name}: draw ${draw} differs first at x ${pixel % width}, y ${Math.floor(pixel / width)}, channel ` +
              `${at % 3}: ${bytes[at]} against the tool's ${tool[draw][at]}`);
  });
}

// The game's page, bundled one of the three ways, with the script tags it needs.
const WAYS = {
  'an ES import': { entry: 'esm.js', scripts: [] },
  'a CommonJS require': { entry: 'cjs.js', scripts: [] },
  'the script tag': { entry: 'script.js', scripts: ['node_modules/nitrate-webgl/nitrate-webgl.js'] },
};

let browser;
const problems = [];
const tabs = {};

before(async () => {
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-s', `${width}x${height}`, '-i', '-',
                          '-y', join(work, 'picture.png')], { input: picture(width, height) });
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-s', `${sheetWidth}x${sheetHeight}`,
                          '-i', '-', '-y', join(work, 'sheet.png')], { input: sheet() });
  // The package as a file, installed from it into the game's folder.
  const [{ filename }] = JSON.parse(execFileSync('npm', ['pack', packageFolder, '--json', '--pack-destination', work],
                                                 { encoding: 'utf8', cwd: work }));
  mkdirSync(gameFolder);
  writeFileSync(join(gameFolder, 'package.json'), JSON.stringify({ name: 'film-game', private: true }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', join(work, filename)], { cwd: gameFolder, stdio: 'pipe' });
  for (const file of readdirSync(join(here, 'game'))) copyFileSync(join(here, 'game', file), join(gameFolder, file));
  browser = await launchWithSoftwareGpu(chromium);
  for (const [way, { entry, scripts }] of Object.entries(WAYS)) {
    const bundle = `${entry.replace('.js', '')}.bundle.js`;
    await build({ entryPoints: [join(gameFolder, entry)], bundle: true, format: 'iife', platform: 'browser',
                  outfile: join(gameFolder, bundle), logLevel: 'error', absWorkingDir: gameFolder });
    const page = join(gameFolder, `${entry.replace('.js', '')}.html`);
    writeFileSync(page, `<!doctype html><title>${way}</title>\n` +
                        [...scripts, bundle].map((src) => `<script src="${src}"></script>`).join('\n'));
    const tab = await browser.newPage();
    collectProblems(tab, problems);
    await tab.goto(pathToFileURL(page).href);
    await tab.waitForFunction(() => window.game !== undefined);
    tabs[way] = tab;
  }
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

const game = (way, call, argument) => tabs[way].evaluate(([c, a]) => window.game[c](a), [call, argument]);
const esm = 'an ES import';

test('npm pack gives a package a game installs from the file, with its ES module, script, types and version', () => {
  const installed = join(gameFolder, 'node_modules', 'nitrate-webgl');
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  const toolVersion = execFileSync(tool, ['--version'], { encoding: 'utf8' }).trim().replace(/^nitrate /, '');
  assert.equal(manifest.version, toolVersion);
  assert.equal(manifest.license, 'MIT');
  assert.deepEqual(readdirSync(installed).sort(), ['nitrate-webgl.d.ts', 'nitrate-webgl.js', 'nitrate-webgl.mjs', 'package.json']);
  // The CommonJS module and the ES module give the same names.
  const required = spawnSync(process.execPath, ['-e', "const m = require('nitrate-webgl'); console.log(Object.keys(m).join())"],
                             { cwd: gameFolder, encoding: 'utf8' });
  assert.equal(required.stdout.trim(), 'NitrateFilm,NitratePainter', required.stderr);
  const imported = spawnSync(process.execPath, ['--input-type=module', '-e',
                                                "import * as m from 'nitrate-webgl'; console.log(Object.keys(m).sort().join())"],
                             { cwd: gameFolder, encoding: 'utf8' });
  assert.equal(imported.stdout.trim(), 'NitrateFilm,NitratePainter', imported.stderr);
});

test('TypeScript takes the game\'s use of the package and refuses its misuses, by the declarations', () => {
  const tsc = join(here, 'node_modules', 'typescript', 'bin', 'tsc');
  const checked = spawnSync(process.execPath, [tsc, '-p', join(gameFolder, 'tsconfig.json')], { encoding: 'utf8' });
  assert.equal(checked.status, 0, checked.stdout + checked.stderr);
});

test('the game\'s frames are the tool\'s for the same settings, ticks and redraws, bundled each way', async () => {
  const cases = [
    ['classic', { look: 'classic' }, { frames: 6, redraws: 1 }],
    ['old at seed 7, a bottom-up source', { look: 'old', seed: 7 }, { frames: 6, redraws: 2, bottomUp: true }],
    ['ancient, sepia, vignette 0.6, scale 2.5', { look: 'ancient', tone: 'sepia', vignette: 0.6, scale: 2.5, seed: 3 },
     { frames: 5, redraws: 1 }],
    ['a set command with values over it, toned 3366CC', { set: 's,4,9,3,400,700,0', grain: 12, tone: '3366CC', seed: 9 },
     { frames: 5, redraws: 0 }],
    ['every draw a new frame, bottom-up', { look: 'worn', 'every-draw': true, seed: 11 },
     { frames: 4, redraws: 2, bottomUp: true }],
    ['a speck sheet of the game\'s, bottom-up', { set: 's,2,4,2,100,800,0', seed: 4 },
     { frames: 5, redraws: 1, bottomUp: true, withSheet: true }],
  ];
  // Every case through the ES import, two through each of the other ways.
  const runs = cases.flatMap((c, i) => [[esm, c], ...(i % 3 === 0 ? [] : [[i % 3 === 1 ? 'a CommonJS require' : 'the script tag', c]])]);
  for (const [way, [name, settings, { frames, redraws, bottomUp, withSheet }]] of runs) {
    const given = withSheet ? { rgba: sheet().toString('base64'), width: sheetWidth, height: sheetHeight, cells: sheetCells }
                            : undefined;
    const { shown } = await game(way, 'play', { rgb, width, height, settings, frames, redraws, bottomUp, sheet: given });
    assert.equal(shown.length, frames * (redraws + 1), name);
    assertSameFrames(`${name}, ${way}`, shown, toolFrames(name, settings, frames, redraws, withSheet));
    assert.ok(!shown.includes(rgb), `${name}: a frame is the picture unchanged`);
    assert.ok(new Set(shown).size > frames / 2, `${name}: the frames hardly change`);
  }
  for (const way of Object.keys(WAYS)) assert.match(await tabs[way].evaluate(() => window.game.version), /^\d+\.\d+\.\d+$/);
  assert.deepEqual(problems, []);
});

test('refused settings, sizes and calls throw with their reasons, and a refused change changes nothing', async () => {
  const toolMessage = (options) => {
    const run = spawnSync(tool, ['preview', ...options, '--frames', '1', '--out', join(work, 'refused')], { encoding: 'utf8' });
    assert.notEqual(run.status, 0, options.join(' '));
    return run.stderr.match(/^nitrate preview: --[\w-]+: (.*) \(see: /)[1];
  };
  for (const [settings, options] of [[{ seed: 0 }, ['--seed', '0']], [{ look: 'nope' }, ['--look', 'nope']],
                                     [{ vignette: 2 }, ['--vignette', '2']], [{ scale: '0.1' }, ['--scale', '0.1']],
                                     [{ weave: 2147483648 }, ['--weave', '2147483648']]]) {
    const name = Object.keys(settings)[0];
    assert.equal(await game(esm, 'refusedLoad', { width: 64, height: 48, settings }), `nitrate-webgl: ${name}: ${toolMessage(options)}`);
  }
  const refusedLoad = (size) => game(esm, 'refusedLoad', size);
  assert.equal(await refusedLoad({ width: 64, height: 48, settings: { 'film-rate': 24 } }),
               'nitrate-webgl: film-rate: no setting named "film-rate"');
  assert.equal(await refusedLoad({ width: 64, height: 48, settings: { everyDraw: 'maybe' } }),
               'nitrate-webgl: every-draw: "maybe" is not a start-up flag: 0 or 1');
  // Sizes as whole numbers, as clientWidth * devicePixelRatio does not always give them.
  for (const [size, shown] of [[{ width: 100.5, height: 64 }, '100.5 and 64'], [{ width: '200', height: 64 }, '"200" and 64'],
                               [{ width: 200, height: undefined }, '200 and undefined'], [{ width: -8, height: 64 }, '-8 and 64']]) {
    assert.equal(await refusedLoad(size), `nitrate-webgl: a picture's width and height are whole numbers of pixels, not ${shown}`);
  }
  assert.match(await refusedLoad({ width: 5, height: 48 }), /^nitrate-webgl: a 5x48 picture is outside what the effect supports/);
  const largest = await tabs[esm].evaluate(() => document.createElement('canvas').getContext('webgl2').getParameter(0x0D33));
  assert.equal(await refusedLoad({ width: largest + 1, height: 8 }),
               `nitrate-webgl: a ${largest + 1}x8 picture is larger than this GPU's largest texture, ${largest} pixels a side`);
  assert.deepEqual(await game(esm, 'misuse', { rgb, width, height }), {
    otherTexture: `nitrate-webgl: a texture of 64x48 cannot be drawn on a film of ${width}x${height}: resize the film to the frames`,
    otherBytes: `nitrate-webgl: a source of 64x48 cannot be drawn on a film of ${width}x${height}: resize the film to the frames`,
    resizeHalf: `nitrate-webgl: a picture's width and height are whole numbers of pixels, not 100.5 and ${height}`,
    resizeText: `nitrate-webgl: a picture's width and height are whole numbers of pixels, not "${width}" and ${height}`,
    afterDispose: 'nitrate-webgl: the film was disposed: load a new one to draw again',
    tickAfterDispose: 'nitrate-webgl: the film was disposed: load a new one to draw again',
  });

  // A change with one refused setting among good ones leaves the film as it was.
  const settings = { look: 'old', seed: 5 };
  const { shown, refused } = await game(esm, 'play', { rgb, width, height, settings, frames: 4, redraws: 1,
                                                       refusedChange: { vignette: 0.1, weave: 9, seed: 'abc' } });
  assert.match(refused, /^nitrate-webgl: seed: /);
  assertSameFrames('after a refused change', shown, toolFrames('after a refused change', settings, 4, 1));
  assert.deepEqual(problems, []);
});

test('a change goes on from the frame it comes at, with a new sheet for a new scale, and a restart starts afresh', async () => {
  const settings = { look: 'old', seed: 5 };
  const { before, changed, restarted } = await game(esm, 'changeAndRestart', { rgb, width, height, settings,
                                                                              change: { scale: 3, specks: 800 } });
  const tool = toolFrames('before the change', settings, 4, 0);
  assertSameFrames('the first frame', [before[0]], tool.slice(0, 1));
  assertSameFrames('after the restart', restarted.slice(0, 2), tool.slice(0, 2));
  assert.equal(restarted[2], before[1]);
  assert.notEqual(changed[3], before[1], 'the set command did not take the scaled weave');
  changed.slice(0, 3).forEach((shown, i) =>
    assert.notEqual(shown, tool[i + 1].toString('base64'), `frame ${i + 2} after the change is the unchanged film's`));
  assert.deepEqual(problems, []);
});

test('a resized film keeps its clock and draws frames of the new size from textures of it only', async () => {
  const other = { width: 160, height: 96 };
  other.rgb = picture(other.width, other.height).toString('base64');
  const [plain, resized, after, refused] = await game(esm, 'resized', { rgb, width, height, other, frames: 6,
                                                                        settings: { look: 'ancient', seed: 21, scratches: 800 } });
  assert.deepEqual(resized, plain, 'resized to its own size between a tick and its draw, the film goes on as it would');
  assert.equal(refused, `nitrate-webgl: a texture of ${width}x${height} cannot be drawn on a film of 160x96: resize the film to the frames`);
  const source = other.rgb;
  assert.ok(!after.includes(source), 'the effect is drawn at the new size');
  assert.equal(new Set(after.filter((_, i) => i % 2 === 0)).size, 3, 'each tick a new frame');
  assert.deepEqual(problems, []);
});

test('a context lost and given back: the film goes on, and draws the tool\'s next frame', async () => {
  const settings = { look: 'old', seed: 13 };
  const { shown, stale } = await game(esm, 'loseAndRestore', { rgb, width, height, settings, before: 3, after: 2 });
  assert.match(stale, /^nitrate-webgl: the texture is none this context can read: .*made before the context was lost/);
  const tool = toolFrames('lost and restored', settings, 6, 0);
  // The fourth frame was drawn while the context was lost.
  assertSameFrames('lost and restored', shown, [...tool.slice(0, 3), ...tool.slice(4)]);
  assert.deepEqual(problems, []);
});

test('10,000 draws allocate nothing on the JavaScript heap: no more than twice as many do, and the heap stays flat', async () => {
  const tab = tabs[esm];
  const session = await tab.context().newCDPSession(tab);
  await session.send('HeapProfiler.enable');
  // Every allocation sampled while the draws run, whether kept or
  // collected, by the function that made it; and the heap after them.
  const measure = async (draws) => {
    await game(esm, 'manyDraws', { width: 64, height: 48, draws, warmUp: 500 });
    await session.send('HeapProfiler.collectGarbage');
    const before = (await session.send('Runtime.getHeapUsage')).usedSize;
    await session.send('HeapProfiler.startSampling', { samplingInterval: 32, includeObjectsCollectedByMajorGC: true,
                                                        includeObjectsCollectedByMinorGC: true });
    await tab.evaluate(() => window.drawMany());
    const { profile } = await session.send('HeapProfiler.stopSampling');
    await session.send('HeapProfiler.collectGarbage');
    const after = (await session.send('Runtime.getHeapUsage')).usedSize;
    const names = new Map(), where = new Map();
    const visit = (node) => {
      names.set(node.id, `${node.callFrame.functionName || '(anonymous)'}:${node.callFrame.lineNumber + 1}`);
      node.children.forEach(visit);
    };
    visit(profile.head);
    for (const { nodeId, size } of profile.samples) where.set(names.get(nodeId), (where.get(names.get(nodeId)) ?? 0) + size);
    assert.equal(await tab.evaluate(() => window.doneDrawing()), true, 'the film drew nothing');
    return { allocated: [...where.values()].reduce((sum, bytes) => sum + bytes, 0), where: [...where], grown: after - before };
  };
  const once = await measure(10000), twice = await measure(20000);
  console.log(`draws: 10,000 allocated ${once.allocated} bytes while they ran (the heap grew ${once.grown} bytes), ` +
              `20,000 allocated ${twice.allocated} (grew ${twice.grown})`);
  assert.ok(twice.allocated - once.allocated < 40000,
            `10,000 more draws allocated ${twice.allocated - once.allocated} bytes more: ${JSON.stringify(twice.where)}`);
  for (const { grown } of [once, twice]) assert.ok(grown < 64 * 1024, `the heap grew by ${grown} bytes`);
  await session.detach();
  assert.deepEqual(problems, []);
});

test('the time of a film\'s draw at 1920x1080 (the GPU here is a software one)', async () => {
  const { drawMs, planMs } = await game(esm, 'timed', { width: 1920, height: 1080, settings: { look: 'classic' }, draws: 9 });
  console.log(`nitrate-webgl at 1920x1080, classic: a draw ${drawMs.toFixed(1)} ms on SwiftShader (a software GPU), ` +
              `of which the engine's plan ${planMs.toFixed(2)} ms (medians of 9 draws)`);
  assert.ok(drawMs > planMs);
  assert.deepEqual(problems, []);
});
