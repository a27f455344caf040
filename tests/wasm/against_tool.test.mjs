// The npm package gives the quibrel tool's bytes: every declared effect with
// its defaults (through its generated function) and with the regime values
// of the native sweep (through apply, options built from the declaration),
// on a photograph and on a small picture; chains carry one generator; the
// library's refusals arrive as its errors.
//   QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package node --test tests/wasm
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { readBmp, writeBmp } from './bmp.mjs';
import { exampleCall } from './examples.mjs';
import { regimes } from './regimes.mjs';
import { ROOT, TOOL, assertSamePicture, importPackage, toolRunner, workFolder } from './tool.mjs';

const q = await importPackage();
const work = workFolder('quibrel-wasm-');

const tool = toolRunner(work);

// The options of a call written as the tool takes it, each value in the
// form JavaScript gives it (numbers, booleans, pictures).
function optionsOf(text) {
  const [name, rest] = text.split(/:(.*)/s);
  const effect = q.effects().find((e) => e.name.toLowerCase() === name.toLowerCase());
  let items = rest ? rest.split(',') : [];
  const options = {};
  for (const p of effect.params) {
    const width = p.kind === 'kernel' ? 9 : 1;
    const item = items.slice(0, width);
    items = items.slice(width);
    const number = Number(item[0]);
    options[p.option] = {
      integer: number, byte: number, switch: item[0] === 'true', colour: item[0],
      kernel: item.map(Number), bitmap: p.kind === 'bitmap' && readBmp(join(ROOT, item[0])),
    }[p.kind] ?? (Number.isInteger(number) ? number : item[0]);
  }
  return [effect, options];
}

const pictures = [];
before(async () => {
  await q.load();
  const photo = join(work, 'photo.bmp');
  execFileSync(TOOL, ['tests/data/pictures/coffee-600x400.jpg', photo], { cwd: ROOT });
  for (const path of [photo, join(ROOT, 'demo/pictures/original-204x153.bmp')]) pictures.push([path, readBmp(path)]);
});

describe('every effect gives the tool bytes', () => {
  test('with its defaults, through its own function', () => {
    for (const [path, img] of pictures)
      for (const effect of q.effects()) {
        const example = exampleCall(effect);
        const [, options] = optionsOf(example);
        const pictureOptions = Object.fromEntries(Object.entries(options).filter(([, v]) => typeof v === 'object' && v?.data));
        const fn = effect.identifier.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
        assertSamePicture(q[fn](img, pictureOptions), tool(path, example), `${fn} on ${path}`);
      }
  });

  test('with the values that reach every regime of its arithmetic, or the same refusal', () => {
    const [path, img] = pictures[1];
    for (const call of regimes) {
      const [effect, options] = optionsOf(call);
      let expected;
      try {
        expected = tool(path, call);
      } catch (failure) {
        assert.throws(() => q.apply(img, [effect.identifier, options]),
          (e) => e instanceof q.QuibrelError && failure.stderr.toString().includes(e.reason), call);
        continue;
      }
      assertSamePicture(q.apply(img, [effect.identifier, options]), expected, call);
    }
  });

  test('in a chain, with one generator throughout', () => {
    const [path, img] = pictures[0];
    const calls = ['addcolornoise:60', 'spray:5', 'sharpen', 'drawbrushstrokes:#204080,#FFFFFF,4,40,10,20,30,60,2,60', 'grayscale'];
    const expected = tool(path, ...calls);
    assertSamePicture(q.apply(img, ...calls), expected, calls.join(' '));
    assertSamePicture(q.applySteps(img, calls), expected, 'a call at a time');
  });
});

