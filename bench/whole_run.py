#!/usr/bin/python3
"""Times what a user waits for: one picture file read, changed by one effect
and written, as whole processes, with `quibrel`, `vips` and ImageMagick's
`convert`, beside a plain `cp` of the file; and the read alone and the
write alone of each format.

The photograph (6000 x 4000) is made once and kept in --work/pictures: the
stored coffee photograph enlarged by `vips thumbnail --size force`, with a
fixed pseudo-random grain added so that it compresses like a camera's
photograph, then written by Pillow as JPEG (quality 90, 4:2:0), PNG (level
6), BMP (24 bits), WebP (lossy, quality 90) and TIFF (Deflate).

Every command of a round runs once, one after the other (a round goes
through the list forwards, the next backwards), so that a change of the
machine's load hits every tool alike; each figure is the best of --runs
rounds (peak memory: the largest). ImageMagick, far from every target and
the slowest, is measured in the first --convert-runs rounds only. Outputs are written to a fresh folder on
the project's file system (--work), never to memory; the uncompressed
sides of the read-alone and write-alone runs live in /dev/shm.

PNG is above all the format of screenshots, diagrams and smooth renders, so
PNG -> PNG and JPEG -> PNG `invert` are also timed on two more kinds of
picture, made once beside the photograph: a screenshot (docs/window.png
enlarged by pixel repetition, 10 x, to 5890 x 4430) and a smooth photograph
(the stored coffee photograph enlarged as for the photograph, without
grain), each written by Pillow as PNG (level 6) and JPEG (quality 90); and
PNG -> PNG `invert` on each of the three kinds with one thread (`quibrel`
held to one core by `taskset -c 0`, `vips --vips-concurrency=1`). Their
table goes between its own marks; --kinds-only measures just these.

With --check, every PNG and JPEG written is decoded by `quibrel` (its own
PNG reader over libdeflate for 8-bit colour that deflates well, else libpng;
libjpeg-turbo), Pillow and `vips` and the pixels compared; `quibrel`'s
outputs of every format are compared with those recorded in
bench/whole_run_reference.json (the BMP files byte for byte, the others by
their decoded pixels), which --save-reference records anew.

  ./bench/whole_run.py --build build-rel [--runs 5] [--check] [--print]
"""
import argparse
import hashlib
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

import process_measure

ROOT = Path(__file__).resolve().parent.parent
BEGIN_MARK = "<!-- whole-run:begin -->"
END_MARK = "<!-- whole-run:end -->"
KINDS_BEGIN_MARK = "<!-- whole-run-kinds:begin -->"
KINDS_END_MARK = "<!-- whole-run-kinds:end -->"
REFERENCE = ROOT / "bench/whole_run_reference.json"
WIDTH, HEIGHT = 6000, 4000
PICTURE_BYTES = WIDTH * HEIGHT * 3
QUALITY = 90
# /usr/bin/convert by name: an earlier `convert` on PATH may be a wrapper.
CONVERT = "/usr/bin/convert"
# The tool's `sharpen`: 3 x 3, weights -1 around 16, divided by 8.
SHARPEN_ROWS = ["-1 -1 -1", "-1 16 -1", "-1 -1 -1"]
SHARPEN_SCALE = 8
# The grain added to the enlarged photograph: a coarse grain (2 x 2 pixels,
# the same in the three channels), a fine one (per pixel, the same in the
# three channels) and a fine one per channel, as standard deviations in
# levels, from a generator with a fixed seed.
GRAIN = {"coarse": 6.0, "fine": 1.5, "colour": 1.0, "seed": 15}


@dataclass
class Format:
    name: str
    ext: str
    vips_options: str  # appended to vips' output name
    convert_options: list  # given to convert before the output name


FORMATS = [
    Format("JPEG", "jpg", f"[Q={QUALITY}]", ["-quality", str(QUALITY)]),
    Format("PNG", "png", "", []),
    Format("BMP", "bmp", "", []),
    Format("WebP", "webp", f"[Q={QUALITY}]", ["-quality", str(QUALITY)]),
    Format("TIFF", "tif", "[compression=deflate]", ["-compress", "Zip"]),
]
JOBS = ["invert", "sharpen"]


