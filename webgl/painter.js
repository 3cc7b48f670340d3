// The GPU painter: paints a frame of the old-film effect with WebGL2, byte
// for byte as the effect's own CPU painting does, from the frame's plan
// (every random choice of the frame, made by the effect's engine) and a
// source picture. All the painting is integer arithmetic in GLSL ES 3.00:
// integer textures read with texelFetch, highp ints, no filtering.
//
//   const painter = NitratePainter.create(gl, layout);  // a WebGL2 context, the engine's plan layout
//   painter.setSheet({ rgba, width, height });           // the speck sheet, once
//   painter.paint({ source: { rgba, width, height }, plan });
//
// `plan` is the Int32Array the engine hands out (tuner_plan, film_plan),
// `layout` where its words lie, as the same engine describes it ("plan" of
// tuner_describe or film_describe); the frame is drawn into the
// framebuffer bound at the call, rows from its row 0 up, as the picture's
// rows from the first (from the last with `bottomUp`).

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

const fragment = (integerSource, { mostSpecks, mostScratches }) => `#version 300 es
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
uniform ivec3 uSpeck[${mostSpecks}];      // cell, x, y
uniform ivec4 uScratch[${mostScratches}]; // column, wrap excess, drift, kind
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

const UNIFORMS = ['uSource', 'uWords', 'uSheet', 'uSize', 'uShift', 'uRunning', 'uSpeckCount', 'uSpeck', 'uSheetShape',
                  'uOpacity', 'uScratchCount', 'uScratchWidth', 'uScratch', 'uToneOn', 'uBend', 'uVignetteOn', 'uTables',
                  'uBottomUp'];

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

function link(gl, integerSource, layout) {
  const program = gl.createProgram();
  const shaders = [compile(gl, gl.VERTEX_SHADER, VERTEX), compile(gl, gl.FRAGMENT_SHADER, fragment(integerSource, layout))];
  for (const shader of shaders) gl.attachShader(program, shader);
  gl.linkProgram(program);
  for (const shader of shaders) gl.deleteShader(shader);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    throw new Error(`nitrate-webgl: the program did not link: ${gl.getProgramInfoLog(program)}`);
  }
  const at = Object.fromEntries(UNIFORMS.map((name) => [name, gl.getUniformLocation(program, name)]));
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

// Rows of TABLE_SIDE entries of `per` values that hold `length` values.
const tableRows = (length, per) => Math.max(1, Math.ceil(length / per / TABLE_SIDE));

// A whole number of pixels, as a size must be.
const whole = (value) => Number.isInteger(value) && value >= 0;
const shown = (value) => (typeof value === 'string' ? JSON.stringify(value) : String(value));

// Why a width and height are no size of a picture, or ''.
export function sizeProblem(width, height) {
  return whole(width) && whole(height) ? ''
    : `a picture's width and height are whole numbers of pixels, not ${shown(width)} and ${shown(height)}`;
}

const PAINT_TESTS = ['BLEND', 'DEPTH_TEST', 'STENCIL_TEST', 'SCISSOR_TEST'];
const UNPACKING = ['UNPACK_FLIP_Y_WEBGL', 'UNPACK_PREMULTIPLY_ALPHA_WEBGL', 'UNPACK_ALIGNMENT', 'UNPACK_ROW_LENGTH',
                   'UNPACK_SKIP_ROWS', 'UNPACK_SKIP_PIXELS'];

class Painter {
  constructor(gl, layout) {
    if (typeof WebGL2RenderingContext === 'undefined' || !(gl instanceof WebGL2RenderingContext)) {
      throw new Error('nitrate-webgl: a WebGL2 context is needed');
    }
    if (!layout?.words || !(layout.mostSpecks > 0) || !(layout.mostScratches > 0)) {
      throw new Error("nitrate-webgl: the painter needs the plan's layout as the engine describes it");
    }
    this.gl = gl;
    this.layout = layout;
    this.words = layout.words;
    this.programs = {};
    this.wordTexture = integerTexture(gl);
    this.sheet = integerTexture(gl);
    this.source = integerTexture(gl);
    this.sheetShape = null;
    this.vertexArray = gl.createVertexArray();
    // What a frame's painting uses, made once: the words padded to whole
    // rows of the table, the specks' places, the scratches, and the
    // caller's state kept while painting.
    this.padded = new Int32Array(0);
    this.placed = new Int32Array(3 * layout.mostSpecks);
    this.lines = new Int32Array(4 * layout.mostScratches);
    this.tests = PAINT_TESTS.map((name) => gl[name]);
    this.testsOn = this.tests.map(() => false);
    this.unpacking = UNPACKING.map((name) => gl[name]);
    this.unpacked = this.unpacking.map(() => 0);
    this.savedVertexArray = null;
    this.savedUnpackBuffer = null;
    this.probeFramebuffer = null;
  }

