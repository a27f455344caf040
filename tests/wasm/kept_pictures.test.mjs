// Pictures that stay in the module's memory (keep) and results written into
// an earlier picture's memory (into) give the bytes of ordinary pictures,
// which the other tests compare with the tool; a released picture and an
// unusable `into` are refused.
//   QB_NPM_PACKAGE=build-wasm/package node --test tests/wasm
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { importPackage } from './tool.mjs';

const q = await importPackage();
before(() => q.load());

// 37 pixels a row (16 at a time, then one by one), alpha not opaque.
const pattern = (width, height, step) => ({
  data: new Uint8ClampedArray(4 * width * height).map((_, i) => (i * step + 11) % 256), width, height,
});
const img = pattern(37, 5, 37);
const other = pattern(11, 7, 13);
const bytes = (picture) => Array.from(picture.data);
// A chain that moves pixels, draws from the generator and takes a picture.
const chain = (source) => ['invert', 'addcolornoise:60', 'verticalmirror', ['alphaBlend', { path: source, alpha: 90 }], 'sharpen', { seed: 5 }];

describe('a kept picture', () => {
  test('gives the bytes of the picture it keeps, as the picture and as a picture argument, in a chain and a call at a time', () => {
    const expected = q.apply(img, ...chain(other));
    const kept = q.keep(img), keptOther = q.keep(other);
    try {
      assert.deepEqual(bytes(q.apply(kept, ...chain(keptOther))), bytes(expected));
      assert.deepEqual(bytes(q.applySteps(kept, chain(keptOther))), bytes(expected));
      assert.deepEqual(bytes(q.sharpen(kept)), bytes(q.sharpen(img)));
      // Kept pictures are not used up, and a kept copy of a kept picture is the same picture.
      const copy = q.keep(kept);
      assert.deepEqual(bytes(q.apply(copy, ...chain(other))), bytes(expected));
      copy.release();
    } finally {
      kept.release();
      keptOther.release();
    }
  });

  test('is a copy: changing the picture afterwards changes nothing kept', () => {
    const changing = pattern(37, 5, 37);
    const kept = q.keep(changing);
    changing.data.fill(0);
    assert.deepEqual(bytes(q.invert(kept)), bytes(q.invert(img)));
    kept.release();
  });

  test('is refused once released, wherever a picture goes; a second release does nothing', () => {
    const kept = q.keep(img);
    kept.release();
    kept.release();
    for (const call of [() => q.apply(kept, 'invert'), () => q.alphaBlend(img, { path: kept }), () => q.keep(kept)])
      assert.throws(call, (e) => e instanceof q.ArgumentError && /released/.test(e.reason));
  });
});

describe('a result into an earlier picture', () => {
  test('of its size: written into it and returned, for apply, applySteps and no calls', () => {
    for (const [what, run, calls] of [
      ['apply', (into) => q.apply(img, ...chain(other).slice(0, -1), { seed: 5, into }), chain(other)],
      ['applySteps', (into) => q.applySteps(img, [...chain(other).slice(0, -1), { seed: 5, into }]), chain(other)],
      ['no calls', (into) => q.apply(img, { into }), []],
    ]) {
      const into = { data: new Uint8Array(4 * 37 * 5), width: 37, height: 5 };
      const result = run(into);
      assert.equal(result, into, what);
      assert.deepEqual(bytes(result), bytes(q.apply(img, ...calls)), what);
    }
  });

  test('of another size: a new picture, the earlier one unchanged', () => {
    const into = pattern(11, 7, 13);
    const result = q.apply(img, 'invert', { into });
    assert.notEqual(result, into);
    assert.deepEqual(bytes(result), bytes(q.invert(img)));
    assert.deepEqual(bytes(into), bytes(other));
  });

  test('is refused unless it is a picture of bytes', () => {
    const kept = q.keep(img);
    for (const into of [kept, { data: new Array(4 * 37 * 5).fill(0), width: 37, height: 5 }, { data: new Uint8Array(3), width: 37, height: 5 }])
      assert.throws(() => q.apply(img, 'invert', { into }), q.ArgumentError);
    kept.release();
  });
});
