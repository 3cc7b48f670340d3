// The two ways the page paints a frame. The CPU painter is the engine's own
// Draw, shown on a 2D canvas. The GPU painter has the engine make the
// frame's plan without touching a pixel (the same random draws and state as
// a Draw) and paints it with the WebGL2 painter on a canvas of its own, so
// that both give the same bytes. Both show the frame, the source, and the
// last frame again after a compare; each says why it cannot paint here.
import { NitratePainter } from '../webgl/painter.js';

// The painter's message without its name, for the page's line.
const withoutName = (error) => error.message.replace(/^nitrate-webgl: /, '');

export class CpuPainter {
  // `engineOf` gives the page's engine, which a failure may replace.
  constructor(engineOf, canvas) {
    this.engineOf = engineOf;
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
  }
  get engine() { return this.engineOf(); }
  get name() { return this.engine.level === 'simd128' ? 'CPU (WebAssembly SIMD)' : 'CPU (WebAssembly without SIMD)'; }
  problem() { return this.context ? '' : 'this browser gives the page no 2D canvas'; }
  setPicture(width, height) { Object.assign(this.canvas, { width, height }); }
  setSheet() {}
  // One Draw on a freshly built screen; the milliseconds of the effect.
  draw() { return this.engine.draw(); }
  show({ data, width, height }) { this.context?.putImageData(new ImageData(data, width, height), 0, 0); }
  showFrame() { this.show(this.engine.shown()); }
  showAgain() { this.show(this.engine.shownAgain()); }
  showSource() { this.show(this.engine.shownSource()); }
}

export class GpuPainter {
  // A painter on `canvas`; where it can have none in this browser, or
  // loses its context, `problem` says why.
  constructor(engineOf, canvas) {
    this.engineOf = engineOf;
    this.canvas = canvas;
    this.lost = false;
    this.broken = '';
    canvas.addEventListener('webglcontextlost', (event) => {
      // Asked back: the page goes on on the CPU until the browser gives it.
      event.preventDefault();
      this.lost = true;
    });
    this.gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                            preserveDrawingBuffer: true });
    if (!this.gl) {
      this.broken = 'this browser gives the page no WebGL2 context';
      return;
    }
    this.start();
    const debug = this.gl.getExtension('WEBGL_debug_renderer_info');
    this.renderer = this.gl.getParameter(debug ? debug.UNMASKED_RENDERER_WEBGL : this.gl.RENDERER);
  }

  // The painter on the context, as at first and after a restore.
  start() {
    this.source = null;
    this.frame = null;
    this.corner = new Uint8Array(4);
    try {
      this.painter = NitratePainter.create(this.gl, this.engine.planLayout);
      // Compiled now, for a source texture of 8-bit pixels: a GPU that
      // cannot compile it is one to fall back from before the first frame.
      this.painter.program(false);
      this.broken = '';
    } catch (error) {
      this.broken = withoutName(error);
    }
  }

  // The browser gave the context back: everything on the GPU made again.
  restored() {
    this.lost = false;
    this.start();
  }

  get engine() { return this.engineOf(); }
  get name() { return `GPU (WebGL2): ${this.renderer}`; }

  // Why a picture of this size cannot be painted here, or ''.
  problem(width, height) {
    if (this.lost) return 'the browser took the GPU context away';
    if (this.broken) return this.broken;
    try {
      this.painter.checkSize(width, height);
      return '';
    } catch (error) {
      return withoutName(error);
    }
  }

  // The engine's screen as a texture to paint from, and one to paint into;
  // each can be shown through a framebuffer of its own.
  setPicture(width, height) {
    const gl = this.gl;
    this.release();
    Object.assign(this.canvas, { width, height });
    const target = (pixels) => {
      const texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
      if (pixels) gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      for (const name of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, name, gl.NEAREST);
      const framebuffer = gl.createFramebuffer();
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      return { texture, framebuffer };
    };
    const { data } = this.engine.shownSource();
    this.source = target(new Uint8Array(data.buffer, data.byteOffset, data.length));
    this.frame = target(null);
    this.width = width;
    this.height = height;
  }

  setSheet(sheet) { if (sheet) this.painter.setSheet(sheet); }

  // The frame's plan, painted; the milliseconds until the GPU has painted it.
  draw() {
    const gl = this.gl;
    const start = performance.now();
    const plan = this.engine.plan();
    if (!plan) return 0;
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.frame.framebuffer);
    this.painter.paint({ source: { texture: this.source.texture, width: this.width, height: this.height }, plan });
    // One pixel read back waits for the whole painting, and costs next to nothing itself.
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, this.corner);
    return performance.now() - start;
  }
  showFrame() { this.show(this.frame); }
  showAgain() { this.show(this.frame); }
  showSource() { this.show(this.source); }

  // Framebuffer row 0 is the picture's first row, and the canvas's bottom
  // one: the copy turns it over, pixel for pixel.
  show({ framebuffer }) {
    const gl = this.gl;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, framebuffer);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
    gl.blitFramebuffer(0, 0, this.width, this.height, 0, this.height, this.width, 0, gl.COLOR_BUFFER_BIT, gl.NEAREST);
  }

  release() {
    for (const held of [this.source, this.frame]) {
      if (!held) continue;
      this.gl.deleteFramebuffer(held.framebuffer);
      this.gl.deleteTexture(held.texture);
    }
    this.source = this.frame = null;
  }
}
