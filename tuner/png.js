// PNG pictures read as the nitrate tool reads them, so that the page's
// frames are the command line's: every kind of PNG to 8-bit RGBA, 16-bit
// samples rounded to 8 bits (the browser drops their low byte), palettes,
// grey of 1, 2 and 4 bits, transparency chunks and interlacing; the stored
// values, without any colour chunk applied; and, for a picture, alpha
// composited onto black as the tool composites it. The browser's canvas
// would premultiply alpha and lose the colours of half-transparent pixels.

const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
// The colour types: grey, RGB, palette, grey and alpha, RGBA, with the
// bit depths each may have.
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const DEPTHS = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] };
// Adam7: each pass's first column and row, and its steps.
const PASSES = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];

const CRC = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crcOf(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

const broken = (why) => new Error(`broken PNG picture (${why})`);

export function isPng(bytes) { return SIGNATURE.every((b, i) => bytes[i] === b); }

// The header: width, height and how the pixels are stored, read before
// anything is unpacked, so that a size can be refused first.
export function pngHeader(bytes) {
  if (!isPng(bytes)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 33 || String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR' || view.getUint32(8) !== 13) {
    throw broken('no header');
  }
  const header = { width: view.getUint32(16), height: view.getUint32(20), depth: bytes[24], type: bytes[25],
                   interlaced: bytes[28] === 1 };
  if (!DEPTHS[header.type]?.includes(header.depth) || bytes[26] !== 0 || bytes[27] !== 0 || bytes[28] > 1) {
    throw broken('a header of no known kind');
  }
  if (header.width === 0 || header.height === 0 || header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF) {
    throw broken('impossible size');
  }
  return header;
}

// The chunks the pixels need. A critical chunk (its name's first letter a
// capital) whose CRC is wrong breaks the file; another is left out.
function chunksOf(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const data = [];
  let palette = null, transparency = null, ended = false;
  for (let at = 8; at < bytes.length && !ended;) {
    if (at + 12 > bytes.length) throw broken('a chunk cut short');
    const length = view.getUint32(at);
    let type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (length > 0x7FFFFFFF || at + 12 + length > bytes.length) throw broken(`${type} cut short`);
    const body = bytes.subarray(at + 8, at + 8 + length);
    const whole = crcOf(bytes.subarray(at + 4, at + 8 + length)) === view.getUint32(at + 8 + length);
    if (!whole && type[0] <= 'Z') throw broken(`${type}: CRC error`);
    if (!whole) type = '';
    if (type === 'IDAT') data.push(body);
    else if (type === 'PLTE') palette = body;
    else if (type === 'tRNS') transparency = body;
    else if (type === 'IEND') ended = true;
    at += 12 + length;
  }
  if (data.length === 0) throw broken('no pixel data');
  return { data, palette, transparency };
}

// The zlib stream of the IDAT chunks, unpacked by the browser.
async function inflate(parts) {
  const stream = new Blob(parts).stream().pipeThrough(new DecompressionStream('deflate'));
  try {
    return new Uint8Array(await new Response(stream).arrayBuffer());
  } catch (error) {
    throw broken(`the pixel data does not unpack: ${error.message}`);
  }
}

// 16 bits to 8, rounded as the tool's reader rounds (v * 255 / 65535 to
// the nearest), from the high and low bytes.
const scaled = (high, low) => high + ((((low - high + 128) * 65535)) >> 24);

// Decodes `bytes`, a PNG file, into width x height RGBA; `onBlack` gives
// every pixel opaque, composited onto black as the tool composites a
// picture. Null for a file that is no PNG; throws for a broken one.
export async function decodePng(bytes, { onBlack = false } = {}) {
  const header = pngHeader(bytes);
  if (!header) return null;
  const { width, height, depth, type, interlaced } = header;
  const { data, palette, transparency } = chunksOf(bytes);
  if (type === 3 && (!palette || palette.length % 3 !== 0)) throw broken('no palette');
  const channels = CHANNELS[type], bits = channels * depth;
  const filterBytes = Math.max(1, bits >> 3);
  const raw = await inflate(data);
  const rgba = new Uint8Array(4 * width * height);

  // The transparent colour of grey or RGB pixels, at the bit depth.
  const key = transparency && (type === 0 || type === 2) && transparency.length >= 2 * channels
    ? Array.from({ length: channels }, (_, c) => (transparency[2 * c] << 8) | transparency[2 * c + 1]) : null;
  const most = (1 << depth) - 1;

  let at = 0;
  const passes = interlaced ? PASSES : [[0, 0, 1, 1]];
  for (const [x0, y0, dx, dy] of passes) {
    const columns = Math.ceil((width - x0) / dx), rows = Math.ceil((height - y0) / dy);
    if (columns <= 0 || rows <= 0) continue;
    const rowBytes = Math.ceil(columns * bits / 8);
    let previous = new Uint8Array(rowBytes);
    for (let r = 0; r < rows; ++r) {
      if (at + 1 + rowBytes > raw.length) throw broken('the pixel data ends early');
      const filter = raw[at];
      const row = raw.slice(at + 1, at + 1 + rowBytes);
      at += 1 + rowBytes;
      unfilter(filter, row, previous, filterBytes);
      previous = row;
      const y = y0 + r * dy;
      for (let c = 0; c < columns; ++c) {
        const sample = (k) => {
          if (depth === 16) return (row[2 * (c * channels + k)] << 8) | row[2 * (c * channels + k) + 1];
          if (depth === 8) return row[c * channels + k];
          const bit = (c * channels + k) * depth;
          return (row[bit >> 3] >> (8 - depth - (bit & 7))) & most;
        };
        const to8 = (k) => {
          if (depth === 16) return scaled(row[2 * (c * channels + k)], row[2 * (c * channels + k) + 1]);
          return depth === 8 ? row[c * channels + k] : sample(k) * (255 / most);
        };
        const out = 4 * (y * width + x0 + c * dx);
        if (type === 3) {
          // An index beyond the palette is black, as the tool's reader
          // keeps a palette of all 256 entries.
          const index = sample(0);
          for (let k = 0; k < 3; ++k) rgba[out + k] = 3 * index + k < palette.length ? palette[3 * index + k] : 0;
          rgba[out + 3] = transparency && index < transparency.length ? transparency[index] : 255;
        } else {
          const grey = channels < 3;
          for (let k = 0; k < 3; ++k) rgba[out + k] = to8(grey ? 0 : k);
          const hasAlpha = type === 4 || type === 6;
          rgba[out + 3] = hasAlpha ? to8(channels - 1)
            : key && key.every((value, k) => sample(k) === (depth === 16 ? value : value & most)) ? 0 : 255;
        }
      }
    }
  }
  if (onBlack) {
    for (let p = 0; p < rgba.length; p += 4) {
      const alpha = rgba[p + 3];
      for (let k = 0; k < 3; ++k) rgba[p + k] = Math.floor((rgba[p + k] * alpha + 127) / 255);
      rgba[p + 3] = 255;
    }
  }
  return { width, height, rgba };
}

// Undoes a row's filter in place, from the row above.
function unfilter(filter, row, above, bpp) {
  switch (filter) {
    case 0: return;
    case 1: for (let i = bpp; i < row.length; ++i) row[i] = (row[i] + row[i - bpp]) & 255; return;
    case 2: for (let i = 0; i < row.length; ++i) row[i] = (row[i] + above[i]) & 255; return;
    case 3:
      for (let i = 0; i < row.length; ++i) row[i] = (row[i] + (((i >= bpp ? row[i - bpp] : 0) + above[i]) >> 1)) & 255;
      return;
    case 4:
      for (let i = 0; i < row.length; ++i) {
        const a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        row[i] = (row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c)) & 255;
      }
      return;
    default: throw broken(`a row of filter ${filter}`);
  }
}