@dataclass
class Run:
    """One command measured in every round."""
    kind: str  # "whole", "read" or "write"
    format: Format
    job: str  # the effect, or "" for reads and writes
    tool: str
    command: list
    output: Path
    rounds: int = 0  # measured in the first this many rounds only; 0: every round
    picture: str = "photograph"  # the kind of picture (see KINDS)
    threads: str = "all"  # "all", or "one" for the runs held to one thread
    source: str = ""  # the input's format where it differs from the output's
    walls: list = field(default_factory=list)
    cpus: list = field(default_factory=list)
    peaks: list = field(default_factory=list)

    def measure(self):
        self.output.unlink(missing_ok=True)
        m = process_measure.timed(self.command)
        self.walls.append(m.wall)
        self.cpus.append(m.cpu)
        self.peaks.append(m.peak)

    @property
    def wall(self):
        return min(self.walls)

    @property
    def cpu(self):
        return min(self.cpus)

    @property
    def peak(self):
        return max(self.peaks)


# --- the photograph -------------------------------------------------------

ADD_GRAIN = """
import json, sys
import numpy as np
from PIL import Image
base_path, out_stem, grain = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
base = np.asarray(Image.open(base_path).convert("RGB"))
rng = np.random.default_rng(grain["seed"])
height, width = base.shape[:2]
photo = np.empty_like(base)
for y in range(0, height, 500):
    strip = base[y:y + 500].astype(np.float32)
    rows = strip.shape[0]
    coarse = rng.normal(0, grain["coarse"], ((rows + 1) // 2, (width + 1) // 2, 1)).astype(np.float32)
    strip += np.repeat(np.repeat(coarse, 2, axis=0), 2, axis=1)[:rows, :width]
    strip += rng.normal(0, grain["fine"], (rows, width, 1)).astype(np.float32)
    strip += rng.normal(0, grain["colour"], strip.shape).astype(np.float32)
    photo[y:y + 500] = np.clip(np.rint(strip), 0, 255).astype(np.uint8)
image = Image.fromarray(photo)
image.save(out_stem + ".bmp")
image.save(out_stem + ".png")
image.save(out_stem + ".jpg", quality=int(sys.argv[4]), subsampling="4:2:0")
image.save(out_stem + ".webp", quality=int(sys.argv[4]))
image.save(out_stem + ".tif", compression="tiff_adobe_deflate")
"""


def enlarged_coffee(path):
    """Writes the stored coffee photograph enlarged to WIDTH x HEIGHT into
    `path`, and returns it."""
    subprocess.run(["vips", "thumbnail", str(ROOT / "tests/data/pictures/coffee-600x400.jpg"), str(path),
                    str(WIDTH), "--height", str(HEIGHT), "--size", "force"], check=True)
    return path


def made_once(folder, recipe, files, what, make):
    """`files` in `folder`, made by make() unless the folder holds them made
    by the same `recipe` (any text that changes when the way they are made
    does)."""
    stamp = folder / "recipe.json"
    if stamp.is_file() and stamp.read_text() == recipe and all(p.is_file() for p in files):
        return
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    print(f"making {what} (once)", file=sys.stderr)
    make()
    stamp.write_text(recipe)


def make_photograph(work):
    """The photograph in every format, made once (again when the way it is
    made changes)."""
    folder = work / "pictures"
    paths = {f.name: folder / f"photo.{f.ext}" for f in FORMATS}

    def make():
        base = enlarged_coffee(folder / "enlarged.ppm")
        # In a process of its own, so that this one stays small (see process_measure).
        subprocess.run([sys.executable, "-c", ADD_GRAIN, str(base), str(folder / "photo"), json.dumps(GRAIN),
                        str(QUALITY)], check=True)
        base.unlink()
    made_once(folder, json.dumps({"size": [WIDTH, HEIGHT], "grain": GRAIN, "quality": QUALITY}), paths.values(),
              "the 6000 x 4000 photograph (about a minute)", make)
    return paths


