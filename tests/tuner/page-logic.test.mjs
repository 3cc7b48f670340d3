// The tuner page's own logic under Node.js, on the page's real engine: what
// the settings hold and how an edit changes them, links read by what they
// say, the draws since a start, the choice of engine, the keys, and
// pictures read as the tool reads them (against the tool itself). And the
// WebGL module's engine: a film resized keeps its scratches on the picture.
// And the sizes the docs give, against the built files.
//   ENGINE=.../nitrate_tuner_simd FILM_ENGINE=.../nitrate_film_engine TOOL=.../nitrate OUT=folder \
//     PAGE=.../nitrate-tuner.html PACKAGE=.../nitrate-webgl node --test page-logic.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { Engine } from '../../tuner/engine.js';
import { pickEngine, Trial, TRIAL_FRAMES } from '../../tuner/engine-pick.js';
import { keyAction } from '../../tuner/keys.js';
import { linkTo, readLink, sameTexts } from '../../tuner/links.js';
import { decodePng } from '../../tuner/png.js';
import { PageSettings } from '../../tuner/settings-state.js';
import { Story } from '../../tuner/story.js';
import { engineJson, engineText, startEngine } from '../../webgl/engines.js';
import { pngBytes, writePng } from './png-files.mjs';

const { ENGINE: enginePath, FILM_ENGINE: filmEnginePath, TOOL: tool, OUT: out, PAGE: page, PACKAGE: webglPackage } = process.env;
assert.ok(enginePath && filmEnginePath && tool && out && page && webglPackage,
          'ENGINE, FILM_ENGINE, TOOL, OUT, PAGE and PACKAGE name both engines, the tool, a folder, the page and the package');
mkdirSync(out, { recursive: true });
const work = mkdtempSync(join(out, 'page-logic-'));
after(() => rmSync(work, { recursive: true, force: true }));

let engine;
before(async () => { engine = await Engine.start(readFileSync(enginePath)); });

const fresh = () => new PageSettings(engine);
const weaveRow = (settings) => settings.values[0];

test('"Effect on" is the effect\'s state: off exactly while the weave is negative, on again with the last weave it had on', () => {
  const settings = fresh();
  assert.equal(settings.look, 'classic');
  const weave = weaveRow(settings);
  const cases = [
    // what the user does, then the weave and the box
    [(s) => s.setValue(weave, 6), 6, true],
    [(s) => s.setOn(false), -1, false],
    [(s) => s.setOn(true), 6, true],
    [(s) => s.setValue(weave, -5), -5, false],
    [(s) => s.setOn(false), -5, false],
    [(s) => s.setOn(true), 6, true],
    [(s) => s.loadSetCommand('s,-1,2,1,100,150,5'), -1, false],
    [(s) => s.setOn(true), 6, true],
    [(s) => s.loadSetCommand('s,2,2,1,100,150,5'), 2, true],
    [(s) => s.setOn(false), -1, false],
    [(s) => s.pickLook('old'), settings.engine.resolve({ look: 'old' }).values[0], true],
    [(s) => s.setValue(weave, 0), 0, true],
    [(s) => s.setOn(false), -1, false],
    [(s) => s.setOn(true), 0, true],
  ];
  for (const [i, [edit, expected, on]] of cases.entries()) {
    edit(settings);
    assert.deepEqual([settings.valueOf(weave), settings.on], [expected, on], `step ${i}`);
    assert.match(settings.setCommand(), new RegExp(`^s,${expected},`));
  }
  // Kept across a reload and in a link, off with weave -5: on gives the user's weave back.
  settings.setValue(weave, 4);
  settings.setValue(weave, -5);
  const link = new URL(linkTo('file:///page.html', settings.keptTexts({ link: true })));
  for (const texts of [settings.keptTexts(), Object.fromEntries(readLink(link.hash, settings.keptNames()).given)]) {
    const reloaded = fresh();
    assert.deepEqual(reloaded.restore(new Map(Object.entries(texts))), []);
    assert.equal(reloaded.on, false);
    reloaded.setOn(true);
    assert.equal(reloaded.valueOf(weaveRow(reloaded)), 4);
  }
});