describe('the random effects', () => {
  // The module draws for 16 bytes or 16 pixels (the noise) or 4 pixels (the
  // spray) at a time, then the rest one by one: rows shorter than that, with
  // each remainder, and whole multiples; every byte value, 0 and 255 among
  // them, in every picture.
  const widths = [1, 3, 5, 6, 7, 16, 17, 33, 37];
  const pictures = widths.map((width) => {
    const height = Math.max(4, Math.ceil(300 / width));
    const data = new Uint8ClampedArray(4 * width * height).map((_, i) => (i % 4 === 3 ? 255 : (i * 97 + (i >> 7)) % 256));
    return { data, width, height };
  });
  // Noise amounts across each regime of the offset: none, small, beyond a
  // byte's reach, beyond 16 bits, and at and above 2^31, where the draw reads
  // as negative; spray distances over the byte.
  const MIN = -(2 ** 31), MAX = 2 ** 31 - 1;
  const noise = [0, 1, 2, 60, 255, 256, 257, 511, 512, 513, 65535, 65536, 65537, 70000, MAX, MIN, MIN + 1, -513, -2, -1];
  const calls = [
    ...noise.flatMap((a) => [`addcolornoise:${a}`, `addmononoise:${a}`]),
    ...[0, 1, 2, 5, 127, 128, 255].map((a) => `spray:${a}`),
  ];
  // Without and with a call before that draws without changing anything, so
  // that the effect starts from another seed (each row starts from its own).
  const advances = [[], ['addmononoise:0']];

  test('give the tool bytes for every argument, row width and starting seed', () => {
    const folder = join(work, 'random');
    const inputs = pictures.map((img) => {
      const path = join(work, `random-${img.width}.bmp`);
      writeBmp(path, img);
      return path;
    });
    for (const call of calls)
      for (const advance of advances) {
        const chain = [...advance, call];
        rmSync(folder, { recursive: true, force: true });
        execFileSync(TOOL, ['--quiet', '--format', 'bmp', '-o', folder, ...inputs, '--', ...chain],
          { cwd: ROOT, stdio: ['ignore', 'ignore', 'pipe'] });
        pictures.forEach((img) =>
          assertSamePicture(q.apply(img, ...chain), readBmp(join(folder, `random-${img.width}.bmp`)), `${chain.join(' ')} on width ${img.width}`));
      }
  });
});

describe('the point effects on every byte value', () => {
  // Every byte value in every channel of every row, the rows 777 bytes long
  // (48 × 16 and 9 more), for the maps that compute 16 or 48 bytes at a time
  // and the bytes after them.
  const width = 259, height = 4;
  const img = { data: new Uint8ClampedArray(4 * width * height), width, height };
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      img.data.set([(x + 85 * y) % 256, (7 * x + 3 + y) % 256, (255 - x + 11 * y + 512) % 256, 255], 4 * (width * y + x));
  const MIN = -2147483648, MAX = 2147483647;
  const around = (v) => [v - 1, v, v + 1];
  const calls = [
    // The factor's regimes: toward 127, past it, away from it, and cut at ±255 × 130.
    ...[MIN + 1, -100000, -33150, -3315, -511, -256, -255, -128, -40, 0, 1, 2, 40, 100, 255, 3315, 100000, MAX - 1]
      .flatMap(around).map((v) => `contrast:${v}`),
    // Every share of the blend, 1 … 100 percent, and values beyond.
    ...Array.from({ length: 101 }, (_, p) => `solarize:${Math.round(2.55 * p)}`),
    ...[-7, 256, 1000, MIN, MAX].map((v) => `solarize:${v}`),
    // Steps below 14 (the byte loop) and from 14 on (the 16-entry lookups).
    ...Array.from({ length: 42 }, (_, s) => `posterize:${s}`),
    ...[50, 63, 64, 85, 100, 127, 128, 129, 170, 200, 254, 255, 256, -3, MIN, MAX].map((s) => `posterize:${s}`),
    ...[[40, 0, -40], [255, -255, 0], [256, -256, 1], [-1, 1, 254], [-254, 255, -255], [MAX, MIN, 0]]
      .map((rgb) => `changergb:${rgb}`),
    ...[MIN, -255, -1, 0, 1, 200, 255, MAX].map((v) => `brightness:${v}`),
  ];

  test('gives the tool bytes for a spread of arguments, extremes included', () => {
    const source = join(work, 'every-byte.bmp');
    writeBmp(source, img);
    for (const call of calls) {
      const [effect, options] = optionsOf(call);
      assertSamePicture(q.apply(img, [effect.identifier, options]), tool(source, call), call);
    }
  });
});

