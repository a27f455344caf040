// The packed tarball as a new user meets it: installed into an empty
// project, and used in a few lines from an ES module and from CommonJS, it
// gives the tool's bytes.
//   QB_TOOL=build/cli/quibrel QB_NPM_TARBALL=quibrel-1.0.0.tgz node --test tests/wasm
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { readBmp } from './bmp.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const TOOL = resolve(ROOT, process.env.QB_TOOL ?? 'build/cli/quibrel');
const TARBALL = process.env.QB_NPM_TARBALL;

test('an empty project installs the tarball and gets the tool bytes', { skip: !TARBALL && 'QB_NPM_TARBALL not set' }, (t) => {
  const project = mkdtempSync(join(tmpdir(), 'quibrel-npm-'));
  t.after(() => rmSync(project, { recursive: true, force: true }));
  const input = join(ROOT, 'demo/pictures/original-204x153.bmp');
  execFileSync(TOOL, [input, join(project, 'expected.bmp'), 'sharpen', 'contrast:40'], { cwd: ROOT });
  execFileSync('npm', ['init', '-y'], { cwd: project, stdio: 'ignore' });
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', resolve(ROOT, TARBALL)], { cwd: project, stdio: 'ignore' });
  // The pixels of a 24-bit BMP as RGBA, for the scripts below.
  const bmpReader = `function readBmp(path) {
    const f = fs.readFileSync(path), w = f.readInt32LE(18), h = f.readInt32LE(22), s = Math.ceil(w * 3 / 4) * 4;
    const data = new Uint8ClampedArray(4 * w * h);
    for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) for (let c = 0; c < 4; ++c)
      data[4 * (w * y + x) + c] = c === 3 ? 255 : f[f.readUInt32LE(10) + s * (h - 1 - y) + 3 * x + 2 - c];
    return { data, width: w, height: h };
  }`;
  const scripts = {
    'esm.mjs': `import fs from 'node:fs';\nimport { load, sharpen, contrast } from 'quibrel';\n${bmpReader}
      await load();
      const result = contrast(sharpen(readBmp(${JSON.stringify(input)})), { value: 40 });
      fs.writeFileSync('esm.out', result.data);`,
    'cjs.cjs': `const fs = require('node:fs');\nconst quibrel = require('quibrel');\n${bmpReader}
      quibrel.load().then(() => fs.writeFileSync('cjs.out', quibrel.apply(readBmp(${JSON.stringify(input)}), 'sharpen', 'contrast:40').data));`,
  };
  const expected = Buffer.from(readBmp(join(project, 'expected.bmp')).data);
  for (const [name, text] of Object.entries(scripts)) {
    writeFileSync(join(project, name), text);
    execFileSync(process.execPath, [name], { cwd: project });
    assert.ok(readFileSync(join(project, name.replace(/\..*/, '.out'))).equals(expected), name);
  }
});
