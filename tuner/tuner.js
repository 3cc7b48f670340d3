'use strict';
// The tuner page: loads the engine (with WebAssembly SIMD where the browser
// has it), presents its settings as controls, and runs the effect at the
// game's timer and draw rates, ticks and draws interleaved as the game's
// host makes them. Every check of what the user types, every range and
// every message comes from the engine, which is the tool's shared layer.

const $ = (id) => document.getElementById(id);

// What the controls hold: only what the engine took. A control shows this;
// what it refused is marked on the control and never copied. The look, the
// seed, the tone colour and the rates start as the engine's table gives them.
const settings = {
  look: '', picked: '', values: [], on: true, seed: '', everyDraw: false, scale: '1', tone: '',
  toneColour: '', vignette: '0', tickRate: 0, drawRate: 0, cells: '8', engine: 'auto',
};
const state = {
  engine: null, screen: false, playing: true, frames: 0, effectTimes: [], frameTimes: [], looks: [], values: [],
  started: null, comparing: false, picture: { name: '' }, sheet: null, tones: { named: [], colour: '' },
  painters: null, painter: null,
};

// The draws since the last start, which the tool's command line makes
// again: '1' for each new frame, '0' for each repeated one (the first ones,
// as many as the tool makes, and more), and whether the settings changed
// after the first draw, as a set command from the game's script does.
const story = { made: '', draws: 0, ticks: 0, resent: false };

function newStory() { Object.assign(story, { made: '', draws: 0, ticks: 0, resent: false }); }

function say(message) { $('status').textContent = message; }

// The rate fields: the field, the settings' key and the setting's row.
// `earlier`: the name links made by earlier versions of the page gave it.
const RATES = [{ id: 'tickrate', key: 'tickRate', name: 'tick-rate', earlier: 'tickrate' },
               { id: 'drawrate', key: 'drawRate', name: 'draw-rate', earlier: 'drawrate' }];

// The choices the engine takes for the settings.
function choicesOf(s = settings) {
  const values = [...s.values];
  if (!s.on) values[0] = -1;
  return {
    set: `s,${values.join(',')}`,
    tone: s.tone === state.tones.colour ? s.toneColour.slice(1).toUpperCase() : s.tone,
    vignette: s.vignette,
    scale: s.scale,
    seed: s.seed,
    'every-draw': s.everyDraw ? 1 : 0,
  };
}

// Runs `work` on the engine; if the engine itself fails, a fresh one takes
// over with the built-in picture, and the page goes on.
async function guard(work) {
  try {
    return await work();
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError)) throw error;
    await recover(error);
    return undefined;
  }
}

async function recover(error) {
  state.engine = await Engine.load();
  state.engine.builtInPicture();
  state.picture = { name: '' };
  state.sheet = null;
  resizeScreen();
  apply({ restart: true });
  say(`The engine stopped (${error.message}); it was started again with the built-in picture.`);
}

// Applies the settings: a new seed or start-up flag starts afresh, as the
// game's start-up does. While playing anything else acts as a set command;
// while paused the draws since the start are made again with the new
// settings, so that the picture shows the frame they make at this point.
function apply({ restart = false } = {}) {
  const choices = choicesOf();
  persist();
  if (!state.engine || !state.screen) return updateOutputs(choices);
  const fresh = restart || !state.started || choices.seed !== state.started.seed ||
                choices['every-draw'] !== state.started['every-draw'];
  const again = !fresh && !state.playing && story.draws > 0 && story.made.length >= story.draws;
  if (!state.engine.apply(choices, fresh || again)) {
    say(state.engine.problem);
    return updateOutputs(choices);
  }
  state.started = choices;
  // The built-in sheet follows the scale, so any change may bring another.
  const sheet = state.engine.sheet();
  state.painter.setSheet(sheet);
  drawSheetPreview(sheet);
  if (fresh) {
    state.frames = 0;
    newStory();
    syncClock();
    $('framecount').textContent = '0 ticks';
  } else if (again) {
    drawStoryAgain();
  } else if (story.draws > 0) {
    story.resent = true;
  }
  // Right after a start the screen is shown as the game built it: a draw
  // now would be one the game did not make.
  if (!state.playing && story.draws === 0) showSource();
  updateOutputs(choices);
}

