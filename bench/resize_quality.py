#!/usr/bin/python3
"""Compares quibrel's resizing with vips' thumbnail, Pillow's LANCZOS and
ImageMagick's -resize on a zone plate and on a photograph, and writes crops
for docs/resizing.md.

The zone plate is 127.5 + 127.5 cos(k r^2) at 2000 x 2000, whose local
frequency grows with the radius r; it is shrunk to 400 x 400 (factor 5).
An ideal shrink keeps the rings below the new Nyquist frequency and leaves
flat grey where they were finer: so
  - aliasing: RMS deviation from grey where the source rings are finer than
    the output's Nyquist frequency (anything there is aliasing: lower is
    better);
    also counted only beyond 1.5 x Nyquist, past the filters' transition
    bands;
  - passband: RMS error where the rings are below half the output's Nyquist
    frequency, against the plate area-averaged over each output pixel at
    8 x 8 points (a box-filtered reference) and against the plate's own
    values at the pixel centres (what an ideal low-pass filter keeps).

The photograph (the stored cat, 451 x 300, whose fur and whiskers are fine
high-contrast detail) is shrunk to 150 x 100 (factor 3) by each tool and
compared with a reference made at 8 x oversampling: the photograph,
interpolated bilinearly between its pixel centres, averaged over each output
pixel at 8 x 8 points (RMS error over all samples, and over the samples
where the reference's local contrast is in its top tenth, the fine detail).

Usage: bench/resize_quality.py QUIBREL_TOOL OUT_DIR
"""
import math
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SIDE, OUT, K = 2000, 400, math.pi / 2000 / 2  # local frequency k r / pi reaches 0.5 cycles/pixel at the corner-ish


def zone_plate(side, scale=1.0, oversample=1):
    """The plate at `side` x `side` output pixels, each the mean of
    oversample^2 points, for a source of side * scale pixels."""
    n = side * oversample
    c = (np.arange(n) + 0.5) / oversample * scale - SIDE / 2
    x, y = np.meshgrid(c, c)
    v = 127.5 + 127.5 * np.cos(K * (x * x + y * y))
    return v.reshape(side, oversample, side, oversample).mean(axis=(1, 3))


def radius_frequency(side):
    """The source's local frequency (cycles per source pixel) at each output pixel."""
    c = (np.arange(side) + 0.5) * (SIDE / side) - SIDE / 2
    x, y = np.meshgrid(c, c)
    return K * np.sqrt(x * x + y * y) / math.pi


def shrink_with_each(tool, source, width, height, tmp, stem):
    """The source shrunk to width x height by each resizer: {name: path}."""
    size = f"{width}x{height}"
    made = {name: tmp / f"{stem}-{name.split()[0].lower()}.png" for name in RESIZERS}
    paths = iter(made.values())
    subprocess.run([tool, "--resize", size, str(source), str(next(paths))], check=True)
    subprocess.run(["vipsthumbnail", str(source), "-s", f"{size}!", "-o", str(next(paths))], check=True)
    Image.open(source).convert("RGB").resize((width, height), Image.LANCZOS).save(next(paths))
    subprocess.run(["convert-im6.q16", str(source), "-resize", f"{size}!", str(next(paths))], check=True)
    return made


RESIZERS = ["quibrel (Lanczos-3)", "vips thumbnail", "Pillow LANCZOS", "ImageMagick -resize"]


