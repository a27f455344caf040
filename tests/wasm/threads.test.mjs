// The package's threaded module gives the quibrel tool's bytes: loaded on two
// threads in Node, every declared effect with its defaults on a photograph
// above the parallel threshold (600 × 400, 720 KB: the fast paths cut it into
// parts, and the parts run on the pool's Workers), a chain with one
// generator, and the library's refusals, which are exceptions caught inside
// the module. Node exits by itself after using it, from ES and CommonJS.
//   QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package node --test tests/wasm
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { readBmp } from './bmp.mjs';
import { exampleCall } from './examples.mjs';
import { PACKAGE, ROOT, TOOL, assertSamePicture, importPackage, toolRunner, workFolder } from './tool.mjs';

const q = await importPackage();
const work = workFolder('quibrel-threads-');

const tool = toolRunner(work);

const photo = join(work, 'photo.bmp');
let img;
before(async () => {
  await q.load({ threads: 2 });
  execFileSync(TOOL, ['tests/data/pictures/coffee-600x400.jpg', photo], { cwd: ROOT });
  img = readBmp(photo);
});

test('loads the threaded module on the threads asked for', () => {
  assert.equal(q.threads(), 2);
});

test('every effect with its defaults, and a chain, give the tool bytes', () => {
  for (const effect of q.effects()) {
    const pictures = effect.params.filter((p) => p.kind === 'bitmap').map((p) => [p.option, readBmp(join(ROOT, p.sample_path))]);
    const call = exampleCall(effect);
    assertSamePicture(q.apply(img, [effect.identifier, Object.fromEntries(pictures)]), tool(photo, call), call);
  }
  const chain = ['addcolornoise:60', 'spray:5', 'sharpen', 'gaussianblur:5', 'grayscale'];
  assertSamePicture(q.apply(img, ...chain), tool(photo, ...chain), chain.join(' '));
});

test('refusals arrive as the library errors', () => {
  assert.throws(() => q.apply(img, 'contrast:x'), (e) => e instanceof q.ArgumentError && /VALUE/.test(e.reason));
  assert.throws(() => q.apply(img, 'sharpn'), (e) => e instanceof q.ArgumentError && /did you mean 'sharpen'/.test(e.reason));
  assert.throws(() => q.alphaBlend(img, {}), q.ArgumentError);
});

test('more parts than threads: the threads share the parts left, and the bytes stay the tool\'s', () => {
  // Six processors as the module counts them (os.cpus(), in a process of
  // its own) make six parts of each parallel pass, for a pool of one Worker.
  const calls = ['gaussianblur:5', 'addcolornoise:60', 'grayscale', 'contrast:40'];
  const script = `
    require('node:os').cpus = () => Array(6).fill({});
    import(${JSON.stringify(pathToFileURL(join(PACKAGE, 'index.mjs')).href)}).then(async (q) => {
      const { readBmp } = await import(${JSON.stringify(pathToFileURL(join(ROOT, 'tests/wasm/bmp.mjs')).href)});
      await q.load({ threads: 2 });
      process.stdout.write(q.apply(readBmp(${JSON.stringify(photo)}), ...${JSON.stringify(calls)}).data);
    })`;
  const data = execFileSync(process.execPath, ['-e', script], { timeout: 60000, maxBuffer: 1 << 24 });
  assertSamePicture({ data, width: img.width, height: img.height }, tool(photo, ...calls), calls.join(' '));
});

test('Node exits by itself once the calls are done, from ES and CommonJS', () => {
  const script = (load) => `${load}.then(async (q) => {
    await q.load({ threads: 2 });
    const img = { data: new Uint8ClampedArray(4 * 600 * 400).fill(7), width: 600, height: 400 };
    process.stdout.write(q.threads() + ' ' + q.invert(img).data[0]);
  })`;
  for (const load of [`import(${JSON.stringify(pathToFileURL(join(PACKAGE, 'index.mjs')).href)})`,
    `Promise.resolve(require(${JSON.stringify(join(PACKAGE, 'index.cjs'))}))`]) {
    const output = execFileSync(process.execPath, ['-e', script(load)], { timeout: 60000, encoding: 'utf8' });
    assert.equal(output, '2 248', load);
  }
});
