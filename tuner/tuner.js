'use strict';
// The tuner page: loads the engine (with WebAssembly SIMD where the browser
// has it), turns the controls into the plug-in's settings, and runs the
// effect at the game's timer and draw rates, ticks and draws interleaved as
// the game's host makes them.

// The smallest module that uses WebAssembly SIMD: () -> v128 of i8x16.splat(0).
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                   10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

class Engine {
  static async load({ simd = WebAssembly.validate(SIMD_PROBE), environment = {} } = {}) {
    const bytes = Uint8Array.from(atob(NITRATE_ENGINES[simd ? 'simd' : 'scalar']), (c) => c.charCodeAt(0));
    let memory = null;
    const { instance } = await WebAssembly.instantiate(bytes, {
      wasi_snapshot_preview1: makeWasi(() => memory, environment),
    });
    memory = instance.exports.memory;
    instance.exports._initialize();
    return new Engine(instance.exports);
  }

  constructor(calls) { this.calls = calls; }
  // Views are made afresh each time: the memory may have grown since.
  bytes(at, length) { return new Uint8Array(this.calls.memory.buffer, at, length); }
  text(at) {
    const memory = new Uint8Array(this.calls.memory.buffer);
    let end = at;
    while (memory[end] !== 0) ++end;
    return new TextDecoder().decode(memory.subarray(at, end));
  }
  writeText(text) {
    const encoded = new TextEncoder().encode(text);
    this.bytes(this.calls.tuner_text(encoded.length), encoded.length).set(encoded);
  }
  writeInput(rgba) { this.bytes(this.calls.tuner_input(rgba.length), rgba.length).set(rgba); }

  sizeProblem(width, height) { return this.text(this.calls.tuner_size_problem(width, height)); }
  setPicture(rgba, width, height) { this.writeInput(rgba); return this.calls.tuner_set_picture(width, height) === 1; }
  builtInPicture() { this.calls.tuner_builtin_picture(); }
  get width() { return this.calls.tuner_picture_width(); }
  get height() { return this.calls.tuner_picture_height(); }
  setSheet(rgba, width, height, cells) {
    if (rgba) this.writeInput(rgba);
    return this.calls.tuner_set_sheet(width, height, cells) === 1;
  }
  looks() {
    return this.text(this.calls.tuner_looks()).trim().split('\n').map((line) => {
      const [name, command, tone, vignette] = line.split('|');
      return { name, command, tone, vignette: Number(vignette) };
    });
  }
  // The shared layer's value table: name, meaning and largest useful value.
  values() {
    return this.text(this.calls.tuner_values()).trim().split('\n').map((line) => {
      const [name, meaning, usefulMax] = line.split('|');
      return { name, meaning, usefulMax: Number(usefulMax) };
    });
  }
  // Choices as "name=value" lines, for the engine to check and resolve.
  writeChoices(choices) {
    this.writeText(Object.entries(choices).filter(([, value]) => value !== undefined)
      .map(([name, value]) => `${name}=${value}`).join('\n'));
  }
  // Starts afresh (restart) or acts as a set command; false with a reason.
  apply(choices, restart) {
    this.writeChoices(choices);
    return (restart ? this.calls.tuner_start() : this.calls.tuner_change()) === 1;
  }
  get problem() { return this.text(this.calls.tuner_problem()); }
  tick() { this.calls.tuner_tick(); }
  // One Draw on a freshly built screen; returns the milliseconds of the effect.
  draw() {
    this.calls.tuner_prepare();
    const start = performance.now();
    this.calls.tuner_draw();
    return performance.now() - start;
  }
  frame() { return this.bytes(this.calls.tuner_frame(), 3 * this.width * this.height); }
  shown() { return this.bytes(this.calls.tuner_show(), 4 * this.width * this.height); }
  get level() { return this.text(this.calls.tuner_level()); }
  get scale() { return this.calls.tuner_scale(); }
}

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d');
const state = { engine: null, image: null, playing: true, frames: 0, drawTimes: [], looks: [], started: false };

function say(message) { $('status').textContent = message; }

function setPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-pressed', String(playing));
  restartClock();
}

