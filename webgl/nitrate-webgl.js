// nitrate-webgl.js: paints a frame of the old-film effect with WebGL2, byte
// for byte as the effect's own CPU painting does, from the frame's plan
// (every random choice of the frame, made by the effect's engine) and a
// source picture. All the painting is integer arithmetic in GLSL ES 3.00:
// integer textures read with texelFetch, highp ints, no filtering.
//
//   const painter = NitratePainter.create(gl);        // a WebGL2 context
//   painter.setSheet({ rgba, width, height });         // the speck sheet, once
//   painter.paint({ source: { rgba, width, height }, plan });
//
// `plan` is the Int32Array the engine hands out (tuner_plan); the frame is
// drawn into the framebuffer bound at the call, rows from its row 0 up, as
// the picture's rows from the first (from the last with `bottomUp`). No
// dependencies.
(function (root) {
  'use strict';

  // Where things lie in the plan's words; see frontend/painting/plan_words.h.
  const PLAN = {
    layout: 0, width: 1, height: 2, running: 3, shiftRows: 4, shiftColumns: 5, speckCount: 6,
    scratchCount: 7, scratchWidth: 8, toneOn: 9, bend: 10, vignetteOn: 13, sheetWidth: 14,
    sheetHeight: 15, sheetCells: 16, cellWidth: 17, speckOpacity: 18,
    offsets: 32, specks: 288, scratches: 312, rowGrain: 344,
  };
  const PLAN_LAYOUT = 1;
  const MOST_SPECKS = 8, MOST_SCRATCHES = 8;
  // Tables lie in textures this many texels wide, row after row, so that
  // their length is not bounded by the largest texture side.
  const TABLE_SIDE = 2048;
  // A speck further off the picture than this is as good as infinitely far,
  // and stays clear of 32-bit overflow in the shader's sums.
  const FAR = 1 << 30;

  const VERTEX = `#version 300 es
void main() {
  // One triangle over the whole viewport.
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

  // How each pixel is painted, from the plan's words: written once, here,
  // in the types both GLSL and OBS's effect files know (int to int4; no
  // unsigned vectors, no uniform arrays), and made into the OBS filter's
  // effect file at build time. It reads the picture, the words, the sheet
  // and the specks and scratches only through sourceAt, word, sheetAt,
  // speckAt and scratchAt, which each shader defines before it.
  const PAINTING = `// painting: begin
// The averaging table's entry for a sum: half of it, rounded up, within 0 to 255.
int averaged(int sum) { return sum <= 0 ? 0 : min((sum + 1) >> 1, 255); }

// A signed quotient truncated towards zero, as C's integer division gives.
int over255(int v) { return v >= 0 ? v / 255 : -((-v) / 255); }

int3 woven(int2 p, int3 here) {
  int blendedRows = uSize.y - uShift.x;
  int3 other = here;
  int index;
  if (p.y < blendedRows) {
    // A blended row's grain index starts at its own and runs on across it.
    index = (word(uTables.x + p.y) + p.x) & 255;
    if (p.x < uSize.x - uShift.y) other = sourceAt(p + int2(uShift.y, uShift.x)).rgb;
  } else {
    // The rows below, grain only, run on from the last blended row's end
    // (in 32 bits, which wrap: only the lowest 8 count).
    int start = blendedRows > 0 ? (word(uTables.x + blendedRows - 1) + uSize.x) & 255 : 0;
    index = (start + (p.y - blendedRows) * uSize.x + p.x) & 255;
  }
  int offset = word(uTables.w + index);
  return int3(averaged(here.r + other.r + offset), averaged(here.g + other.g + offset),
              averaged(here.b + other.b + offset));
}

int3 specked(int2 p, int3 c) {
  for (int i = 0; i < uSpeckCount; ++i) {
    int3 speck = speckAt(i);  // cell, x, y
    if (speck.x < 0 || speck.x >= uSheetShape.z) continue;
    int dx = p.x - speck.y;
    int dy = p.y - speck.z;
    if (dx < 0 || dx >= uSheetShape.w || dy < 0 || dy >= uSheetShape.y) continue;
    int4 s = sheetAt(dy * uSheetShape.x + speck.x * uSheetShape.w + dx);
    int alpha = s.a * uOpacity / 255;
    c += int3(over255((s.r - c.r) * alpha), over255((s.g - c.g) * alpha), over255((s.b - c.b) * alpha));
  }
  return c;
}

int3 scratched(int2 p, int3 c) {
  for (int i = 0; i < uScratchCount; ++i) {
    int4 line = scratchAt(i);  // column, wrap excess, drift, kind
    // The line runs down in |drift| runs, the first taking the rows left
    // over, each one column further along; a wrapped move shortens it.
    int steps = abs(line.z);
    int runs = max(steps + line.y, 1);
    // Most pixels lie clear of the columns the whole line takes.
    int lastX = line.x + (line.z < 0 ? 1 - runs : runs - 1);
    if (p.x < min(line.x, lastX) || p.x >= max(line.x, lastX) + uScratchWidth) continue;
    int runRows = steps > 0 ? uSize.y / steps : uSize.y;
    int firstRunRows = steps > 0 ? runRows + uSize.y % steps : uSize.y;
    int run = p.y < firstRunRows ? 0 : (runRows > 0 ? 1 + (p.y - firstRunRows) / runRows : runs);
    if (run >= runs) continue;
    int x = line.x + (line.z < 0 ? -run : run);
    if (p.x < x || p.x >= x + min(uScratchWidth, uSize.x - x)) continue;
    c = line.w == 1 ? min(c + 64, int3(255, 255, 255)) : max(c - 64, int3(0, 0, 0));
  }
  return c;
}

int3 finished(int2 p, int3 c) {
  if (uToneOn == 1) {
    int y = (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8;
    int arch = (y * (255 - y)) >> 7;
    c = int3(y, y, y) + ((uBend.xyz * arch) >> 8);
  }
  if (uVignetteOn == 1) {
    int column = word(uTables.y + p.x);
    int row = word(uTables.z + p.y);
    c = (((c * column) >> 8) * row) >> 8;
  }
  return c;
}

// The picture's pixel p as the effect paints it: its colour, and its
// source's alpha.
int4 filmPixel(int2 p) {
  int4 source = sourceAt(p);
  int3 c = source.rgb;
  if (uRunning == 1) c = scratched(p, specked(p, woven(p, c)));
  c = finished(p, c);
  return int4(c, source.a);
}
// painting: end
`;

  // What the painting reads, the same in every shader: the plan's header
  // words, as uniforms.
  const PAINTING_UNIFORMS = `// painting uniforms: begin
uniform int2 uSize;
uniform int2 uShift;        // rows, columns
uniform int uRunning;
uniform int uSpeckCount;
uniform int4 uSheetShape;   // width, height, cells, cell width
uniform int uOpacity;
uniform int uScratchCount;
uniform int uScratchWidth;
uniform int uToneOn;
uniform int4 uBend;         // red, green, blue
uniform int uVignetteOn;
uniform int4 uTables;       // where the row grain, the column and the row factors and the offsets start
// painting uniforms: end`;

  const fragment = (integerSource) => `#version 300 es
precision highp float;
precision highp int;
precision highp isampler2D;
precision highp usampler2D;
precision highp sampler2D;
#define int2 ivec2
#define int3 ivec3
#define int4 ivec4
${integerSource ? 'uniform usampler2D uSource;' : 'uniform sampler2D uSource;'}
uniform isampler2D uWords;   // the plan's words
uniform usampler2D uSheet;   // the speck sheet's pixels, flat
${PAINTING_UNIFORMS}
uniform ivec3 uSpeck[${MOST_SPECKS}];      // cell, x, y
uniform ivec4 uScratch[${MOST_SCRATCHES}]; // column, wrap excess, drift, kind
uniform int uBottomUp;       // the source's and the framebuffer's row 0 is the picture's last
out vec4 colour;

const int kSide = ${TABLE_SIDE};
const int kSideBits = ${Math.log2(TABLE_SIDE)};

// The source's texel of the picture's pixel p.
ivec4 sourceAt(ivec2 p) {
  if (uBottomUp == 1) p.y = uSize.y - 1 - p.y;
${integerSource ? '  return ivec4(texelFetch(uSource, p, 0));'
                : '  // An 8-bit unorm texel is k / 255 exactly enough that rounding gives k back.\n' +
                  '  return ivec4(round(texelFetch(uSource, p, 0) * 255.0));'}
}

int word(int i) { return texelFetch(uWords, ivec2(i & (kSide - 1), i >> kSideBits), 0).r; }
ivec4 sheetAt(int i) { return ivec4(texelFetch(uSheet, ivec2(i & (kSide - 1), i >> kSideBits), 0)); }
ivec3 speckAt(int i) { return uSpeck[i]; }
ivec4 scratchAt(int i) { return uScratch[i]; }

${PAINTING}
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  if (uBottomUp == 1) p.y = uSize.y - 1 - p.y;
  // A quarter step up: the byte comes back whether the framebuffer rounds
  // or truncates.
  colour = (vec4(filmPixel(p)) + 0.25) / 255.0;
}`;

  function compile(gl, type, text) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      const log = gl.getShaderInfoLog(shader);
      gl.deleteShader(shader);
      throw new Error(`nitrate-webgl: a shader did not compile: ${log}`);
    }
    return shader;
  }

  function link(gl, integerSource) {
    const program = gl.createProgram();
    const shaders = [compile(gl, gl.VERTEX_SHADER, VERTEX), compile(gl, gl.FRAGMENT_SHADER, fragment(integerSource))];
    for (const shader of shaders) gl.attachShader(program, shader);
    gl.linkProgram(program);
    for (const shader of shaders) gl.deleteShader(shader);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error(`nitrate-webgl: the program did not link: ${gl.getProgramInfoLog(program)}`);
    }
    const names = ['uSource', 'uWords', 'uSheet', 'uSize', 'uShift', 'uRunning', 'uSpeckCount', 'uSpeck',
                   'uSheetShape', 'uOpacity', 'uScratchCount', 'uScratchWidth', 'uScratch', 'uToneOn', 'uBend',
                   'uVignetteOn', 'uTables', 'uBottomUp'];
    const at = Object.fromEntries(names.map((name) => [name, gl.getUniformLocation(program, name)]));
    return { program, at };
  }

  // A texture for integer texels, read only with texelFetch.
  function integerTexture(gl) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    return { texture, width: 0, height: 0 };
  }

  // Writes texels into `held`, reallocating only when the size changes.
  function upload(gl, held, internal, format, type, width, height, data) {
    gl.bindTexture(gl.TEXTURE_2D, held.texture);
    if (held.width !== width || held.height !== height) {
      gl.texImage2D(gl.TEXTURE_2D, 0, internal, width, height, 0, format, type, data);
      held.width = width;
      held.height = height;
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
    }
  }

  // A flat table padded to whole rows of TABLE_SIDE entries of `per` values.
  function flat(values, per, Type) {
    const rows = Math.max(1, Math.ceil(values.length / per / TABLE_SIDE));
    const padded = new Type(rows * TABLE_SIDE * per);
    padded.set(values);
    return { rows, padded };
  }

  class Painter {
    constructor(gl) {
      if (typeof WebGL2RenderingContext === 'undefined' || !(gl instanceof WebGL2RenderingContext)) {
        throw new Error('nitrate-webgl: a WebGL2 context is needed');
      }
      this.gl = gl;
      this.programs = {};
      this.words = integerTexture(gl);
      this.sheet = integerTexture(gl);
      this.source = integerTexture(gl);
      this.sheetShape = null;
      this.vertexArray = gl.createVertexArray();
    }

    program(integerSource) {
      const key = integerSource ? 'integer' : 'unorm';
      return this.programs[key] ??= link(this.gl, integerSource);
    }

    // The speck sheet as RGBA bytes, `width` x `height`; its cells are the
    // plan's to name.
    setSheet({ rgba, width, height }) {
      if (!(width > 0 && height > 0) || rgba.length !== 4 * width * height) {
        throw new Error('nitrate-webgl: a sheet needs width x height RGBA pixels');
      }
      const { rows, padded } = flat(rgba, 4, Uint8Array);
      const gl = this.gl;
      this.withState(() => upload(gl, this.sheet, gl.RGBA8UI, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, TABLE_SIDE, rows, padded));
      this.sheetShape = { width, height };
    }

    // Why a width x height picture cannot be painted here, thrown: the
    // effect's own limits are the engine's to say.
    checkSize(width, height) {
      const gl = this.gl;
      const largest = this.largest ??= Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE),
                                                ...gl.getParameter(gl.MAX_VIEWPORT_DIMS));
      if (width > largest || height > largest) {
        throw new Error(`nitrate-webgl: a ${width}x${height} picture is larger than this GPU's largest texture, ` +
                        `${largest} pixels a side`);
      }
    }

    // Paints the frame `plan` (an Int32Array of the plan's words) of
    // `source` into the bound framebuffer, over the plan's width x height
    // from its corner; with `bottomUp`, the source's row 0 and the
    // framebuffer's are the picture's last row, as in what GL draws.
    // `source` is { rgba, width, height } (RGBA bytes, row 0 first) or
    // { texture, width, height }: an RGBA8 texture, or an RGBA8UI one
    // where `integer` is true. Each pixel keeps its source's
    // alpha. Blending, depth, stencil and scissor tests are off while it
    // draws, and the vertex array and unpacking settings are kept; the
    // program, the viewport, the textures of units 0 to 2 and the active
    // unit are left changed.
    paint({ source, plan, bottomUp = false }) {
      if (!(plan instanceof Int32Array) || plan.length < PLAN.rowGrain || plan[PLAN.layout] !== PLAN_LAYOUT) {
        throw new Error('nitrate-webgl: the plan is not one this painter reads');
      }
      const width = plan[PLAN.width], height = plan[PLAN.height];
      if (source.width !== width || source.height !== height) {
        throw new Error(`nitrate-webgl: a plan for ${width}x${height} cannot paint a ${source.width}x${source.height} picture`);
      }
      this.checkSize(width, height);
      if (plan.length !== PLAN.rowGrain + 2 * height + width) throw new Error('nitrate-webgl: the plan is cut short');
      const specks = plan[PLAN.running] === 1 ? plan[PLAN.speckCount] : 0;
      if (specks > 0 && (this.sheetShape?.width !== plan[PLAN.sheetWidth] ||
                         this.sheetShape?.height !== plan[PLAN.sheetHeight])) {
        throw new Error('nitrate-webgl: the plan draws specks from a sheet of another size than the one set');
      }

      if (source.texture === undefined && source.rgba?.length !== 4 * width * height) {
        throw new Error('nitrate-webgl: the source needs width x height RGBA pixels');
      }
      const integerSource = source.texture === undefined || source.integer === true;
      const { program, at } = this.program(integerSource);
      this.withState(() => this.draw(program, at, source, plan, specks, bottomUp));
    }

    draw(program, at, source, plan, specks, bottomUp) {
      const gl = this.gl;
      const width = plan[PLAN.width], height = plan[PLAN.height];
      gl.activeTexture(gl.TEXTURE0);
      if (source.texture === undefined) {
        upload(gl, this.source, gl.RGBA8UI, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, width, height, source.rgba);
      } else {
        gl.bindTexture(gl.TEXTURE_2D, source.texture);
      }
      gl.activeTexture(gl.TEXTURE1);
      const words = flat(plan, 1, Int32Array);
      upload(gl, this.words, gl.R32I, gl.RED_INTEGER, gl.INT, TABLE_SIDE, words.rows, words.padded);
      gl.activeTexture(gl.TEXTURE2);
      gl.bindTexture(gl.TEXTURE_2D, this.sheet.texture);

      gl.useProgram(program);
      gl.uniform1i(at.uSource, 0);
      gl.uniform1i(at.uWords, 1);
      gl.uniform1i(at.uSheet, 2);
      gl.uniform2i(at.uSize, width, height);
      gl.uniform2i(at.uShift, plan[PLAN.shiftRows], plan[PLAN.shiftColumns]);
      gl.uniform1i(at.uRunning, plan[PLAN.running]);
      gl.uniform1i(at.uSpeckCount, Math.min(specks, MOST_SPECKS));
      const placed = new Int32Array(3 * MOST_SPECKS);
      for (let i = 0; i < 3 * MOST_SPECKS; ++i) {
        const value = plan[PLAN.specks + i];
        placed[i] = i % 3 === 0 ? value : Math.max(-FAR, Math.min(FAR, value));
      }
      gl.uniform3iv(at.uSpeck, placed);
      gl.uniform4i(at.uSheetShape, plan[PLAN.sheetWidth], plan[PLAN.sheetHeight], plan[PLAN.sheetCells],
                   plan[PLAN.cellWidth]);
      gl.uniform1i(at.uOpacity, plan[PLAN.speckOpacity]);
      gl.uniform1i(at.uScratchCount, Math.min(plan[PLAN.scratchCount], MOST_SCRATCHES));
      gl.uniform1i(at.uScratchWidth, plan[PLAN.scratchWidth]);
      gl.uniform4iv(at.uScratch, plan.subarray(PLAN.scratches, PLAN.scratches + 4 * MOST_SCRATCHES));
      gl.uniform1i(at.uToneOn, plan[PLAN.toneOn]);
      gl.uniform4i(at.uBend, plan[PLAN.bend], plan[PLAN.bend + 1], plan[PLAN.bend + 2], 0);
      gl.uniform1i(at.uVignetteOn, plan[PLAN.vignetteOn]);
      gl.uniform4i(at.uTables, PLAN.rowGrain, PLAN.rowGrain + height, PLAN.rowGrain + height + width, PLAN.offsets);
      gl.uniform1i(at.uBottomUp, bottomUp ? 1 : 0);

      gl.viewport(0, 0, width, height);
      gl.bindVertexArray(this.vertexArray);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    // Runs `work` with the settings the painter needs, and then gives back
    // the caller's tests, vertex array and unpacking settings.
    withState(work) {
      const gl = this.gl;
      const saved = {
        tests: [gl.BLEND, gl.DEPTH_TEST, gl.STENCIL_TEST, gl.SCISSOR_TEST].map((test) => {
          const on = gl.isEnabled(test);
          gl.disable(test);
          return [test, on];
        }),
        vertexArray: gl.getParameter(gl.VERTEX_ARRAY_BINDING),
        unpack: [gl.UNPACK_FLIP_Y_WEBGL, gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, gl.UNPACK_ALIGNMENT]
          .map((name) => [name, gl.getParameter(name)]),
      };
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
      try {
        work();
      } finally {
        gl.bindVertexArray(saved.vertexArray);
        for (const [test, on] of saved.tests) if (on) gl.enable(test);
        for (const [name, value] of saved.unpack) gl.pixelStorei(name, value);
      }
    }

    // Frees what the painter made on the GPU.
    dispose() {
      const gl = this.gl;
      for (const held of [this.words, this.sheet, this.source]) gl.deleteTexture(held.texture);
      for (const { program } of Object.values(this.programs)) gl.deleteProgram(program);
      gl.deleteVertexArray(this.vertexArray);
      this.programs = {};
    }
  }

  const NitratePainter = { create: (gl) => new Painter(gl), PLAN_LAYOUT };
  if (typeof module === 'object' && module.exports) module.exports = NitratePainter;
  else root.NitratePainter = NitratePainter;
})(typeof globalThis !== 'undefined' ? globalThis : this);