test('a link is read by what it says: escaped or not, in any order, under earlier names, or shortened', () => {
  const settings = fresh();
  settings.loadSetCommand('s,5,4,3,200,100,2');
  settings.hold(settings.row('seed'), '4242');
  settings.hold(settings.row('every-draw'), '1');
  settings.hold(settings.row('tick-rate'), '12');
  settings.setTone('336699');
  const made = linkTo('file:///page.html', settings.keptTexts({ link: true }));
  const meaning = settings.keptTexts({ link: true });
  const [address, fragment] = made.split('#');
  const pairs = fragment.split('&');
  const earlier = { 'every-draw': 'startup', 'tick-rate': 'tickrate', 'draw-rate': 'drawrate' };
  const spellings = {
    'as the page makes it': made,
    'commas as chat programs show them': `${address}#${fragment.replace(/%2C/g, ',')}`,
    'its fields in another order': `${address}#${[...pairs].reverse().join('&')}`,
    "the earlier page's names": `${address}#${pairs.map((pair) => {
      const [name, text] = pair.split('=');
      return `${earlier[name] ?? name}=${text}`;
    }).join('&')}`,
    'escaped otherwise': `${address}#${pairs.map((pair) => pair.replace(/=(.*)/, (_, text) => `=${encodeURIComponent(decodeURIComponent(text))}`)).join('&')}`,
  };
  for (const [how, link] of Object.entries(spellings)) {
    const read = readLink(new URL(link).hash, settings.keptNames());
    assert.equal(read.linked, true, how);
    assert.deepEqual(read.unknown, [], how);
    const opened = fresh();
    assert.deepEqual(opened.restore(read.given), [], how);
    assert.ok(sameTexts(opened.keptTexts({ link: true }), meaning), `${how}: ${JSON.stringify(opened.keptTexts({ link: true }))}`);
  }
  // A shortened link, some of the settings only: the rest as the page starts.
  const short = readLink('#set=s,5,4,3,200,100,2&seed=4242', settings.keptNames());
  assert.equal(short.linked, true);
  const opened = fresh();
  opened.restore(short.given);
  assert.equal(opened.setCommand(), 's,5,4,3,200,100,2');
  assert.equal(opened.text('seed'), '4242');
  assert.equal(opened.text('tick-rate'), fresh().text('tick-rate'));
  // A fragment of nothing the page keeps is no link; one thing it does not know is named.
  assert.equal(readLink('#section-2', settings.keptNames()).linked, false);
  assert.deepEqual(readLink('#look=old&speed=9', settings.keptNames()).unknown, [['speed', '9']]);
  // The engine picked is no part of a link.
  assert.ok(!('engine' in settings.keptTexts({ link: true })) && 'engine' in settings.keptTexts());
  assert.ok(!sameTexts({ a: '1' }, { a: '1', b: '2' }) && !sameTexts({ a: '1' }, { a: '2' }) && sameTexts({ a: '1', b: '2' }, { b: '2', a: '1' }));
});

test('what cannot be kept is named and left as the page starts', () => {
  const settings = fresh();
  const refused = settings.restore(new Map([['seed', '0'], ['engine', 'quantum'], ['weave-when-on', '-3'], ['tick-rate', '300'],
                                            ['look', 'old']]));
  assert.equal(refused.length, 4, refused.join('; '));
  for (const said of [/the seed must not be 0/, /"300" is not a tick rate/, /"quantum" is not an engine here: auto, gpu, cpu/,
                      /"-3" is not a weave the effect has on/]) {
    assert.ok(refused.some((text) => said.test(text)), `${said} in ${refused.join('; ')}`);
  }
  assert.equal(settings.text('look'), 'old');
  assert.equal(settings.text('seed'), fresh().text('seed'));
});

test('the draws since a start: which made new frames, with every draw a new frame or not, and made again in order', () => {
  const story = new Story(4);
  for (const step of ['tick', 'draw', 'draw', 'tick', 'tick', 'draw', 'draw']) story[step]();
  assert.deepEqual([story.draws, story.made(false), story.made(true), story.whole], [4, '1010', '1111', true]);
  assert.deepEqual([...story.again()], [{ tick: true, last: false }, { tick: false, last: false }, { tick: true, last: false },
                                        { tick: false, last: true }]);
  story.tick();
  for (let i = 0; i < 3; ++i) story.draw();
  // More draws than the tool makes: the first are kept, and the rest cannot be made again.
  assert.deepEqual([story.draws, story.made(false), story.whole], [7, '10101', false]);
  story.clear();
  assert.deepEqual([story.draws, story.made(false), story.whole, story.ticks], [0, '', false, 0]);
});