// The six values of the set command, each a slider over its useful range
// and a number that takes what a set command holds; names, meanings and
// ranges come from the engine.
let VALUES = [];

function buildValueControls() {
  const fieldset = $('values');
  VALUES = state.engine.values().map((v) => ({ id: v.name, label: `${v.name}: ${v.meaning}`, max: v.usefulMax }));
  for (const value of VALUES) {
    const label = document.createElement('label');
    label.htmlFor = `${value.id}-number`;
    label.textContent = value.label;
    const row = document.createElement('div');
    row.className = 'value';
    const slider = Object.assign(document.createElement('input'), {
      type: 'range', id: `${value.id}-slider`, min: 0, max: value.max, step: 1, value: 0,
    });
    slider.setAttribute('aria-label', `${value.label} (slider)`);
    const number = Object.assign(document.createElement('input'), {
      type: 'number', id: `${value.id}-number`, step: 1, value: 0,
    });
    slider.addEventListener('input', () => { number.value = slider.value; changed(); });
    number.addEventListener('input', () => { slider.value = number.value; changed(); });
    row.append(slider, number);
    fieldset.append(label, row);
  }
}

function valueOf(id) {
  const number = Math.trunc(Number($(`${id}-number`).value));
  return Number.isFinite(number) ? number : 0;
}

function setValue(id, value) {
  $(`${id}-number`).value = value;
  $(`${id}-slider`).value = value;
}

// The plug-in's set command and the settings of our own host, as the
// engine's choices.
function settingsFromControls() {
  const values = VALUES.map((v) => valueOf(v.id));
  if (!$('on').checked) values[0] = -1;
  const tone = $('tone').value === 'colour' ? $('tonecolour').value.slice(1).toUpperCase() : $('tone').value;
  return {
    set: `s,${values.join(',')}`,
    'every-draw': $('everydraw').checked ? 1 : 0,
    seed: $('seed').value,
    scale: $('scale').value,
    tone,
    vignette: $('vignette').value,
  };
}

let lastSettings = null;

// Applies the controls: a new seed or start-up flag starts afresh, as the
// game's start-up does; anything else acts as a set command.
function changed({ restart = false } = {}) {
  const settings = settingsFromControls();
  $('command').value = settings.set;
  $('startup').value = String(settings['every-draw']);
  if (!state.engine || !state.image) return;
  const fresh = restart || !lastSettings || settings.seed !== lastSettings.seed ||
                settings['every-draw'] !== lastSettings['every-draw'];
  if (!state.engine.apply(settings, fresh)) {
    say(state.engine.problem);
    return;
  }
  if (fresh) state.frames = 0;
  lastSettings = settings;
  say('');
  if (!state.playing) show(); // a paused picture follows the controls
}

function applyLook(name) {
  const look = state.looks.find((l) => l.name === name);
  if (!look) return;
  const values = look.command.split(',').slice(1).map(Number);
  $('on').checked = values[0] >= 0;
  VALUES.forEach((v, i) => setValue(v.id, Math.max(0, values[i])));
}

function matchLook() {
  const command = settingsFromControls().set;
  const look = state.looks.find((l) => l.command === command);
  $('look').value = look ? look.name : '';
}

// The screen: the canvas takes the picture's size, one pixel for a pixel.
function resizeScreen() {
  canvas.width = state.engine.width;
  canvas.height = state.engine.height;
  state.image = context.createImageData(canvas.width, canvas.height);
  $('picturesize').textContent = `${canvas.width} x ${canvas.height} pixels`;
}

function show() {
  state.image.data.set(state.engine.shown());
  context.putImageData(state.image, 0, 0);
}

function drawOnce() {
  const milliseconds = state.engine.draw();
  state.drawTimes.push(milliseconds);
  if (state.drawTimes.length > 60) state.drawTimes.shift();
  const mean = state.drawTimes.reduce((a, b) => a + b, 0) / state.drawTimes.length;
  $('drawtime').textContent = `Draw: ${mean.toFixed(2)} ms a frame`;
}

function tickOnce() {
  state.engine.tick();
  state.frames += 1;
  $('framecount').textContent = `${state.frames} ticks`;
}

