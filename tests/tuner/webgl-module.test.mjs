// Drives the built nitrate-webgl.js as a web game does (in the system's
// Chromium on its software GPU): a source texture, settings, ticks and
// draws, the frame drawn into a framebuffer and read back. Its frames are
// compared byte for byte with the native tool's for the same settings,
// ticks and redraws, a bottom-up source included; refused settings and
// sizes throw with the shared messages.
//   MODULE=.../nitrate-webgl.js TOOL=.../nitrate OUT=folder node --test webgl-module.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { collectProblems, launchWithSoftwareGpu } from './find-chromium.mjs';

const module = process.env.MODULE, tool = process.env.TOOL, out = process.env.OUT;
assert.ok(module && tool && out, 'MODULE, TOOL and OUT name nitrate-webgl.js, the nitrate tool and a folder for results');
mkdirSync(out, { recursive: true });
const work = mkdtempSync(join(out, 'webgl-module-'));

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

// The tool's command-line options for settings as the module takes them.
const toolOptions = (settings) => Object.entries(settings).flatMap(([name, value]) =>
  (value === true ? [`--${name}`] : [`--${name}`, String(value)]));

// The tool's frames of `picture.png` for the settings, as their RGB bytes.
function toolFrames(name, settings, frames, redraws, withSheet = false) {
  const folder = join(work, name.replace(/\W+/g, '-'));
  const sheetOptions = withSheet ? ['--speck-sheet', join(work, 'sheet.png'), '--cells', String(sheetCells)] : [];
  execFileSync(tool, ['preview', join(work, 'picture.png'), ...toolOptions(settings), ...sheetOptions,
                      '--frames', String(frames),
                      '--redraws', String(redraws), '--outputs', 'frames', '--out', folder], { stdio: 'pipe' });
  const shown = readdirSync(folder).filter((file) => /^frame-\d+\.png$/.test(file)).sort().map((file) =>
    execFileSync('ffmpeg', ['-v', 'error', '-i', join(folder, file), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                 { maxBuffer: 1 << 28 }));
  rmSync(folder, { recursive: true, force: true });
  return shown;
}

// The module's frames equal the tool's, or the first byte that differs is named.
function assertSameFrames(name, module, tool) {
  assert.equal(module.length, tool.length, `${name}: frames`);
  module.forEach((text, draw) => {
    const bytes = Buffer.from(text, 'base64');
    const at = bytes.findIndex((byte, i) => byte !== tool[draw][i]);
    const pixel = Math.floor(at / 3);
    assert.ok(at < 0 && bytes.length === tool[draw].length,
              `${name}: draw ${draw} differs first at x ${pixel % width}, y ${Math.floor(pixel / width)}, channel ` +
              `${at % 3}: ${bytes[at]} against the tool's ${tool[draw][at]}`);
  });
}

// Runs in the page: a game's frame as a texture, the film, and its frames read back.
function game() {
  const base64 = (bytes) => {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
  };

  // The frame as a GL texture: with `bottomUp`, its first row is the picture's last.
  function context(rgb, width, height, bottomUp) {
    const gl = new OffscreenCanvas(width, height).getContext('webgl2');
    const rgba = new Uint8Array(4 * width * height);
    for (let y = 0; y < height; ++y) {
      const row = bottomUp ? height - 1 - y : y;
      for (let x = 0; x < width; ++x) {
        rgba.set(rgb.subarray(3 * (y * width + x), 3 * (y * width + x) + 3), 4 * (row * width + x));
        rgba[4 * (row * width + x) + 3] = 255;
      }
    }
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    const target = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, target);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    const framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, target, 0);
    return { gl, texture };
  }

  // The framebuffer's picture as RGB rows from the picture's top.
  function readBack(gl, width, height, bottomUp) {
    const rgba = new Uint8Array(4 * width * height), rgb = new Uint8Array(3 * width * height);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    for (let y = 0; y < height; ++y) {
      const row = bottomUp ? height - 1 - y : y;
      for (let x = 0; x < width; ++x) rgb.set(rgba.subarray(4 * (row * width + x), 4 * (row * width + x) + 3), 3 * (y * width + x));
    }
    return rgb;
  }

  // `frames` ticks, each followed by 1 + `redraws` draws; a refused change
  // may be tried after the first frame. The frames' RGB, in base64.
  window.play = async ({ rgbBase64, width, height, settings, frames, redraws, bottomUp = false, refusedChange,
                         sheet }) => {
    const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const { gl, texture } = context(bytes(rgbBase64), width, height, bottomUp);
    const film = await NitrateFilm.load(gl, { width, height, settings, bottomUp,
                                              sheet: sheet && { ...sheet, rgba: bytes(sheet.rgba) } });
    const shown = [];
    let refusal = null;
    for (let frame = 0; frame < frames; ++frame) {
      film.tick();
      for (let draw = 0; draw <= redraws; ++draw) {
        film.draw(texture);
        shown.push(base64(readBack(gl, width, height, bottomUp)));
      }
      if (frame === 0 && refusedChange) {
        try { film.change(refusedChange); } catch (error) { refusal = error.message; }
      }
    }
    film.dispose();
    return { shown, refusal };
  };

  // The medians of `draws` draws at width x height, each a tick and a draw
  // read back by one pixel (which waits for the drawing), and of the
  // engine's plan alone (a redraw's), the part the film adds to the painter.
  window.timed = async ({ width, height, settings, draws }) => {
    const { gl, texture } = context(new Uint8Array(3 * width * height).fill(128), width, height, true);
    const film = await NitrateFilm.load(gl, { width, height, settings, bottomUp: true });
    const drawMs = [], planMs = [], corner = new Uint8Array(4);
    for (let i = 0; i < draws; ++i) {
      film.tick();
      let start = performance.now();
      film.draw(texture);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, corner);
      drawMs.push(performance.now() - start);
      start = performance.now();
      const planned = film.calls.film_plan();
      new Int32Array(film.calls.memory.buffer, planned, film.calls.film_plan_words()).slice();
      planMs.push(performance.now() - start);
    }
    const painted = readBack(gl, width, height, true).some((byte) => byte !== 128);
    film.dispose();
    const median = (times) => times.sort((a, b) => a - b)[times.length >> 1];
    return { drawMs: median(drawMs), planMs: median(planMs), painted };
  };

  // A frame, a change, three frames, and a restart with the first
  // settings, two frames: the frames and the set commands on the way.
  window.changeAndRestart = async ({ rgbBase64, width, height, settings, change }) => {
    const { gl, texture } = context(Uint8Array.from(atob(rgbBase64), (c) => c.charCodeAt(0)), width, height, false);
    const film = await NitrateFilm.load(gl, { width, height, settings });
    const frame = () => { film.tick(); film.draw(texture); return base64(readBack(gl, width, height, false)); };
    const before = [frame(), film.setCommand];
    film.change(change);
    const changed = [frame(), frame(), frame(), film.setCommand];
    film.restart(settings);
    const restarted = [frame(), frame(), film.setCommand];
    film.dispose();
    return { before, changed, restarted };
  };

  window.refused = async ({ width, height, settings }) => {
    const gl = new OffscreenCanvas(1, 1).getContext('webgl2');
    try {
      await NitrateFilm.load(gl, { width, height, settings });
      return null;
    } catch (error) {
      return error.message;
    }
  };
}