// The draws since the start once more, on an engine started afresh: the
// last one shown, the others only taken through.
function drawStoryAgain() {
  for (let draw = 0; draw < story.draws; ++draw) {
    if (story.made[draw] === '1') state.engine.tick();
    if (draw + 1 < story.draws) state.engine.drawUnseen(); else drawOnce(true, false);
  }
  story.resent = false;
}

function updateOutputs(choices) {
  $('command').value = choices.set;
  $('startup').value = String(choices['every-draw']);
  if (!state.engine) return;
  const tool = $('toolcommand');
  const { line, note } = state.engine.previewCommand({
    ...choices, picture: state.picture.name || undefined,
    sheet: state.sheet ? state.sheet.name : undefined, cells: state.sheet ? settings.cells : undefined,
    made: story.made, draws: story.draws, 'tick-rate': settings.tickRate, 'draw-rate': settings.drawRate,
    resent: story.resent ? 1 : 0,
  });
  tool.value = line;
  // As tall as the wrapped command line, so that it reads whole.
  tool.style.height = 'auto';
  tool.style.height = `${tool.scrollHeight + 2}px`;
  $('drophint').hidden = Boolean(state.picture.name);
  $('toolnote').textContent = state.playing ? '' : note;
}

// The settings are kept across a reload, and in the address's fragment for
// a link: nothing is sent anywhere. Each under the name of its row in the
// engine's setting table, which checks it when it is read back: what the
// settings hold as that text, and how the text is taken. Tone colour before
// tone, so that a tone of a colour is that colour.
const KEPT = [
  { name: 'set', text: () => choicesOf().set, take: (text) => loadSetCommand(text) },
  { name: 'look', text: () => settings.picked, take: (text) => { settings.picked = text; } },
  { name: 'tone-colour', text: () => settings.toneColour.slice(1).toUpperCase(),
    take: (text) => { settings.toneColour = `#${text.toLowerCase()}`; } },
  { name: 'tone', text: () => choicesOf().tone, take: (text) => setTone(text) },
  { name: 'vignette', text: () => settings.vignette, take: (text) => { settings.vignette = text; } },
  { name: 'scale', text: () => settings.scale, take: (text) => { settings.scale = text; } },
  { name: 'seed', text: () => settings.seed, take: (text) => { settings.seed = text; } },
  { name: 'every-draw', earlier: 'startup', text: () => (settings.everyDraw ? '1' : '0'),
    take: (text) => { settings.everyDraw = text === '1'; } },
  ...RATES.map(({ key, name, earlier }) => ({ name, earlier, text: () => String(settings[key]),
                                              take: (text) => { settings[key] = Number(text); } })),
  { name: 'cells', text: () => settings.cells, take: (text) => { settings.cells = text; } },
  // The page's own choice, which paints the same bytes either way: kept,
  // and left out of links, as it is the user's browser's to make.
  { name: 'engine', text: () => settings.engine, take: (text) => { settings.engine = text; }, unlinked: true },
];
const keptTexts = ({ link = false } = {}) =>
  Object.fromEntries(KEPT.filter((kept) => !(link && kept.unlinked)).map(({ name, text }) => [name, text()]));

// Why a kept text cannot be the setting `name`: the engine's table says,
// and the page itself for its own choices.
function keptProblem(name, text) {
  if (name !== 'engine') return state.engine.check(name, text);
  const engines = [...$('engine').options].map((option) => option.value);
  return engines.includes(text) ? '' : `"${text}" is not an engine here: ${engines.join(', ')}`;
}

function persist() {
  const kept = keptTexts();
  // A link in the address that no longer says what the page holds would
  // bring back older settings on a reload: the address drops it.
  if (location.hash && state.engine && location.href !== linkOf()) leaveLinkAddress();
  // A link's settings are looked at, not kept: the user's own stay for "Leave the link".
  if (location.hash) return;
  try { localStorage.setItem('nitrate-tuner', JSON.stringify(kept)); } catch {}
}

function leaveLinkAddress() {
  history.replaceState(null, '', location.href.split('#')[0]);
  $('leavelink').hidden = true;
}

function linkOf() { return `${location.href.split('#')[0]}#${new URLSearchParams(keptTexts({ link: true }))}`; }

