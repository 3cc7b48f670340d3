// The notices of the code of others in the shipped binaries: which Debian
// packages each binary takes code from, and the packages' notices made
// from that and held against it (see packaging/third-party.mjs).
//
//   node third-party-notices.mjs list LISTING SOURCE_DIR OBJDUMP NINJA RECORDS=PREFIX...
//     Lists, for every binary recorded in a RECORDS folder (a build's
//     shipped-binaries/, see NitrateShippedBinaries.cmake), shipped as
//     PREFIX and its path, what it takes from which package: "links" (an
//     object or archive member its link map names), "headers" (a header
//     its objects were compiled with, from the build's dependency log),
//     "loads" (a library it needs at run time) and "system" (a DLL of
//     Windows itself). LISTING has one line for each, tab-separated:
//     shipped path, how, package, one of the files.
//   node third-party-notices.mjs write zip|deb LISTING TEMPLATE OUT [TABLE]
//     Writes the zip's THIRD-PARTY.txt or the Debian copyright file from
//     the template, with the notices the listing asks for.
//   node third-party-notices.mjs check zip|deb LISTING NOTICES [TABLE]
//     Fails unless every package of the listing is in the table and the
//     notices file holds every notice the listing asks for, as written.
// TABLE is packaging/third-party.mjs unless given.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const here = dirname(new URL(import.meta.url).pathname);
const defaultTable = join(here, '..', 'packaging', 'third-party.mjs');

function fail(message) {
  console.error(`third-party notices: ${message}`);
  process.exit(1);
}

// --- list ------------------------------------------------------------------

function run(program, args, options = {}) {
  return execFileSync(program, args, { encoding: 'utf8', maxBuffer: 256 << 20, ...options });
}

function outside(path, folders) {
  return path.startsWith('/') && !folders.some((folder) => path === folder || path.startsWith(folder + '/'));
}

// Objects and archive members a link map names. GNU ld's map loads objects
// ("LOAD file.o") and names archive members as archive(member); lld's names
// each input as file.o:(section) or archive(member):(section).
function linkedFiles(map) {
  const files = new Set();
  for (const match of map.matchAll(/(?:^|[\s])(\/[^\s():]+\.(?:o|obj))(?=[:\s]|$)/gm)) files.add(resolve(match[1]));
  for (const match of map.matchAll(/(?:^|[\s])(\/[^\s()]+\.a)\(/gm)) files.add(resolve(match[1]));
  return files;
}

// The libraries a binary needs at run time: ELF's NEEDED, PE's DLL names.
function loadedLibraries(objdump, binary) {
  // WebAssembly imports only what its host gives it (WASI), by name.
  if (readFileSync(binary).subarray(0, 4).toString('latin1') === '\0asm') return { elf: [], windows: [] };
  const dump = run(objdump, ['-p', binary]);
  return {
    elf: [...dump.matchAll(/^\s+NEEDED\s+(\S+)$/gm)].map((match) => match[1]),
    windows: [...dump.matchAll(/^\s*DLL Name: (\S+)$/gm)].map((match) => match[1]),
  };
}

// The headers the objects of a binary were compiled with, from Ninja's log.
function headers(ninja, build, binary) {
  const target = relative(build, binary);
  const objects = run(ninja, ['-C', build, '-t', 'inputs', target]).split('\n')
      .filter((input) => /\.(o|obj)$/.test(input));
  if (objects.length === 0) fail(`ninja names no objects of ${target} in ${build}`);
  const deps = run(ninja, ['-C', build, '-t', 'deps', ...objects]);
  // Ninja's log splits a path at some characters (a quote, an ampersand),
  // which only paths of the build's own folders hold: what is not a file
  // is such a piece.
  const found = new Set();
  for (const match of deps.matchAll(/^ {4}(\/.*)$/gm)) {
    if (existsSync(match[1])) found.add(resolve(match[1]));
  }
  return found;
}

// The Debian package of each file, as dpkg knows it: under its own name,
// its real path, or the other side of the merged /usr.
function packagesOf(paths) {
  const owners = new Map();
  const search = (names) => {
    if (names.length === 0) return;
    let output = '';
    try {
      output = run('dpkg-query', ['-S', ...names], { stdio: ['ignore', 'pipe', 'ignore'] });
    } catch (error) {
      output = error.stdout || '';  // some were not found
    }
    for (const line of output.split('\n')) {
      const match = /^([^:,\s]+)(?::[a-z0-9]+)?(?:, [^:]+)?: (\/.*)$/.exec(line);
      if (match && !line.startsWith('diversion')) owners.set(match[2], match[1]);
    }
  };
  search([...paths]);
  const candidates = (path) => {
    const real = existsSync(path) ? realpathSync(path) : path;
    return [...new Set([path, real].flatMap((p) => [p, p.startsWith('/usr/') ? p.slice(4) : '/usr' + p]))];
  };
  const missing = [...paths].filter((path) => !owners.has(path));
  search(missing.flatMap(candidates).filter((path) => !owners.has(path)));
  const result = new Map();
  for (const path of paths) {
    const owner = candidates(path).map((p) => owners.get(p)).find(Boolean);
    if (!owner) fail(`${path} is no Debian package's file: what it asks of a package carrying it is not known`);
    result.set(path, owner);
  }
  return result;
}

function soPaths() {
  const paths = new Map();
  for (const match of run('/sbin/ldconfig', ['-p']).matchAll(/^\s+(\S+) \(([^)]*)\) => (\S+)$/gm)) {
    if (match[2].includes('x86-64') && !paths.has(match[1])) paths.set(match[1], match[3]);
  }
  return paths;
}