test('Automatic takes the engine that paints faster here, and says why; an engine asked for that cannot paint is said', () => {
  const swiftShader = 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)';
  const cases = [
    [{ choice: 'auto', renderer: swiftShader }, 'cpu', /^faster than this browser's software WebGL2 \(SwiftShader\)$/],
    [{ choice: 'auto', renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' }, 'cpu', /^faster than this browser's software WebGL2 \(llvmpipe\)$/],
    [{ choice: 'auto', renderer: 'ANGLE (NVIDIA GeForce RTX 3060)' }, 'trial', /timing both engines/],
    [{ choice: 'auto', renderer: 'a GPU', timed: { cpu: 4, gpu: 1.5 } }, 'gpu', /^faster than the CPU here \(1\.5 ms against 4\.0 ms a frame\)$/],
    [{ choice: 'auto', renderer: 'a GPU', timed: { cpu: 4, gpu: 90 } }, 'cpu', /^faster than this browser's WebGL2 here \(4\.0 ms against 90 ms/],
    [{ choice: 'auto', renderer: swiftShader, gpuProblem: 'the browser took the GPU context away' }, 'cpu',
     /^Automatic took the CPU, as the browser took the GPU context away$/],
    [{ choice: 'auto', renderer: swiftShader, cpuProblem: 'this browser gives the page no 2D canvas' }, 'gpu',
     /^Automatic took the GPU, as this browser gives the page no 2D canvas$/],
    [{ choice: 'gpu', renderer: swiftShader }, 'gpu', /^$/],
    [{ choice: 'gpu', gpuProblem: 'a shader did not compile' }, 'cpu', /^the GPU cannot paint here, as a shader did not compile$/],
    [{ choice: 'cpu', renderer: 'a GPU', timed: { cpu: 40, gpu: 1 } }, 'cpu', /^$/],
  ];
  for (const [given, engine, why] of cases) {
    const picked = pickEngine(given);
    assert.equal(picked.engine, engine, JSON.stringify(given));
    assert.match(picked.why, why, JSON.stringify(given));
  }
  // The trial: the engines take turns, the first frame of each left out.
  const trial = new Trial();
  const times = { gpu: [50, 2, 3], cpu: [9, 5, 4] };
  const order = [];
  while (!trial.timed) {
    const next = trial.next;
    order.push(next);
    trial.took(next, times[next][trial.times[next].length]);
  }
  assert.equal(order.length, 2 * TRIAL_FRAMES);
  assert.deepEqual(order.slice(0, 2), ['gpu', 'cpu']);
  assert.deepEqual(trial.timed, { gpu: 2, cpu: 4 });
});

test('a key acts where the focused control does not take it: space on a slider plays, Enter held on compare compares', () => {
  const cases = [
    [{ key: ' ', kind: 'range' }, 'play'],
    [{ key: ' ', kind: 'other' }, 'play'],
    [{ key: ' ', kind: 'button' }, null],
    [{ key: ' ', kind: 'check' }, null],
    [{ key: ' ', kind: 'text' }, null],
    [{ key: ' ', kind: 'compare' }, 'compare'],
    [{ key: ' ', kind: 'compare', repeat: true }, null],
    [{ key: ' ', kind: 'compare', down: false }, 'release'],
    [{ key: 'Enter', kind: 'compare' }, 'compare'],
    [{ key: 'Enter', kind: 'compare', down: false }, 'release'],
    [{ key: 'Enter', kind: 'button' }, null],
    [{ key: 'ArrowRight', kind: 'range' }, null],
    [{ key: 'ArrowRight', kind: 'button' }, 'step'],
    [{ key: 'ArrowRight', kind: 'text' }, null],
    [{ key: 'R', kind: 'check' }, 'redraw'],
    [{ key: 'r', kind: 'text' }, null],
    [{ key: 'C', kind: 'range' }, 'compare'],
    [{ key: 'c', kind: 'other', repeat: true }, null],
    [{ key: 'c', kind: 'other', down: false }, 'release'],
    [{ key: 'c', kind: 'text' }, null],
    [{ key: 'r', kind: 'other', modified: true }, null],
  ];
  for (const [given, action] of cases) assert.equal(keyAction(given), action, JSON.stringify(given));
});

test('the engine says what starts the effect afresh: a seed or the start-up flag, and nothing else', () => {
  const settings = fresh();
  engine.builtInPicture();
  assert.ok(engine.apply(settings.choices(), true), engine.problem);
  const changed = (edit) => {
    const other = fresh();
    edit(other);
    return engine.startsAfresh(other.choices());
  };
  assert.equal(changed(() => {}), false);
  assert.equal(changed((s) => s.hold(s.row('seed'), '99')), true);
  assert.equal(changed((s) => s.hold(s.row('every-draw'), '1')), true);
  assert.equal(changed((s) => s.setValue(s.values[1], 40)), false);
  assert.equal(changed((s) => { s.setTone('mono'); s.hold(s.row('vignette'), '0.5'); s.hold(s.row('scale'), '2'); }), false);
  // The names of the lines the page writes and the plan's layout come from the engine.
  assert.deepEqual(Object.keys(engine.lineNames).sort(), ['draws', 'made', 'picture', 'resent', 'startup']);
  assert.equal(engine.planLayout.words.layout, 0);
  assert.ok(engine.planLayout.words.rowGrain > engine.planLayout.words.scratches);
});

// The tool's reading of a PNG picture: its frame with the effect off.
function toolReads(path) {
  const folder = join(work, 'tool');
  rmSync(folder, { recursive: true, force: true });
  execFileSync(tool, ['preview', path, '--set', 's,-1,0,0,0,0,0', '--scale', '1', '--frames', '1', '--outputs', 'frames',
                      '--out', folder], { stdio: 'pipe' });
  return execFileSync('ffmpeg', ['-v', 'error', '-i', join(folder, 'frame-0001.png'), '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
}

test('every kind of PNG is read as the tool reads it: 16-bit samples rounded, palettes, transparency, interlacing', async () => {
  const width = 37, height = 23;
  // Samples that run through every value, low bytes included.
  const wave = (x, y, c, most) => ((x * 2654435761 + y * 40503 + c * 9973) >>> 7) % (most + 1);
  const kinds = [];
  for (const [type, depths] of [[0, [1, 2, 4, 8, 16]], [2, [8, 16]], [3, [1, 2, 4, 8]], [4, [8, 16]], [6, [8, 16]]]) {
    for (const depth of depths) kinds.push({ type, depth });
  }
  const cases = [
    ...kinds.map((kind) => ({ ...kind, interlaced: false })),
    ...kinds.filter(({ depth }) => depth !== 8).map((kind) => ({ ...kind, interlaced: true })),
    { type: 0, depth: 16, transparency: [0x12, 0x34], keyed: true },
    { type: 2, depth: 16, transparency: [0, 3, 0, 5, 0, 7], keyed: true },
    { type: 2, depth: 8, transparency: [0, 3, 0, 5, 0, 7], keyed: true },
    { type: 0, depth: 4, transparency: [0, 9], keyed: true },
    { type: 3, depth: 8, transparency: [0, 60, 128, 200] },
  ];
  for (const { type, depth, interlaced = false, transparency, keyed } of cases) {
    const most = 2 ** depth - 1;
    const entries = type === 3 ? Math.min(2 ** depth, 40) : 0;
    const palette = type === 3 ? Array.from({ length: entries }, (_, i) => [(i * 53) & 255, (i * 91 + 17) & 255, (i * 29 + 200) & 255]) : undefined;
    // A keyed colour appears every few pixels, so that the key is met.
    const key = keyed ? transparency.filter((_, i) => i % 2 === 1).map((low, i) => (transparency[2 * i] << 8) | low) : null;
    const sample = (x, y, c) => (key && (x + y) % 5 === 0 ? key[c] : type === 3 ? wave(x, y, c, entries - 1) : wave(x, y, c, most));
    const name = `png-${type}-${depth}${interlaced ? '-interlaced' : ''}${transparency ? '-trns' : ''}.png`;
    const path = writePng(join(work, name), { width, height, type, depth, interlaced, palette, transparency, sample,
                                              filter: (y) => y % 5 });
    const decoded = await decodePng(new Uint8Array(readFileSync(path)), { onBlack: true });
    const rgb = Buffer.alloc(3 * width * height);
    for (let p = 0; p < width * height; ++p) rgb.set(decoded.rgba.subarray(4 * p, 4 * p + 3), 3 * p);
    const tool = toolReads(path);
    const at = rgb.findIndex((byte, i) => byte !== tool[i]);
    assert.equal(at, -1, `${name}: pixel ${Math.floor(at / 3)} channel ${at % 3}: ${rgb[at]} against the tool's ${tool[at]}`);
    assert.ok(decoded.rgba.every((byte, i) => i % 4 !== 3 || byte === 255), `${name}: not opaque on black`);
  }
  // A sheet keeps its alpha and its colours, also where half transparent.
  const sheet = await decodePng(pngBytes({ width: 2, height: 1, type: 6, depth: 16,
                                           sample: (x, y, c) => [[0x8081, 0x7f7f, 0x0180, 0x8000], [0xffff, 0, 0x1234, 0x00ff]][x][c] }));
  assert.deepEqual([...sheet.rgba], [128, 127, 1, 128, 255, 0, 18, 1]);
  // What is not a PNG is left to the browser; a broken one is refused as the tool refuses it.
  assert.equal(await decodePng(new TextEncoder().encode('not a picture at all')), null);
  const good = pngBytes({ width: 8, height: 8, sample: () => 7 });
  const broken = Buffer.from(good);
  broken[broken.length - 20] ^= 0xFF;
  await assert.rejects(decodePng(broken), /^Error: broken PNG picture \(IDAT: CRC error\)$/);
  await assert.rejects(decodePng(good.subarray(0, 40)), /^Error: broken PNG picture/);
});

test('a film resized narrower keeps its scratches on the picture', async () => {
  const calls = await startEngine(readFileSync(filmEnginePath));
  const { words } = engineJson(calls.memory, calls.film_describe()).plan;
  const choose = (name, text) => {
    const bytes = new TextEncoder().encode(name + text);
    new Uint8Array(calls.memory.buffer, calls.film_text(bytes.length), bytes.length).set(bytes);
    assert.equal(engineText(calls.memory, calls.film_choose(new TextEncoder().encode(name).length)), '');
  };
  calls.film_draft(0);
  choose('set', 's,3,2,1,800,0,0');
  choose('seed', '17');
  assert.equal(calls.film_start(640, 64), 1);
  const plan = () => new Int32Array(calls.memory.buffer, calls.film_plan(), calls.film_plan_words());
  const columns = (width) => {
    const shown = plan();
    assert.equal(shown[words.width], width);
    return Array.from({ length: shown[words.scratchCount] }, (_, i) => shown[words.scratches + 4 * i]);
  };
  let wide = [];
  for (let frame = 0; frame < 40 && !wide.some((column) => column >= 100); ++frame) {
    calls.film_tick();
    wide = columns(640);
  }
  assert.ok(wide.some((column) => column >= 100), `no scratch beyond column 100: ${wide}`);
  calls.film_tick();
  assert.equal(calls.film_resize(100, 64), 1);
  const narrow = columns(100);
  assert.ok(narrow.length > 0 && narrow.every((column) => column >= 0 && column < 100), `columns ${narrow} on 100 pixels`);
  // A size the effect does not take is refused, and the film stays as it was.
  assert.equal(calls.film_resize(5, 64), 0);
  assert.match(engineText(calls.memory, calls.film_problem()), /^a 5x64 picture is outside what the effect supports/);
  assert.deepEqual(columns(100).length, narrow.length);
});

test('the sizes the docs give are the built files\', to the nearest 10 KB', () => {
  const docs = (name) => readFileSync(new URL(`../../docs/${name}`, import.meta.url), 'utf8');
  const said = [
    ['tuner.md', /`nitrate-tuner\.html` is one self-contained file \(about (\d+) KB\)/, page],
    ['webgl.md', /compiled to WebAssembly \(about (\d+) KB\)/, filmEnginePath],
    ['webgl.md', /`nitrate-webgl\.js` is about (\d+) KB/, join(webglPackage, 'nitrate-webgl.js')],
  ];
  for (const [name, sentence, file] of said) {
    const found = new RegExp(sentence.source.replace(/ /g, '\\s+')).exec(docs(name));
    assert.ok(found, `${name}: ${sentence}`);
    const size = Math.round(statSync(file).size / 1024 / 10) * 10;
    assert.equal(Number(found[1]), size, `${name} gives ${found[1]} KB for ${file}, of ${statSync(file).size} bytes`);
  }
});
