// Every effect in WebAssembly on one thread beside the native tool on one
// core, on a tiled photograph, a flat-coloured diagram and the stored tiny
// photograph; prints a Markdown table.
//   node bench/wasm.mjs [--runs N] [--repeat R] [--filter REGEX] [--pictures REGEX]
// Each side applies a chain of the effect's default call R times (16) and
// takes the best of N runs (3), in processor time (user and system), which
// other load on the machine inflates far less than the clock: natively the
// tool's, under `taskset -c 0` so that it uses one thread, less its time for
// no effect (reading and writing the BMP), divided by R; in WebAssembly
// apply()'s, less its time for no effect (copying the pixels in and out and
// converting them), divided by R, after one untimed chain of the effect.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { readBmp, writeBmp } from '../tests/wasm/bmp.mjs';
import { exampleCall } from '../tests/wasm/examples.mjs';
import { ROOT, TOOL, importPackage } from '../tests/wasm/tool.mjs';
import { option } from './options.mjs';
import { diagram, tiled } from './wasm_pictures.mjs';

const q = await importPackage();
const runs = Number(option('--runs', 3));
const repeat = Number(option('--repeat', 16));
const only = new RegExp(option('--pictures', '.'), 'i');
const filter = new RegExp(option('--filter', '.'), 'i');
const work = mkdtempSync(join(tmpdir(), 'quibrel-bench-'));
await q.load();

// The least processor time, in milliseconds, of `runs` calls of fn; fn
// returns its own time, or nothing to be timed here.
function best(fn) {
  let fastest = Infinity;
  for (let i = 0; i < runs; ++i) {
    const start = process.cpuUsage();
    const own = fn();
    const used = process.cpuUsage(start);
    fastest = Math.min(fastest, own ?? (used.user + used.system) / 1000);
  }
  return fastest;
}

const photoPath = join(work, 'coffee.bmp');
execFileSync(TOOL, ['tests/data/pictures/coffee-600x400.jpg', photoPath], { cwd: ROOT });
const pictures = [
  ['photograph 3000 × 2000 (tiled)', tiled(readBmp(photoPath), 5, 5)],
  ['diagram 3000 × 2000', diagram(3000, 2000)],
  ['photograph 204 × 153', readBmp(join(ROOT, 'demo/pictures/original-204x153.bmp'))],
];
const pictureOf = (path) => readBmp(join(ROOT, path));

console.log('| effect | picture | native ms | wasm ms | wasm ÷ native |\n|---|---|---:|---:|---:|');
for (const [label, picture] of pictures.filter(([l]) => only.test(l))) {
  const source = join(work, 'input.bmp'), output = join(work, 'output.bmp');
  writeBmp(source, picture);
  const tool = (...calls) => {
    const run = spawnSync('/usr/bin/time', ['-f', '%U %S', 'taskset', '-c', '0', TOOL, source, output, ...calls],
      { cwd: ROOT, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`the tool failed: ${run.stderr}`);
    const [user, system] = run.stderr.trim().split('\n').at(-1).split(' ').map(Number);
    return 1000 * (user + system);
  };
  const io = best(() => tool());
  q.apply(picture);  // the module's memory grown to the picture's size before any timing
  const copies = best(() => void q.apply(picture));
  // What is subtracted: the tool's reading and writing, the module's copies.
  console.log(`| (no effect) | ${label} | ${io.toFixed(1)} | ${copies.toFixed(1)} | — |`);
  for (const effect of q.effects()) {
    if (!filter.test(effect.name)) continue;
    const options = Object.fromEntries(effect.params.filter((p) => p.kind === 'bitmap').map((p) => [p.option, pictureOf(p.sample_path)]));
    const calls = Array(repeat).fill([effect.identifier, options]);
    const native = Math.max(best(() => tool(...Array(repeat).fill(exampleCall(effect)))) - io, 0.01) / repeat;
    // V8 compiles a function in its baseline tier first and optimises it once
    // it runs hot: one untimed chain, so that no effect is timed cold.
    q.apply(picture, ...calls);
    const wasm = Math.max(best(() => void q.apply(picture, ...calls)) - copies, 0.01) / repeat;
    // /usr/bin/time counts in hundredths of a second.
    const resolution = 10 / repeat;
    const shown = native < resolution ? [`< ${resolution.toFixed(1)}`, '—'] : [native.toFixed(1), (wasm / native).toFixed(2)];
    console.log(`| ${effect.name} | ${label} | ${shown[0]} | ${wasm.toFixed(1)} | ${shown[1]} |`);
  }
}
rmSync(work, { recursive: true, force: true });