// Settings from a link's fragment, or from the last visit; each is checked
// as if typed. What a link holds that the page cannot take is named; kept
// settings that no longer pass are left as the defaults.
function restore() {
  const fragment = new URLSearchParams(location.hash.slice(1));
  const linked = fragment.has('set');
  let source = fragment;
  if (!linked) {
    try { source = new Map(Object.entries(JSON.parse(localStorage.getItem('nitrate-tuner') || '{}') || {})); } catch {}
  }
  const refused = [];
  // Links made by earlier versions of the page name some settings as they did.
  const given = ({ name, earlier }) => [name, earlier].find((key) => key && source.has(key));
  for (const kept of KEPT) {
    const { name, take } = kept;
    if (!given(kept)) continue;
    const text = String(source.get(given(kept)));
    const problem = keptProblem(name, text);
    if (problem) refused.push(problem); else take(text);
  }
  // A name the page does not keep, as the engine names it.
  for (const [name, text] of source) {
    if (!KEPT.some((kept) => given(kept) === name)) refused.push(state.engine.check(name, text) || `no setting named "${name}"`);
  }
  return linked ? refused : [];
}

// The controls show the settings.
function showSettings() {
  state.values.forEach((value, i) => showValue(i));
  $('on').checked = settings.on;
  $('seed').value = settings.seed;
  $('everydraw').checked = settings.everyDraw;
  for (const { id, key } of RATES) $(id).value = settings[key];
  $('cells').value = settings.cells;
  $('engine').value = settings.engine;
  $('scale').value = settings.scale;
  $('tone').value = settings.tone;
  $('tonecolour').value = settings.toneColour;
  $('vignette').value = settings.vignette;
  $('vignettevalue').textContent = settings.vignette;
  for (const id of ['seed', 'tickrate', 'drawrate', 'cells']) $(id).removeAttribute('aria-invalid');
  matchLook();
}

function showValue(i) {
  const { name, usefulMax } = state.values[i];
  const value = settings.values[i];
  const number = $(`${name}-number`);
  number.value = String(value);
  number.removeAttribute('aria-invalid');
  showSlider(i);
}

// The slider covers the useful range; the number may go beyond it.
function showSlider(i) {
  const { name, usefulMax } = state.values[i];
  const value = settings.values[i];
  $(`${name}-slider`).value = String(Math.min(Math.max(value, 0), usefulMax));
  $(`${name}-useful`).textContent = value < 0 || value > usefulMax
    ? `beyond the useful 0 to ${usefulMax}: the effect takes it as it is` : `useful: 0 to ${usefulMax}`;
}

function setTone(tone) {
  if (state.tones.named.includes(tone)) {
    settings.tone = tone;
  } else {
    settings.tone = state.tones.colour;
    settings.toneColour = `#${tone.replace('#', '').toLowerCase()}`;
  }
}

// Takes a look: its six values, its tone and its vignette.
function takeLook(name) {
  const resolved = state.engine.resolve({ look: name });
  if (!resolved) return;
  settings.values = resolved.values.map((v, i) => (i === 0 ? Math.max(v, 0) : v));
  settings.on = resolved.values[0] >= 0;
  setTone(resolved.tone);
  settings.vignette = resolved.vignette;
}

function loadSetCommand(text) {
  const resolved = state.engine.resolve({ set: text });
  settings.values = resolved.values.map((v, i) => (i === 0 ? Math.max(v, 0) : v));
  settings.on = resolved.values[0] >= 0;
}

// The named look the controls match, if any.
function matchLook() {
  const current = state.engine.resolve(choicesOf());
  const look = state.looks.find((l) => {
    const resolved = state.engine.resolve({ look: l.name });
    return resolved.set === current.set && resolved.tone === current.tone && resolved.vignette === current.vignette;
  });
  $('look').value = look ? look.name : '';
  settings.look = $('look').value;
}

// A text field checked as it is typed: what `problemOf` refuses is marked
// and named, and the settings go back to what they held before the edit
// began, so that no prefix of a refused text stays taken. When the field is
// left, it shows what the settings hold again.
function markedField(input, problemOf, commit, shown) {
  let before = null;  // what the settings held when this edit began
  const begin = () => { if (before === null) before = shown(); };
  input.addEventListener('focus', begin);
  input.addEventListener('input', () => {
    begin();
    const problem = problemOf(input.value.trim());
    if (problem) {
      input.setAttribute('aria-invalid', 'true');
      say(problem);
      if (shown() !== before) commit(before);
      return;
    }
    input.removeAttribute('aria-invalid');
    say('');
    commit(input.value.trim());
  });
  const end = () => {
    before = null;
    input.value = shown();
    input.removeAttribute('aria-invalid');
  };
  input.addEventListener('change', end);
  input.addEventListener('blur', () => { if (input.getAttribute('aria-invalid') === 'true') end(); });
}

