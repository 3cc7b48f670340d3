'use strict';
// The tuner page: loads the engine (with WebAssembly SIMD where the browser
// has it), presents its settings as controls, and runs the effect at the
// game's timer and draw rates, ticks and draws interleaved as the game's
// host makes them. Every check of what the user types, every range and
// every message comes from the engine, which is the tool's shared layer.

const $ = (id) => document.getElementById(id);

// What the controls hold: only what the engine took. A control shows this;
// what it refused is marked on the control and never copied. `held` has the
// text of each setting the page hosts under its row's name, starting as the
// engine's table says: the look picked, the tone (or the tone of the
// colour), the seed, the rates and so on. The set command's six values are
// held as numbers, with the switch that turns the effect off.
const settings = { held: {}, look: '', values: [], on: true, engine: 'auto' };
const state = {
  engine: null, screen: false, playing: true, frames: 0, effectTimes: [], frameTimes: [], looks: [], values: [],
  rows: [], controls: {}, kept: [], started: null, comparing: false, picture: { name: '' }, sheet: null,
  tones: { named: [], colour: '' }, painters: null, painter: null,
};

// The draws since the last start, which the tool's command line makes
// again: '1' for each new frame, '0' for each repeated one (the first ones,
// as many as the tool makes, and more), and whether the settings changed
// after the first draw, as a set command from the game's script does.
const story = { made: '', draws: 0, ticks: 0, resent: false };

function newStory() { Object.assign(story, { made: '', draws: 0, ticks: 0, resent: false }); }

function say(message) { $('status').textContent = message; }

const held = (name) => settings.held[name];
const rate = (name) => Number(held(name));
const everyDraw = () => held('every-draw') === '1';

// The set command of the values, -1 for the weave when the effect is off.
function setCommandText() {
  const values = [...settings.values];
  if (!settings.on) values[0] = -1;
  return `s,${values.join(',')}`;
}

// The tone as the engine takes it: a named one, or the colour's RRGGBB.
const toneText = () => (held('tone') === state.tones.colour ? held('tone-colour') : held('tone'));

// The choices the engine takes for the settings: every one of the effect's
// choices the page hosts, but the look, whose values, tone and vignette the
// controls hold, and the six values, which the set command carries.
function choicesOf() {
  const choices = {};
  for (const row of state.rows) {
    if (!row.choice || row.kind === 'look' || row.kind === 'value') continue;
    choices[row.name] = row.kind === 'set' ? setCommandText() : row.kind === 'tone' ? toneText() : held(row.name);
  }
  return choices;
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

// What the game gives at its start-up only, so that a change starts the
// effect afresh, as the game's start-up does: the seed and the start-up flag.
const atStartUp = (row) => row.kind === 'seed' || row.name === 'every-draw';

// Applies the settings: a new seed or start-up flag starts afresh. While
// playing anything else acts as a set command; while paused the draws since
// the start are made again with the new settings, so that the picture shows
// the frame they make at this point.
function apply({ restart = false } = {}) {
  const choices = choicesOf();
  persist();
  if (!state.engine || !state.screen) return updateOutputs(choices);
  const fresh = restart || !state.started ||
    state.rows.some((row) => atStartUp(row) && choices[row.name] !== state.started[row.name]);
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
  $('startup').value = held('every-draw');
  if (!state.engine) return;
  const tool = $('toolcommand');
  const { line, note } = state.engine.previewCommand({
    ...choices, picture: state.picture.name || undefined,
    'speck-sheet': state.sheet ? state.sheet.name : undefined, cells: state.sheet ? held('cells') : undefined,
    made: story.made, draws: story.draws, 'tick-rate': held('tick-rate'), 'draw-rate': held('draw-rate'),
    resent: story.resent ? 1 : 0,
  });
  tool.value = line;
  // As tall as the wrapped command line, so that it reads whole.
  tool.style.height = 'auto';
  tool.style.height = `${tool.scrollHeight + 2}px`;
  $('drophint').hidden = Boolean(state.picture.name);
  $('toolnote').textContent = state.playing ? '' : note;
}

// The names links made by earlier versions of the page gave some settings.
const EARLIER_NAMES = { 'every-draw': 'startup', 'tick-rate': 'tickrate', 'draw-rate': 'drawrate' };

// The settings are kept across a reload, and in the address's fragment for
// a link: nothing is sent anywhere. Each under the name of its row in the
// engine's setting table, which checks it when it is read back: what the
// settings hold as that text, and how the text is taken. Every row the page
// hosts but the six values (in the set command) and the sheet (a file),
// in the table's order, but the set command first, as a link is one by it,
// and the tone colour right before the tone, so that a tone of a colour is
// that colour.
function keptSettings(rows) {
  const kept = rows.filter((row) => row.kind !== 'value' && row.kind !== 'speck-sheet').map((row) => ({
    name: row.name, earlier: EARLIER_NAMES[row.name],
    text: row.kind === 'set' ? setCommandText : row.kind === 'tone' ? toneText : () => held(row.name),
    take: row.kind === 'set' ? loadSetCommand : row.kind === 'tone' ? setTone : (text) => hold(row, text),
  }));
  const moved = (name, to) => {
    const at = kept.findIndex((k) => k.name === name);
    if (at < 0) return;
    const [entry] = kept.splice(at, 1);
    kept.splice(Math.max(kept.findIndex((k) => k.name === to), 0), 0, entry);
  };
  moved('set', kept[0].name);
  moved('tone-colour', 'tone');
  // The page's own choice, which paints the same bytes either way: kept,
  // and left out of links, as it is the user's browser's to make.
  kept.push({ name: 'engine', text: () => settings.engine, take: (text) => { settings.engine = text; }, unlinked: true });
  return kept;
}
const keptTexts = ({ link = false } = {}) =>
  Object.fromEntries(state.kept.filter((kept) => !(link && kept.unlinked)).map(({ name, text }) => [name, text()]));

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
  const given = ({ name, earlier }) => [name, earlier].find((key) => key && source.has(key));
  for (const kept of state.kept) {
    const { name, take } = kept;
    if (!given(kept)) continue;
    const text = String(source.get(given(kept)));
    const problem = keptProblem(name, text);
    if (problem) refused.push(problem); else take(text);
  }
  // A name the page does not keep, as the engine names it.
  for (const [name, text] of source) {
    if (!state.kept.some((kept) => given(kept) === name)) refused.push(state.engine.check(name, text) || `no setting named "${name}"`);
  }
  return linked ? refused : [];
}