# --- the other kinds of picture --------------------------------------------

SCREENSHOT_SIZE = (5890, 4430)
MAKE_KINDS = """
import sys
from PIL import Image
window_path, enlarged_path, folder, quality = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
width, height = int(sys.argv[5]), int(sys.argv[6])
window = Image.open(window_path).convert("RGB")
screenshot = window.resize((window.width * 10, window.height * 10), Image.NEAREST).crop((0, 0, width, height))
smooth = Image.open(enlarged_path).convert("RGB")
for name, image in (("screenshot", screenshot), ("smooth", smooth)):
    image.save(f"{folder}/{name}.png", compress_level=6)
    image.save(f"{folder}/{name}.jpg", quality=quality, subsampling="4:2:0")
"""
# The kinds of picture PNG is timed on, with the stems of their files.
KINDS = {"photograph": "photo", "screenshot": "screenshot", "smooth": "smooth"}


def make_kinds(work, photos):
    """The PNG and JPEG files of each kind of picture, the photograph's
    among them; the others made once (again when the way they are made
    changes)."""
    folder = work / "kinds"
    paths = {"photograph": {"PNG": photos["PNG"], "JPEG": photos["JPEG"]}}
    for kind in ("screenshot", "smooth"):
        paths[kind] = {"PNG": folder / f"{kind}.png", "JPEG": folder / f"{kind}.jpg"}

    def make():
        enlarged = enlarged_coffee(folder / "enlarged.ppm")
        subprocess.run([sys.executable, "-c", MAKE_KINDS, str(ROOT / "docs/window.png"), str(enlarged), str(folder),
                        str(QUALITY), *map(str, SCREENSHOT_SIZE)], check=True)
        enlarged.unlink()
    made_once(folder, json.dumps({"screenshot": SCREENSHOT_SIZE, "smooth": [WIDTH, HEIGHT], "quality": QUALITY}),
              [p for kind in ("screenshot", "smooth") for p in paths[kind].values()],
              "the screenshot and the smooth photograph", make)
    return paths


def kind_runs(tools, kinds, out, convert_rounds):
    """PNG -> PNG and JPEG -> PNG `invert` on each kind of picture, and
    PNG -> PNG with one thread."""
    png = next(f for f in FORMATS if f.name == "PNG")
    runs = []
    for kind, files in kinds.items():
        for source, path in files.items():
            def run(tool, command, threads="all", rounds=0):
                output = out / f"kind-{kind}-{source}-{tool}-{threads}.png"
                return Run("kind", png, "invert", tool, command(output), output, rounds, picture=kind,
                           threads=threads, source=source)
            runs += [run("quibrel", lambda o: [tools["quibrel"], path, o, "invert"]),
                     run("vips", lambda o: ["vips", "invert", path, o]),
                     run("convert", lambda o: [CONVERT, path, "-negate", o], rounds=convert_rounds)]
            if source == "PNG":
                runs += [run("quibrel", lambda o: ["taskset", "-c", "0", tools["quibrel"], path, o, "invert"], "one"),
                         run("vips", lambda o: ["vips", "invert", path, o, "--vips-concurrency=1"], "one")]
    return runs


# --- the runs ---------------------------------------------------------------

def sharpen_matrix(work):
    path = work / "sharpen.mat"
    path.write_text(f"3 3 {SHARPEN_SCALE}\n" + "\n".join(SHARPEN_ROWS) + "\n")
    return path


