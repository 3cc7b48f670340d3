// Makes nitrate-tuner.html: the page with its styles, its script (page.js
// and the modules it imports, with the WebGL module's painter, joined into
// one) and both engines (with and without WebAssembly SIMD) inline, so that
// it works opened from disk, with no server and no network.
//   node make-page.mjs SOURCE_FOLDER SIMD.wasm SCALAR.wasm OUT.html VERSION
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Script } from 'node:vm';
import { gzipSync } from 'node:zlib';
import { bundle, withoutCommentLines } from '../webgl/bundle.mjs';

const [folder, simd, scalar, out, version] = process.argv.slice(2);
const read = (name) => readFileSync(join(folder, name), 'utf8');
// Gzipped, as the page unpacks them with the browser's DecompressionStream:
// WebAssembly halves that way. No time or name goes into the gzip header, so
// the page is the same for the same engines.
const packed = (file) => gzipSync(readFileSync(file), { level: 9 }).toString('base64');
const engines = { simd: packed(simd), scalar: packed(scalar) };
const { script } = bundle(join(folder, 'page.js'));
const pageScript = `(() => {\n'use strict';\n${withoutCommentLines(script)}\n})();`;
// A script the joining broke fails the build, not the page as it opens.
try {
  new Script(pageScript, { filename: 'nitrate-tuner.html' });
} catch (error) {
  console.error(`the page's script does not parse: ${error.message}`);
  process.exit(1);
}
// Replaced as functions, so that "$" in the inlined text stays as it is.
const page = read('page.html')
  .replace('/*STYLE*/', () => read('tuner.css'))
  .replace('/*ENGINES*/', () => `const NITRATE_ENGINES = ${JSON.stringify(engines)};\n` +
                                `const NITRATE_VERSION = ${JSON.stringify(version ?? '')};`)
  .replace('/*SCRIPT*/', () => pageScript);
writeFileSync(out, page);
// The page's budget, with room for what is still to come.
const budget = 400 * 1024;
const size = Buffer.byteLength(page);
console.log(`${out}: ${(size / 1024).toFixed(0)} KB (engines ${(readFileSync(simd).length / 1024).toFixed(0)} KB ` +
            `and ${(readFileSync(scalar).length / 1024).toFixed(0)} KB)`);
if (size > budget) {
  console.error(`the page is ${size} bytes, more than its budget of ${budget}`);
  process.exit(1);
}