// The controls show the settings.
function showSettings() {
  $('on').checked = settings.on;
  $('engine').value = settings.engine;
  matchLook();
  for (const control of Object.values(state.controls)) control.show();
}

// A setting's text as the settings hold it: a rate as its number.
function hold(row, text) { settings.held[row.name] = row.kind === 'rate' ? String(Number(text)) : text; }

function setTone(tone) {
  if (state.tones.named.includes(tone)) {
    settings.held.tone = tone;
  } else {
    settings.held.tone = state.tones.colour;
    settings.held['tone-colour'] = tone.replace('#', '').toUpperCase();
  }
}

// Takes a look: its six values, its tone and its vignette.
function takeLook(name) {
  const resolved = state.engine.resolve({ look: name });
  if (!resolved) return;
  settings.values = resolved.values.map((v, i) => (i === 0 ? Math.max(v, 0) : v));
  settings.on = resolved.values[0] >= 0;
  setTone(resolved.tone);
  settings.held.vignette = resolved.vignette;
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
  settings.look = look ? look.name : '';
  state.controls.look?.show();
}

// What the controls do with the settings (see controls.js), and what the
// page does with particular ones, found by their names.
const page = {
  shown(row) {
    if (row.kind === 'value') return String(settings.values[state.values.indexOf(row)]);
    return row.kind === 'look' ? settings.look : held(row.name) ?? '';
  },
  // A cell count the user's sheet cannot be cut into is refused as any other.
  problem(row, text) {
    const problem = state.engine.check(row.name, text);
    if (problem || row.name !== 'cells' || !state.sheet) return problem;
    const { rgba, width, height, name } = state.sheet;
    return state.engine.setSheet(rgba, width, height, Number(text)) ? '' : `${name}: ${state.engine.problem}`;
  },
  take(row, text) {
    if (row.kind === 'look') {
      pickLook(text);
      return;
    }
    if (row.kind === 'value') settings.values[state.values.indexOf(row)] = Number(text); else hold(row, text);
    // Picking a colour picks the tone of that colour.
    if (row.name === 'tone-colour') {
      settings.held.tone = state.tones.colour;
      state.controls.tone?.show();
    }
    if (row.choice || row.name === 'tone-colour') {
      matchLook();
      apply();
      return;
    }
    // The page's own settings: the sheet's cells and the clock's rates.
    if (row.name === 'cells') takeSheet();
    if (row.kind === 'rate') syncClock();
    updateOutputs(choicesOf());
    persist();
  },
  options(row) {
    if (row.kind === 'look') return [['', 'your own'], ...state.looks.map((look) => [look.name, look.name, look.description])];
    // The named tones, then the tone of a colour the user picks.
    if (row.kind === 'tone') return [...state.tones.named.map((tone) => [tone, tone]), [state.tones.colour, `a ${state.tones.colour}`]];
    return row.suggested.map((value) => [value, value === row.start && row.why ? `${value} (${row.why})` : value]);
  },
  // Reset goes to the picked look's value.
  reset(row) {
    const i = state.values.indexOf(row);
    const resolved = state.engine.resolve({ look: held('look') });
    return String(i === 0 ? Math.max(resolved.values[0], 0) : resolved.values[i]);
  },
  open(row, file) { if (row.kind === 'speck-sheet') useSheet(file); },
};

