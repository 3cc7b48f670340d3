// Paints the same frames with the GPU painter (webgl/painter.js, in
// the system's Chromium on its software GPU) and with the page's CPU engine,
// and compares every byte. Two instances of the engine run the same
// settings side by side: one only plans each frame, for the GPU painter to
// paint; the other draws it as the page does. Prints both painters' time
// per frame at 1920x1080.
//   ENGINE=.../nitrate_tuner_simd node --test webgl.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { collectProblems, launchWithSoftwareGpu } from './find-chromium.mjs';

const engine = process.env.ENGINE;
assert.ok(engine, 'ENGINE names the tuner engine\'s WebAssembly module');
const webgl = fileURLToPath(new URL('../../webgl/', import.meta.url));

// Runs in the page: two engines, a GL context and the cases' pictures.
function harness() {
  const instances = [];
  let gl, painter, layout;

  window.setUp = async (engineBase64) => {
    const bytes = Uint8Array.from(atob(engineBase64), (c) => c.charCodeAt(0));
    const module = await WebAssembly.compile(bytes);
    for (let i = 0; i < 2; ++i) {
      let memory = null;
      const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: makeWasi(() => memory, {}) });
      memory = instance.exports.memory;
      instance.exports._initialize();
      instances.push(instance.exports);
    }
    gl = new OffscreenCanvas(1, 1).getContext('webgl2');
    layout = JSON.parse(engineText(instances[0].memory, instances[0].tuner_describe())).plan;
    painter = NitratePainter.create(gl, layout);
    return gl.getParameter(gl.VERSION);
  };

  const view = (calls, at, length, Type = Uint8Array) => new Type(calls.memory.buffer, at, length);
  const writeText = (calls, text) => {
    const encoded = new TextEncoder().encode(text);
    view(calls, calls.tuner_text(encoded.length), encoded.length).set(encoded);
  };
  const writeInput = (calls, bytes) => view(calls, calls.tuner_input(bytes.length), bytes.length).set(bytes);
  const choicesText = (choices) => Object.entries(choices).map(([name, value]) => `${name}=${value}`).join('\n');
  const text = (calls, at) => engineText(calls.memory, at);
  const problem = (calls) => text(calls, calls.tuner_problem());

  // A picture with edges, gradients, black and white, opaque as the page's.
  function picture(width, height) {
    const rgba = new Uint8Array(4 * width * height);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const at = 4 * (y * width + x);
        const band = ((x >> 4) + (y >> 4)) % 4;
        rgba[at] = band === 0 ? 255 : band === 1 ? 0 : (x * 255 / Math.max(1, width - 1)) | 0;
        rgba[at + 1] = band === 0 ? 255 : band === 1 ? 0 : (y * 255 / Math.max(1, height - 1)) | 0;
        rgba[at + 2] = (x * 7 + y * 13 + ((x * y) >> 3)) & 255;
        rgba[at + 3] = 255;
      }
    }
    return rgba;
  }

  // A sheet of `cells` cells of 9 x 11 with every kind of alpha and colour.
  function userSheet(cells) {
    const width = 9 * cells, height = 11;
    const rgba = new Uint8Array(4 * width * height);
    for (let i = 0; i < width * height; ++i) {
      rgba.set([(i * 37) & 255, (i * 91 + 40) & 255, (255 - i * 5) & 255, (i * 53) % 256], 4 * i);
    }
    return { rgba, width, height, cells };
  }

  function target(width, height) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    const framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    return { texture, framebuffer, dispose() { gl.deleteFramebuffer(framebuffer); gl.deleteTexture(texture); } };
  }

  // The source as a game hands it over: an RGBA8 texture.
  function unormTexture(rgba, width, height) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    return texture;
  }

  // `frames` frames, each a tick and a draw, every `redrawEvery`th drawn a
  // second time without a tick. Returns what differed and the times.
  window.compare = ({ width, height, choices, sheetCells = 0, frames = 30, redrawEvery = 4, unorm = false,
                      blend = false }) => {
    const rgba = picture(width, height);
    const [planner, drawer] = instances;
    const sheet = sheetCells > 0 ? userSheet(sheetCells) : null;
    for (const calls of instances) {
      writeInput(calls, rgba);
      if (calls.tuner_set_picture(width, height) !== 1) return { refused: problem(calls) };
      if (sheet) writeInput(calls, sheet.rgba);
      if (calls.tuner_set_sheet(sheet?.width ?? 0, sheet?.height ?? 0, sheet?.cells ?? 0) !== 1) return { refused: problem(calls) };
      writeText(calls, choicesText(choices));
      if (calls.tuner_start() !== 1) return { refused: problem(calls) };
    }
    const sheetWidth = planner.tuner_sheet_width(), sheetHeight = planner.tuner_sheet_height();
    painter.setSheet({ width: sheetWidth, height: sheetHeight,
                       rgba: view(planner, planner.tuner_sheet_rgba(), 4 * sheetWidth * sheetHeight).slice() });
    const out = target(width, height);
    const texture = unorm ? unormTexture(rgba, width, height) : null;
    const gpu = new Uint8Array(4 * width * height), corner = new Uint8Array(4);
    const result = { draws: 0, differing: 0, first: null, changed: 0, distinct: new Set(), gpuMs: [], readMs: [], cpuMs: [],
                     specks: 0, scratches: 0 };
    for (let frame = 0; frame < frames; ++frame) {
      const draws = frame % redrawEvery === redrawEvery - 1 ? 2 : 1;
      for (const calls of instances) calls.tuner_tick();
      for (let draw = 0; draw < draws; ++draw) {
        const plan = view(planner, planner.tuner_plan(), planner.tuner_plan_words(), Int32Array).slice();
        const { running, speckCount, scratchCount } = layout.words;
        result.specks += plan[running] === 1 ? plan[speckCount] : 0;
        result.scratches += plan[running] === 1 ? plan[scratchCount] : 0;
        // A game's blending left on must neither change the frame nor be lost.
        if (blend) {
          gl.enable(gl.BLEND);
          gl.blendFunc(gl.ONE, gl.ONE);
        }
        let start = performance.now();
        painter.paint({ source: texture ? { texture, width, height } : { rgba, width, height }, plan });
        // One pixel read back waits for the whole drawing, and costs next to nothing itself.
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, corner);
        result.gpuMs.push(performance.now() - start);
        if (blend) {
          result.blendKept = gl.isEnabled(gl.BLEND);
          gl.disable(gl.BLEND);
        }
        start = performance.now();
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, gpu);
        result.readMs.push(performance.now() - start);
        drawer.tuner_prepare();
        start = performance.now();
        drawer.tuner_draw();
        result.cpuMs.push(performance.now() - start);
        const cpu = view(drawer, drawer.tuner_shown(), 4 * width * height);
        let changed = 0, digest = 0;
        for (let i = 0; i < gpu.length; ++i) {
          if (gpu[i] !== cpu[i]) {
            if (result.differing++ === 0) {
              const pixel = i >> 2;
              result.first = { frame, draw, x: pixel % width, y: Math.floor(pixel / width), channel: i & 3,
                               gpu: gpu[i], cpu: cpu[i] };
            }
          }
          if (gpu[i] !== rgba[i]) ++changed;
          digest = (Math.imul(digest, 31) + gpu[i]) | 0;
        }
        result.changed += changed;
        result.distinct.add(digest);
        ++result.draws;
      }
    }
    out.dispose();
    if (texture) gl.deleteTexture(texture);
    const median = (times) => times.sort((a, b) => a - b)[times.length >> 1];
    return { ...result, distinct: result.distinct.size, gpuMs: median(result.gpuMs), readMs: median(result.readMs), cpuMs: median(result.cpuMs),
             pixels: width * height };
  };

  window.looks = () => JSON.parse(text(instances[0], instances[0].tuner_describe())).looks.map(({ name }) => name);

  // What the engine and the painter do with a picture the effect cannot take.
  window.refusals = () => {
    const [planner] = instances;
    writeInput(planner, new Uint8Array(4));
    const engineTakes = planner.tuner_set_picture(1, 1) === 1;
    const sizeProblem = text(planner, planner.tuner_picture_problem(1, 1));
    writeInput(planner, picture(6, 6));
    planner.tuner_set_picture(6, 6);
    writeText(planner, 'look=classic');
    planner.tuner_start();
    planner.tuner_tick();
    const plan = view(planner, planner.tuner_plan(), planner.tuner_plan_words(), Int32Array).slice();
    const refused = (paint) => { try { paint(); return null; } catch (error) { return error.message; } };
    return {
      engineTakes,
      problem: sizeProblem,
      otherSize: refused(() => painter.paint({ source: { rgba: new Uint8Array(4), width: 1, height: 1 }, plan })),
      cutShort: refused(() => painter.paint({ source: { rgba: picture(6, 6), width: 6, height: 6 },
                                             plan: plan.subarray(0, plan.length - 1) })),
      otherLayout: refused(() => painter.paint({ source: { rgba: picture(6, 6), width: 6, height: 6 },
                                                 plan: Int32Array.from(plan, (w, i) => (i === 0 ? 99 : w)) })),
    };
  };
}

