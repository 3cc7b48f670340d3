// Which of the page's two engines paints: the CPU (the engine's own Draw in
// WebAssembly) or the GPU (the engine's plan painted with WebGL2). Both give
// the same bytes; Automatic takes the one that paints faster here. A
// software renderer for WebGL2, where the browser names one, is slower than
// the CPU engine (SwiftShader twenty to forty times at 1920x1080); else the
// two are timed on the first frames of the picture.

const SOFTWARE_RENDERERS = /SwiftShader|llvmpipe|softpipe|lavapipe|Software Rasterizer|Microsoft Basic Render|Software Renderer/i;

// The software renderer the browser names, or null.
export const softwareRenderer = (renderer) => SOFTWARE_RENDERERS.exec(renderer ?? '')?.[0] ?? null;

// How many frames each engine paints while Automatic times them; the first
// of each is left out, as it compiles and uploads what the others reuse.
export const TRIAL_FRAMES = 3;

const ms = (time) => `${time.toFixed(time < 10 ? 1 : 0)} ms`;

// The engine for `choice` ('auto', 'gpu' or 'cpu'): 'cpu', 'gpu', or
// 'trial' while Automatic times both; and why, where it is not plain.
//   cpuProblem, gpuProblem: why that engine cannot paint here, or ''
//   renderer: the GPU's name, as the browser gives it
//   timed: { cpu, gpu }, the milliseconds a frame each took, once known
export function pickEngine({ choice, cpuProblem = '', gpuProblem = '', renderer = '', timed = null }) {
  if (choice === 'cpu' || choice === 'gpu') {
    const other = choice === 'cpu' ? 'gpu' : 'cpu';
    const problem = choice === 'cpu' ? cpuProblem : gpuProblem;
    if (!problem) return { engine: choice, why: '' };
    return { engine: other, why: `the ${choice.toUpperCase()} cannot paint here, as ${problem}` };
  }
  if (gpuProblem) return { engine: 'cpu', why: `Automatic took the CPU, as ${gpuProblem}` };
  if (cpuProblem) return { engine: 'gpu', why: `Automatic took the GPU, as ${cpuProblem}` };
  const software = softwareRenderer(renderer);
  if (software) return { engine: 'cpu', why: `faster than this browser's software WebGL2 (${software})` };
  if (!timed) return { engine: 'trial', why: 'Automatic is timing both engines on the first frames' };
  return timed.cpu <= timed.gpu
    ? { engine: 'cpu', why: `faster than this browser's WebGL2 here (${ms(timed.cpu)} against ${ms(timed.gpu)} a frame)` }
    : { engine: 'gpu', why: `faster than the CPU here (${ms(timed.gpu)} against ${ms(timed.cpu)} a frame)` };
}

// The times of the trial: which engine paints the next frame, and, once
// each has painted its frames, the fastest frame of each.
export class Trial {
  constructor() { this.times = { cpu: [], gpu: [] }; }
  get next() { return this.times.gpu.length <= this.times.cpu.length ? 'gpu' : 'cpu'; }
  took(engine, milliseconds) { this.times[engine].push(milliseconds); }
  get timed() {
    const { cpu, gpu } = this.times;
    if (cpu.length < TRIAL_FRAMES || gpu.length < TRIAL_FRAMES) return null;
    return { cpu: Math.min(...cpu.slice(1)), gpu: Math.min(...gpu.slice(1)) };
  }
}
