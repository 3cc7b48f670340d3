// The tuner page: loads the engine (with WebAssembly SIMD where the browser
// has it), presents its settings as controls, and runs the effect at the
// game's timer and draw rates, ticks and draws interleaved as the game's
// host makes them. Every check of what the user types, every range and
// every message comes from the engine, which is the tool's shared layer;
// what the settings hold and how they change is settings-state.js's.
import { makeControls } from './controls.js';
import { Engine } from './engine.js';
import { pickEngine, Trial } from './engine-pick.js';
import { keyAction } from './keys.js';
import { linkTo, readLink, sameTexts } from './links.js';
import { CpuPainter, GpuPainter } from './painters.js';
import { decodePng, isPng, pngHeader } from './png.js';
import { PageSettings } from './settings-state.js';
import { Story } from './story.js';

const $ = (id) => document.getElementById(id);
const KEPT = 'nitrate-tuner';

let settings = null;  // the settings the controls show (PageSettings)
let story = null;     // the draws since the last start (Story)
const state = {
  engine: null, screen: false, playing: true, frames: 0, effectTimes: [], frameTimes: [], controls: {},
  started: null, comparing: false, picture: { name: '' }, sheet: null, painters: null, painter: null,
  // Automatic's timing of both engines on the first frames of the picture.
  trial: null, timed: null,
  // The texts of the link in the address, while its settings are unchanged.
  link: null,
  recording: false,
};

function say(message) { $('status').textContent = message; }
function unsay(message) { if ($('status').textContent === message) say(''); }

const rate = (name) => Number(settings.text(name));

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
  state.engine = await Engine.load(NITRATE_ENGINES);
  settings.engine = state.engine;
  state.engine.builtInPicture();
  state.picture = { name: '' };
  state.sheet = null;
  resizeScreen();
  apply({ restart: true });
  say(`The engine stopped (${error.message}); it was started again with the built-in picture.`);
}