def whole_runs(tools, photos, out, matrix, convert_rounds):
    kernel = "3x3: " + " ".join(",".join(row.split()) for row in SHARPEN_ROWS)
    runs = []
    for f in FORMATS:
        photo = photos[f.name]
        for job in JOBS:
            def output(tool):
                return out / f"{tool}-{job}.{f.ext}"
            vips_job = ["invert"] if job == "invert" else ["conv"]
            vips_extra = [] if job == "invert" else [str(matrix), "--precision", "integer"]
            convert_job = (["-negate"] if job == "invert" else
                           ["-define", f"convolve:scale={1 / SHARPEN_SCALE}", "-morphology", "Convolve", kernel])
            runs += [
                Run("whole", f, job, "quibrel", [tools["quibrel"], photo, output("quibrel"), job], output("quibrel")),
                Run("whole", f, job, "vips", ["vips"] + vips_job + [photo, f"{output('vips')}{f.vips_options}"]
                    + vips_extra, output("vips")),
                Run("whole", f, job, "convert", [CONVERT, photo] + convert_job + f.convert_options
                    + [output("convert")], output("convert"), convert_rounds),
            ]
        runs.append(Run("whole", f, "", "cp", ["cp", photo, out / f"cp.{f.ext}"], out / f"cp.{f.ext}"))
    return runs


def read_write_runs(tools, photos, out, shm):
    """Each format read into, and written from, an uncompressed picture in
    memory: quibrel's raw dump of its bitmap, vips' native format."""
    quibrel_raw, vips_native = shm / "photo.qbraw", shm / "photo.v"
    subprocess.run([tools["file_io"], "read", photos["BMP"], quibrel_raw], check=True)
    subprocess.run(["vips", "copy", photos["BMP"], vips_native], check=True)
    runs = []
    for f in FORMATS:
        photo = photos[f.name]
        runs += [
            Run("read", f, "", "quibrel", [tools["file_io"], "read", photo, shm / "read.qbraw"], shm / "read.qbraw"),
            Run("read", f, "", "vips", ["vips", "copy", photo, shm / "read.v"], shm / "read.v"),
            Run("write", f, "", "quibrel", [tools["file_io"], "write", quibrel_raw, out / f"write-quibrel.{f.ext}"],
                out / f"write-quibrel.{f.ext}"),
            Run("write", f, "", "vips", ["vips", "copy", vips_native, f"{out}/write-vips.{f.ext}{f.vips_options}"],
                out / f"write-vips.{f.ext}"),
        ]
    return runs


def measure_rounds(runs, rounds):
    """Measures every run once per round, forwards and backwards in turn."""
    for r in range(rounds):
        order = runs if r % 2 == 0 else runs[::-1]
        start = time.perf_counter()
        for run in order:
            if not run.rounds or r < run.rounds:
                run.measure()
        print(f"round {r + 1} of {rounds}: {time.perf_counter() - start:.0f} s", file=sys.stderr)


# --- checks -----------------------------------------------------------------

DECODE = """
import hashlib, json, sys
import numpy as np
from PIL import Image

def quibrel_pixels(path):
    with open(path, "rb") as f:
        _, width, height = f.readline().split()
        bgr = np.frombuffer(f.read(), np.uint8).reshape(int(height), int(width), 3)
    return np.ascontiguousarray(bgr[:, :, ::-1])

def pil_pixels(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"))

def compare(a, b):
    if a.shape != b.shape:
        return {"same": False, "note": f"sizes {a.shape} and {b.shape}"}
    diff = np.abs(a.astype(np.int16) - b.astype(np.int16))
    return {"same": bool(not diff.any()), "max": int(diff.max()),
            "pixels": int(diff.any(axis=2).sum())}

request = json.loads(sys.argv[1])
result = {}
if request["kind"] == "decoders":
    ours = quibrel_pixels(request["quibrel"])
    result["digest"] = hashlib.sha256(ours.tobytes()).hexdigest()
    result["pillow"] = compare(ours, pil_pixels(request["path"]))
    result["vips"] = compare(ours, pil_pixels(request["vips"]))
else:
    a, b = pil_pixels(request["a"]), pil_pixels(request["b"])
    result = compare(a[1:-1, 1:-1], b[1:-1, 1:-1])
print(json.dumps(result))
"""