// A text field the engine checks as the setting `name`.
function checkedField(input, name, commit, shown) {
  markedField(input, (text) => state.engine.check(name, text), commit, shown);
}

function buildValueControls() {
  const fieldset = $('values');
  state.values = state.engine.values();
  settings.values = state.values.map(() => 0);
  state.values.forEach((value, i) => {
    const label = document.createElement('label');
    label.htmlFor = `${value.name}-number`;
    label.textContent = `${value.name}: ${value.meaning}`;
    const row = document.createElement('div');
    row.className = 'value';
    const slider = Object.assign(document.createElement('input'), {
      type: 'range', id: `${value.name}-slider`, min: 0, max: value.usefulMax, step: 1, value: 0,
    });
    slider.setAttribute('aria-label', `${value.name} (slider)`);
    const number = Object.assign(document.createElement('input'), {
      type: 'text', id: `${value.name}-number`, inputMode: 'numeric', value: '0',
    });
    const reset = Object.assign(document.createElement('button'), { type: 'button', id: `${value.name}-reset`, textContent: 'Reset' });
    reset.setAttribute('aria-label', `Reset ${value.name} to the look's`);
    const useful = Object.assign(document.createElement('span'), { id: `${value.name}-useful`, className: 'useful' });
    // From the number as typed, or from the slider or a reset, shown in the number.
    const commit = (text, typed = false) => {
      settings.values[i] = Number(text);
      if (typed) showSlider(i); else showValue(i);
      matchLook();
      apply();
    };
    slider.addEventListener('input', () => commit(slider.value));
    checkedField(number, value.name, (text) => commit(text, true), () => String(settings.values[i]));
    reset.addEventListener('click', () => {
      const resolved = state.engine.resolve({ look: settings.picked });
      commit(String(i === 0 ? Math.max(resolved.values[0], 0) : resolved.values[i]));
    });
    row.append(slider, number, reset);
    fieldset.append(label, row, useful);
  });
}

// The screen: the painter's canvas takes the picture's size, one pixel for
// a pixel; a new picture may need the other painter.
function resizeScreen() {
  state.screen = true;
  $('picturesize').textContent = `${state.engine.width} x ${state.engine.height} pixels`;
  choosePainter();
}

// The painter the Engine control takes for this picture, shown in place of
// the other, with why the CPU runs where the GPU was asked for or
// Automatic could not take it.
function choosePainter() {
  const { width, height } = state.engine;
  const { painter, fallback } = pickPainter(settings.engine, state.painters, width, height);
  state.painter = painter;
  for (const other of [state.painters.cpu, state.painters.gpu.painter]) if (other) other.canvas.hidden = other !== painter;
  painter.setPicture(width, height);
  painter.setSheet(state.engine.sheet());
  const asked = settings.engine === 'auto' ? 'Automatic took the CPU' : 'the GPU cannot paint here';
  $('level').textContent = fallback ? `${painter.name}: ${asked}, as ${fallback}` : painter.name;
  state.effectTimes = [];
  state.frameTimes = [];
  applyZoom();
}

// Another painter from now on. Paused, the new one makes the frame shown
// again: the draws since the start once more, where the page keeps them
// all, and otherwise a redraw.
function switchPainter() {
  choosePainter();
  if (!state.playing && state.started) {
    if (story.draws > 0 && story.made.length < story.draws) {
      drawOnce(true);
      updateOutputs(choicesOf());
    } else {
      apply();
    }
  }
  say(`Engine: ${$('level').textContent}.`);
}

// Fit shrinks a large picture and enlarges a small one by a whole factor,
// so that pixel art keeps square pixels; the frame itself keeps its size.
function applyZoom() {
  const zoom = $('zoom').value;
  const view = $('viewport');
  view.classList.toggle('fit', zoom === 'fit');
  const border = 4;  // the drop target's
  const shown = state.painter.canvas;
  const factor = zoom !== 'fit' ? Number(zoom) :
    Math.max(1, Math.floor(Math.min((view.clientWidth - border) / shown.width, (view.clientHeight - border) / shown.height)));
  const shrinks = zoom === 'fit' && factor === 1;  // left to the styles, which keep its shape
  shown.style.width = shrinks ? '' : `${shown.width * factor}px`;
  shown.style.height = shrinks ? '' : `${shown.height * factor}px`;
}

