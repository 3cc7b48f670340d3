// The film for a web game: the effect's engine (WebAssembly, carried in
// this file) keeps the settings and the game's clock and makes each
// frame's plan; the GPU painter paints it from the game's frame into the
// bound framebuffer. Made into nitrate-webgl.js with the painter, the
// WASI calls and the engine by make-module.mjs, which defines
// NITRATE_FILM_ENGINE (the engine, gzipped, in base64), makeWasi,
// engineText and NitratePainter before this.

// One compiled engine for every film; each film has an instance of its own.
let compiledEngine = null;
function compileEngine() {
  compiledEngine ??= (async () => {
    const packed = Uint8Array.from(atob(NITRATE_FILM_ENGINE), (c) => c.charCodeAt(0));
    const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    return WebAssembly.compile(await new Response(unpacked).arrayBuffer());
  })();
  return compiledEngine;
}

async function startEngine() {
  let memory = null;
  const instance = await WebAssembly.instantiate(await compileEngine(),
                                                 { wasi_snapshot_preview1: makeWasi(() => memory, {}) });
  memory = instance.exports.memory;
  instance.exports._initialize();
  return instance.exports;
}

// A setting's name as the setting table has it: everyDraw is every-draw.
const settingName = (name) => name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
// A setting's value as a user writes it: true and false are the flag's 1 and 0.
const settingText = (value) => (value === true ? '1' : value === false ? '0' : String(value));

class Film {
  constructor(gl, calls, painter, { width, height, bottomUp }) {
    this.gl = gl;
    this.calls = calls;
    this.painter = painter;
    this.width = width;
    this.height = height;
    this.bottomUp = bottomUp;
  }

  bytes(at, length) { return new Uint8Array(this.calls.memory.buffer, at, length); }
  text(at) { return engineText(this.calls.memory, at); }
  refusal(name) {
    return new Error(`nitrate-webgl: ${name ? `${name}: ` : ''}${this.text(this.calls.film_problem())}`);
  }

  // The settings over the film's own (or over none), in the engine's
  // draft; the first one refused throws, and the film keeps its choices.
  draft(settings, overTheFilms) {
    this.calls.film_draft(overTheFilms ? 1 : 0);
    for (const [name, value] of Object.entries(settings)) {
      if (value === undefined) continue;
      const named = new TextEncoder().encode(settingName(name));
      const text = new TextEncoder().encode(settingName(name) + settingText(value));
      this.bytes(this.calls.film_text(text.length), text.length).set(text);
      if (this.text(this.calls.film_choose(named.length)) !== '') throw this.refusal(settingName(name));
    }
  }

  setSheet(sheet) {
    if (sheet) this.bytes(this.calls.film_input(sheet.rgba.length), sheet.rgba.length).set(sheet.rgba);
    if (this.calls.film_set_sheet(sheet?.width ?? 0, sheet?.height ?? 0, sheet?.cells ?? 0) !== 1) throw this.refusal();
  }

  // The sheet the engine draws specks from, handed to the painter; it
  // changes with a start and with a change of scale.
  sendSheet() {
    const width = this.calls.film_sheet_width(), height = this.calls.film_sheet_height();
    this.painter.setSheet({ width, height, rgba: this.bytes(this.calls.film_sheet_rgba(), 4 * width * height) });
  }

  start() {
    if (this.calls.film_start(this.width, this.height) !== 1) throw this.refusal();
    this.sendSheet();
  }

  // New settings, as the game's script sends a set command: the film goes
  // on (a new seed or every-draw starts it afresh). Settings not given
  // keep theirs.
  change(settings) {
    this.draft(settings, true);
    this.calls.film_change();
    this.sendSheet();
  }

  // Starts afresh, as the game does at start-up, with these settings (the
  // film's own where none are given).
  restart(settings) {
    this.draft(settings ?? {}, settings === undefined);
    this.start();
  }

  // The game's timer: each tick makes the next draw a new frame.
  tick(count = 1) {
    for (let i = 0; i < count; ++i) this.calls.film_tick();
  }

  // One of the game's draws: the effect on `source` (an RGBA8 texture, or
  // what the painter takes as a source) into the bound framebuffer. A draw
  // without a tick before it repeats the frame's random choices.
  draw(source) {
    const given = source instanceof WebGLTexture ? { texture: source } : source;
    const planned = this.calls.film_plan();
    const plan = new Int32Array(this.calls.memory.buffer, planned, this.calls.film_plan_words()).slice();
    this.painter.paint({ source: { ...given, width: this.width, height: this.height }, plan, bottomUp: this.bottomUp });
  }

  // The set command the effect runs with now (its weave scaled).
  get setCommand() { return this.text(this.calls.film_set_command()); }

  dispose() {
    this.painter.dispose();
    this.calls = null;
  }
}

// Loads a film for frames of width x height on the WebGL2 context `gl`.
//   settings: by the setting table's names (look, set, weave ... sprite,
//             tone, vignette, scale, seed, every-draw or everyDraw)
//   bottomUp: the source's first row is the picture's bottom row, as in a
//             texture the game drew with GL, and so is the framebuffer's
//   sheet:    { rgba, width, height, cells }, a speck sheet of the game's
// A refused setting, size or sheet rejects with the reason.
async function load(gl, { width, height, settings = {}, bottomUp = false, sheet = null } = {}) {
  const painter = NitratePainter.create(gl);
  try {
    painter.checkSize(width, height);
    const film = new Film(gl, await startEngine(), painter, { width, height, bottomUp });
    film.setSheet(sheet);
    film.restart(settings);
    return film;
  } catch (error) {
    painter.dispose();
    throw error;
  }
}

const NitrateFilm = { load, Painter: NitratePainter };