def decode_check(request):
    """Runs DECODE in a process of its own (its arrays would otherwise count
    in the peaks of the later runs) and returns its answer."""
    done = subprocess.run([sys.executable, "-c", DECODE, json.dumps(request)], check=True,
                          capture_output=True, text=True)
    return json.loads(done.stdout)


def check_decoders(tools, path, scratch):
    """The pixels of `path` as quibrel, Pillow and vips decode them: quibrel's
    digest and how Pillow's and vips' differ from quibrel's."""
    ours, theirs = scratch / "check.qbraw", scratch / "check-vips.ppm"
    subprocess.run([tools["file_io"], "read", path, ours], check=True)
    subprocess.run(["vips", "copy", path, theirs], check=True)
    answer = decode_check({"kind": "decoders", "path": str(path), "quibrel": str(ours), "vips": str(theirs)})
    ours.unlink()
    theirs.unlink()
    return answer


def quibrel_digest(tools, path, scratch):
    """BMP: the file's bytes; the others: the pixels quibrel decodes."""
    if path.suffix == ".bmp":
        return hashlib.sha256(path.read_bytes()).hexdigest()
    raw = scratch / "digest.qbraw"
    subprocess.run([tools["file_io"], "read", path, raw], check=True)
    with open(raw, "rb") as f:
        f.readline()
        digest = hashlib.sha256(f.read()).hexdigest()
    raw.unlink()
    return digest


def check_kinds(tools, runs, scratch):
    """Lines of text for the kinds' section: whether every PNG written
    decodes alike with quibrel, Pillow and vips."""
    mismatches = []
    for run in runs:
        answer = check_decoders(tools, run.output, scratch)
        for decoder in ("pillow", "vips"):
            if not answer[decoder]["same"]:
                mismatches.append(f"{run.tool} {run.picture} {run.source} ({run.threads} threads) with {decoder}: "
                                  f"{answer[decoder]}")
    if mismatches:
        return [f"Decoders: of {len(runs)} PNG outputs, some decode differently: " + "; ".join(mismatches)], False
    return [f"Decoders: all {len(runs)} PNG outputs (every tool, every kind) decode to the same pixels with "
            "`quibrel` (libdeflate or libpng), Pillow and `vips`."], True


def run_checks(tools, photos, runs, scratch, save_reference):
    """Returns lines of text for the section and whether every check passed."""
    lines, ok = [], True
    whole = [r for r in runs if r.kind == "whole" and r.tool != "cp"]
    mismatches = []
    for run in whole:
        if run.format.name not in ("PNG", "JPEG"):
            continue
        answer = check_decoders(tools, run.output, scratch)
        for decoder in ("pillow", "vips"):
            if not answer[decoder]["same"]:
                mismatches.append(f"{run.tool} {run.job} {run.format.name} with {decoder}: {answer[decoder]}")
    checked = sum(1 for r in whole if r.format.name in ("PNG", "JPEG"))
    if mismatches:
        ok = False
        lines.append(f"Decoders: of {checked} PNG and JPEG outputs, some decode differently: " + "; ".join(mismatches))
    else:
        lines.append(f"Decoders: all {checked} PNG and JPEG outputs (every tool, both jobs) decode to the same pixels "
                     "with `quibrel` (libdeflate or libpng, libjpeg-turbo), Pillow and `vips`.")

    sharpened = {r.tool: r.output for r in whole if r.format.name == "BMP" and r.job == "sharpen"}
    kernel = []
    for peer in ("vips", "convert"):
        answer = decode_check({"kind": "pair", "a": str(sharpened["quibrel"]), "b": str(sharpened[peer])})
        kernel.append(f"`{peer}` {'the same pixels' if answer['same'] else 'differs'}"
                      + ("" if answer["same"] else f" (at most {answer['max']}, in {answer['pixels']} pixels)"))
    lines.append("Same kernel: the BMP sharpen outputs inside a 1-pixel border, against `quibrel`'s: "
                 + ", ".join(kernel) + ".")

    digests = {"inputs": {name: hashlib.sha256(p.read_bytes()).hexdigest() for name, p in photos.items()},
               "outputs": {f"{r.format.name} {r.job}": quibrel_digest(tools, r.output, scratch)
                           for r in whole if r.tool == "quibrel"}}
    if save_reference:
        REFERENCE.write_text(json.dumps(digests, indent=1) + "\n")
        lines.append(f"Reference: `quibrel`'s outputs recorded in `{REFERENCE.relative_to(ROOT)}`.")
    elif REFERENCE.is_file():
        reference = json.loads(REFERENCE.read_text())
        if reference["inputs"] != digests["inputs"]:
            ok = False
            lines.append("Reference: the photograph differs from the one the reference was made from; not compared.")
        else:
            changed = [k for k, v in digests["outputs"].items() if reference["outputs"].get(k) != v]
            ok = ok and not changed
            lines.append("Reference: " + (f"changed against `{REFERENCE.relative_to(ROOT)}`: " + ", ".join(changed)
                                          if changed else
                                          "`quibrel`'s BMP outputs are byte for byte, and its other outputs pixel for "
                                          f"pixel, those recorded in `{REFERENCE.relative_to(ROOT)}`."))
    return lines, ok


