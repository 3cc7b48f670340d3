// PNG files written by the tests themselves, so that their kind, chunks
// and samples are exactly what a test asks: every colour type and bit
// depth, a palette, a transparency chunk, interlacing, and chunks of the
// test's own.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const CRC = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

export function chunk(type, data) {
  const bytes = Buffer.alloc(12 + data.length);
  bytes.writeUInt32BE(data.length, 0);
  bytes.write(type, 4, 'latin1');
  data.copy(bytes, 8);
  let c = 0xFFFFFFFF;
  for (const b of bytes.subarray(4, 8 + data.length)) c = CRC[(c ^ b) & 0xFF] ^ (c >>> 8);
  bytes.writeUInt32BE((c ^ 0xFFFFFFFF) >>> 0, 8 + data.length);
  return bytes;
}

export const gAMA = (gamma) => { const b = Buffer.alloc(4); b.writeUInt32BE(Math.round(gamma * 100000)); return chunk('gAMA', b); };
export const cHRM = () => {
  const b = Buffer.alloc(32);
  [31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000].forEach((v, i) => b.writeUInt32BE(v, 4 * i));
  return chunk('cHRM', b);
};

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const ADAM7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];

// The bytes of a PNG of width x height whose samples `sample(x, y, c)`
// gives (0 to 2^depth - 1, channel c of the colour type's), rows filtered
// by `filter(y)` (0 to 4) or none, interlaced with Adam7 where asked; or,
// for a large one, whose rows `row(y)` gives as they are stored.
// `palette` (RGB triples) and `transparency` (tRNS's bytes) go in their
// chunks; `extra` chunks before the pixel data.
export function pngBytes({ width, height, type = 2, depth = 8, sample, row, filter = () => 0, interlaced = false, palette,
                           transparency, extra = [] }) {
  const channels = CHANNELS[type], bits = channels * depth, bpp = Math.max(1, bits >> 3);
  const rows = [];
  for (let y = 0; row && y < height; ++y) rows.push(Buffer.from([0]), row(y));
  for (const [x0, y0, dx, dy] of row ? [] : interlaced ? ADAM7 : [[0, 0, 1, 1]]) {
    const columns = Math.ceil((width - x0) / dx), passRows = Math.ceil((height - y0) / dy);
    if (columns <= 0 || passRows <= 0) continue;
    const rowBytes = Math.ceil(columns * bits / 8);
    let above = Buffer.alloc(rowBytes);
    for (let r = 0; r < passRows; ++r) {
      const raw = Buffer.alloc(rowBytes);
      for (let c = 0; c < columns; ++c) {
        for (let k = 0; k < channels; ++k) {
          const value = sample(x0 + c * dx, y0 + r * dy, k);
          const at = (c * channels + k) * depth;
          if (depth === 16) raw.writeUInt16BE(value, at >> 3);
          else if (depth === 8) raw[at >> 3] = value;
          else raw[at >> 3] |= value << (8 - depth - (at & 7));
        }
      }
      const kind = filter(y0 + r * dy);
      const filtered = Buffer.alloc(rowBytes);
      for (let i = 0; i < rowBytes; ++i) {
        const a = i >= bpp ? raw[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][kind];
        filtered[i] = (raw[i] - predicted) & 255;
      }
      rows.push(Buffer.from([kind]), filtered);
      above = raw;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = depth;
  ihdr[9] = type;
  ihdr[12] = interlaced ? 1 : 0;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), ...extra,
                        ...(palette ? [chunk('PLTE', Buffer.from(palette.flat()))] : []),
                        ...(transparency ? [chunk('tRNS', Buffer.from(transparency))] : []),
                        chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

export function writePng(path, options) {
  writeFileSync(path, pngBytes(options));
  return path;
}
