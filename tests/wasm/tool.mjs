// The quibrel tool's result of a call, and a byte-for-byte comparison of the
// package's pictures with it, for the tests that hold the package to the tool.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { readBmp } from './bmp.mjs';

// A function giving the tool's result of `calls` on the BMP `source`, read
// back; its outputs are written under `work`, run from the folder `root`.
export function toolRunner(tool, root, work) {
  let runs = 0;
  return (source, ...calls) => {
    const output = join(work, `out-${runs++}.bmp`);
    execFileSync(tool, [source, output, ...calls], { cwd: root, stdio: ['ignore', 'ignore', 'pipe'] });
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
