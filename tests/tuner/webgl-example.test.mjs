// Serves the folder that holds webgl-example.html and the nitrate-webgl
// package (nitrate-webgl/) on a local port, as a game maker tries it, and
// opens the example in the system's Chromium (its software GPU): it
// animates, has no page errors, and asks for nothing outside that folder.
//   FOLDER=.../webgl node --test webgl-example.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join, normalize, resolve, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { collectProblems, launchWithSoftwareGpu } from './find-chromium.mjs';

const folder = resolve(process.env.FOLDER ?? '');
assert.ok(process.env.FOLDER, 'FOLDER names the folder with webgl-example.html and nitrate-webgl/');
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8' };

let server, origin, browser, tab;
const problems = [], requests = [], served = [];

before(async () => {
  // Files of the folder only; anything else is a 404.
  server = createServer(async (request, response) => {
    const path = normalize(join(folder, decodeURIComponent(new URL(request.url, 'http://here').pathname)));
    try {
      if (!path.startsWith(folder + sep)) throw new Error('outside');
      const body = await readFile(path);
      response.writeHead(200, { 'content-type': types[path.slice(path.lastIndexOf('.'))] ?? 'application/octet-stream' });
      response.end(body);
      served.push(path.slice(folder.length + 1));
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchWithSoftwareGpu(chromium);
  tab = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  collectProblems(tab, problems);
  tab.on('request', (request) => requests.push(request.url()));
});

after(async () => {
  await browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
});

// The canvas as the user sees it, a few times over a second.
async function shots(count) {
  const taken = [];
  for (let i = 0; i < count; ++i) {
    taken.push((await tab.locator('#screen').screenshot()).toString('base64'));
    await tab.waitForTimeout(250);
  }
  return taken;
}

test('the example, served from its folder, animates the film with no errors and asks for nothing elsewhere', async () => {
  await tab.goto(`${origin}/webgl-example.html`);
  await tab.waitForFunction(() => /^nitrate-webgl\.js \d/.test(document.getElementById('status').textContent),
                            null, { timeout: 30000 });
  const playing = await shots(4);
  assert.ok(new Set(playing).size >= 3, `only ${new Set(playing).size} of 4 frames differ`);

  // Another look through its control, and the effect off: still drawing, still animating.
  await tab.selectOption('#look', 'ancient');
  assert.ok(new Set(await shots(3)).size >= 2, 'the ancient look does not animate');
  await tab.focus('#on');
  await tab.keyboard.press('Space');
  assert.equal(await tab.isChecked('#on'), false);
  const plain = await shots(2);
  assert.equal(new Set(plain).size, 2, 'the scene without the effect does not animate');
  assert.ok(!playing.some((shot) => plain.includes(shot)), 'the effect changed nothing');

  assert.deepEqual(problems, []);
  assert.ok(requests.length > 0);
  assert.deepEqual(requests.filter((url) => !url.startsWith(`${origin}/`)), [], 'requests outside the folder');
  assert.ok(served.includes('webgl-example.html') && served.includes('nitrate-webgl/nitrate-webgl.js'), `served: ${served}`);
});