def zone_plate_table(tool, tmp, out_dir):
    source = tmp / "zone.png"
    plate = np.clip(np.round(zone_plate(SIDE)), 0, 255).astype(np.uint8)
    Image.fromarray(plate).convert("RGB").save(source)
    made = shrink_with_each(tool, source, OUT, OUT, tmp, "zone")
    nyquist = 0.5 * OUT / SIDE  # in cycles per source pixel
    f = radius_frequency(OUT)
    alias_zone, far_zone, pass_zone = f > nyquist, f > 1.5 * nyquist, f < 0.5 * nyquist
    box_reference, point_reference = zone_plate(OUT, SIDE / OUT, 8), zone_plate(OUT, SIDE / OUT, 1)
    print("| resizer | aliasing above Nyquist | aliasing above 1.5 Nyquist | passband vs 8x8 box | passband vs plate |")
    print("|---|---|---|---|---|")
    for name, path in made.items():
        img = np.asarray(Image.open(path).convert("L"), dtype=float)

        def rms(zone, reference):
            return math.sqrt(np.mean((img[zone] - reference[zone]) ** 2))

        grey = np.full_like(img, 127.5)
        print(f"| {name} | {rms(alias_zone, grey):.2f} | {rms(far_zone, grey):.2f} | "
              f"{rms(pass_zone, box_reference):.2f} | {rms(pass_zone, point_reference):.2f} |")
        crop = Image.open(path).convert("L").crop((OUT - 160, OUT - 160, OUT, OUT))
        crop.save(out_dir / ("zone-" + name.split()[0].lower() + ".png"), optimize=True)


PHOTO = pathlib.Path(__file__).resolve().parent.parent / "tests/data/pictures/chelsea-451x300.png"
PHOTO_OUT = 150, 100
CROP = (10, 50, 70, 100)  # whiskers over the fur, in the 150 x 100 results
CROP_ZOOM = 3


def oversampling(in_size, out_size, points=8):
    """The matrix (out_size x in_size) that samples a row at `points` points
    evenly inside each output pixel, interpolating linearly between the
    input's pixel centres, and averages them."""
    matrix = np.zeros((out_size, in_size))
    scale = in_size / out_size
    for x in range(out_size):
        for i in range(points):
            p = min(max((x + (i + 0.5) / points) * scale - 0.5, 0.0), in_size - 1.0)
            j = min(int(math.floor(p)), in_size - 2)
            t = p - j
            matrix[x, j] += (1 - t) / points
            matrix[x, j + 1] += t / points
    return matrix


def photo_table(tool, tmp, out_dir):
    source = np.asarray(Image.open(PHOTO).convert("RGB"), dtype=float)
    width, height = PHOTO_OUT
    across, down = oversampling(source.shape[1], width), oversampling(source.shape[0], height)
    reference = np.einsum("yi,ijc,xj->yxc", down, source, across)
    grey = reference.mean(axis=2)
    contrast = np.hypot(np.diff(grey, axis=0, append=grey[-1:]), np.diff(grey, axis=1, append=grey[:, -1:]))
    detail = contrast >= np.quantile(contrast, 0.9)
    made = shrink_with_each(tool, PHOTO, width, height, tmp, "photo")
    print("| resizer | RMS vs 8x oversampled box, all | RMS, finest tenth |")
    print("|---|---|---|")
    for name, path in made.items():
        img = np.asarray(Image.open(path).convert("RGB"), dtype=float)
        error = (img - reference) ** 2
        print(f"| {name} | {math.sqrt(error.mean()):.2f} | {math.sqrt(error[detail].mean()):.2f} |")
        crop = Image.open(path).convert("RGB").crop(CROP)
        crop = crop.resize((crop.width * CROP_ZOOM, crop.height * CROP_ZOOM), Image.NEAREST)
        crop.save(out_dir / ("photo-" + name.split()[0].lower() + ".png"), optimize=True)
    reference_crop = Image.fromarray(np.clip(np.round(reference), 0, 255).astype(np.uint8)).crop(CROP)
    reference_crop.resize((reference_crop.width * CROP_ZOOM, reference_crop.height * CROP_ZOOM),
                          Image.NEAREST).save(out_dir / "photo-reference.png", optimize=True)


def main():
    tool, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        zone_plate_table(tool, tmp, out_dir)
        print()
        photo_table(tool, tmp, out_dir)


if __name__ == "__main__":
    main()
