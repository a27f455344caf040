// The pictures the WebAssembly benchmarks share: a photograph tiled to a
// large size, and a flat-coloured diagram.

// `picture` repeated `across` times in a row and `down` times in a column.
export function tiled(picture, across, down) {
  const width = picture.width * across, height = picture.height * down;
  const data = new Uint8ClampedArray(4 * width * height);
  for (let y = 0; y < height; ++y) {
    const from = 4 * picture.width * (y % picture.height);
    for (let x = 0; x < across; ++x) data.set(picture.data.subarray(from, from + 4 * picture.width), 4 * (width * y + x * picture.width));
  }
  return { data, width, height };
}

// Flat areas, thin lines and hard edges, as in a diagram or a screenshot.
export function diagram(width, height) {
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