let browser, tab;
const problems = [];

before(async () => {
  browser = await launchWithSoftwareGpu(chromium);
  tab = await browser.newPage();
  collectProblems(tab, problems);
  await tab.setContent('<!doctype html><title>GPU painter</title>');
  // The painter and the engines' calls, as a script of the page.
  const { outputFiles: [script] } = await build({
    stdin: { contents: "export { NitratePainter } from './painter.js';\nexport { engineText, makeWasi } from './engines.js';",
             resolveDir: webgl },
    bundle: true, format: 'iife', write: false, logLevel: 'error',
    footer: { js: 'Object.assign(window, webglParts);' }, globalName: 'webglParts',
  });
  await tab.addScriptTag({ content: script.text });
  await tab.addScriptTag({ content: `(${harness})();` });
  const version = await tab.evaluate((bytes) => window.setUp(bytes), readFileSync(engine).toString('base64'));
  assert.match(version, /^WebGL 2/);
});

after(async () => {
  await browser?.close();
});

async function compareCase(name, settings) {
  const result = await tab.evaluate((c) => window.compare(c), settings);
  assert.equal(result.refused, undefined, `${name}: ${result.refused}`);
  assert.equal(result.differing, 0, `${name}: ${result.differing} bytes differ, the first ${JSON.stringify(result.first)}`);
  return result;
}