  program(integerSource) {
    const key = integerSource ? 'integer' : 'unorm';
    return this.programs[key] ??= link(this.gl, integerSource, this.layout);
  }

  // The speck sheet as RGBA bytes, `width` x `height`; its cells are the
  // plan's to name.
  setSheet({ rgba, width, height }) {
    if (!(whole(width) && whole(height) && width > 0 && height > 0) || rgba?.length !== 4 * width * height) {
      throw new Error('nitrate-webgl: a sheet needs width x height RGBA pixels');
    }
    const rows = tableRows(rgba.length, 4);
    const padded = new Uint8Array(rows * TABLE_SIDE * 4);
    padded.set(rgba);
    const gl = this.gl;
    this.save();
    try {
      upload(gl, this.sheet, gl.RGBA8UI, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, TABLE_SIDE, rows, padded);
    } finally {
      this.restore();
    }
    this.sheetShape = { width, height };
  }

  // Why a width x height picture cannot be painted here, thrown: the
  // effect's own limits are the engine's to say.
  checkSize(width, height) {
    const problem = sizeProblem(width, height);
    if (problem) throw new Error(`nitrate-webgl: ${problem}`);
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
  // where `integer` is true. Each pixel keeps its source's alpha.
  // Blending, depth, stencil and scissor tests are off while it draws, and
  // the vertex array, the unpack buffer and the unpacking settings are
  // kept; the program, the viewport, the textures of units 0 to 2 and the
  // active unit are left changed. It allocates nothing where the sizes
  // stay.
  paint({ source, plan, bottomUp = false }) {
    const { words } = this;
    if (!(plan instanceof Int32Array) || plan.length < words.rowGrain || plan[words.layout] !== this.layout.layout) {
      throw new Error('nitrate-webgl: the plan is not one this painter reads');
    }
    const width = plan[words.width], height = plan[words.height];
    if (source.width !== width || source.height !== height) {
      throw new Error(`nitrate-webgl: a plan for ${width}x${height} cannot paint a ` +
                      `${shown(source.width)}x${shown(source.height)} picture`);
    }
    this.checkSize(width, height);
    if (plan.length !== words.rowGrain + 2 * height + width) throw new Error('nitrate-webgl: the plan is cut short');
    const specks = plan[words.running] === 1 ? plan[words.speckCount] : 0;
    if (specks > 0 && (this.sheetShape?.width !== plan[words.sheetWidth] ||
                       this.sheetShape?.height !== plan[words.sheetHeight])) {
      throw new Error('nitrate-webgl: the plan draws specks from a sheet of another size than the one set');
    }
    if (source.texture === undefined && source.rgba?.length !== 4 * width * height) {
      throw new Error('nitrate-webgl: the source needs width x height RGBA pixels');
    }
    const integerSource = source.texture === undefined || source.integer === true;
    const { program, at } = this.program(integerSource);
    this.save();
    try {
      this.draw(program, at, source, plan, specks, bottomUp);
    } finally {
      this.restore();
    }
  }

  draw(program, at, source, plan, specks, bottomUp) {
    const gl = this.gl, { words, layout } = this;
    const width = plan[words.width], height = plan[words.height];
    gl.activeTexture(gl.TEXTURE0);
    if (source.texture === undefined) {
      upload(gl, this.source, gl.RGBA8UI, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, width, height, source.rgba);
    } else {
      gl.bindTexture(gl.TEXTURE_2D, source.texture);
    }
    gl.activeTexture(gl.TEXTURE1);
    const rows = tableRows(plan.length, 1);
    if (this.padded.length !== rows * TABLE_SIDE) this.padded = new Int32Array(rows * TABLE_SIDE);
    this.padded.set(plan);
    upload(gl, this.wordTexture, gl.R32I, gl.RED_INTEGER, gl.INT, TABLE_SIDE, rows, this.padded);
    gl.activeTexture(gl.TEXTURE2);
    gl.bindTexture(gl.TEXTURE_2D, this.sheet.texture);

    gl.useProgram(program);
    gl.uniform1i(at.uSource, 0);
    gl.uniform1i(at.uWords, 1);
    gl.uniform1i(at.uSheet, 2);
    gl.uniform2i(at.uSize, width, height);
    gl.uniform2i(at.uShift, plan[words.shiftRows], plan[words.shiftColumns]);
    gl.uniform1i(at.uRunning, plan[words.running]);
    gl.uniform1i(at.uSpeckCount, Math.min(specks, layout.mostSpecks));
    const { placed, lines } = this;
    for (let i = 0; i < placed.length; ++i) {
      const value = plan[words.specks + i];
      placed[i] = i % 3 === 0 ? value : Math.max(-FAR, Math.min(FAR, value));
    }
    gl.uniform3iv(at.uSpeck, placed);
    gl.uniform4i(at.uSheetShape, plan[words.sheetWidth], plan[words.sheetHeight], plan[words.sheetCells],
                 plan[words.cellWidth]);
    gl.uniform1i(at.uOpacity, plan[words.opacity]);
    gl.uniform1i(at.uScratchCount, Math.min(plan[words.scratchCount], layout.mostScratches));
    gl.uniform1i(at.uScratchWidth, plan[words.scratchWidth]);
    for (let i = 0; i < lines.length; ++i) lines[i] = plan[words.scratches + i];
    gl.uniform4iv(at.uScratch, lines);
    gl.uniform1i(at.uToneOn, plan[words.toneOn]);
    gl.uniform4i(at.uBend, plan[words.bend], plan[words.bend + 1], plan[words.bend + 2], 0);
    gl.uniform1i(at.uVignetteOn, plan[words.vignetteOn]);
    gl.uniform4i(at.uTables, words.rowGrain, words.rowGrain + height, words.rowGrain + height + width, words.offsets);
    gl.uniform1i(at.uBottomUp, bottomUp ? 1 : 0);

    gl.viewport(0, 0, width, height);
    gl.bindVertexArray(this.vertexArray);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  // The settings the painter needs, the caller's kept to be given back.
  save() {
    const gl = this.gl;
    for (let i = 0; i < this.tests.length; ++i) {
      this.testsOn[i] = gl.isEnabled(this.tests[i]);
      gl.disable(this.tests[i]);
    }
    this.savedVertexArray = gl.getParameter(gl.VERTEX_ARRAY_BINDING);
    this.savedUnpackBuffer = gl.getParameter(gl.PIXEL_UNPACK_BUFFER_BINDING);
    gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, null);
    for (let i = 0; i < this.unpacking.length; ++i) this.unpacked[i] = gl.getParameter(this.unpacking[i]);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
    gl.pixelStorei(gl.UNPACK_SKIP_ROWS, 0);
    gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, 0);
  }