function showFrame() {
  if (state.comparing) return showSource();
  state.painter.showFrame();
}

function showSource() { state.painter.showSource(); }

// The median of the last 60 times, which a stray slow frame does not move.
function median(times, milliseconds) {
  times.push(milliseconds);
  if (times.length > 60) times.shift();
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// One Draw, shown, with the effect's time and the whole frame's (the
// screen handed over, the effect, the frame to RGBA and onto the canvas);
// counted in the story unless it is one of the story's, made again.
function drawOnce(show = true, counted = true) {
  if (counted) {
    if (story.made.length <= state.engine.mostPreviewDraws) story.made += story.ticks > 0 || settings.everyDraw ? '1' : '0';
    story.draws += 1;
    story.ticks = 0;
  }
  const start = performance.now();
  const effect = state.painter.draw();
  if (show) showFrame();
  const whole = performance.now() - start;
  $('drawtime').textContent = `Effect: ${median(state.effectTimes, effect).toFixed(2)} ms`;
  if (show) $('frametime').textContent = `Frame: ${median(state.frameTimes, whole).toFixed(2)} ms`;
}

function tickOnce() {
  state.engine.tick();
  state.frames += 1;
  story.ticks += 1;
  $('framecount').textContent = `${state.frames} ticks`;
}

function setPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-pressed', String(playing));
  syncClock();
  updateOutputs(choicesOf());
}

// Ticks and draws at their own rates, in time order, as the game's host
// makes them: several ticks between two draws make one new frame, a draw
// without a tick since the last repeats that frame's random choices. Which
// ticks come before a draw depends only on the rates and the draws since
// the start, never on the clock's jitter, so that the tool makes the same
// frames. At most a few draws per animation frame: after a stall the draws
// go on later rather than catch up.
const clock = { origin: 0 };  // when draw 0 since the start would have been due
const MOST_DRAWS_PER_ANIMATION_FRAME = 16;

function syncClock(now = performance.now()) { clock.origin = now - story.draws * 1000 / settings.drawRate; }

function run(now) {
  try {
    if (state.playing && state.screen) advance(now);
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError)) throw error;
    recover(error);
  } finally {
    requestAnimationFrame(run);
  }
}

function advance(now) {
  const drawEvery = 1000 / settings.drawRate;
  let drew = false, draws = 0;
  const began = performance.now();
  while (clock.origin + story.draws * drawEvery <= now) {
    if (++draws > MOST_DRAWS_PER_ANIMATION_FRAME) {
      syncClock(now);
      break;
    }
    const ticks = state.engine.ticksBeforeDraw(settings.tickRate, settings.drawRate, story.draws);
    for (let tick = 0; tick < ticks; ++tick) tickOnce();
    drawOnce(false);
    drew = true;
    // A painter slower than the draw rate (a software GPU) would fill
    // every animation frame with draws and leave the page no time for its
    // controls.
    if (performance.now() - began > drawEvery) {
      syncClock();
      break;
    }
  }
  if (drew) {
    const start = performance.now();
    showFrame();
    const whole = performance.now() - start + state.effectTimes.at(-1);
    $('frametime').textContent = `Frame: ${median(state.frameTimes, whole).toFixed(2)} ms`;
  }
}

// A picture's own bytes, without the browser's colour conversion (as the
// tool reads them), alpha composited onto black where asked.
async function decode(file) {
  return createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
}

function rgbaOf(bitmap, background) {
  const scratch = document.createElement('canvas');
  scratch.width = bitmap.width;
  scratch.height = bitmap.height;
  const ctx = scratch.getContext('2d', { willReadFrequently: true });
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, bitmap.width, bitmap.height);
  }
  ctx.drawImage(bitmap, 0, 0);
  return ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
}

