// The tuner page's CPU engine timed as the page times it, beside a copy of
// the frame in the same tab: the built page opened in the system's
// Chromium, a 1920x1080 picture made by ffmpeg, the classic look played at
// 60 draws a second, the page's own median effect time read from its
// status line, then the fastest of many copies of the frame's RGBA bytes
// (TypedArray.set, the least a frame of the page costs), and their ratio.
//   PAGE=build/wasm/tuner/nitrate-tuner.html node bench/page_bench.mjs
// (run `npm ci --prefix tests/tuner` first, for playwright-core).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const require = createRequire(new URL('../tests/tuner/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const { findChromium } = await import('../tests/tuner/find-chromium.mjs');

const page = process.env.PAGE;
if (!page) throw new Error('PAGE names the built tuner page (build/wasm/tuner/nitrate-tuner.html)');
const [width, height] = [1920, 1080];
const folder = mkdtempSync(join(tmpdir(), 'nitrate-page-bench-'));
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
         '--disable-sync'],
});
try {
  const picture = join(folder, 'shot.png');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}`,
                          '-frames:v', '1', picture]);
  const tab = await browser.newPage();
  await tab.goto(pathToFileURL(page).href);
  await tab.waitForFunction(() => document.querySelector('#level').textContent !== '');
  await tab.selectOption('#engine', 'cpu');
  await tab.setInputFiles('#picture', picture);
  await tab.waitForFunction(() => document.querySelector('#status').textContent.startsWith('shot.png'));
  await tab.selectOption('#look', 'classic');
  await tab.fill('#draw-rate', '60');
  await tab.fill('#tick-rate', '60');
  if ((await tab.textContent('#play')) === 'Play') await tab.click('#play');
  await tab.waitForTimeout(4000);
  const effect = await tab.textContent('#drawtime'), frame = await tab.textContent('#frametime');
  const level = await tab.textContent('#level');
  // The same without the tone, and without the vignette too: what they cost.
  const parts = [];
  if (process.env.PARTS) {
    await tab.selectOption('#tone', 'none');
    await tab.waitForTimeout(4000);
    parts.push(`without the tone: ${await tab.textContent('#drawtime')}`);
    await tab.locator('#vignette').evaluate((slider) => {
      slider.value = '0';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await tab.waitForTimeout(4000);
    parts.push(`without the vignette either: ${await tab.textContent('#drawtime')}`);
  }
  await tab.click('#play');
  const copy = await tab.evaluate((bytes) => {
    const from = new Uint8Array(bytes), to = new Uint8Array(bytes);
    for (let k = 0; k < bytes; ++k) from[k] = (k * 2654435761) >>> 24;
    // The page's clock is coarse (0.1 ms): each run times 25 copies.
    let fastest = Infinity;
    for (let run = 0; run < 20; ++run) {
      const start = performance.now();
      for (let copy = 0; copy < 25; ++copy) (copy % 2 ? from : to).set(copy % 2 ? to : from);
      fastest = Math.min(fastest, (performance.now() - start) / 25);
    }
    return fastest;
  }, 4 * width * height);
  const effectMs = Number(/([0-9.]+) ms/.exec(effect)[1]);
  console.log(`${width}x${height} in Chromium, classic look, ${level}: ${effect} (the page's median), ${frame}`);
  if (parts.length) console.log(parts.join('; '));
  console.log(`a copy of the frame's RGBA bytes in the same tab: ${copy.toFixed(3)} ms (fastest of 20 runs of 25); ` +
              `the effect ${(effectMs / copy).toFixed(2)} times the copy; target: the effect at most 3 ms`);
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
