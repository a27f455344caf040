// The playground's apply time in Debian's chromium (headless) for chosen
// effects on a photograph (2 megapixels unless --size says otherwise): each
// effect alone in the chain, as a user adds it, best of N, as the time the
// page itself reports (the chain sent to the worker, applied to the picture
// it keeps, the result copied out and back, and drawn) and as the processor
// time all of chromium's threads used meanwhile (the controls redrawn, the
// page laid out and painted too), which other load on the machine inflates
// far less. Prints a Markdown table. The page is cross-origin isolated (the
// threaded module) unless --not-isolated (the single-thread one).
//   node bench/playground.mjs [--runs N] [--filter REGEX] [--size WxH] [--not-isolated]
//   (default: 3 runs, the 3 × 3 filters and Invert, 1800x1200)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { PACKAGE, ROOT, TOOL } from '../tests/wasm/tool.mjs';
import { addEffect, clearChain, open, openPlayground } from '../tests/web/browser.mjs';
import { option } from './options.mjs';

const runs = Number(option('--runs', 3));
const filter = new RegExp(option('--filter',
  '^(anti_alias|laplace|hi_pass|sharpen|soften|soften_less|find_edges|blur|edge_enhance|draft_outlines|invert|custom_filter)$'));
const size = option('--size', '1800x1200');

// The processor time, in milliseconds, of every thread of process `pid`
// and of its descendants (from the scheduler's nanosecond counts).
function processorTime(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const parent = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch { /* gone meanwhile */ }
  }
  let nanoseconds = 0;
  for (const queue = [pid]; queue.length;) {
    const p = queue.pop();
    queue.push(...(children.get(p) ?? []));
    try {
      for (const task of readdirSync(`/proc/${p}/task`))
        nanoseconds += Number(readFileSync(`/proc/${p}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    } catch { /* gone meanwhile */ }
  }
  return nanoseconds / 1e6;
}

const work = mkdtempSync(join(tmpdir(), 'quibrel-playground-'));
const photo = join(work, `photo-${size}.bmp`);
execFileSync(TOOL, ['--resize', size, 'tests/data/pictures/coffee-600x400.jpg', photo], { cwd: ROOT });
const { page, close, pid } = await openPlayground(work, PACKAGE, { isolated: !process.argv.includes('--not-isolated') });
try {
  await open(page, photo);
  const identifiers = await page.$$eval('#effect-list option', (options) => options.map((o) => o.value));
  console.log('| effect | page\'s apply ms | chromium processor ms |\n|---|---:|---:|');
  for (const identifier of identifiers.filter((i) => filter.test(i))) {
    let fastest = Infinity, least = Infinity;
    for (let run = 0; run < runs; ++run) {
      const start = processorTime(pid);
      const status = await addEffect(page, identifier);
      least = Math.min(least, processorTime(pid) - start);
      fastest = Math.min(fastest, Number(/applied in (\d+) ms/.exec(status)[1]));
      await clearChain(page);
    }
    console.log(`| ${identifier} | ${fastest} | ${least.toFixed(0)} |`);
  }
} finally {
  await close();
  rmSync(work, { recursive: true, force: true });
}