async function usePicture(file) {
  let bitmap;
  say(`Reading ${file.name}…`);
  try {
    bitmap = await decode(file);
  } catch (error) {
    say(`${file.name}: this browser cannot read it as a picture (${error.message || error.name}).`);
    return;
  }
  const { width, height } = bitmap;
  const problem = state.engine.pictureProblem(width, height);
  if (problem) {
    bitmap.close();
    say(`${file.name}: ${problem}.`);
    return;
  }
  let rgba;
  try {
    rgba = rgbaOf(bitmap, '#000');
  } catch (error) {
    say(`${file.name}: the browser cannot hand over the pixels of a ${width} x ${height} picture (${error.message || error.name}).`);
    return;
  } finally {
    bitmap.close();
  }
  await guard(() => {
    if (!state.engine.setPicture(rgba, width, height)) {
      say(`${file.name}: ${state.engine.pictureProblem(width, height) || 'the engine did not take it'}.`);
      return;
    }
    state.picture = { name: file.name };
    resizeScreen();
    apply({ restart: true });
    say(`${file.name}: ${width} x ${height}`);
  });
}

async function useSheet(file) {
  let bitmap;
  try {
    bitmap = await decode(file);
  } catch (error) {
    say(`${file.name}: this browser cannot read it as a picture (${error.message || error.name}).`);
    return;
  }
  let sheet;
  try {
    sheet = { name: file.name, rgba: rgbaOf(bitmap), width: bitmap.width, height: bitmap.height };
  } catch (error) {
    say(`${file.name}: the browser cannot hand over its pixels (${error.message || error.name}).`);
    return;
  } finally {
    bitmap.close();
  }
  takeSheet(sheet);
}

// A sheet of the user's with the cells the field holds. One the engine
// refuses changes nothing: the sheet drawn from stays the one named.
function takeSheet(sheet = state.sheet) {
  if (!sheet) return;
  if (!state.engine.setSheet(sheet.rgba, sheet.width, sheet.height, Number(settings.cells))) {
    say(`${sheet.name}: ${state.engine.problem}.`);
    return;
  }
  state.sheet = sheet;
  apply({ restart: true });
  say(`Specks from ${sheet.name}, ${settings.cells} cells.`);
}

// The sheet the effect draws from, with lines between its cells.
function drawSheetPreview(sheet) {
  const preview = $('sheetpreview');
  if (!sheet) return;
  const zoom = Math.max(1, Math.floor(Math.min(320 / sheet.width, 64 / sheet.height)));
  preview.width = sheet.width * zoom;
  preview.height = sheet.height * zoom;
  const scratch = document.createElement('canvas');
  scratch.width = sheet.width;
  scratch.height = sheet.height;
  scratch.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(sheet.rgba), sheet.width, sheet.height), 0, 0);
  const ctx = preview.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  ctx.clearRect(0, 0, preview.width, preview.height);
  ctx.drawImage(scratch, 0, 0, preview.width, preview.height);
  ctx.strokeStyle = '#d33';
  for (let cell = 1; cell < sheet.cells; ++cell) {
    const x = Math.round(cell * preview.width / sheet.cells) + 0.5;
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, preview.height);
    ctx.stroke();
  }
  preview.setAttribute('aria-label', `The speck sheet: ${sheet.cells} cells of ${sheet.width / sheet.cells} x ${sheet.height}`);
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
  const recorder = new MediaRecorder(state.painter.canvas.captureStream(settings.drawRate), { mimeType: type });
  const parts = [];
  recorder.ondataavailable = (event) => parts.push(event.data);
  recorder.onstop = () => {
    download(new Blob(parts, { type }), `nitrate-tuner.${type.includes('mp4') ? 'mp4' : 'webm'}`);
    $('record').disabled = $('engine').disabled = false;
    say('Recording done.');
  };
  // The recording follows one canvas: the engine stays until it ends.
  $('record').disabled = $('engine').disabled = true;
  say('Recording 5 seconds…');
  recorder.start();
  setTimeout(() => recorder.stop(), 5000);
}

// "Copied" only once the clipboard has taken it; a refusal is said as one.
async function copy(text, what) {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('this browser gives the page no clipboard');
    await navigator.clipboard.writeText(text);
    say(`The ${what} is copied: ${text}`);
  } catch (error) {
    say(`The browser refused to copy the ${what} (${error.message || error.name}); select it and copy by hand: ${text}`);
  }
}

// Whether the focused control uses this key itself: a text field every key,
// a slider the arrows, a button or checkbox space.
function takesKey(target, key) {
  if (!target.matches) return false;
  if (target.matches('input[type=text], input[type=number], input:not([type]), select, textarea, [contenteditable=true]')) return true;
  if (key === ' ') return target.matches('button, input, a[href], summary');
  if (key.startsWith('Arrow')) return target.matches('input[type=range], input[type=radio]');
  return false;
}

