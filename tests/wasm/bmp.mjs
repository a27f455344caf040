// Uncompressed BMP files as RGBA pictures: read (24 and 32 bits) and
// written (24 bits), for comparing the package with the tool.
import { readFileSync, writeFileSync } from 'node:fs';

export function readBmp(path) {
  const file = readFileSync(path);
  const view = new DataView(file.buffer, file.byteOffset, file.length);
  if (file.toString('latin1', 0, 2) !== 'BM') throw new Error(`${path}: not a BMP file`);
  const start = view.getUint32(10, true);
  const width = view.getInt32(18, true), rawHeight = view.getInt32(22, true);
  const bits = view.getUint16(28, true), compression = view.getUint32(30, true);
  if ((bits !== 24 && bits !== 32) || (compression !== 0 && compression !== 3))
    throw new Error(`${path}: ${bits}-bit compression ${compression}, not plain 24 or 32 bits`);
  const height = Math.abs(rawHeight), bytes = bits / 8;
  const stride = Math.ceil((width * bytes) / 4) * 4;
  if (start + stride * height > file.length) throw new Error(`${path}: shorter than its ${width} x ${height} pixels`);
  const data = new Uint8ClampedArray(4 * width * height);
  for (let y = 0; y < height; ++y) {
    const row = start + stride * (rawHeight > 0 ? height - 1 - y : y);
    for (let x = 0; x < width; ++x) {
      const p = row + bytes * x, q = 4 * (width * y + x);
      data[q] = file[p + 2];
      data[q + 1] = file[p + 1];
      data[q + 2] = file[p];
      data[q + 3] = 255;
    }
  }
  return { data, width, height };
}

// An RGBA picture as a 24-bit bottom-up BMP (alpha dropped).
export function writeBmp(path, { data, width, height }) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const file = Buffer.alloc(54 + stride * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const p = 54 + stride * (height - 1 - y) + 3 * x, q = 4 * (width * y + x);
      file[p] = data[q + 2];
      file[p + 1] = data[q + 1];
      file[p + 2] = data[q];
    }
  writeFileSync(path, file);
}
