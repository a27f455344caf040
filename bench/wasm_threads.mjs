// The threaded WebAssembly module beside the single-thread one in Node, on a
// tiled photograph and a flat-coloured diagram of 3000 × 2000: wall time and
// processor time (every thread's) a call; prints a Markdown table.
//   node bench/wasm_threads.mjs [--runs N] [--repeat R] [--threads T] [--filter REGEX]
// Each module runs in a process of its own (the package loads one module a
// process). A side applies a chain of the effect's default call 1 + R times
// (R = 8) and once, best of N runs (3) each, and divides the difference by
// R, so that the copies in and out cancel.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { readBmp } from '../tests/wasm/bmp.mjs';
import { ROOT, TOOL, importPackage } from '../tests/wasm/tool.mjs';
import { option } from './options.mjs';
import { diagram, tiled } from './wasm_pictures.mjs';

const runs = Number(option('--runs', 3));
const repeat = Number(option('--repeat', 8));
const threads = Number(option('--threads', 2));
// Effects whose fast paths cut the picture into parts, and one that does not (Spray).
const filter = new RegExp(option('--filter',
  '^(Sharpen|GaussianBlur|GrayScale|Contrast|Saturation|AddColorNoise|VerticalMirror|Spray)$'), 'i');

// In a child: the times of every effect on every picture with `threads`.
async function measure(photoPath, threadCount) {
  const q = await importPackage();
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
    for (const effect of q.effects().filter((e) => filter.test(e.name))) {
      const options = Object.fromEntries(effect.params.filter((p) => p.kind === 'bitmap').map((p) => [p.option, pictureOf(p.sample_path)]));
      const chain = (length) => best(() => void q.apply(picture, ...Array(length).fill([effect.identifier, options])));
      const one = chain(1), more = chain(1 + repeat);
      times[`${effect.name} | ${label}`] = { wall: (more.wall - one.wall) / repeat, cpu: (more.cpu - one.cpu) / repeat };
    }
  }
  return { threads: q.threads(), times };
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
