// The blends over rows, which the module computes 16 bytes at a time, on
// every pair of base and overlay bytes, against the quibrel tool: AlphaBlend
// for a spread of percentages, and the frames' two blends through the masks
// of a wide band, hard-edged and feathered (whose weights run through most
// byte values), in rows of 777 bytes (48 × 16 and 9 more).
//   QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package node --test tests/wasm
import { join } from 'node:path';
import { before, test } from 'node:test';

import { writeBmp } from './bmp.mjs';
import { assertSamePicture, importPackage, toolRunner, workFolder } from './tool.mjs';

const q = await importPackage();
const work = workFolder('quibrel-wasm-');
before(() => q.load());

const tool = toolRunner(work);

// Red of the base is x, red of the overlay y: every pair of bytes; the other
// channels mix them otherwise.
const width = 259, height = 256;
function picture(channels) {
  const data = new Uint8ClampedArray(4 * width * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) data.set([...channels(x % 256, y), 255], 4 * (width * y + x));
  return { data, width, height };
}
const base = picture((x, y) => [x, (7 * x + y) % 256, (255 - y + 3 * x) % 256]);
const overlay = picture((x, y) => [y, (x + 5 * y) % 256, 255 - x]);

// Calls as the tool takes them (the overlay's path first) and as the module does.
function check(name, values) {
  const effect = q.effects().find((e) => e.name === name);
  const [picked, ...rest] = effect.params;
  const source = join(work, 'base.bmp'), path = join(work, 'overlay.bmp');
  writeBmp(source, base);
  writeBmp(path, overlay);
  for (const args of values) {
    const options = Object.fromEntries([[picked.option, overlay], ...rest.map((p, i) => [p.option, args[i]])]);
    const call = `${name.toLowerCase()}:${[path, ...args].join(',')}`;
    assertSamePicture(q.apply(base, [effect.identifier, options]), tool(source, call), call);
  }
}

test('AlphaBlend gives the tool bytes on every pair of bytes', () => {
  check('AlphaBlend', [1, 2, 3, 7, 33, 49, 50, 51, 98, 99, 100].map((alpha) => [alpha]));
});

test('a frame\'s two blends give the tool bytes on every pair of bytes, through many weights', () => {
  const calls = [];
  for (const alpha of [1, 50, 99, 100])
    for (const shape of ['gsRoundRect', 'gsEllipse'])
      for (const feathering of [true, false]) calls.push([50, alpha, shape, feathering]);
  check('AddBitmapFrame', calls);
});