function list([listing, sourceDir, objdump, ninja, ...records]) {
  const lines = new Set();
  const pending = [];  // [shipped, how, file]
  let libraries = null;
  for (const record of records) {
    const separator = record.lastIndexOf('=');
    const folder = record.slice(0, separator), prefix = record.slice(separator + 1);
    const build = dirname(folder);
    const own = [realpathSync(sourceDir), realpathSync(build), sourceDir, build];
    for (const name of readdirSync(folder).filter((file) => file.endsWith('.txt')).sort()) {
      const [binary, as] = readFileSync(join(folder, name), 'utf8').split('\n');
      const shipped = prefix + as;
      if (!existsSync(binary + '.map')) fail(`${binary} has no link map: was it linked with links recorded?`);
      for (const file of linkedFiles(readFileSync(binary + '.map', 'utf8'))) {
        if (outside(file, own)) pending.push([shipped, 'links', file]);
      }
      for (const file of headers(ninja, build, binary)) {
        if (outside(file, own)) pending.push([shipped, 'headers', file]);
      }
      const loaded = loadedLibraries(objdump, binary);
      for (const dll of loaded.windows) lines.add(`${shipped}\tsystem\t-\t${dll}`);
      if (loaded.elf.length > 0) libraries ??= soPaths();
      for (const soname of loaded.elf) {
        const path = libraries.get(soname);
        if (!path) fail(`${binary} needs ${soname}, which the library cache does not have`);
        pending.push([shipped, 'loads', path]);
      }
    }
  }
  const owners = packagesOf(new Set(pending.map(([, , file]) => file)));
  const seen = new Set();
  for (const [shipped, how, file] of pending.sort()) {
    const key = `${shipped}\t${how}\t${owners.get(file)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    lines.add(`${key}\t${file}`);
  }
  writeFileSync(listing, [...lines].sort().join('\n') + '\n');
}

// --- the table against the listing ------------------------------------------

async function loadTable(path) {
  return import(pathToFileURL(resolve(path)).href);
}

function readListing(path) {
  return readFileSync(path, 'utf8').split('\n').filter(Boolean).map((line) => {
    const [shipped, how, pkg, file] = line.split('\t');
    return { shipped, how, pkg, file };
  });
}

// What the listing asks: for each notice, the shipped files it goes with;
// the packages carried with no notice, with why. Stops at anything the
// table does not account for.
function account(entries, table) {
  const problems = [];
  const noticed = new Map();  // notice -> Set of shipped paths
  const quiet = new Map();    // reason -> Set of packages
  const loads = new Set(entries.filter((e) => e.how === 'loads').map((e) => `${e.shipped}\t${e.pkg}`));
  for (const entry of entries) {
    if (entry.how === 'system' || entry.how === 'loads') continue;
    const part = table.parts[entry.pkg];
    if (!part) {
      problems.push(`${entry.shipped} takes code from ${entry.pkg} (${entry.file}), which ` +
                    `packaging/third-party.mjs does not name: add what its licence asks for`);
    } else if (part.notice) {
      if (!table.notices[part.notice]) problems.push(`${entry.pkg}'s notice ${part.notice} is not described`);
      if (!noticed.has(part.notice)) noticed.set(part.notice, new Set());
      noticed.get(part.notice).add(entry.shipped);
    } else if (part.library) {
      if (entry.how !== 'headers') {
        problems.push(`${entry.shipped} links ${entry.file} of ${entry.pkg} into itself, where the table ` +
                      `has only the headers of a library it loads: such code needs its notice`);
      } else if (!part.library.some((runtime) => loads.has(`${entry.shipped}\t${runtime}`))) {
        problems.push(`${entry.shipped} is compiled with ${entry.pkg}'s headers but loads none of ` +
                      `${part.library.join(', ')}: is the library linked in? Then it needs its notice`);
      }
    } else if (part.noNotice) {
      if (!quiet.has(part.noNotice)) quiet.set(part.noNotice, new Set());
      quiet.get(part.noNotice).add(entry.pkg);
    } else {
      problems.push(`packaging/third-party.mjs says nothing usable of ${entry.pkg}`);
    }
  }
  if (problems.length > 0) fail('\n  ' + [...new Set(problems)].join('\n  '));
  return { noticed, quiet };
}

