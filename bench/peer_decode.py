#!/usr/bin/python3
"""Decodes every picture under some folders with quibrel and with its peers, and compares.

Other projects' test pictures (PngSuite, Pillow's and libtiff's, the HEIF conformance
files...) are the inputs a reader meets first. For each file this runs the `quibrel` tool
(`--no-auto-orient`, no effect, into PNG) and decodes it with Pillow and, where its tool
is installed, with libvips (`vips copy`), then reports per file:

  FILE  quibrel: ok W x H | refused: REASON   pillow: DIFF   vips: DIFF

DIFF is the largest difference of any colour sample from quibrel's (and of alpha, where
both have it), or what that peer said. The summary counts the files quibrel refuses that
a peer decodes, and those that differ from every decoding peer by more than the tolerance.

  bench/peer_decode.py --tool build/cli/quibrel DIR ... [--tolerance 2] [--only EXT,...]

Exit status 0 always: this is a survey, not a test.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from PIL import Image

TIMEOUT = 60  # seconds each decoder may take on one file


def quibrel_decode(tool, path, out):
    """quibrel's pixels (H x W x 3 or 4, uint8), or the reason it refused."""
    run = subprocess.run([tool, "--quiet", "--no-auto-orient", str(path), str(out)],
                         capture_output=True, text=True, errors="replace", timeout=TIMEOUT)
    if run.returncode != 0:
        return None, run.stderr.strip().splitlines()[-1] if run.stderr.strip() else f"status {run.returncode}"
    return np.asarray(Image.open(out)), ""


def as_8bit_rgb(image):
    """A Pillow image as H x W x 3 or 4 bytes, 16-bit samples by their high byte."""
    if image.mode in ("I;16", "I;16B", "I;16L", "I"):
        grey = (np.asarray(image).astype(np.uint32) >> 8).clip(0, 255).astype(np.uint8)
        return np.stack([grey] * 3, axis=-1)
    has_alpha = image.mode in ("RGBA", "LA", "PA") or (image.mode == "P" and "transparency" in image.info) \
        or (image.mode in ("L", "RGB") and "transparency" in image.info)
    return np.asarray(image.convert("RGBA" if has_alpha else "RGB"))


def pillow_decode(path):
    with Image.open(path) as image:
        image.load()
        return as_8bit_rgb(image)


def vips_decode(path, out):
    run = subprocess.run(["vips", "copy", str(path), f"{out}[strip]"], capture_output=True, text=True, errors="replace",
                         timeout=TIMEOUT)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip().splitlines()[0] if run.stderr.strip() else "failed")
    with Image.open(out) as image:
        return as_8bit_rgb(image)


def difference(ours, theirs):
    """The largest sample difference, comparing alpha only where both have it."""
    if ours.shape[:2] != theirs.shape[:2]:
        return f"size {theirs.shape[1]} x {theirs.shape[0]}"
    channels = min(ours.shape[2], theirs.shape[2])
    if ours.shape[2] == 4 and theirs.shape[2] == 3 or ours.shape[2] == 3 and theirs.shape[2] == 4:
        channels = 3
    return int(np.abs(ours[..., :channels].astype(int) - theirs[..., :channels].astype(int)).max())


def survey(tool, files, tolerance):
    refused_but_shown, differ, agree, refused_by_all = [], [], 0, 0
    with tempfile.TemporaryDirectory() as work:
        ours_png, vips_png = Path(work, "q.png"), Path(work, "v.png")
        for path in files:
            try:
                ours, reason = quibrel_decode(tool, path, ours_png)
            except subprocess.TimeoutExpired:
                ours, reason = None, f"more than {TIMEOUT} s"
            peers = {}
            for name, decode in (("pillow", lambda p: pillow_decode(p)),
                                 ("vips", lambda p: vips_decode(p, vips_png))):
                if name == "vips" and not shutil.which("vips"):
                    continue
                try:
                    peers[name] = decode(path)
                except Exception as error:  # any peer failure is only reported
                    peers[name] = str(error).splitlines()[0] if str(error) else type(error).__name__
            shown = {name: pixels for name, pixels in peers.items() if not isinstance(pixels, str)}
            if ours is None:
                cells = [f"refused: {reason}"]
                if shown:
                    refused_but_shown.append((path, reason))
                else:
                    refused_by_all += 1
            else:
                cells = [f"ok {ours.shape[1]} x {ours.shape[0]}"]
            for name, pixels in peers.items():
                cells.append(f"{name}: {pixels if isinstance(pixels, str) else difference(ours, pixels) if ours is not None else 'ok'}")
            print(f"{path}  " + "   ".join(cells), flush=True)
            if ours is not None and shown:
                diffs = [difference(ours, pixels) for pixels in shown.values()]
                if all(isinstance(d, str) or d > tolerance for d in diffs):
                    differ.append((path, diffs))
                else:
                    agree += 1
    print(f"\n{len(files)} files: {agree} within {tolerance} of a peer, {len(differ)} differ from every peer, "
          f"{len(refused_but_shown)} refused though a peer shows them, {refused_by_all} refused by all")
    for path, reason in refused_but_shown:
        print(f"  refused, a peer shows it: {path}: {reason}")
    for path, diffs in differ:
        print(f"  differs: {path}: {diffs}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="+", type=Path)
    parser.add_argument("--tool", default="build/cli/quibrel")
    parser.add_argument("--tolerance", type=int, default=2)
    parser.add_argument("--only", default="", help="comma-separated extensions, such as tif,tiff")
    args = parser.parse_args()
    only = {e.strip().lower().lstrip(".") for e in args.only.split(",") if e.strip()}
    files = sorted(p for folder in args.folders for p in (folder.rglob("*") if folder.is_dir() else [folder])
                   if p.is_file() and (not only or p.suffix.lower().lstrip(".") in only))
    survey(os.path.abspath(args.tool), files, args.tolerance)
    return 0


if __name__ == "__main__":
    sys.exit(main())