let browser, tab;
const problems = [];
const width = 203, height = 131;

before(async () => {
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-s', `${width}x${height}`, '-i', '-',
                          '-y', join(work, 'picture.png')], { input: picture(width, height) });
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-s', `${sheetWidth}x${sheetHeight}`,
                          '-i', '-', '-y', join(work, 'sheet.png')], { input: sheet() });
  browser = await launchWithSoftwareGpu(chromium);
  tab = await browser.newPage();
  collectProblems(tab, problems);
  await tab.setContent('<!doctype html><title>nitrate-webgl.js</title>');
  await tab.addScriptTag({ content: readFileSync(module, 'utf8') });
  await tab.addScriptTag({ content: `(${game})();` });
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

const rgbBase64 = () => picture(width, height).toString('base64');

test('the module\'s frames are the tool\'s for the same settings, ticks and redraws', async () => {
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
  for (const [name, settings, { frames, redraws, bottomUp, withSheet }] of cases) {
    const given = withSheet ? { rgba: sheet().toString('base64'), width: sheetWidth, height: sheetHeight, cells: sheetCells }
                            : undefined;
    const { shown } = await tab.evaluate((c) => window.play(c), { rgbBase64: rgbBase64(), width, height, settings, frames,
                                                                  redraws, bottomUp, sheet: given });
    assert.equal(shown.length, frames * (redraws + 1), name);
    assertSameFrames(name, shown, toolFrames(name, settings, frames, redraws, withSheet));
    // The effect is there, and changes from frame to frame.
    assert.ok(!shown.includes(rgbBase64()), `${name}: a frame is the picture unchanged`);
    assert.ok(new Set(shown).size > frames / 2, `${name}: the frames hardly change`);
  }
  assert.deepEqual(problems, []);
});