// Applies the settings. While playing, a setting the game gives at start-up
// (the engine says which) starts afresh, and anything else acts as a set
// command; while paused, and before the first draw, the draws since the
// start are made again with the new settings, so that the picture shows the
// frame they make at this point, as the command line makes it (a set
// command before any draw is not the same as starting with it).
function apply({ restart = false } = {}) {
  const choices = settings.choices();
  persist();
  if (!state.engine || !state.screen) return updateOutputs(choices);
  const fresh = restart || !state.started || state.engine.startsAfresh(choices);
  const again = !restart && state.started && (story.draws === 0 || (!state.playing && story.whole));
  if (!state.engine.apply(choices, fresh || again)) {
    say(state.engine.problem);
    return updateOutputs(choices);
  }
  state.started = choices;
  // The built-in sheet follows the scale, so any change may bring another.
  const sheet = state.engine.sheet();
  sendSheet(sheet);
  drawSheetPreview(sheet);
  if (again) {
    drawStoryAgain();
  } else if (fresh) {
    state.frames = 0;
    story.clear();
    syncClock();
    $('framecount').textContent = '0 ticks';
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
  for (const { tick, last } of story.again()) {
    if (tick) state.engine.tick();
    if (last) drawOnce(true, false); else state.engine.drawUnseen();
  }
  if (story.ticks > 0) state.engine.tick();
  story.resent = false;
}

function updateOutputs(choices) {
  $('command').value = choices.set;
  $('startup').value = settings.text('every-draw');
  if (!state.engine) return;
  const lines = state.engine.lineNames;
  const { line, note } = state.engine.previewCommand({
    ...choices, [lines.picture]: state.picture.name || undefined,
    'speck-sheet': state.sheet ? state.sheet.name : undefined, cells: state.sheet ? settings.text('cells') : undefined,
    [lines.made]: story.made(settings.everyDraw), [lines.draws]: story.draws, 'tick-rate': settings.text('tick-rate'),
    'draw-rate': settings.text('draw-rate'), [lines.resent]: story.resent ? 1 : 0,
  });
  showCommandLine(line);
  $('drophint').hidden = Boolean(state.picture.name);
  const readByBrowser = state.picture.byBrowser
    ? ` ${state.picture.name} is no PNG: the browser read it, and the tool's own reading may differ a little, and its frames with it.`
    : '';
  $('toolnote').textContent = state.playing ? '' : note + readByBrowser;
}

// The command line, whole and wrapped only between its options: each
// option with its value is kept on one line.
function showCommandLine(line) {
  const shown = $('toolcommand');
  shown.replaceChildren();
  const words = line.match(/'[^']*'|\S+/g) ?? [];
  const groups = [];
  for (const word of words) {
    if (groups.length > 1 && !word.startsWith('--') && groups.at(-1).startsWith('--') && !groups.at(-1).includes(' ')) {
      groups[groups.length - 1] += ` ${word}`;
    } else {
      groups.push(word);
    }
  }
  groups.forEach((group, i) => {
    if (i > 0) shown.append(' ');
    shown.append(Object.assign(document.createElement('span'), { textContent: group }));
  });
}

// The settings are kept across a reload, and in the address's fragment for
// a link: nothing is sent anywhere. While the address holds a link whose
// settings are unchanged, they are looked at, not kept: the user's own stay
// for "Leave the link", and only the engine picked, the browser's own
// choice, is kept in every mode. A change leaves the link: the address
// drops it, and the settings changed are the user's.
function keptOwn() {
  try {
    return JSON.parse(localStorage.getItem(KEPT) || '{}') || {};
  } catch {
    return {};
  }
}

function persist() {
  if (!settings) return;
  if (state.link && !sameTexts(settings.keptTexts({ link: true }), state.link)) leaveLinkAddress();
  const kept = state.link ? { ...keptOwn(), engine: settings.engineChoice } : settings.keptTexts();
  try { localStorage.setItem(KEPT, JSON.stringify(kept)); } catch {}
}

function leaveLinkAddress() {
  history.replaceState(null, '', location.href.split('#')[0]);
  state.link = null;
  $('leavelink').hidden = true;
}

// Settings from a link's fragment, or from the last visit; each is checked
// as if typed. What a link holds that the page cannot take is named; kept
// settings that no longer pass are left as the defaults.
function restore() {
  const link = readLink(location.hash, settings.keptNames());
  const own = new Map(Object.entries(keptOwn()));
  const given = link.linked ? link.given : own;
  if (link.linked) {
    if (own.has('engine')) given.set('engine', own.get('engine')); else given.delete('engine');
  }
  const refused = settings.restore(given);
  const unknown = link.linked ? link.unknown : [];
  for (const [name, text] of unknown) refused.push(state.engine.check(name, text) || `no setting named "${name}"`);
  state.link = link.linked ? settings.keptTexts({ link: true }) : null;
  $('leavelink').hidden = !link.linked;
  return refused;
}

// The controls show the settings.
function showSettings() {
  $('on').checked = settings.on;
  $('engine').value = settings.engineChoice;
  settings.matchLook();
  for (const control of Object.values(state.controls)) control.show();
}

// What the controls do with the settings (see controls.js), and what the
// page does with particular ones, found by their names.
const page = {
  say,
  unsay,
  shown(row) {
    if (row.kind === 'value') return String(settings.valueOf(row));
    return row.kind === 'look' ? settings.look : settings.text(row.name) ?? '';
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
    if (row.kind === 'value') {
      settings.setValue(row, Number(text));
      $('on').checked = settings.on;
    } else {
      settings.hold(row, text);
    }
    // Picking a colour picks the tone of that colour.
    if (row.name === 'tone-colour') {
      settings.held.tone = settings.tones.colour;
      state.controls.tone?.show();
    }
    if (row.choice || row.name === 'tone-colour') {
      settings.matchLook();
      state.controls.look?.show();
      apply();
      return;
    }
    // The page's own settings: the sheet's cells and the clock's rates.
    if (row.name === 'cells') takeSheet();
    if (row.kind === 'rate') syncClock();
    updateOutputs(settings.choices());
    persist();
  },
  options(row) {
    if (row.kind === 'look') return [['', 'your own'], ...settings.looks.map((look) => [look.name, look.name, look.description])];
    // The named tones, then the tone of a colour the user picks.
    if (row.kind === 'tone') {
      const { named, colour } = settings.tones;
      return [...named.map((tone) => [tone, tone]), [colour, `a ${colour}`]];
    }
    return row.suggested.map((value) => [value, value === row.start && row.why ? `${value} (${row.why})` : value]);
  },
  reset: (row) => settings.resetValue(row),
  open(row, file) { if (row.kind === 'speck-sheet') useSheet(file); },
};

function pickLook(name) {
  if (!name) return;
  settings.pickLook(name);
  showSettings();
  apply();
}

// The controls of the settings the page hosts, and the page's own beside them.
function buildControls() {
  state.controls = makeControls(settings.rows, page);
  // A random seed, one the engine takes.
  if ($('seed')) {
    const random = Object.assign(document.createElement('button'), { type: 'button', id: 'randomseed', textContent: 'Random' });
    $('seed').after(random);
    random.addEventListener('click', randomSeed);
  }
}

// The screen: the painters' canvases take the picture's size, one pixel for
// a pixel; Automatic times both engines again on a new picture.
function resizeScreen() {
  state.screen = true;
  state.timed = null;
  state.trial = null;
  for (const painter of paintersHere()) painter.prepared = false;
  $('picturesize').textContent = `${state.engine.width} x ${state.engine.height} pixels`;
  choosePainter();
}

function paintersHere() { return [state.painters.cpu, state.painters.gpu]; }

// The painter the Engine control takes for this picture, shown in place of
// the other, with why, where it is not the one asked for or Automatic took
// it for a reason; while Automatic times both, they take turns.
function choosePainter() {
  const { width, height } = state.engine;
  const { cpu, gpu } = state.painters;
  const picked = pickEngine({ choice: settings.engineChoice, cpuProblem: cpu.problem(), gpuProblem: gpu.problem(width, height),
                              renderer: gpu.renderer, timed: state.timed });
  if (picked.engine === 'trial') {
    state.trial ??= new Trial();
    usePainter(state.trial.next);
    $('level').textContent = picked.why;
  } else {
    state.trial = null;
    usePainter(picked.engine);
    $('level').textContent = picked.why ? `${state.painter.name}: ${picked.why}` : state.painter.name;
  }
}

// Paints with this painter from now on, its canvas shown.
function usePainter(name) {
  const painter = state.painters[name];
  if (state.painter !== painter) {
    state.effectTimes = [];
    state.frameTimes = [];
  }
  state.painter = painter;
  state.painterName = name;
  for (const other of paintersHere()) other.canvas.hidden = other !== painter;
  if (!painter.prepared) {
    painter.setPicture(state.engine.width, state.engine.height);
    painter.setSheet(state.engine.sheet());
    painter.prepared = true;
  }
  applyZoom();
}

function sendSheet(sheet) {
  for (const painter of paintersHere()) if (painter.prepared) painter.setSheet(sheet);
}

// Another painter from now on, said in the status where the user or the
// browser made the change. Paused, the new one makes the frame shown again:
// the draws since the start once more, where the page keeps them all, and
// otherwise a redraw.
function switchPainter({ announce = true } = {}) {
  const before = state.painter;
  choosePainter();
  if (state.painter !== before) showAgainPaused();
  if (announce) say(`Engine: ${$('level').textContent}.`);
}

function showAgainPaused() {
  if (state.playing || !state.started) return;
  if (story.draws > 0 && !story.whole) {
    drawOnce(true);
    updateOutputs(settings.choices());
  } else {
    apply();
  }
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
// counted in the story unless it is one of the story's, made again. While
// Automatic times both engines, the next of them draws it.
function drawOnce(show = true, counted = true) {
  const timing = state.trial && counted;
  if (timing) usePainter(state.trial.next);
  if (counted) story.draw();
  const start = performance.now();
  const effect = state.painter.draw();
  if (show) showFrame();
  const whole = performance.now() - start;
  $('drawtime').textContent = `Effect: ${median(state.effectTimes, effect).toFixed(2)} ms`;
  if (show) $('frametime').textContent = `Frame: ${median(state.frameTimes, whole).toFixed(2)} ms`;
  if (timing) {
    state.trial.took(state.painterName, whole);
    if (state.trial.timed) {
      state.timed = state.trial.timed;
      switchPainter({ announce: false });
    }
  }
}

function tickOnce() {
  state.engine.tick();
  state.frames += 1;
  story.tick();
  $('framecount').textContent = `${state.frames} ticks`;
}

function setPlaying(playing) {
  state.playing = playing;
  $('play').textContent = playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-pressed', String(playing));
  syncClock();
  updateOutputs(settings.choices());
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

// A picture as the tool reads it: a PNG's stored values decoded here as the
// tool decodes them; any other kind by the browser, without its colour
// conversion, which the command line's note then names. `onBlack` gives
// alpha composited onto black, as for a screen.
async function readPicture(file, { onBlack, sizeProblem }) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (isPng(bytes)) {
    const { width, height } = pngHeader(bytes);
    const problem = sizeProblem?.(width, height);
    if (problem) return { problem };
    return { ...(await decodePng(bytes, { onBlack })), byBrowser: false };
  }
  const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' }).catch((error) => {
    throw new Error(`this browser cannot read it as a picture (${error.message || error.name})`);
  });
  const { width, height } = bitmap;
  try {
    const problem = sizeProblem?.(width, height);
    if (problem) return { problem };
    return { width, height, rgba: rgbaOf(bitmap, onBlack ? '#000' : null), byBrowser: true };
  } catch (error) {
    throw new Error(`the browser cannot hand over the pixels of a ${width} x ${height} picture (${error.message || error.name})`);
  } finally {
    bitmap.close();
  }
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
  say(`Reading ${file.name}…`);
  let read;
  try {
    read = await readPicture(file, { onBlack: true, sizeProblem: (width, height) => state.engine.pictureProblem(width, height) });
  } catch (error) {
    say(`${file.name}: ${error.message}.`);
    return;
  }
  if (read.problem) {
    say(`${file.name}: ${read.problem}.`);
    return;
  }
  const { rgba, width, height, byBrowser } = read;
  await guard(() => {
    if (!state.engine.setPicture(rgba, width, height)) {
      say(`${file.name}: ${state.engine.pictureProblem(width, height) || 'the engine did not take it'}.`);
      return;
    }
    state.picture = { name: file.name, byBrowser };
    resizeScreen();
    apply({ restart: true });
    say(`${file.name}: ${width} x ${height}`);
  });
}