function step() { tickOnce(); drawOnce(true); updateOutputs(choicesOf()); }
function redraw() { drawOnce(true); updateOutputs(choicesOf()); }

function compare(on) {
  if (on === state.comparing) return;
  state.comparing = on;
  $('compare').classList.toggle('held', on);
  if (!state.screen) return;
  if (on) showSource(); else state.painter.showAgain();
}

// Paste a set command, or a start-up text, into the controls.
function loadPaste() {
  const text = $('paste').value.trim();
  // A number is a start-up text; anything else is read as a set command.
  const name = /^[-+0-9]/.test(text) ? 'startup' : 'set';
  const problem = state.engine.check(name, text);
  if (problem) {
    $('paste').setAttribute('aria-invalid', 'true');
    say(problem);
    return;
  }
  $('paste').removeAttribute('aria-invalid');
  if (name === 'set') loadSetCommand(text); else settings.everyDraw = Number(text) !== 0;
  showSettings();
  apply();
  say(name === 'set' ? `Loaded ${text}` : `Loaded the start-up text ${text}`);
}

function randomSeed() {
  const words = new Uint32Array(1);
  do crypto.getRandomValues(words); while (state.engine.check('seed', String(words[0])) !== '');
  settings.seed = String(words[0]);
  $('seed').value = settings.seed;
  $('seed').removeAttribute('aria-invalid');
  apply();
}

function wireControls() {
  $('controls').addEventListener('submit', (event) => event.preventDefault());
  $('on').addEventListener('input', () => { settings.on = $('on').checked; matchLook(); apply(); });
  $('everydraw').addEventListener('input', () => { settings.everyDraw = $('everydraw').checked; apply(); });
  $('scale').addEventListener('input', () => { settings.scale = $('scale').value; apply(); });
  $('tone').addEventListener('input', () => { settings.tone = $('tone').value; matchLook(); apply(); });
  // Picking a colour picks the tone of that colour.
  $('tonecolour').addEventListener('input', () => {
    settings.toneColour = $('tonecolour').value;
    settings.tone = state.tones.colour;
    $('tone').value = state.tones.colour;
    matchLook();
    apply();
  });
  $('vignette').addEventListener('input', () => {
    settings.vignette = $('vignette').value;
    $('vignettevalue').textContent = settings.vignette;
    matchLook();
    apply();
  });
  checkedField($('seed'), 'seed', (text) => { settings.seed = text; apply(); }, () => settings.seed);
  // A cell count the user's sheet cannot be cut into is refused as any other.
  const cellsProblem = (text) => state.engine.check('cells', text) ||
    (state.sheet && !state.engine.setSheet(state.sheet.rgba, state.sheet.width, state.sheet.height, Number(text))
      ? `${state.sheet.name}: ${state.engine.problem}` : '');
  markedField($('cells'), cellsProblem, (text) => { settings.cells = text; takeSheet(); updateOutputs(choicesOf()); persist(); },
              () => settings.cells);
  for (const { id, key, name } of RATES) {
    const field = $(id);
    markedField(field, (text) => state.engine.check(name, text), (text) => {
      settings[key] = Number(text);
      syncClock();
      updateOutputs(choicesOf());
      persist();
    }, () => String(settings[key]));
  }
  $('look').addEventListener('change', () => {
    if (!$('look').value) return;
    takeLook($('look').value);
    settings.picked = $('look').value;
    showSettings();
    apply();
  });
  $('loadpaste').addEventListener('click', loadPaste);
  $('paste').addEventListener('keydown', (event) => { if (event.key === 'Enter') loadPaste(); });
  $('randomseed').addEventListener('click', randomSeed);
  $('picture').addEventListener('change', async () => {
    const file = $('picture').files[0];
    $('picture').value = '';  // so that choosing the same file again reads it again
    if (file) await usePicture(file);
  });
  $('sheet').addEventListener('change', async () => {
    const file = $('sheet').files[0];
    $('sheet').value = '';
    if (file) await useSheet(file);
  });
  $('builtinsheet').addEventListener('click', () => {
    state.engine.setSheet(null, 0, 0, 0);
    state.sheet = null;
    apply({ restart: true });
    say('Specks from the built-in sheet.');
  });
  $('builtin').addEventListener('click', () => {
    state.engine.builtInPicture();
    state.picture = { name: '' };
    resizeScreen();
    apply({ restart: true });
    say('The built-in picture.');
  });
  $('play').addEventListener('click', () => setPlaying(!state.playing));
  $('step').addEventListener('click', step);
  $('redraw').addEventListener('click', redraw);
  $('restart').addEventListener('click', () => { apply({ restart: true }); say('Started again.'); });
  $('zoom').addEventListener('input', applyZoom);
  $('engine').addEventListener('input', () => {
    settings.engine = $('engine').value;
    persist();
    switchPainter();
  });
  new ResizeObserver(() => { if (state.screen) applyZoom(); }).observe($('viewport'));
  for (const [event, on] of [['pointerdown', true], ['pointerup', false], ['pointerleave', false], ['blur', false]]) {
    $('compare').addEventListener(event, () => compare(on));
  }
  $('save').addEventListener('click', () => state.painter.canvas.toBlob((blob) => download(blob, 'nitrate-frame.png'), 'image/png'));
  $('record').addEventListener('click', record);
  $('copycommand').addEventListener('click', () => copy($('command').value, 'set command'));
  $('copystartup').addEventListener('click', () => copy($('startup').value, 'start-up text'));
  $('copytool').addEventListener('click', () => copy($('toolcommand').value, 'command line'));
  $('copylink').addEventListener('click', () => {
    history.replaceState(null, '', linkOf());
    $('leavelink').hidden = false;
    copy(location.href, 'link');
  });
  $('leavelink').addEventListener('click', () => { leaveLinkAddress(); location.reload(); });
  $('open').addEventListener('click', () => $('picture').click());
  // Keys the focused control does not take itself: space plays and pauses,
  // the right arrow steps, R redraws, C held compares. Space held on "Hold
  // to compare" compares.
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (key === ' ' && event.target === $('compare')) {
      event.preventDefault();
      if (!event.repeat) compare(true);
      return;
    }
    if (takesKey(event.target, key)) return;
    if (key === ' ') { event.preventDefault(); setPlaying(!state.playing); }
    else if (key === 'ArrowRight') { event.preventDefault(); step(); }
    else if (key === 'r') redraw();
    else if (key === 'c' && !event.repeat) compare(true);
  });
  document.addEventListener('keyup', (event) => {
    if (event.key.toLowerCase() === 'c' || (event.key === ' ' && event.target === $('compare'))) compare(false);
  });
  document.body.addEventListener('dragover', (event) => { event.preventDefault(); $('drop').classList.add('over'); });
  document.body.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  document.body.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop').classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) usePicture(file);
  });
}

