// Makes nitrate-webgl.js, one file with no dependencies for web games: the
// GPU painter, the film (settings and the game's clock) and the engine that
// plans the frames, gzipped in base64, as the module unpacks it with the
// browser's DecompressionStream. No time or name goes into the gzip header,
// so the module is the same for the same engine.
//   node make-module.mjs SOURCE_FOLDER ENGINE.wasm OUT.js VERSION
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const [folder, engine, out, version] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const packed = gzipSync(readFileSync(engine), { level: 9 }).toString('base64');
const module = `// nitrate-webgl.js ${version}: old, worn motion-picture film for WebGL2 games.
// NitrateFilm.load(gl, { width, height, settings, bottomUp }) -> a film with
// tick(), draw(texture), change(settings), restart(), dispose(); see
// webgl.html: docs\\webgl.html in the Windows zip,
// /usr/share/doc/nitrate/webgl.html from the Debian package (docs/webgl.md
// in the sources). Built from webgl/ and the effect's engine.
${read(join(folder, 'nitrate-webgl.js'))}
(function (root) {
  'use strict';
  const NitratePainter = root.NitratePainter;
  const NITRATE_FILM_ENGINE = ${JSON.stringify(packed)};
  const NITRATE_VERSION = ${JSON.stringify(version)};
${read(join(folder, 'wasi.js'))}
${read(join(folder, 'film.js'))}
  NitrateFilm.version = NITRATE_VERSION;
  root.NitrateFilm = NitrateFilm;
})(typeof globalThis !== 'undefined' ? globalThis : this);
`;
writeFileSync(out, module);
console.log(`${out}: ${(Buffer.byteLength(module) / 1024).toFixed(0)} KB (engine ${(readFileSync(engine).length / 1024).toFixed(0)} KB)`);