test('a refused setting throws the shared layer\'s message, and a refused change changes nothing', async () => {
  const toolMessage = (options) => {
    const run = spawnSync(tool, ['preview', ...options, '--frames', '1', '--out', join(work, 'refused')], { encoding: 'utf8' });
    assert.notEqual(run.status, 0, options.join(' '));
    return run.stderr.match(/^nitrate preview: --[\w-]+: (.*) \(see: /)[1];
  };
  for (const [settings, options] of [[{ seed: 0 }, ['--seed', '0']], [{ look: 'nope' }, ['--look', 'nope']],
                                     [{ vignette: 2 }, ['--vignette', '2']], [{ scale: '0.1' }, ['--scale', '0.1']],
                                     [{ weave: 2147483648 }, ['--weave', '2147483648']]]) {
    const message = await tab.evaluate((c) => window.refused(c), { width: 64, height: 48, settings });
    const name = Object.keys(settings)[0];
    assert.equal(message, `nitrate-webgl: ${name}: ${toolMessage(options)}`);
  }
  assert.match(await tab.evaluate((c) => window.refused(c), { width: 64, height: 48, settings: { 'film-rate': 24 } }),
               /^nitrate-webgl: film-rate: no setting named "film-rate"$/);
  // A name in JavaScript's own style is the table's.
  assert.equal(await tab.evaluate((c) => window.refused(c), { width: 64, height: 48, settings: { everyDraw: 'maybe' } }),
               'nitrate-webgl: every-draw: "maybe" is not a start-up flag: 0 or 1');
  assert.match(await tab.evaluate((c) => window.refused(c), { width: 5, height: 48 }),
               /^nitrate-webgl: a 5x48 picture is outside what the effect supports/);
  const largest = await tab.evaluate(() => new OffscreenCanvas(1, 1).getContext('webgl2').getParameter(0x0D33));
  assert.equal(await tab.evaluate((c) => window.refused(c), { width: largest + 1, height: 8 }),
               `nitrate-webgl: a ${largest + 1}x8 picture is larger than this GPU's largest texture, ${largest} pixels a side`);

  // A change with one refused setting among good ones leaves the film as it was.
  const settings = { look: 'old', seed: 5 };
  const { shown, refusal } = await tab.evaluate((c) => window.play(c), {
    rgbBase64: rgbBase64(), width, height, settings, frames: 4, redraws: 1,
    refusedChange: { vignette: 0.1, weave: 9, seed: 'abc' } });
  assert.match(refusal, /^nitrate-webgl: seed: /);
  assertSameFrames('after a refused change', shown, toolFrames('after a refused change', settings, 4, 1));
  assert.deepEqual(problems, []);
});

test('a change goes on from the frame it comes at, with a new sheet for a new scale, and a restart starts afresh', async () => {
  const settings = { look: 'old', seed: 5 };
  const { before, changed, restarted } = await tab.evaluate((c) => window.changeAndRestart(c), {
    rgbBase64: rgbBase64(), width, height, settings, change: { scale: 3, specks: 800 } });
  const tool = toolFrames('before the change', settings, 4, 0);
  assertSameFrames('the first frame', [before[0]], tool.slice(0, 1));
  assertSameFrames('after the restart', restarted.slice(0, 2), tool.slice(0, 2));
  assert.equal(restarted[2], before[1]);
  assert.notEqual(changed[3], before[1], 'the set command did not take the scaled weave');
  changed.slice(0, 3).forEach((shown, i) =>
    assert.notEqual(shown, tool[i + 1].toString('base64'), `frame ${i + 2} after the change is the unchanged film's`));
  assert.deepEqual(problems, []);
});

test('the time of a film\'s draw at 1920x1080 (the GPU here is a software one)', async () => {
  const { drawMs, planMs, painted } = await tab.evaluate((c) => window.timed(c),
                                                         { width: 1920, height: 1080, settings: { look: 'classic' }, draws: 9 });
  assert.ok(painted, 'the film drew nothing');
  console.log(`nitrate-webgl.js at 1920x1080, classic: a draw ${drawMs.toFixed(1)} ms on SwiftShader (a software GPU), ` +
              `of which the engine's plan ${planMs.toFixed(2)} ms (medians of 9 draws)`);
  assert.deepEqual(problems, []);
});
