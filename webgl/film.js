// The film for a web game: the effect's engine (WebAssembly, carried in
// nitrate-webgl.js gzipped in base64 as NITRATE_FILM_ENGINE, which
// make-module.mjs defines with NITRATE_VERSION) keeps the settings and the
// game's clock and makes each frame's plan; the GPU painter paints it from
// the game's frame into the bound framebuffer.
import { NitratePainter, sizeProblem } from './painter.js';
import { engineJson, engineText, startEngine, unpackEngine } from './engines.js';

// One compiled engine for every film; each film has an instance of its own.
let compiledEngine = null;
const compileEngine = () => (compiledEngine ??= unpackEngine(NITRATE_FILM_ENGINE).then((bytes) => WebAssembly.compile(bytes)));

// A setting's name as the setting table has it: everyDraw is every-draw.
const settingName = (name) => name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
// A setting's value as a user writes it: true and false are the flag's 1 and 0.
const settingText = (value) => (value === true ? '1' : value === false ? '0' : String(value));

const refused = (message) => new Error(`nitrate-webgl: ${message}`);

class Film {
  constructor(gl, calls, { width, height, bottomUp }) {
    this.gl = gl;
    this.calls = calls;
    this.layout = engineJson(calls.memory, calls.film_describe()).plan;
    this.painter = NitratePainter.create(gl, this.layout);
    this.width = width;
    this.height = height;
    this.bottomUp = bottomUp;
    // What a draw hands the painter, made once: no draw allocates.
    this.plan = null;
    this.source = { texture: undefined, rgba: undefined, width, height, integer: false };
    this.request = { source: this.source, plan: null, bottomUp };
    // The textures drawn from, with the size they were found to have and
    // the context they were found in.
    this.checked = new WeakMap();
    this.contexts = 0;
    this.lost = false;
    this.onLost = () => { this.lost = true; };
    gl.canvas?.addEventListener?.('webglcontextlost', this.onLost);
  }

  bytes(at, length) { return new Uint8Array(this.calls.memory.buffer, at, length); }
  text(at) { return engineText(this.calls.memory, at); }
  refusal(name) { return refused(`${name ? `${name}: ` : ''}${this.text(this.calls.film_problem())}`); }

  // Every call but dispose's on a disposed film is refused.
  live() {
    if (!this.calls) throw refused('the film was disposed: load a new one to draw again');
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
  // changes with a start, a change of scale and a resize.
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
    this.live();
    this.draft(settings, true);
    this.calls.film_change();
    this.sendSheet();
  }

  // Starts afresh, as the game does at start-up, with these settings (the
  // film's own where none are given).
  restart(settings) {
    this.live();
    this.draft(settings ?? {}, settings === undefined);
    this.start();
  }

  // Frames of width x height from now on: the settings and the clock go
  // on. A size refused throws, and the film keeps its own.
  resize(width, height) {
    this.live();
    this.painter.checkSize(width, height);
    if (this.calls.film_resize(width, height) !== 1) throw this.refusal();
    this.width = this.source.width = width;
    this.height = this.source.height = height;
    this.sendSheet();
  }

  // The game's timer: each tick makes the next draw a new frame.
  tick(count = 1) {
    this.live();
    for (let i = 0; i < count; ++i) this.calls.film_tick();
  }

  // One of the game's draws: the effect on `source` (an RGBA8 texture of
  // the film's size, or what the painter takes as a source) into the bound
  // framebuffer. A draw without a tick before it repeats the frame's
  // random choices. While the context is lost the film goes on without
  // painting, and paints again once the browser gives it back. A source
  // refused throws, and the film stays where it was.
  draw(source) {
    this.live();
    if (this.gl.isContextLost()) {
      this.lost = true;
      this.nextPlan();
      return;
    }
    if (this.lost) this.restored();
    const given = this.source;
    if (source instanceof WebGLTexture) {
      this.checkTexture(source, false);
      given.texture = source;
      given.rgba = undefined;
      given.integer = false;
    } else {
      const { texture, rgba, width, height, integer = false } = source ?? {};
      if (width !== this.width || height !== this.height) {
        throw refused(`a source of ${width}x${height} cannot be drawn on a film of ${this.width}x${this.height}: ` +
                      'resize the film to the frames');
      }
      if (texture !== undefined) this.checkTexture(texture, integer);
      given.texture = texture;
      given.rgba = rgba;
      given.integer = integer;
    }
    this.request.plan = this.nextPlan();
    this.painter.paint(this.request);
  }

  // The next draw's plan, as a view of the engine's memory kept from draw
  // to draw while the engine's words stay where they are.
  nextPlan() {
    const at = this.calls.film_plan(), length = this.calls.film_plan_words();
    const { buffer } = this.calls.memory;
    if (this.plan?.buffer !== buffer || this.plan.byteOffset !== at || this.plan.length !== length) {
      this.plan = new Int32Array(buffer, at, length);
    }
    return this.plan;
  }

  // A texture of another size than the film's is refused, naming both: its
  // size is found the first time it is drawn from in this context, and
  // again after a resize.
  checkTexture(texture, integer) {
    const known = this.checked.get(texture);
    if (known && known.contexts === this.contexts && known.width === this.width && known.height === this.height) return;
    const size = this.painter.textureSize(texture, integer);
    if (!size) {
      throw refused('the texture is none this context can read: deleted, of another context, or made before the ' +
                    'context was lost (make it again after webglcontextrestored)');
    }
    if (size.width !== this.width || size.height !== this.height) {
      throw refused(`a texture of ${size.width}x${size.height} cannot be drawn on a film of ${this.width}x${this.height}: ` +
                    'resize the film to the frames');
    }
    this.checked.set(texture, { ...size, contexts: this.contexts });
  }

  // The browser gave the context back: what the painter had on the GPU is
  // made again, and the film draws on from where its clock is.
  restored() {
    this.painter = NitratePainter.create(this.gl, this.layout);
    this.sendSheet();
    this.contexts += 1;
    this.lost = false;
  }

  // The set command the effect runs with now (its weave scaled).
  get setCommand() {
    this.live();
    return this.text(this.calls.film_set_command());
  }

  dispose() {
    if (!this.calls) return;
    this.gl.canvas?.removeEventListener?.('webglcontextlost', this.onLost);
    if (!this.gl.isContextLost()) this.painter.dispose();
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
  const problem = sizeProblem(width, height);
  if (problem) throw refused(problem);
  const film = new Film(gl, await startEngine(await compileEngine()), { width, height, bottomUp });
  try {
    film.painter.checkSize(width, height);
    film.setSheet(sheet);
    film.restart(settings);
    return film;
  } catch (error) {
    film.dispose();
    throw error;
  }
}

export const NitrateFilm = { load, Painter: NitratePainter, version: NITRATE_VERSION };
export { NitratePainter };
