// Makes nitrate-tuner.html: the page with its styles, its scripts and both
// engines (with and without WebAssembly SIMD) inline, so that it works
// opened from disk, with no server and no network.
//   node make-page.mjs SOURCE_FOLDER SIMD.wasm SCALAR.wasm OUT.html VERSION
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Script } from 'node:vm';
import { gzipSync } from 'node:zlib';

const [folder, simd, scalar, out, version] = process.argv.slice(2);
const read = (name) => readFileSync(join(folder, name), 'utf8');
// A script without its lines that are only a comment, which stay in the
// sources: the page's bytes go to what runs. A line within a template
// literal (a shader's source, whose lines may begin with "//", the last
// closing the literal) is text and stays: a line with an odd count of
// unescaped backticks opens or closes one.
const script = (name) => {
  let inTemplate = false;
  return read(name).split('\n').filter((line) => {
    if (!inTemplate && /^\s*\/\//.test(line)) return false;
    if ((line.match(/(?<!\\)`/g) ?? []).length % 2 === 1) inTemplate = !inTemplate;
    return true;
  }).join('\n');
};
// Gzipped, as the page unpacks them with the browser's DecompressionStream:
// WebAssembly halves that way. No time or name goes into the gzip header, so
// the page is the same for the same engines.
const packed = (file) => gzipSync(readFileSync(file), { level: 9 }).toString('base64');
const engines = { simd: packed(simd), scalar: packed(scalar) };
const scripts = ['../webgl/wasi.js', 'engine.js', '../webgl/nitrate-webgl.js', 'painters.js', 'controls.js', 'tuner.js']
  .map(script).join('\n');
// A script the stripping broke fails the build, not the page as it opens.
try {
  new Script(scripts, { filename: 'nitrate-tuner.html' });
} catch (error) {
  console.error(`the page's script does not parse: ${error.message}\n${error.stack}`);
  process.exit(1);
}
// Replaced as functions, so that "$" in the inlined text stays as it is.
const page = read('page.html')
  .replace('/*STYLE*/', () => read('tuner.css'))
  .replace('/*ENGINES*/', () => `const NITRATE_ENGINES = ${JSON.stringify(engines)};\n` +
                                `const NITRATE_VERSION = ${JSON.stringify(version ?? '')};`)
  .replace('/*SCRIPT*/', () => scripts);
writeFileSync(out, page);
const budget = 400 * 1024;
const size = Buffer.byteLength(page);
console.log(`${out}: ${(size / 1024).toFixed(0)} KB (engines ${(readFileSync(simd).length / 1024).toFixed(0)} KB ` +
            `and ${(readFileSync(scalar).length / 1024).toFixed(0)} KB)`);
if (size > budget) {
  console.error(`the page is ${size} bytes, more than its budget of ${budget}`);
  process.exit(1);
}
