// The playground in Debian's chromium, driven as a user would: a picture
// opened through the file chooser, effects added and set through the
// controls, and the result canvas compared byte for byte with what the tool
// gives for the command the page shows. With QB_SCREENSHOT=FILE, a
// screenshot of the chain is written there (docs/playground.png).
//   QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package node --test tests/web
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { readBmp } from '../wasm/bmp.mjs';
import { addEffect as addTo, applied as appliedOn, clearChain as clearOn, open as openOn, openPlayground } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(here, '../..');
const TOOL = resolve(ROOT, process.env.QB_TOOL ?? 'build/cli/quibrel');
const PACKAGE = resolve(ROOT, process.env.QB_NPM_PACKAGE ?? 'build-wasm/package');

const work = mkdtempSync(join(tmpdir(), 'quibrel-web-'));
let playground, page, runs = 0;

before(async () => {
  playground = await openPlayground(work, PACKAGE);
  page = playground.page;
  assert.deepEqual(playground.errors, []);
});

after(async () => {
  await playground?.close();
  rmSync(work, { recursive: true, force: true });
});

const applied = (action) => appliedOn(page, action);
const open = (path) => openOn(page, path);
const addEffect = (identifier) => addTo(page, identifier);
const clearChain = () => clearOn(page);

// The result canvas against the tool's output for the command shown.
async function assertResultIsTheTools(source) {
  const command = await page.$eval('#command', (p) => p.textContent);
  const calls = command.split(' ').slice(3).map((c) => c.replace(/^'|'$/g, ''));
  const output = join(work, `out-${runs++}.bmp`);
  execFileSync(TOOL, [source, output, ...calls], { cwd: ROOT });
  const expected = readBmp(output);
  const actual = await page.$eval('#result', (canvas) => ({
    width: canvas.width, height: canvas.height,
    data: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data),
  }));
  assert.equal(`${actual.width} x ${actual.height}`, `${expected.width} x ${expected.height}`, command);
  assert.ok(Buffer.from(actual.data).equals(Buffer.from(expected.data)), `${command}: the canvas differs from the tool's result`);
}

test('every effect, added with its defaults, gives the tool bytes', async () => {
  const source = join(ROOT, 'demo/pictures/original-204x153.bmp');
  await open(source);
  const identifiers = await page.$$eval('#effect-list option', (options) => options.map((o) => o.value));
  assert.ok(identifiers.length >= 40);
  for (const identifier of identifiers) {
    await addEffect(identifier);
    await assertResultIsTheTools(source);
    await clearChain();
  }
});

test('a chain set through its controls and reordered gives the tool bytes', async () => {
  const source = join(work, 'photo.bmp');
  execFileSync(TOOL, ['tests/data/pictures/coffee-600x400.jpg', source], { cwd: ROOT });
  await open(source);
  await addEffect('add_color_noise');
  await addEffect('contrast');
  await addEffect('add_artistic_frame');
  // The contrast's number: typed, as a keyboard user would.
  const number = await page.$('#chain li:nth-child(2) input[type=number]');
  await number.click({ clickCount: 3 });
  await applied(async () => {
    await number.type('-70');
    await page.keyboard.press('Tab');
  });
  await applied(() => page.select('#chain li:nth-child(3) select', 'gsEllipse'));
  await applied(() => page.click('#chain li:nth-child(3) button[aria-label^="Move"]'));
  assert.match(await page.$eval('#command', (p) => p.textContent), /addcolornoise:60 addartisticframe:15,100,gsEllipse,.* contrast:-70/);
  await assertResultIsTheTools(source);
  if (process.env.QB_SCREENSHOT) await page.screenshot({ path: resolve(ROOT, process.env.QB_SCREENSHOT) });
});