describe('saturation on the extremes of a pixel', () => {
  // Rows of 259 pixels (16 blocks of 16 and 3 more): one channel through
  // every byte value beside 0s and 255s, which reach every pixel sum and the
  // farthest a channel lies from its pixel's mean (170 either way), and a
  // row of scattered pixels.
  const width = 259;
  const rows = [
    (v) => [v, 0, 0], (v) => [0, v, 255], (v) => [255, 255, v], (v) => [v, v, 0], (v) => [255, v, 0],
    (v, x) => [(x * 97 + 13) % 256, (x * 181 + 7) % 256, (x * 29 + v) % 256],
  ];
  const height = rows.length;
  const img = { data: new Uint8ClampedArray(4 * width * height), width, height };
  rows.forEach((row, y) => {
    for (let x = 0; x < width; ++x) img.data.set([...row(x % 256, x), 255], 4 * (width * y + x));
  });
  // The value is the factor less 128: factors across each regime of the
  // quotient (one product up to 192; beyond, the factor's 128s below and
  // from 2, where a channel's distance is cut; 255 × 128, where the factor
  // is cut itself; 16 bits; the int32 ends).
  const MIN = -2147483648, MAX = 2147483647;
  const factors = [0, 1, 2, 127, 128, 129, 191, 192, 193, 255, 256, 257, 383, 384, 24575, 24576, 32639, 32640, 32641,
    32767, 32768, 100000, MAX];
  const values = [...factors, ...factors.map((f) => -f)].map((f) => f - 128).filter((v) => v >= MIN);

  test('gives the tool bytes for factors across every regime, extremes included', () => {
    const source = join(work, 'saturation.bmp');
    writeBmp(source, img);
    for (const call of [...new Set([...values, MIN, MAX, 64])].map((v) => `saturation:${v}`)) {
      const [effect, options] = optionsOf(call);
      assertSamePicture(q.apply(img, [effect.identifier, options]), tool(source, call), call);
    }
  });
});

describe('alpha', () => {
  // 37 pixels a row: the module moves pixels 16 at a time, then one by one.
  const width = 37, height = 3;
  const img = { data: new Uint8ClampedArray(4 * width * height).map((_, i) => (i * 37 + 11) % 256), width, height };
  const opaque = { data: img.data.map((v, i) => (i % 4 === 3 ? 255 : v)), width, height };
  const alphaOf = (p) => Array.from(p.data.filter((_, i) => i % 4 === 3));
  const coloursOf = (p) => Array.from(p.data.filter((_, i) => i % 4 !== 3));

  test('rides beside the colours unchanged, and the colours are those of the opaque picture', () => {
    const inverted = q.invert(img);
    assert.deepEqual(alphaOf(inverted), alphaOf(img));
    assert.deepEqual(coloursOf(inverted), coloursOf(q.invert(opaque)));
    assert.deepEqual(alphaOf(q.invert(opaque)), Array(width * height).fill(255));
  });

  test('moves with the pixels a mirror moves', () => {
    const alpha = alphaOf(img);
    const reversedRows = Array.from({ length: height }, (_, y) => alpha.slice(y * width, (y + 1) * width).reverse()).flat();
    assert.deepEqual(alphaOf(q.verticalMirror(img)), reversedRows);
  });
});

describe('seeds', () => {
  test('a seed starts the generator elsewhere, the same in a chain as a call at a time', () => {
    const [, img] = pictures[1];
    const calls = ['addmononoise:60', 'spray:3', { seed: 12345 }];
    const seeded = q.apply(img, ...calls);
    assert.notDeepEqual(seeded.data, q.apply(img, ...calls.slice(0, 2)).data);
    assertSamePicture(q.applySteps(img, calls), seeded, 'a call at a time');
    assertSamePicture(q.addMonoNoise(img, { seed: 9 }), q.apply(img, 'addmononoise:60', { seed: 9 }), 'function');
    assert.throws(() => q.apply(img, 'spray', { seed: -1 }), q.ArgumentError);
    assert.throws(() => q.apply(img, 'spray', { seed: 2 ** 32 }), q.ArgumentError);
  });
});

describe('errors', () => {
  const img = { data: new Uint8ClampedArray(4 * 6), width: 3, height: 2 };
  const cases = [
    ['an unknown effect, with the library suggestion', () => q.apply(img, 'sharpn'), q.ArgumentError, /did you mean 'sharpen'/],
    ['a value the parser refuses', () => q.apply(img, 'contrast:x'), q.ArgumentError, /VALUE/],
    ['a value of the wrong type', () => q.contrast(img, { value: '40' }), q.ArgumentError, /VALUE/],
    ['an option the effect lacks', () => q.contrast(img, { valeu: 4 }), q.ArgumentError, /no option 'valeu'/],
    ['a missing picture argument', () => q.alphaBlend(img, {}), q.ArgumentError, /path/],
    ['pixels that do not fill the size', () => q.sharpen({ data: new Uint8Array(5), width: 3, height: 2 }), q.ArgumentError, /4 × width × height/],
    ['a call split over lines', () => q.apply(img, 'sharpen\ncontrast'), q.ArgumentError, /one line/],
  ];
  for (const [what, run, Kind, reason] of cases)
    test(what, () => assert.throws(run, (e) => e instanceof Kind && e instanceof q.QuibrelError && reason.test(e.reason)));
});