// Ticks and draws at their own rates, in time order, as the game's host
// makes them: several ticks between two draws make one new frame, a draw
// without a tick since the last repeats that frame's random choices.
const clock = { nextTick: 0, nextDraw: 0 };

function restartClock() {
  const now = performance.now();
  clock.nextTick = now;
  clock.nextDraw = now;
}

function run(now) {
  if (state.playing && state.image) {
    const tickRate = Number($('tickrate').value), drawRate = Math.max(1, Number($('drawrate').value));
    const tickEvery = tickRate > 0 ? 1000 / tickRate : Infinity, drawEvery = 1000 / drawRate;
    // After a stall, start again from now rather than catch up.
    if (now - Math.min(clock.nextTick, clock.nextDraw) > 500) restartClock();
    let drew = false;
    while (Math.min(clock.nextTick, clock.nextDraw) <= now) {
      if (clock.nextTick <= clock.nextDraw) {
        tickOnce();
        clock.nextTick += tickEvery;
      } else {
        drawOnce();
        drew = true;
        clock.nextDraw += drawEvery;
      }
    }
    if (drew) show();
  }
  requestAnimationFrame(run);
}

async function rgbaOf(source, width, height, background) {
  const scratch = document.createElement('canvas');
  scratch.width = width;
  scratch.height = height;
  const ctx = scratch.getContext('2d', { willReadFrequently: true });
  if (background) {
    ctx.fillStyle = background; // alpha composited onto black, as the tool does
    ctx.fillRect(0, 0, width, height);
  }
  ctx.drawImage(source, 0, 0);
  return ctx.getImageData(0, 0, width, height).data;
}

async function usePicture(file) {
  try {
    const bitmap = await createImageBitmap(file);
    const { width, height } = bitmap;
    const problem = state.engine.sizeProblem(width, height);
    if (problem) {
      say(`${file.name}: ${problem}.`);
      $('picture').value = '';
      return;
    }
    if (!state.engine.setPicture(await rgbaOf(bitmap, width, height, '#000'), width, height)) {
      say(`The ${width} x ${height} picture could not be taken.`);
      return;
    }
    resizeScreen();
    changed({ restart: true });
    say(`${file.name}: ${width} x ${height}`);
  } catch (error) {
    say(`${file.name} is not a picture this browser can read.`);
  }
}

async function useSheet(file) {
  try {
    const bitmap = await createImageBitmap(file);
    const cells = Math.trunc(Number($('cells').value));
    if (!state.engine.setSheet(await rgbaOf(bitmap, bitmap.width, bitmap.height), bitmap.width, bitmap.height, cells)) {
      say(`${file.name}: ${state.engine.problem}.`);
      return;
    }
    changed({ restart: true });
    say(`Specks from ${file.name}, ${cells} cells.`);
  } catch (error) {
    say(`${file.name} is not a picture this browser can read.`);
  }
}

function download(blob, name) {
  const link = $('download');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.hidden = false;
  link.textContent = `Download ${name}`;
  link.click();
}

function record() {
  const types = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm', 'video/mp4'];
  const type = types.find((t) => window.MediaRecorder && MediaRecorder.isTypeSupported(t));
  if (!type) {
    say('This browser cannot record the canvas.');
    return;
  }
  const recorder = new MediaRecorder(canvas.captureStream(Number($('drawrate').value)), { mimeType: type });
  const parts = [];
  recorder.ondataavailable = (event) => parts.push(event.data);
  recorder.onstop = () => {
    download(new Blob(parts, { type }), `nitrate-tuner.${type.includes('mp4') ? 'mp4' : 'webm'}`);
    $('record').disabled = false;
    say('Recording done.');
  };
  $('record').disabled = true;
  say('Recording 5 seconds…');
  recorder.start();
  setTimeout(() => recorder.stop(), 5000);
}