function pickLook(name) {
  if (!name) return;
  takeLook(name);
  settings.held.look = name;
  showSettings();
  apply();
}

// The controls of the settings the page hosts, and the page's own beside them.
function buildControls() {
  state.controls = makeControls(state.rows, page);
  // A random seed, one the engine takes.
  if ($('seed')) {
    const random = Object.assign(document.createElement('button'), { type: 'button', id: 'randomseed', textContent: 'Random' });
    $('seed').after(random);
    random.addEventListener('click', randomSeed);
  }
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
    if (story.made.length <= state.engine.mostPreviewDraws) story.made += story.ticks > 0 || everyDraw() ? '1' : '0';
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

function syncClock(now = performance.now()) { clock.origin = now - story.draws * 1000 / rate('draw-rate'); }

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
  const drawEvery = 1000 / rate('draw-rate');
  let drew = false, draws = 0;
  const began = performance.now();
  while (clock.origin + story.draws * drawEvery <= now) {
    if (++draws > MOST_DRAWS_PER_ANIMATION_FRAME) {
      syncClock(now);
      break;
    }
    const ticks = state.engine.ticksBeforeDraw(rate('tick-rate'), rate('draw-rate'), story.draws);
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
  if (!state.engine.setSheet(sheet.rgba, sheet.width, sheet.height, Number(held('cells')))) {
    say(`${sheet.name}: ${state.engine.problem}.`);
    return;
  }
  state.sheet = sheet;
  apply({ restart: true });
  say(`Specks from ${sheet.name}, ${held('cells')} cells.`);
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
  const recorder = new MediaRecorder(state.painter.canvas.captureStream(rate('draw-rate')), { mimeType: type });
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
  if (name === 'set') loadSetCommand(text); else settings.held['every-draw'] = Number(text) !== 0 ? '1' : '0';
  showSettings();
  apply();
  say(name === 'set' ? `Loaded ${text}` : `Loaded the start-up text ${text}`);
}

function randomSeed() {
  const words = new Uint32Array(1);
  do crypto.getRandomValues(words); while (state.engine.check('seed', String(words[0])) !== '');
  settings.held.seed = String(words[0]);
  state.controls.seed.show();
  apply();
}

function wireControls() {
  $('controls').addEventListener('submit', (event) => event.preventDefault());
  $('on').addEventListener('input', () => { settings.on = $('on').checked; matchLook(); apply(); });
  $('loadpaste').addEventListener('click', loadPaste);
  $('paste').addEventListener('keydown', (event) => { if (event.key === 'Enter') loadPaste(); });
  $('picture').addEventListener('change', async () => {
    const file = $('picture').files[0];
    $('picture').value = '';  // so that choosing the same file again reads it again
    if (file) await usePicture(file);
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
  // The settings the page hosts, in the table's order, starting as it says;
  // the look gives the values, the tone and the vignette.
  state.rows = Object.values(state.engine.settings());
  state.values = state.rows.filter((row) => row.kind === 'value');
  settings.values = state.values.map(() => 0);
  for (const row of state.rows) if (row.kind !== 'value') settings.held[row.name] = row.start;
  state.kept = keptSettings(state.rows);
  buildControls();
  wireControls();
  takeLook(held('look'));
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