// --- Debian copyright files --------------------------------------------------

// A copyright file's paragraphs, each with its text and fields
// (name -> { first, rest: continuation lines }).
function paragraphs(text) {
  return text.replace(/\r/g, '').split(/\n[ \t]*\n/).map((raw) => raw.replace(/^\n+|\n+$/g, ''))
      .filter(Boolean).map((raw) => {
        const fields = new Map();
        let current = null;
        for (const line of raw.split('\n')) {
          const match = /^([A-Za-z-]+):[ \t]?(.*)$/.exec(line);
          if (match && !/^\s/.test(line)) {
            current = { first: match[2].trim(), rest: [] };
            fields.set(match[1], current);
          } else if (current) {
            current.rest.push(line);
          }
        }
        return { raw, fields };
      });
}

const sameText = (a, b) => a.map((l) => l.trim()).join('\n') === b.map((l) => l.trim()).join('\n');

function licenceNames(expression) {
  return expression.split(/[\s,()]+/).filter((word) => word && !/^(and|or|with|exception)$/i.test(word));
}

// A notice as it is taken from its copyright file: the paragraphs of the
// code that goes in, and the text of each licence they name.
function takeNotice(id, notice) {
  if (!existsSync(notice.copyright)) fail(`the notice ${id} comes from ${notice.copyright}, which is not here`);
  const all = paragraphs(readFileSync(notice.copyright, 'utf8'));
  const files = all.filter((p) => p.fields.has('Files'));
  const taken = notice.take
    ? files.filter((p) => notice.take.some((pattern) => pattern.test(p.raw.split('\n')[0]) || pattern.test(p.raw)))
    : files.filter((p) => !/^debian\//.test(p.fields.get('Files').first));
  if (taken.length === 0) fail(`${notice.copyright} has none of the paragraphs of ${id} where they were`);
  const licences = new Map();  // name -> text lines (with their leading space)
  for (const paragraph of taken) {
    const licence = paragraph.fields.get('License');
    if (!licence) continue;
    paragraph.expression = licence.first;
    if (licence.rest.some((line) => line.trim() !== '')) {
      // A text of its own: under its name, or another where the name has
      // another text already.
      let name = licence.first;
      for (let n = 2; licences.has(name) && !sameText(licences.get(name), licence.rest); ++n) {
        name = `${licence.first}-${n}`;
      }
      licences.set(name, licence.rest);
      paragraph.expression = name;
      continue;
    }
    for (const name of licenceNames(licence.first)) {
      if (licences.has(name)) continue;
      const standalone = all.find((p) => !p.fields.has('Files') && p.fields.get('License')?.first === name) ??
                         all.find((p) => p.fields.get('License')?.first === name &&
                                         p.fields.get('License').rest.some((line) => line.trim() !== ''));
      if (!standalone) fail(`${notice.copyright} names the licence ${name} without its text`);
      licences.set(name, standalone.fields.get('License').rest);
    }
  }
  const copyrights = taken.flatMap((p) => {
    const field = p.fields.get('Copyright');
    return field ? [field.first, ...field.rest].map((line) => line.trim()).filter(Boolean) : [];
  });
  return { id, name: notice.name, about: notice.about, copyright: notice.copyright, taken, licences, copyrights };
}

// The common licences the notices refer to by their Debian path.
function commonLicences(text) {
  return [...new Set([...text.matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9.+-]+)/g)].map((m) => m[1]))]
      .sort();
}