// A frame that the effect paints differs from its source, and its frames
// from each other: a painter that drew nothing could not pass.
function assertPainted(name, result) {
  assert.ok(result.changed > 0, `${name}: no frame differs from its picture`);
  assert.ok(result.distinct > 1, `${name}: every frame is the same`);
}

test('every look paints the same bytes on the GPU as on the CPU, redraws included', async () => {
  const looks = await tab.evaluate(() => window.looks());
  assert.ok(looks.length >= 2, `looks: ${looks}`);
  for (const look of looks) {
    const result = await compareCase(look, { width: 333, height: 222, choices: { look, seed: 7 } });
    assertPainted(look, result);
  }
});

test('a user\'s sheet, scales, tones and vignettes paint the same bytes on both', async () => {
  const cases = [
    ['a sheet of three cells', { choices: { look: 'ancient', seed: 11 }, sheetCells: 3 }],
    ['a sheet of one cell', { choices: { look: 'old', seed: 12 }, sheetCells: 1 }],
    ...['0.5', '1', '2.5', '4'].map((scale) => [`scale ${scale}`,
                                                { width: 640, height: 360, choices: { look: 'old', scale, seed: 5 } }]),
    ...['none', 'sepia', 'mono', '3366CC', '#F0E0A0', '000000', 'FFFFFF'].map((tone) => [`tone ${tone}`,
                                                { choices: { look: 'classic', tone, seed: 3 } }]),
    ...['0', '0.05', '0.6', '1'].map((vignette) => [`vignette ${vignette}`,
                                                { choices: { look: 'worn', vignette, seed: 4 } }]),
    ['the set command alone', { choices: { set: 's,5,9,4,400,700,0', seed: 9 } }],
    ['every draw a new frame', { choices: { look: 'old', 'every-draw': 1, seed: 2 } }],
    ['an RGBA8 texture as the source', { choices: { look: 'ancient', seed: 6 }, unorm: true }],
    ['blending on around it', { choices: { look: 'old', seed: 10 }, blend: true }],
  ];
  for (const [name, settings] of cases) {
    const result = await compareCase(name, { width: 333, height: 222, ...settings });
    assertPainted(name, result);
    if (settings.blend) assert.equal(result.blendKept, true, `${name}: the caller's blending was not given back`);
  }
});

test('odd sizes paint the same bytes on both, shifts past the picture included', async () => {
  const cases = [
    ['6x6', { width: 6, height: 6, choices: { look: 'ancient', seed: 8 } }],
    ['6x6 shifted whole', { width: 6, height: 6, choices: { set: 's,40,9,4,500,600,0', seed: 8 } }],
    ['333x222', { width: 333, height: 222, choices: { look: 'ancient', seed: 13 } }],
    ['4096x16', { width: 4096, height: 16, choices: { look: 'ancient', seed: 14 } }],
    ['7x4000', { width: 7, height: 4000, choices: { look: 'ancient', seed: 15 } }],
    ['7x4000 shifted whole', { width: 7, height: 4000, choices: { set: 's,30,9,4,500,600,0', seed: 15 } }],
  ];
  let specks = 0, scratches = 0;
  for (const [name, settings] of cases) {
    const result = await compareCase(name, settings);
    assertPainted(name, result);
    specks += result.specks;
    scratches += result.scratches;
  }
  assert.ok(specks > 0 && scratches > 0, `specks ${specks}, scratches ${scratches}: the cases must draw both`);
});

test('a picture the effect cannot take is refused by the engine, and a plan that does not fit by the painter', async () => {
  const refused = await tab.evaluate(() => window.refusals());
  assert.equal(refused.engineTakes, false);
  assert.match(refused.problem, /1x1 picture is outside what the effect supports/);
  assert.match(refused.otherSize, /a plan for 6x6 cannot paint a 1x1 picture/);
  assert.match(refused.cutShort, /cut short/);
  assert.match(refused.otherLayout, /not one this painter reads/);
});

test('the time per frame of both painters at 1920x1080 (the GPU here is a software one)', async () => {
  for (const [source, unorm] of [['RGBA bytes uploaded each frame', false], ['an RGBA8 texture', true]]) {
    const result = await compareCase('1920x1080', { width: 1920, height: 1080, choices: { look: 'classic', seed: 1 },
                                                    frames: 8, unorm });
    assertPainted('1920x1080', result);
    console.log(`1920x1080, classic, from ${source}: GPU painter ${result.gpuMs.toFixed(1)} ms a frame ` +
                `(SwiftShader, a software GPU; ${result.readMs.toFixed(1)} ms more to read it back), ` +
                `CPU engine ${result.cpuMs.toFixed(1)} ms (medians of ${result.draws} draws)`);
  }
  assert.deepEqual(problems, []);
});