async function start() {
  state.engine = await Engine.load();
  state.looks = state.engine.looks();
  state.tones = state.engine.tones();
  // The named tones, then the tone of a colour the user picks.
  const option = (value, text) => Object.assign(document.createElement('option'), { value, textContent: text });
  $('tone').append(...state.tones.named.map((tone) => option(tone, tone)),
                   option(state.tones.colour, `a ${state.tones.colour}`));
  $('tone').value = settings.tone;
  // The rates' limits and the defaults come from the shared table.
  const table = state.engine.settings();
  for (const { key, name } of RATES) settings[key] = Number(table[name].fallback);
  settings.toneColour = `#${table['tone-colour'].fallback.toLowerCase()}`;
  settings.seed = table.seed.fallback;
  settings.picked = table.look.fallback;
  for (const look of state.looks) {
    $('look').append(Object.assign(document.createElement('option'), { value: look.name, textContent: look.name,
                                                                        title: look.description }));
  }
  buildValueControls();
  wireControls();
  takeLook(settings.picked);
  const refused = restore();
  $('leavelink').hidden = !new URLSearchParams(location.hash.slice(1)).has('set');
  showSettings();
  $('version').textContent = typeof NITRATE_VERSION === 'string' ? NITRATE_VERSION : '';
  const engineOf = () => state.engine;
  state.painters = { cpu: new CpuPainter(engineOf, $('screen')), gpu: GpuPainter.open(engineOf, $('gpuscreen')) };
  // The page does not ask for the context back: the CPU goes on.
  $('gpuscreen').addEventListener('webglcontextlost', switchPainter);
  state.engine.builtInPicture();
  resizeScreen();
  apply({ restart: true });
  if (refused.length) say(`Not taken from the link: ${refused.join('; ')}`);
  requestAnimationFrame(run);
}

start().catch((error) => say(`The engine did not start: ${error.message}`));