# --- the section --------------------------------------------------------------

def mb(size):
    return f"{size / 1e6:.1f}"


def seconds(value):
    return f"{value:.2f}" if value < 10 else f"{value:.1f}"


def versions(tools):
    def first_line(command):
        try:
            return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0]
        except (OSError, IndexError):
            return "?"
    import PIL
    return (f"{first_line([tools['quibrel'], '--version'])}; {first_line(['vips', '--version'])}; "
            f"ImageMagick {first_line([CONVERT, '-version']).split()[2]}; Pillow {PIL.__version__}")


def machine():
    model = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}"


def whole_table(runs):
    rows = ["| format | job | tool | wall (s) | CPU (s) | peak (MB) | output (MB) | wall ÷ vips | wall ÷ cp | "
            "peak ÷ picture |",
            "|---|---|---|--:|--:|--:|--:|--:|--:|--:|"]
    by_key = {(r.format.name, r.job, r.tool): r for r in runs}
    for r in runs:
        vips = by_key.get((r.format.name, r.job, "vips"))
        cp = by_key[(r.format.name, "", "cp")]
        size = r.output.stat().st_size
        rows.append(f"| {r.format.name} | {r.job or '—'} | {r.tool} | {seconds(r.wall)} | {seconds(r.cpu)} | "
                    f"{mb(r.peak)} | {mb(size)} | {f'{r.wall / vips.wall:.2f}' if vips else '—'} | "
                    f"{r.wall / cp.wall:.2f} | {r.peak / PICTURE_BYTES:.2f} |")
    return rows


def read_write_table(runs):
    rows = ["| format | quibrel read (s, CPU s, MB) | vips read | quibrel write | vips write | "
            "quibrel output (MB) | vips output (MB) | read ÷ vips | write ÷ vips |",
            "|---|--:|--:|--:|--:|--:|--:|--:|--:|"]
    by_key = {(r.kind, r.format.name, r.tool): r for r in runs}

    def cell(r):
        return f"{seconds(r.wall)}, {seconds(r.cpu)}, {r.peak / 1e6:.0f}"
    for f in FORMATS:
        qr, vr = by_key[("read", f.name, "quibrel")], by_key[("read", f.name, "vips")]
        qw, vw = by_key[("write", f.name, "quibrel")], by_key[("write", f.name, "vips")]
        rows.append(f"| {f.name} | {cell(qr)} | {cell(vr)} | {cell(qw)} | {cell(vw)} | "
                    f"{mb(qw.output.stat().st_size)} | {mb(vw.output.stat().st_size)} | "
                    f"{qr.wall / vr.wall:.2f} | {qw.wall / vw.wall:.2f} |")
    return rows