const wrap = (text, width = 76, indent = '') => {
  const lines = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    if (line && (line + ' ' + word).length > width) {
      lines.push(line);
      line = indent + word;
    } else {
      line = line ? line + ' ' + word : indent + word;
    }
  }
  if (line) lines.push(line);
  return lines;
};

// --- write -------------------------------------------------------------------

function byFile(noticed, taken) {
  // The shipped files, each with the notices that go with it, grouped by
  // the same set of notices.
  const files = new Map();
  for (const [id, shipped] of noticed) {
    for (const file of shipped) {
      if (!files.has(file)) files.set(file, []);
      files.get(file).push(id);
    }
  }
  const groups = new Map();
  for (const [file, ids] of [...files].sort()) {
    const key = ids.sort().join(' ');
    if (!groups.has(key)) groups.set(key, { ids: ids.map((id) => taken.get(id)), files: [] });
    groups.get(key).files.push(file);
  }
  return [...groups.values()];
}

function quietLines(quiet) {
  return [...quiet].sort().flatMap(([why, packages]) => [`${[...packages].sort().join(', ')}: ${why}.`]);
}

function writeZip(template, noticed, quiet, taken) {
  const contents = [];
  for (const group of byFile(noticed, taken)) {
    contents.push(`${group.files.join(', ')}:`);
    for (const notice of group.ids) contents.push(...wrap(notice.about, 76, '    ').map((l, i) => i ? l : '  - ' + l.trim()));
  }
  contents.push('', 'Carried with no notice asked for:');
  for (const line of quietLines(quiet)) contents.push(...wrap(line, 76, '    ').map((l, i) => i ? l : '  - ' + l.trim()));
  let text = template.replace('@CONTENTS@', contents.join('\n'));
  const sections = [];
  for (const notice of [...taken.values()].filter((n) => noticed.has(n.id))) {
    const heading = `${notice.name} (${notice.copyright})`;
    sections.push(`${heading}\n${'-'.repeat(Math.min(heading.length, 76))}\n`);
    sections.push(notice.taken.map((p) => p.raw).join('\n\n') + '\n');
    for (const [name, lines] of notice.licences) {
      if (notice.taken.some((p) => p.expression === name && p.fields.get('License').rest.length)) {
        continue;  // its text is in its paragraph
      }
      sections.push(`License: ${name}\n${lines.join('\n')}\n`);
    }
  }
  text += '\n' + sections.join('\n');
  const common = commonLicences(text);
  if (common.length > 0) {
    text += '\nThe licences the notices above find in /usr/share/common-licenses on Debian\n' +
            '==========================================================================\n';
    for (const name of common) {
      const path = `/usr/share/common-licenses/${name}`;
      if (!existsSync(path)) fail(`a notice refers to ${path}, which is not here`);
      text += `\n${name}\n${'-'.repeat(name.length)}\n\n${readFileSync(path, 'utf8').replace(/\r/g, '')}`;
    }
  }
  return text.replace(/\n*$/, '\n');
}

function continuation(lines) {
  return lines.map((line) => (line.trim() === '' ? ' .' : line.startsWith(' ') ? line : ' ' + line));
}