  restore() {
    const gl = this.gl;
    gl.bindVertexArray(this.savedVertexArray);
    gl.bindBuffer(gl.PIXEL_UNPACK_BUFFER, this.savedUnpackBuffer);
    for (let i = 0; i < this.tests.length; ++i) if (this.testsOn[i]) gl.enable(this.tests[i]);
    for (let i = 0; i < this.unpacking.length; ++i) gl.pixelStorei(this.unpacking[i], this.unpacked[i]);
    this.savedVertexArray = this.savedUnpackBuffer = null;
  }

  // The size of a texture's level 0, as { width, height }, or null where
  // it is none this context can read (deleted, of another context, or made
  // before the context was lost). An RGBA8 texture, or an RGBA8UI one
  // where `integer` is true. WebGL has no call for a texture's size:
  // readPixels from it leaves the bytes of a pixel outside it as they
  // were, so a pixel read twice over different bytes and found as each
  // was lies outside. It waits for the GPU: for a texture's first use.
  textureSize(texture, integer = false) {
    const gl = this.gl;
    const readBefore = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING);
    const packBefore = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING);
    this.probeFramebuffer ??= gl.createFramebuffer();
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, this.probeFramebuffer);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    try {
      if (!gl.isTexture(texture)) return null;
      gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      if (gl.checkFramebufferStatus(gl.READ_FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) return null;
      const [format, type, Bytes, fills] = integer ? [gl.RGBA_INTEGER, gl.UNSIGNED_INT, Uint32Array, [0xFFFFFFFF]]
                                                   : [gl.RGBA, gl.UNSIGNED_BYTE, Uint8Array, [0, 255]];
      const pixel = new Bytes(4);
      const inside = (x, y) => fills.some((fill) => {
        pixel.fill(fill);
        gl.readPixels(x, y, 1, 1, format, type, pixel);
        return pixel.some((value) => value !== fill);
      });
      // The last column and row that lie inside, doubling and then halving.
      const extent = (at) => {
        if (!inside(...at(0))) return 0;
        let low = 0, high = 1;
        while (high < 1 << 16 && inside(...at(high))) [low, high] = [high, high * 2];
        while (high - low > 1) {
          const middle = (low + high) >> 1;
          if (inside(...at(middle))) low = middle; else high = middle;
        }
        return low + 1;
      };
      return { width: extent((x) => [x, 0]), height: extent((y) => [0, y]) };
    } finally {
      gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, null, 0);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, readBefore);
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, packBefore);
    }
  }

  // Frees what the painter made on the GPU.
  dispose() {
    const gl = this.gl;
    for (const held of [this.wordTexture, this.sheet, this.source]) gl.deleteTexture(held.texture);
    for (const { program } of Object.values(this.programs)) gl.deleteProgram(program);
    gl.deleteVertexArray(this.vertexArray);
    if (this.probeFramebuffer) gl.deleteFramebuffer(this.probeFramebuffer);
    this.programs = {};
  }
}

export const NitratePainter = { create: (gl, layout) => new Painter(gl, layout) };