def targets(runs):
    by_key = {(r.format.name, r.job, r.tool): r for r in runs}
    rows = ["| target | measured | |", "|---|--:|---|"]

    def row(text, value, limit):
        rows.append(f"| {text} | {value:.2f} | {'met' if value <= limit else '**missed**'} |")
    for name in ("PNG", "JPEG"):
        for job in JOBS:
            q, v = by_key[(name, job, "quibrel")], by_key[(name, job, "vips")]
            row(f"{name} → {name} `{job}`: quibrel wall ÷ vips wall ≤ 0.6", q.wall / v.wall, 0.6)
    for job in JOBS:
        q, cp = by_key[("BMP", job, "quibrel")], by_key[("BMP", "", "cp")]
        row(f"BMP → BMP `{job}`: quibrel wall ÷ cp wall ≤ 1.5", q.wall / cp.wall, 1.5)
    for f in FORMATS:
        for job in JOBS:
            q = by_key[(f.name, job, "quibrel")]
            row(f"{f.name} `{job}`: quibrel peak ÷ picture (72 MB) ≤ 1.5", q.peak / PICTURE_BYTES, 1.5)
    return rows


def kinds_table(runs):
    rows = ["| picture | input | tool | threads | wall (s) | CPU (s) | peak (MB) | output (MB) | wall ÷ vips | "
            "output ÷ vips |",
            "|---|---|---|---|--:|--:|--:|--:|--:|--:|"]
    by_key = {(r.picture, r.source, r.tool, r.threads): r for r in runs}
    for r in runs:
        vips = by_key[(r.picture, r.source, "vips", r.threads)]
        size, vips_size = r.output.stat().st_size, vips.output.stat().st_size
        rows.append(f"| {r.picture} | {r.source} | {r.tool} | {r.threads} | {seconds(r.wall)} | {seconds(r.cpu)} | "
                    f"{mb(r.peak)} | {size / 1e6:.2f} | {r.wall / vips.wall:.2f} | {size / vips_size:.2f} |")
    return rows


def kinds_targets(runs):
    by_key = {(r.picture, r.source, r.tool, r.threads): r for r in runs}
    rows = ["| target | measured | |", "|---|--:|---|"]

    def row(text, value, limit):
        rows.append(f"| {text} | {value:.2f} | {'met' if value <= limit else '**missed**'} |")
    for kind in KINDS:
        for threads, limit in (("all", 0.6), ("one", 0.8)):
            q, v = by_key[(kind, "PNG", "quibrel", threads)], by_key[(kind, "PNG", "vips", threads)]
            row(f"{kind}, PNG → PNG `invert`, {'all threads' if threads == 'all' else 'one thread'}: "
                f"quibrel wall ÷ vips wall ≤ {limit}",
                q.wall / v.wall, limit)
        q, v = by_key[(kind, "PNG", "quibrel", "all")], by_key[(kind, "PNG", "vips", "all")]
        row(f"{kind}, PNG → PNG: quibrel output ÷ vips output ≤ 1", q.output.stat().st_size / v.output.stat().st_size,
            1)
    return rows


def kinds_section(tools, rounds, convert_rounds, runs, check_lines):
    lines = [f"Measured {time.strftime('%Y-%m-%d %H:%M')} on {machine()}, load average before the run "
             f"{os.getloadavg()[0]:.1f}. {versions(tools)}. Best of {rounds} rounds (ImageMagick: of "
             f"{min(rounds, convert_rounds)}).", "", "Targets:", ""] + kinds_targets(runs) + [
             "", "Runs (`invert`, written as PNG):", ""] + kinds_table(runs)
    if check_lines:
        lines += [""] + [f"- {line}" for line in check_lines]
    return "\n".join(lines) + "\n"


