// The threaded WebAssembly module beside the single-thread one in Node, on a
// tiled photograph and a flat-coloured diagram of 3000 × 2000: wall time and
// processor time (every thread's) a call; prints a Markdown table.
//   node bench/wasm_threads.mjs [--runs N] [--repeat R] [--threads T] [--filter REGEX]
// Each module runs in a process of its own (the package loads one module a
// process). A side applies a chain of the effect's default call R times (8)
// and takes the best of N runs (3), less its time for no effect (the copies
// in and out), divided by R.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { readBmp } from '../tests/wasm/bmp.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const TOOL = resolve(ROOT, process.env.QB_TOOL ?? 'build/cli/quibrel');
const PACKAGE = resolve(ROOT, process.env.QB_NPM_PACKAGE ?? 'build-wasm/package');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', 3));
const repeat = Number(option('--repeat', 8));
const threads = Number(option('--threads', 2));
// Effects whose fast paths cut the picture into parts, and one that does not (Spray).
const filter = new RegExp(option('--filter',
  '^(Sharpen|GaussianBlur|GrayScale|Contrast|Saturation|AddColorNoise|VerticalMirror|AlphaBlend|Spray)$'), 'i');

// In a child: the times of every effect on every picture with `threads`.
async function measure(photoPath, threadCount) {
  const q = await import(pathToFileURL(join(PACKAGE, 'index.mjs')));
  await q.load({ threads: threadCount > 1 ? threadCount : false });
  const best = (fn) => {
    let wall = Infinity, cpu = Infinity;
    for (let i = 0; i < runs; ++i) {
      const start = process.cpuUsage(), started = performance.now();
      fn();
      const used = process.cpuUsage(start);
      wall = Math.min(wall, performance.now() - started);
      cpu = Math.min(cpu, (used.user + used.system) / 1000);
    }
    return { wall, cpu };
  };
  const pictureOf = (path) => readBmp(join(ROOT, path));
  const times = {};
  for (const [label, picture] of [['photograph', tiled(readBmp(photoPath), 5, 5)], ['diagram', diagram(3000, 2000)]]) {
    q.apply(picture);  // the module's memory grown to the picture's size before any timing
    const copies = best(() => void q.apply(picture));
    for (const effect of q.effects().filter((e) => filter.test(e.name))) {
      const options = Object.fromEntries(effect.params.filter((p) => p.kind === 'bitmap').map((p) => [p.option, pictureOf(p.sample_path)]));
      const t = best(() => void q.apply(picture, ...Array(repeat).fill([effect.identifier, options])));
      times[`${effect.name} | ${label}`] = { wall: (t.wall - copies.wall) / repeat, cpu: (t.cpu - copies.cpu) / repeat };
    }
  }
  return { threads: q.threads(), times };
}

function tiled(picture, across, down) {
  const width = picture.width * across, height = picture.height * down;
  const data = new Uint8ClampedArray(4 * width * height);
  for (let y = 0; y < height; ++y) {
    const from = 4 * picture.width * (y % picture.height);
    for (let x = 0; x < across; ++x) data.set(picture.data.subarray(from, from + 4 * picture.width), 4 * (width * y + x * picture.width));
  }
  return { data, width, height };
}

// Flat areas, thin lines and hard edges, as in a diagram or a screenshot.
function diagram(width, height) {
  const data = new Uint8ClampedArray(4 * width * height).fill(255);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const box = ((x >> 7) + (y >> 6)) % 5, at = 4 * (width * y + x);
      if (x % 128 < 2 || y % 64 < 2) data.set([30, 30, 30], at);
      else if (box === 1) data.set([70, 130, 180], at);
      else if (box === 3) data.set([250, 200, 60], at);
    }
  return { data, width, height };
}

if (process.argv.includes('--child')) {
  process.stdout.write(JSON.stringify(await measure(option('--photo'), threads)));
} else {
  const work = mkdtempSync(join(tmpdir(), 'quibrel-bench-'));
  const photo = join(work, 'coffee.bmp');
  execFileSync(TOOL, ['tests/data/pictures/coffee-600x400.jpg', photo], { cwd: ROOT });
  const child = (count) => JSON.parse(execFileSync(process.execPath,
    [fileURLToPath(import.meta.url), '--child', '--photo', photo, '--threads', String(count), ...process.argv.slice(2)],
    { encoding: 'utf8', maxBuffer: 1 << 24 }));
  const single = child(1), threaded = child(threads);
  console.log(`| effect | picture 3000 × 2000 | wall ms, 1 thread | wall ms, ${threaded.threads} threads | speed-up | processor ms, 1 thread | processor ms, ${threaded.threads} threads |`);
  console.log('|---|---|---:|---:|---:|---:|---:|');
  for (const [key, one] of Object.entries(single.times)) {
    const many = threaded.times[key];
    console.log(`| ${key} | ${one.wall.toFixed(1)} | ${many.wall.toFixed(1)} | ${(one.wall / many.wall).toFixed(2)} | ${one.cpu.toFixed(1)} | ${many.cpu.toFixed(1)} |`);
  }
  rmSync(work, { recursive: true, force: true });
}
