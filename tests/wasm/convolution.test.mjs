// The module's 3 × 3 convolution rows give the tool's bytes: each form of
// the row (the declared filters' and compass kernels' fixed weights, the
// emboss pair, any kernel) with each form of the quotient (divisor 1, ± a
// power of two, any other), on rows that are not a whole number of the
// row's 16 bytes, and on sums at the ends of their range; so do the
// four-sample averages of the blurs, whose rows are cut the same way.
//   QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package node --test tests/wasm
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { writeBmp } from './bmp.mjs';
import { importPackage, toolRunner, workFolder } from './tool.mjs';

const q = await importPackage();
const work = workFolder('quibrel-wasm-convolution-');

// A picture from byte(x, y, channel).
function picture(width, height, byte) {
  const data = new Uint8ClampedArray(4 * width * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      for (let c = 0; c < 4; ++c) data[4 * (width * y + x) + c] = c === 3 ? 255 : byte(x, y, c);
  return { data, width, height };
}

// Deterministic noise, so that the sums spread over their range.
function noise(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 134775813) + 1) >>> 0;
    return state >>> 24;
  };
}

// Row widths of 1, 5 and 17 pixels (3, 15 and 51 bytes: the row's last
// bytes go one by one), a wider noisy one, and only 0 and 255, which give
// the largest sums of either sign.
const pictures = [
  ['1 × 7', picture(1, 7, noise(1))],
  ['5 × 3', picture(5, 3, noise(2))],
  ['17 × 9', picture(17, 9, noise(3))],
  ['203 × 41', picture(203, 41, noise(4))],
  ['37 × 19, black and white', picture(37, 19, ((next) => () => (next() & 1 ? 255 : 0))(noise(5)))],
];

// The divisors per quotient form: 1; ± a power of two up to 2^15, and 2^16
// beyond the lanes; any other, negative among them.
const divisors = [1, -1, 2, -2, 4, 8, -8, 16, 1024, 32768, -32768, 65536, 3, 6, -7, 9, 255, 100000];

const calls = [
  ...['antialias', 'laplace', 'hipass', 'sharpen', 'soften', 'softenless', 'blur', 'edgeenhance', 'draftoutlines'],
  ...[0, 1, 2, 3, 4, 5, 6, 7].map((d) => `findedges:${d}`),
  // The emboss pair grey and in colour, in every direction; the largest
  // amount for 16-bit lanes (31) and the next; no relief at all.
  ...[0, 1, 2, 3, 4, 5, 6, 7].flatMap((d) => [`emboss:2,${d},false`, `emboss:5,${d},true`]),
  'emboss:31,2,true', 'emboss:32,2,true', 'emboss:31,6,false', 'emboss:0,3,true',
  'chalk', 'ruggedrustyemboss:0,2,60,true', 'topographicalemboss:4,true,3,40',
  'splitblur:1', 'splitblur:3', 'gaussianblur:2',
  // Any kernel with every form of divisor; one whose largest sums fill the
  // 16-bit lanes; a declared filter's kernel with another divisor than its
  // own, which must not take that filter's row.
  ...divisors.map((d) => `customfilter:-3,7,-2,9,-11,4,1,-6,2,${d}`),
  ...[4, -4, 3, 5].map((d) => `customfilter:16,-16,16,-16,0,16,-16,16,-16,${d}`),
  'customfilter:-1,-1,-1,-1,8,-1,-1,-1,-1,2', 'customfilter:-1,-1,-1,-1,8,-1,-1,-1,-1,1',
  'customfilter:0,1,0,1,2,1,0,1,0,-6', 'customfilter:2,2,2,2,0,2,2,2,2,3',
  // Emboss-shaped kernels (a pair, the centre 0 or 1), and ones that only
  // look like it: a centre of 2, an unequal pair, two pairs, a divisor.
  'customfilter:0,0,0,5,0,-5,0,0,0,1', 'customfilter:-9,0,0,0,1,0,0,0,9,1', 'customfilter:0,0,0,5,2,-5,0,0,0,1',
  'customfilter:0,0,0,5,0,-4,0,0,0,1', 'customfilter:1,0,0,5,0,-5,0,0,-1,1', 'customfilter:0,0,0,5,1,-5,0,0,0,2',
];

const tool = toolRunner(work);

const sources = [];
before(async () => {
  await q.load();
  for (const [label, p] of pictures) {
    const path = join(work, `${sources.length}.bmp`);
    writeBmp(path, p);
    sources.push([label, path, p]);
  }
});

test('every 3 × 3 row form and quotient form, and the averages, give the tool bytes', () => {
  for (const [label, path, p] of sources)
    for (const call of calls) {
      const expected = tool(path, call), actual = q.apply(p, call);
      assert.equal(`${actual.width} x ${actual.height}`, `${expected.width} x ${expected.height}`, call);
      const differing = actual.data.filter((v, i) => v !== expected.data[i]).length;
      assert.equal(differing, 0, `${call} on ${label}: ${differing} bytes differ from the tool's`);
    }
});
