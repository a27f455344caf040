#!/usr/bin/python3
"""Compares quibrel's resizing with vips' thumbnail, Pillow's LANCZOS and
ImageMagick's -resize on a zone plate, and writes crops for docs/resizing.md.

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


def main():
    tool, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        source = tmp / "zone.png"
        plate = np.clip(np.round(zone_plate(SIDE)), 0, 255).astype(np.uint8)
        Image.fromarray(plate).convert("RGB").save(source)
        made = {}
        subprocess.run([tool, "--resize", f"{OUT}x{OUT}", str(source), str(tmp / "quibrel.png")], check=True)
        made["quibrel (Lanczos-3)"] = tmp / "quibrel.png"
        subprocess.run(["vipsthumbnail", str(source), "-s", f"{OUT}x{OUT}!", "-o", str(tmp / "vips.png")], check=True)
        made["vips thumbnail"] = tmp / "vips.png"
        Image.open(source).resize((OUT, OUT), Image.LANCZOS).save(tmp / "pillow.png")
        made["Pillow LANCZOS"] = tmp / "pillow.png"
        subprocess.run(["convert-im6.q16", str(source), "-resize", f"{OUT}x{OUT}!", str(tmp / "magick.png")], check=True)
        made["ImageMagick -resize"] = tmp / "magick.png"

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


if __name__ == "__main__":
    main()
