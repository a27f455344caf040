// The module's grayscale settles every luminance tie as the tool does
// (where (30R + 59G + 11B) / 100 ends in exactly .5, the extended-precision
// evaluation decides), wherever the tie lies: the module looks for ties a
// block of pixels at a time and searches only the blocks that hold one.
//   QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package node --test tests/wasm
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';

import { writeBmp } from './bmp.mjs';
import { importPackage, toolRunner, workFolder } from './tool.mjs';

const q = await importPackage();
const work = workFolder('quibrel-wasm-grayscale-');

// Colours whose luminance is a tie, of every kind the extended precision
// settles up or down: spread over red and green, each with its blues.
const ties = [];
for (let r = 0; r < 256; r += 5)
  for (let g = 0; g < 256; g += 7)
    for (let b = 0; b < 256; ++b) if ((30 * r + 59 * g + 11 * b) % 100 === 50) ties.push([r, g, b]);

test('a lone tie at every place of a row gives the tool bytes', async () => {
  await q.load();
  // Row y holds one tie, at pixel y, among pixels that are none; 1000
  // pixels a row, so the last ones fall outside a whole block.
  const size = 1000;
  const data = new Uint8ClampedArray(4 * size * size);
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x) data.set([...(x === y ? ties[Math.floor((y * ties.length) / size)] : [10, 20, 30]), 255], 4 * (size * y + x));
  const picture = { data, width: size, height: size };
  const source = join(work, 'ties.bmp');
  writeBmp(source, picture);
  const expected = toolRunner(work)(source, 'grayscale'), actual = q.apply(picture, 'grayscale');
  const differing = actual.data.filter((v, i) => v !== expected.data[i]).length;
  assert.equal(differing, 0, `${differing} bytes differ from the tool's`);
});