// A speck sheet is a PNG, as the tool takes it, read as the tool reads it.
async function useSheet(file) {
  let read;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!isPng(bytes)) throw new Error('not a PNG picture');
    read = await decodePng(bytes);
  } catch (error) {
    say(`${file.name}: ${error.message}.`);
    return;
  }
  takeSheet({ name: file.name, ...read });
}

// A sheet of the user's with the cells the field holds. One the engine
// refuses changes nothing: the sheet drawn from stays the one named.
function takeSheet(sheet = state.sheet) {
  if (!sheet) return;
  if (!state.engine.setSheet(sheet.rgba, sheet.width, sheet.height, Number(settings.text('cells')))) {
    say(`${sheet.name}: ${state.engine.problem}.`);
    return;
  }
  state.sheet = sheet;
  apply({ restart: true });
  say(`Specks from ${sheet.name}, ${settings.text('cells')} cells.`);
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

// While it records, Record stays where the keyboard is, only marked as
// not to be pressed, and the engine stays: the recording follows one canvas.
function setRecording(on) {
  state.recording = on;
  $('record').setAttribute('aria-disabled', String(on));
  $('engine').disabled = on;
}

function record() {
  if (state.recording) return;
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
    setRecording(false);
    say('Recording done.');
  };
  setRecording(true);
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

// What the focused control takes itself, for keys.js.
function kindOf(target) {
  if (!(target instanceof Element)) return 'other';
  if (target.id === 'compare') return 'compare';
  if (target.matches('input[type=text], input[type=number], input:not([type]), select, textarea, [contenteditable=true], [role=textbox]')) {
    return 'text';
  }
  if (target.matches('input[type=range]')) return 'range';
  if (target.matches('input[type=checkbox], input[type=radio]')) return 'check';
  if (target.matches('button, a[href], summary, input')) return 'button';
  return 'other';
}

function step() { tickOnce(); drawOnce(true); updateOutputs(settings.choices()); }
function redraw() { drawOnce(true); updateOutputs(settings.choices()); }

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
  const name = /^[-+0-9]/.test(text) ? state.engine.lineNames.startup : 'set';
  const problem = state.engine.check(name, text);
  if (problem) {
    $('paste').setAttribute('aria-invalid', 'true');
    say(problem);
    return;
  }
  $('paste').removeAttribute('aria-invalid');
  if (name === 'set') settings.loadSetCommand(text); else settings.held['every-draw'] = Number(text) !== 0 ? '1' : '0';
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
  $('on').addEventListener('input', () => {
    settings.setOn($('on').checked);
    showSettings();
    apply();
  });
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
    settings.engineChoice = $('engine').value;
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
  $('copytool').addEventListener('click', () => copy($('toolcommand').textContent, 'command line'));
  $('copylink').addEventListener('click', () => {
    history.replaceState(null, '', linkTo(location.href, settings.keptTexts({ link: true })));
    state.link = settings.keptTexts({ link: true });
    $('leavelink').hidden = false;
    copy(location.href, 'link');
  });
  $('leavelink').addEventListener('click', () => { leaveLinkAddress(); location.reload(); });
  $('open').addEventListener('click', () => $('picture').click());
  const act = (action) => {
    if (action === 'play') setPlaying(!state.playing);
    else if (action === 'step') step();
    else if (action === 'redraw') redraw();
    else if (action === 'compare') compare(true);
    else if (action === 'release') compare(false);
  };
  document.addEventListener('keydown', (event) => {
    const action = keyAction({ key: event.key, kind: kindOf(event.target), repeat: event.repeat,
                               modified: event.ctrlKey || event.metaKey || event.altKey });
    if (!action) return;
    // Space and Enter would also scroll the page or press the button.
    if (event.key === ' ' || event.key === 'Enter' || event.key === 'ArrowRight') event.preventDefault();
    act(action);
  });
  document.addEventListener('keyup', (event) => {
    act(keyAction({ key: event.key, kind: kindOf(event.target), down: false }));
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
  state.engine = await Engine.load(NITRATE_ENGINES);
  settings = new PageSettings(state.engine);
  story = new Story(state.engine.mostPreviewDraws);
  buildControls();
  wireControls();
  const refused = restore();
  showSettings();
  $('version').textContent = typeof NITRATE_VERSION === 'string' ? NITRATE_VERSION : '';
  const engineOf = () => state.engine;
  state.painters = { cpu: new CpuPainter(engineOf, $('screen')), gpu: new GpuPainter(engineOf, $('gpuscreen')) };
  // The CPU goes on while the GPU's context is away; when the browser
  // gives it back, the GPU paints again where it was taken, Automatic's
  // timing of the picture as it was.
  $('gpuscreen').addEventListener('webglcontextlost', () => switchPainter());
  $('gpuscreen').addEventListener('webglcontextrestored', () => {
    state.painters.gpu.restored();
    state.painters.gpu.prepared = false;
    switchPainter();
  });
  state.engine.builtInPicture();
  resizeScreen();
  apply({ restart: true });
  if (refused.length) say(`Not taken from the link: ${refused.join('; ')}`);
  requestAnimationFrame(run);
}

start().catch((error) => say(`The engine did not start: ${error.message}`));