def section(tools, rounds, convert_rounds, whole, read_write, check_lines, out_folder):
    lines = [f"Measured {time.strftime('%Y-%m-%d %H:%M')} on {machine()}, load average before the run "
             f"{os.getloadavg()[0]:.1f}. {versions(tools)}. Best of {rounds} rounds (ImageMagick: of "
             f"{min(rounds, convert_rounds)}; wall and CPU the lowest, peak memory the highest); outputs written to a fresh folder under `{out_folder}`.", "",
             "Targets:", ""] + targets(whole) + ["", "Whole runs:", ""] + whole_table(whole) + [
             "", "The read alone and the write alone (wall s, CPU s, peak MB):", ""] + read_write_table(read_write)
    if check_lines:
        lines += [""] + [f"- {line}" for line in check_lines]
    return "\n".join(lines) + "\n"


def write_section(text, begin_mark=BEGIN_MARK, end_mark=END_MARK):
    bench = ROOT / "BENCHMARKS.md"
    content = bench.read_text()
    begin, end = content.index(begin_mark) + len(begin_mark), content.index(end_mark)
    bench.write_text(content[:begin] + "\n" + text + content[end:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=ROOT / "build-rel", help="the Release build folder")
    parser.add_argument("--runs", type=int, default=5, help="rounds; each figure is the best of them")
    parser.add_argument("--convert-runs", type=int, default=1,
                        help="rounds in which ImageMagick is measured (the first ones)")
    parser.add_argument("--work", type=Path, help="where the photograph is kept and the outputs written "
                        "(default BUILD/whole-run)")
    parser.add_argument("--check", action="store_true", help="check the outputs' pixels with every decoder")
    parser.add_argument("--save-reference", action="store_true",
                        help="record quibrel's outputs as the reference the check compares with")
    parser.add_argument("--print", action="store_true", help="print the section instead of updating BENCHMARKS.md")
    parser.add_argument("--kinds-only", action="store_true",
                        help="measure only PNG on the three kinds of picture (and update only their section)")
    args = parser.parse_args()
    if args.runs < 1 or args.convert_runs < 1:
        parser.error("--runs and --convert-runs must be at least 1")
    build = args.build.resolve()
    tools = {"quibrel": build / "cli/quibrel", "file_io": build / "bench/quibrel-file-io"}
    for path in tools.values():
        if not path.is_file():
            sys.exit(f"{path} is missing: build the targets quibrel and quibrel-file-io in {build}")
    work = (args.work or build / "whole-run").resolve()
    work.mkdir(parents=True, exist_ok=True)
    photos = make_photograph(work)
    kinds = make_kinds(work, photos)
    out = Path(tempfile.mkdtemp(prefix="outputs-", dir=work))
    shm = Path(tempfile.mkdtemp(prefix="qb-whole-run-", dir="/dev/shm"))
    text, ok = None, True
    try:
        by_kind = kind_runs(tools, kinds, out, args.convert_runs)
        whole = [] if args.kinds_only else whole_runs(tools, photos, out, sharpen_matrix(work), args.convert_runs)
        read_write = [] if args.kinds_only else read_write_runs(tools, photos, out, shm)
        measure_rounds(whole + read_write + by_kind, args.runs)
        if not args.kinds_only:
            check_lines, ok = (run_checks(tools, photos, whole, shm, args.save_reference)
                               if args.check or args.save_reference else ([], True))
            text = section(tools, args.runs, args.convert_runs, whole, read_write, check_lines,
                           os.path.relpath(work, ROOT) if work.is_relative_to(ROOT) else work)
        kind_lines, kinds_ok = check_kinds(tools, by_kind, shm) if args.check else ([], True)
        ok = ok and kinds_ok
        kinds_text = kinds_section(tools, args.runs, args.convert_runs, by_kind, kind_lines)
    finally:
        shutil.rmtree(shm, ignore_errors=True)
        shutil.rmtree(out, ignore_errors=True)
    for body, marks in ((text, (BEGIN_MARK, END_MARK)), (kinds_text, (KINDS_BEGIN_MARK, KINDS_END_MARK))):
        if body is None:
            continue
        if not args.print:
            write_section(body, *marks)
        print(body)
    if not ok:
        sys.exit("a check failed (see the section)")


if __name__ == "__main__":
    main()
