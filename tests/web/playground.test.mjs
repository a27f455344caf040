// The playground in Debian's chromium, driven as a user would: a picture
// opened through the file chooser, effects added and set through the
// controls, and the result canvas compared byte for byte with what the tool
// gives for the command the page shows; and the package's Worker helper on
// its own. With QB_SCREENSHOT=FILE, a screenshot of the chain is written
// there (docs/playground.png).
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

// The result canvas of the playground on `shown` against the tool's output
// for the command shown, run in `folder` (where the command's picture
// arguments lie).
async function assertResultIsTheTools(source, folder = ROOT, shown = page) {
  const command = await shown.$eval('#command', (p) => p.textContent);
  const calls = command.split(' ').slice(3).map((c) => c.replace(/^'|'$/g, ''));
  const output = join(work, `out-${runs++}.bmp`);
  execFileSync(TOOL, [source, output, ...calls], { cwd: folder });
  const expected = readBmp(output);
  const actual = await shown.$eval('#result', (canvas) => ({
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

test('a newly opened picture takes the place of the one before, as the picture and as its argument', async () => {
  const first = join(work, 'first.bmp'), second = join(work, 'second.bmp');
  execFileSync(TOOL, ['--resize', '300x200', 'tests/data/pictures/coffee-600x400.jpg', first], { cwd: ROOT });
  execFileSync(TOOL, ['demo/pictures/original-204x153.bmp', second], { cwd: ROOT });
  await clearChain();
  await open(first);
  await addEffect('sharpen');
  await addEffect('alpha_blend');
  await applied(() => page.select('#chain li:nth-child(2) select', 'opened'));
  assert.match(await page.$eval('#command', (p) => p.textContent), /sharpen alphablend:first\.bmp,/);
  await assertResultIsTheTools(first, work);
  for (const source of [second, first]) {
    await open(source);
    await assertResultIsTheTools(source, work);
  }
});

test('the Worker helper: the caller keeps its picture, a kept one stands for it until released, a result can take an earlier one\'s memory', async () => {
  const outcome = await page.evaluate(async () => {
    const q = await import('/quibrel/index.mjs');
    await q.load();
    const pattern = (width, height, step) =>
      new ImageData(new Uint8ClampedArray(4 * width * height).map((_, i) => (i * step + 11) % 256), width, height);
    const img = pattern(37, 5, 37), other = pattern(11, 7, 13);
    const calls = (source) => ['invert', 'addcolornoise:60', ['alphaBlend', { path: source, alpha: 90 }], 'sharpen'];
    const expected = Array.from(q.apply(img, ...calls(other), { seed: 5 }).data);
    const same = (picture) => JSON.stringify(Array.from(picture.data)) === JSON.stringify(expected);
    const worker = q.createWorker();
    const before = Array.from(img.data);
    const sent = same(await worker.apply(img, ...calls(other), { seed: 5 }));
    const untouched = JSON.stringify(Array.from(img.data)) === JSON.stringify(before)
      && JSON.stringify(Array.from(other.data)) === JSON.stringify(Array.from(pattern(11, 7, 13).data));
    const kept = await worker.keep(img), keptOther = await worker.keep(other);
    const earlier = await worker.apply(kept, ...calls(keptOther), { seed: 5 });
    const fromKept = same(earlier);
    const into = same(await worker.apply(kept, ...calls(keptOther), { seed: 5, into: earlier }));
    const handedOver = earlier.data.length === 0;
    kept.release();
    const refusal = await worker.apply(kept, 'invert').then(() => 'none', (e) => `${e.name}: ${e.reason}`);
    // Released at once, but after the chain sent before, which has it still.
    const racing = worker.apply(img, ...calls(keptOther), { seed: 5 });
    keptOther.release();
    const stillKept = same(await racing);
    worker.terminate();
    const stopped = await worker.apply(img, 'invert').then(() => 'none', (e) => e.reason);
    return { sent, untouched, fromKept, into, handedOver, refusal, stillKept, size: [kept.width, kept.height], stopped };
  });
  assert.deepEqual(outcome, { sent: true, untouched: true, fromKept: true, into: true, handedOver: true,
    refusal: 'ArgumentError: the picture was released, or another worker keeps it', stillKept: true, size: [37, 5],
    stopped: 'the worker was stopped' });
});

// A photograph above the parallel threshold, so that the effects cut it into parts.
const largePhoto = () => {
  const path = join(work, 'large.bmp');
  execFileSync(TOOL, ['tests/data/pictures/coffee-600x400.jpg', path], { cwd: ROOT });
  return path;
};

test('served cross-origin isolated, the effects run on the threaded module and say so', async () => {
  const source = largePhoto();
  await clearChain();
  await open(source);
  const status = await addEffect('gaussian_blur');
  // One thread a processor, up to 8.
  const threads = Math.min(await page.evaluate(() => navigator.hardwareConcurrency), 8);
  assert.match(status, new RegExp(` on ${threads} threads?;`));
  await assertResultIsTheTools(source);
  await clearChain();
});

test('served without isolation, the single-thread module gives the same bytes', async () => {
  const plain = await openPlayground(mkdtempSync(join(work, 'plain-')), PACKAGE, { isolated: false });
  try {
    assert.deepEqual(plain.errors, []);
    assert.equal(await plain.page.evaluate(() => globalThis.crossOriginIsolated), false);
    const source = largePhoto();
    await openOn(plain.page, source);
    assert.match(await addTo(plain.page, 'gaussian_blur'), / on 1 thread;/);
    await assertResultIsTheTools(source, ROOT, plain.page);
  } finally {
    await plain.close();
  }
});
