// What the tests that hold the package to the quibrel tool share: where the
// tool and the package are, a folder for their files, the tool's result of a
// call, and a byte-for-byte comparison of the package's pictures with it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { readBmp } from './bmp.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const TOOL = resolve(ROOT, process.env.QB_TOOL ?? 'build/cli/quibrel');
export const PACKAGE = resolve(ROOT, process.env.QB_NPM_PACKAGE ?? 'build-wasm/package');

// The package under test, as an ES module.
export const importPackage = () => import(pathToFileURL(join(PACKAGE, 'index.mjs')));

// A new folder named from `prefix`, removed after the file's tests.
export function workFolder(prefix) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  after(() => rmSync(work, { recursive: true, force: true }));
  return work;
}

// A function giving the tool's result of `calls` on the BMP `source`, read
// back; its outputs are written under `work`, run from the source tree.
export function toolRunner(work) {
  let runs = 0;
  return (source, ...calls) => {
    const output = join(work, `out-${runs++}.bmp`);
    execFileSync(TOOL, [source, output, ...calls], { cwd: ROOT, stdio: ['ignore', 'ignore', 'pipe'] });
    return readBmp(output);
  };
}

export function assertSamePicture(actual, expected, what) {
  assert.equal(`${actual.width} x ${actual.height}`, `${expected.width} x ${expected.height}`, what);
  const a = Buffer.from(actual.data.buffer, actual.data.byteOffset, actual.data.length);
  const e = Buffer.from(expected.data.buffer, expected.data.byteOffset, expected.data.length);
  if (!a.equals(e)) {
    let differing = 0;
    for (let i = 0; i < a.length; ++i) differing += a[i] !== e[i];
    assert.fail(`${what}: ${differing} of ${a.length} bytes differ from the tool's`);
  }
}
