// Makes the nitrate-webgl package for web games, one folder with no
// dependencies, from one source (film.js and what it imports):
//   nitrate-webgl.js    a classic script (its names NitrateFilm and
//                       NitratePainter on the page) and a CommonJS module
//   nitrate-webgl.mjs   the same as an ES module
//   nitrate-webgl.d.ts  their TypeScript declarations, the settings' from
//                       the engine's own description
//   package.json        what npm and bundlers read
// The engine that plans the frames is carried gzipped in base64, as the
// module unpacks it with the browser's DecompressionStream. No time or name
// goes into the gzip header, so the package is the same for the same engine.
//   node make-module.mjs SOURCE_FOLDER ENGINE.wasm OUT_FOLDER VERSION
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { bundle } from './bundle.mjs';
import { engineJson, startEngine } from './engines.js';

const [folder, engine, out, version] = process.argv.slice(2);
const engineBytes = readFileSync(engine);
const packed = gzipSync(engineBytes, { level: 9 }).toString('base64');
const { script, exported } = bundle(join(folder, 'film.js'));
const defined = `const NITRATE_FILM_ENGINE = ${JSON.stringify(packed)};\nconst NITRATE_VERSION = ${JSON.stringify(version)};\n`;
const header = `// nitrate-webgl ${version}: old, worn motion-picture film for WebGL2 games.
// NitrateFilm.load(gl, { width, height, settings, bottomUp }) -> a film with
// tick(), draw(texture), change(settings), restart(), resize(width, height),
// dispose(); see webgl.html: docs\\webgl.html in the Windows zip,
// /usr/share/doc/nitrate/webgl.html from the Debian package (docs/webgl.md
// in the sources). Built from webgl/ and the effect's engine.
`;
const indented = (text) => text.split('\n').map((line) => (line ? `  ${line}` : line)).join('\n');

// A script tag puts the names on the page; a bundler's or Node's require
// takes them as the module's exports.
const classic = `${header}(function (root, made) {
  if (typeof module === 'object' && module && module.exports) {
    module.exports = made();
  } else {
    const names = made();
    for (const name of Object.keys(names)) root[name] = names[name];
  }
})(typeof globalThis !== 'undefined' ? globalThis : this, function () {
  'use strict';
${indented(defined + script)}
  return { ${exported.join(', ')} };
});
`;
const esModule = `${header}${defined}${script}\nexport { ${exported.join(', ')} };\n`;

// The settings a film takes, typed by their kinds, with their help.
const calls = await startEngine(engineBytes);
const description = engineJson(calls.memory, calls.film_describe());
const quoted = (text) => `'${text.replace(/['\\]/g, '\\$&')}'`;
const typeOf = {
  look: description.looks.map(quoted).join(' | '),
  set: 'string', value: 'number', decimal: 'number', seed: 'number', flag: 'boolean', tone: 'string',
  scale: "number | 'auto'",
};
const camel = (name) => name.replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
const settings = description.settings.flatMap(({ name, kind, help }) => {
  const type = typeOf[kind] ?? 'string | number | boolean';
  return [...new Set([name, camel(name)])].map((key) =>
    `  /** ${help.replace(/\*\//g, '* /')} */\n  ${/^[a-z]+$/i.test(key) ? key : quoted(key)}?: ${type};`);
}).join('\n');
const declarations = readFileSync(join(folder, 'nitrate-webgl.d.ts'), 'utf8')
  .replace('  // THE SETTINGS\n', () => `${settings}\n`).replace('VERSION', () => version);

const files = ['nitrate-webgl.js', 'nitrate-webgl.mjs', 'nitrate-webgl.d.ts'];
const manifest = {
  name: 'nitrate-webgl',
  version,
  description: "Old, worn motion-picture film on a WebGL2 game's frames: weave, grain, flicker, dust and scratches",
  license: 'MIT',
  keywords: ['webgl2', 'film', 'effect', 'post-processing', 'game'],
  main: 'nitrate-webgl.js',
  module: 'nitrate-webgl.mjs',
  types: 'nitrate-webgl.d.ts',
  exports: {
    '.': { types: './nitrate-webgl.d.ts', import: './nitrate-webgl.mjs', require: './nitrate-webgl.js' },
    './nitrate-webgl.js': './nitrate-webgl.js',
    './package.json': './package.json',
  },
  files,
  sideEffects: false,
};

mkdirSync(out, { recursive: true });
for (const [name, text] of [[files[0], classic], [files[1], esModule], [files[2], declarations],
                            ['package.json', `${JSON.stringify(manifest, null, 2)}\n`]]) {
  writeFileSync(join(out, name), text);
}
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
console.log(`${out}: nitrate-webgl.js ${kb(Buffer.byteLength(classic))}, nitrate-webgl.mjs ` +
            `${kb(Buffer.byteLength(esModule))} (engine ${kb(engineBytes.length)})`);
