// The tuner page's engine: the effect and the shared settings layer compiled
// to WebAssembly (with SIMD where the browser has it), and its calls as the
// page makes them. What the page builds itself from (the setting table's
// rows, the looks, the tones, the names of the lines it writes, the layout
// of a frame's plan) the engine hands over as data, in `description`. Runs
// in a browser and under Node.js.
import { engineJson, engineText, startEngine, unpackEngine } from '../webgl/engines.js';

// The smallest module that uses WebAssembly SIMD: () -> v128 of i8x16.splat(0).
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                   10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

export class Engine {
  // One of the engines `packed` carries (gzipped, in base64, by flavour):
  // with WebAssembly SIMD where the browser has it.
  static async load(packed, { simd = WebAssembly.validate(SIMD_PROBE), environment = {} } = {}) {
    return Engine.start(await unpackEngine(packed[simd ? 'simd' : 'scalar']), environment);
  }

  // An engine from its module's bytes.
  static async start(bytes, environment = {}) { return new Engine(await startEngine(bytes, environment)); }

  constructor(calls) {
    this.calls = calls;
    this.description = engineJson(calls.memory, calls.tuner_describe());
  }

  // Views are made afresh each time: the memory may have grown since.
  bytes(at, length) { return new Uint8Array(this.calls.memory.buffer, at, length); }
  text(at) { return engineText(this.calls.memory, at); }
  writeText(text) {
    const encoded = new TextEncoder().encode(text);
    this.bytes(this.calls.tuner_text(encoded.length), encoded.length).set(encoded);
  }
  writeInput(rgba) { this.bytes(this.calls.tuner_input(rgba.length), rgba.length).set(rgba); }
  // Choices as "name=value" lines; undefined ones are left out.
  writeChoices(choices) {
    this.writeText(Object.entries(choices).filter(([, value]) => value !== undefined)
      .map(([name, value]) => `${name}=${value}`).join('\n'));
  }
  lines(text) {
    return Object.fromEntries(text.split('\n').filter(Boolean).map((line) => {
      const at = line.indexOf('=');
      return [line.slice(0, at), line.slice(at + 1)];
    }));
  }

  get lineNames() { return this.description.lines; }
  get level() { return this.description.level; }
  get mostPreviewDraws() { return this.description.mostPreviewDraws; }
  get planLayout() { return this.description.plan; }

  // Why a user's text cannot be the setting `name` (or the start-up text,
  // under its line's name), or ''.
  check(name, value) { this.writeChoices({ [name]: value }); return this.text(this.calls.tuner_check()); }
  pictureProblem(width, height) { return this.text(this.calls.tuner_picture_problem(width, height)); }
  setPicture(rgba, width, height) { this.writeInput(rgba); return this.calls.tuner_set_picture(width, height) === 1; }
  builtInPicture() { this.calls.tuner_builtin_picture(); }
  get width() { return this.calls.tuner_picture_width(); }
  get height() { return this.calls.tuner_picture_height(); }
  setSheet(rgba, width, height, cells) {
    if (rgba) this.writeInput(rgba);
    return this.calls.tuner_set_sheet(width, height, cells) === 1;
  }
  sheet() {
    const width = this.calls.tuner_sheet_width(), height = this.calls.tuner_sheet_height();
    if (!width) return null;
    return { width, height, cells: this.calls.tuner_sheet_cells(),
             rgba: this.bytes(this.calls.tuner_sheet_rgba(), 4 * width * height).slice() };
  }
  // What choices stand for: the set command, its six values, tone, vignette.
  resolve(choices) {
    this.writeChoices(choices);
    const resolved = this.lines(this.text(this.calls.tuner_resolve()));
    return resolved.values ? { ...resolved, values: resolved.values.split(',').map(Number) } : null;
  }
  // The tool's command line for the choices and the draws since the start
  // (`run`: the lines of the page's own, by their names in lineNames), and
  // the note that says which of its frames the page shows, or why none.
  previewCommand(choices) {
    this.writeChoices(choices);
    const line = this.text(this.calls.tuner_preview_command());
    return { line, note: this.problem };
  }
  // The ticks a game's host at these rates makes before draw `draw` (from 0).
  ticksBeforeDraw(tickRate, drawRate, draw) { return this.calls.tuner_ticks_before_draw(tickRate, drawRate, draw); }
  // Whether these choices start the effect afresh, as the game's start-up
  // does, rather than act as a set command from the game's script.
  startsAfresh(choices) { this.writeChoices(choices); return this.calls.tuner_starts_afresh() === 1; }
  // Starts afresh (restart) or acts as a set command; false with a reason.
  apply(choices, restart) {
    this.writeChoices(choices);
    return (restart ? this.calls.tuner_start() : this.calls.tuner_change()) === 1;
  }
  get problem() { return this.text(this.calls.tuner_problem()); }
  tick() { this.calls.tuner_tick(); }
  // One Draw on a freshly built screen; the milliseconds of the effect.
  draw() {
    this.calls.tuner_prepare();
    const start = performance.now();
    this.calls.tuner_draw();
    return performance.now() - start;
  }
  // A Draw whose frame is not shown: the effect goes on as drawing it would.
  drawUnseen() { this.calls.tuner_draw_unseen(); }
  // The next frame's plan, made as a Draw makes the frame but without
  // touching a pixel: its words, straight from the engine's memory.
  plan() {
    const at = this.calls.tuner_plan();
    if (!at) return null;  // not started
    return new Int32Array(this.calls.memory.buffer, at, this.calls.tuner_plan_words());
  }
  // The last frame drawn as RGBA, straight from the engine's memory; the
  // same made again from the frame (after showing the source); the source.
  shown() { return this.pixels(this.calls.tuner_shown()); }
  shownAgain() { return this.pixels(this.calls.tuner_show_frame()); }
  shownSource() { return this.pixels(this.calls.tuner_show_source()); }
  pixels(at) {
    return { data: new Uint8ClampedArray(this.calls.memory.buffer, at, 4 * this.width * this.height),
             width: this.width, height: this.height };
  }
}