function wireControls() {
  $('controls').addEventListener('submit', (event) => event.preventDefault());
  for (const id of ['on', 'seed', 'everydraw', 'scale', 'tone', 'tonecolour', 'vignette']) {
    $(id).addEventListener('input', () => changed());
  }
  $('values').addEventListener('input', matchLook);
  $('look').addEventListener('change', () => { applyLook($('look').value); changed(); });
  $('picture').addEventListener('change', () => $('picture').files[0] && usePicture($('picture').files[0]));
  $('sheet').addEventListener('change', () => $('sheet').files[0] && useSheet($('sheet').files[0]));
  $('builtinsheet').addEventListener('click', () => {
    state.engine.setSheet(null, 0, 0, 0);
    changed({ restart: true });
    say('Specks from the built-in sheet.');
  });
  $('builtin').addEventListener('click', () => {
    state.engine.builtInPicture();
    resizeScreen();
    changed({ restart: true });
  });
  $('play').addEventListener('click', () => setPlaying(!state.playing));
  $('step').addEventListener('click', () => { tickOnce(); drawOnce(); show(); });
  $('redraw').addEventListener('click', () => { drawOnce(); show(); });
  $('save').addEventListener('click', () => canvas.toBlob((blob) => download(blob, 'nitrate-frame.png'), 'image/png'));
  $('record').addEventListener('click', record);
  $('copycommand').addEventListener('click', () => copy($('command').value, 'set command'));
  $('copystartup').addEventListener('click', () => copy($('startup').value, 'start-up text'));
  for (const target of [document.body]) {
    target.addEventListener('dragover', (event) => { event.preventDefault(); $('drop').classList.add('over'); });
    target.addEventListener('dragleave', () => $('drop').classList.remove('over'));
    target.addEventListener('drop', (event) => {
      event.preventDefault();
      $('drop').classList.remove('over');
      const file = event.dataTransfer.files[0];
      if (file) usePicture(file);
    });
  }
}

async function copy(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    say(`The ${what} is copied: ${text}`);
  } catch (error) {
    say(`Copy the ${what} by hand: ${text}`);
  }
}

async function start() {
  state.engine = await Engine.load();
  buildValueControls();
  wireControls();
  state.looks = state.engine.looks();
  applyLook('classic');
  $('level').textContent = state.engine.level === 'simd128' ? 'WebAssembly SIMD' : 'WebAssembly without SIMD';
  state.engine.builtInPicture();
  resizeScreen();
  changed({ restart: true });
  restartClock();
  requestAnimationFrame(run);
}

const ready = start().catch((error) => say(`The engine did not start: ${error.message}`));

// For the page's own tests and measurements: a fixed sequence of frames on
// the current picture, hashed, and the effect's time on either engine.
window.nitrateTuner = {
  ready,
  async frames({ settings, count, redraws = 0 }) {
    await ready;
    setPlaying(false);
    const engine = state.engine;
    if (!engine.apply({ ...settingsFromControls(), ...settings }, true)) throw new Error(engine.problem);
    const digests = [];
    const hash = async () => {
      const digest = await crypto.subtle.digest('SHA-256', engine.frame().slice());
      digests.push([...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''));
    };
    for (let frame = 0; frame < count; ++frame) {
      engine.tick();
      engine.draw();
      await hash();
      for (let redraw = 0; redraw < redraws; ++redraw) {
        engine.draw();
        await hash();
      }
    }
    show();
    return digests;
  },
  async measure({ simd = true, level, width = 1920, height = 1080, frames = 60, settings = {} }) {
    const engine = await Engine.load({ simd, environment: level ? { NITRATE_SIMD: level } : {} });
    const rgba = new Uint8Array(4 * width * height);
    for (let i = 0; i < rgba.length; ++i) rgba[i] = (i * 2654435761) >>> 24;
    if (!engine.setPicture(rgba, width, height)) throw new Error('the picture was refused');
    if (!engine.apply({ set: 's,3,2,1,100,150,5', 'every-draw': 0, seed: 1, scale: '1', tone: 'none',
                        vignette: 0, ...settings }, true)) {
      throw new Error(engine.problem);
    }
    const times = [];
    for (let frame = 0; frame < frames; ++frame) {
      engine.tick();
      times.push(engine.draw());
    }
    times.sort((a, b) => a - b);
    return { level: engine.level, medianMs: times[times.length >> 1], fastestMs: times[0] };
  },
};