function writeDeb(template, noticed, quiet, taken) {
  const comment = [];
  for (const line of quietLines(quiet)) comment.push(...wrap(line, 75, ' '));
  // Licence names as each notice uses them, made unique across notices
  // whose texts differ.
  const licenceTexts = new Map();  // name -> lines, starting with the template's own
  for (const paragraph of paragraphs(template)) {
    const licence = paragraph.fields.get('License');
    if (!paragraph.fields.has('Files') && licence?.rest.length) licenceTexts.set(licence.first, licence.rest);
  }
  const ownLicences = licenceTexts.size;
  const renamed = new Map();       // notice id -> Map(name -> name in this file)
  for (const notice of taken.values()) {
    if (!noticed.has(notice.id)) continue;
    const names = new Map();
    for (const [name, lines] of notice.licences) {
      let unique = name;
      const same = (other) => sameText(other, lines);
      if (licenceTexts.has(name) && !same(licenceTexts.get(name))) unique = `${name}-${notice.id}`;
      if (!licenceTexts.has(unique)) licenceTexts.set(unique, lines);
      names.set(name, unique);
    }
    renamed.set(notice.id, names);
  }
  const expression = (notice, paragraph) => {
    const first = paragraph.expression;
    if (!first) return null;
    const names = renamed.get(notice.id);
    const text = names.has(first) ? names.get(first)
                                  : first.replace(/[^\s,()]+/g, (word) => names.get(word) ?? word);
    return / or /i.test(text) ? `(${text})` : text;
  };
  const files = [];
  for (const group of byFile(noticed, taken)) {
    const copyrights = [...new Set(group.ids.flatMap((notice) => notice.copyrights))];
    const licences = [...new Set(group.ids.flatMap((notice) => notice.taken.map((p) => expression(notice, p))
        .filter(Boolean)))];
    files.push([
      `Files: ${group.files.join('\n ')}`,
      `Copyright: 2026 the nitrate developers`, ...copyrights.map((line) => ` ${line}`),
      `License: ${['Expat', ...licences].join(' and ')}`,
      'Comment:', ...group.ids.flatMap((notice) => wrap(`${notice.about}; as ${notice.copyright} gives it.`, 75, ' ')),
    ].join('\n'));
  }
  const licences = [...licenceTexts].slice(ownLicences)
      .map(([name, lines]) => `License: ${name}\n${continuation(lines).join('\n')}`);
  return template.replace('@NO_NOTICE@', comment.join('\n'))
      .replace('@FILES@', files.join('\n\n'))
      .replace('@LICENSES@', licences.join('\n\n'))
      .replace(/\n*$/, '\n');
}

async function write([mode, listingPath, templatePath, out, tablePath = defaultTable]) {
  const table = await loadTable(tablePath);
  const { noticed, quiet } = account(readListing(listingPath), table);
  const taken = new Map(Object.entries(table.notices).filter(([id]) => noticed.has(id))
      .map(([id, notice]) => [id, takeNotice(id, notice)]));
  const template = readFileSync(templatePath, 'utf8');
  const text = mode === 'zip' ? writeZip(template, noticed, quiet, taken) : writeDeb(template, noticed, quiet, taken);
  writeFileSync(out, mode === 'zip' ? text.replace(/\n/g, '\r\n') : text);
}

// --- check -------------------------------------------------------------------

const words = (text) => text.replace(/\r/g, '').replace(/^ \.$/gm, '').replace(/\s+/g, ' ').trim();

async function check([mode, listingPath, noticesPath, tablePath = defaultTable]) {
  const table = await loadTable(tablePath);
  const { noticed } = account(readListing(listingPath), table);
  const shipped = words(readFileSync(noticesPath, 'utf8'));
  const problems = [];
  for (const [id, files] of noticed) {
    const notice = takeNotice(id, table.notices[id]);
    for (const line of notice.copyrights) {
      if (!shipped.includes(words(line))) problems.push(`${id}: the copyright "${line}" is missing`);
    }
    for (const [name, lines] of notice.licences) {
      if (!shipped.includes(words(lines.join('\n')))) problems.push(`${id}: the text of the licence ${name} is missing`);
    }
    if (mode === 'deb') {
      for (const file of files) if (!shipped.includes(file)) problems.push(`${id}: ${file} is not named`);
    }
  }
  if (problems.length > 0) fail(`${noticesPath} lacks notices:\n  ` + [...new Set(problems)].join('\n  '));
  console.log(`${noticesPath}: the notices of ${[...noticed.keys()].sort().join(', ')} for ` +
              `${[...new Set([...noticed.values()].flatMap((s) => [...s]))].sort().join(', ')}`);
}

const [command, ...args] = process.argv.slice(2);
if (command === 'list') list(args);
else if (command === 'write') await write(args);
else if (command === 'check') await check(args);
else fail('usage: third-party-notices.mjs list|write|check ...');
