// Joins ES modules into one script, as the tuner page and nitrate-webgl.js
// carry their scripts: each module once, after the modules it imports,
// without its import lines and with its export keywords dropped, so that
// all share one scope. The modules keep to the forms this reads, which it
// checks: named imports of relative paths on one line, exports on
// declarations or as `export { a, b };`, and no top-level name declared
// twice in the whole.
import { readFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*'(\.{1,2}\/[^']+)';\s*$/;
const EXPORTED_DECLARATION = /^export\s+((?:async\s+)?(?:function\*?|class|const|let)\s+([A-Za-z_$][\w$]*))/;
const EXPORTED_NAMES = /^export\s*\{([^}]*)\};\s*$/;
const DECLARED = /^(?:async\s+)?(?:function\*?|class|const|let|var)\s+([A-Za-z_$][\w$]*)/;

const names = (list) => list.split(',').map((name) => name.trim()).filter(Boolean);

// The modules from `entry` on, in an order where each comes after those it
// imports: the script's text, and the names the entry exports.
export function bundle(entryPath) {
  const entry = resolve(entryPath);
  const done = new Set(), visiting = new Set(), parts = [], declared = new Map();
  let exported = [];
  const visit = (path) => {
    if (done.has(path)) return;
    if (visiting.has(path)) throw new Error(`${path}: imported in a cycle`);
    visiting.add(path);
    const body = [];
    let inTemplate = false;  // within a template literal's lines, such as a shader's
    for (const [number, line] of readFileSync(path, 'utf8').split('\n').entries()) {
      const where = `${relative(process.cwd(), path)}:${number + 1}`;
      const template = inTemplate;
      if (template || !/^\s*\/\//.test(line)) inTemplate = inTemplate !== ((line.match(/(?<!\\)`/g) ?? []).length % 2 === 1);
      if (template) {
        body.push(line);
        continue;
      }
      if (/^import\b/.test(line)) {
        const found = IMPORT.exec(line);
        if (!found) throw new Error(`${where}: an import other than "import { a } from './b.js';"`);
        visit(resolve(dirname(path), found[2]));
        continue;
      }
      let kept = line;
      if (/^export\b/.test(line)) {
        const list = EXPORTED_NAMES.exec(line), declaration = EXPORTED_DECLARATION.exec(line);
        if (!list && !declaration) throw new Error(`${where}: an export other than of a declaration or "export { a };"`);
        if (path === entry) exported.push(...(list ? names(list[1]) : [declaration[2]]));
        if (list) continue;
        kept = line.replace(/^export\s+/, '');
      }
      const name = DECLARED.exec(kept)?.[1];
      if (name) {
        if (declared.has(name)) throw new Error(`${where}: ${name} is declared at the top of ${declared.get(name)} too`);
        declared.set(name, where);
      }
      body.push(kept);
    }
    visiting.delete(path);
    done.add(path);
    parts.push(`// ${relative(dirname(entry), path)}\n${body.join('\n').trim()}\n`);
  };
  visit(entry);
  exported = [...new Set(exported)];
  return { script: parts.join('\n'), exported };
}

// A script without its lines that are only a comment, which stay in the
// sources: what a page carries goes to what runs. A line within a template
// literal (a shader's source, whose lines may begin with "//", one of them
// closing the literal) is text and stays.
export function withoutCommentLines(script) {
  let inTemplate = false;
  return script.split('\n').filter((line) => {
    if (!inTemplate && /^\s*\/\//.test(line)) return false;
    if ((line.match(/(?<!\\)`/g) ?? []).length % 2 === 1) inTemplate = !inTemplate;
    return true;
  }).join('\n');
}
