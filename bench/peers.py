#!/usr/bin/python3
"""Times every quibrel effect beside the nearest operations of peer libraries.

In one run on one machine it:
  1. runs quibrel-bench (Google Benchmark) for every effect of the tool on the
     204 x 153 and the 6000 x 4000 photograph, beside a plain copy;
  2. runs the `quibrel` tool once per effect on the 6000 x 4000 photograph and
     records its peak resident memory;
  3. times the nearest operations of OpenCV, Pillow (both in this process, on
     decoded pictures), libvips and ImageMagick (their command-line tools, on
     uncompressed files in memory, less a no-op run of the same tool);
  4. writes a Markdown report: each effect's time as a ratio to the plain copy
     and to the best peer, its peak memory, and the performance targets met
     or missed.

Peers run with --peer-threads threads (by default one per core, like
quibrel, whose fast paths split the larger pictures among the cores).
"""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LARGE = "6000x4000"
SMALL = "204x153"
LARGE_BYTES = 6000 * 4000 * 3
MB = 1_000_000
REPEATS = 4  # how often a cheap operation of a command-line peer is repeated in one run
BEGIN_MARK = "<!-- results:begin -->"
END_MARK = "<!-- results:end -->"

SHARPEN = [[-1, -1, -1], [-1, 16, -1], [-1, -1, -1]]  # divisor 8, as qb_Sharpen

# Effects grouped by their target on the 6000 x 4000 photograph.
CONVOLUTIONS = ["ChangeRgb", "AntiAlias", "Laplace", "HiPass", "Sharpen", "Soften", "SoftenLess", "FindEdges",
                "Blur", "EdgeEnhance", "DraftOutlines", "Emboss", "CustomFilter", "Brightness"]
WITHIN_1_5_COPIES = ["GrayScale", "Invert", "Contrast", "Saturation", "Posterize", "Solarize", "AlphaBlend",
                     "FrameMaskBlend", "HorizontalMirror", "VerticalMirror", "Mosaic", "TileBitmap"]
WITHIN_3_COPIES = ["AddColorNoise", "AddMonoNoise", "Spray"]
# Effects timed with other arguments than the table's example; the 4 ms
# bound on 204 x 153 holds for them too.
OTHER_CALLS = ["GaussianBlur41Passes"]

# The peer operation nearest to each effect (keys of the peer timings).
PEER_OP = {name: "conv3x3" for name in CONVOLUTIONS}
PEER_OP.update({
    "Copy": "copy", "ChangeRgb": "lut_rgb", "Brightness": "brightness", "Contrast": "contrast",
    "Posterize": "posterize", "Solarize": "solarize", "Invert": "invert", "GrayScale": "gray",
    "Saturation": "saturation", "HorizontalMirror": "flip_up_down", "VerticalMirror": "flip_left_right",
    "AlphaBlend": "blend", "FrameMaskBlend": "mask_blend", "Mosaic": "mosaic", "TileBitmap": "tile",
    "AddColorNoise": "color_noise", "AddMonoNoise": "mono_noise", "Spray": "spread", "SplitBlur": "split_average",
    "GaussianBlur": "split_average_passes",
})


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


class Phase:
    """Logs how long one phase of the run took."""

    def __init__(self, name):
        self.name = name

    def __enter__(self):
        log(f"== {self.name}")
        self.started = time.perf_counter()

    def __exit__(self, *exc):
        log(f"== {self.name}: {time.perf_counter() - self.started:.0f} s")


# ---------------------------------------------------------------- ours

def read_bench_setup(bench):
    """The large pictures and the representative call of every effect."""
    out = subprocess.run([str(bench), "--qb_print_calls"], check=True, capture_output=True, text=True).stdout
    setup = {"calls": {}}
    for line in out.splitlines():
        fields = line.split("\t")
        if fields[0] == "call":
            setup["calls"][fields[1]] = fields[2]
        else:
            setup[fields[0]] = fields[1]
    return setup


def run_our_benchmarks(bench, min_time, json_path, bench_filter):
    """Per-call times in seconds, keyed by (operation, picture size), and the
    mean time of the plain copy each benchmark timed beside its calls."""
    command = [str(bench), f"--benchmark_min_time={min_time}", f"--benchmark_out={json_path}",
               "--benchmark_out_format=json"]
    if bench_filter:
        command.append(f"--benchmark_filter={bench_filter}")
    subprocess.run(command, check=True, stdout=sys.stderr)
    report = json.loads(Path(json_path).read_text())
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times, copies = {}, {}
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name, size = b["name"].split("/")[:2]
        times[(name, size)] = b["real_time"] * scale[b["time_unit"]]
        if "copy_seconds" in b:
            copies[(name, size)] = b["copy_seconds"]
    return times, copies


def peak_rss(command):
    """Runs `command` and returns its peak resident set size in bytes."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace").strip()
    process.stderr.close()
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {error}")
    return usage.ru_maxrss * 1024


def measure_memory(quibrel, setup, work_dir, effects):
    """Peak memory of the tool applying each effect to the large photograph
    (read from JPEG and written as JPEG, so that file bytes barely count);
    the key None is the tool loading and saving without an effect."""
    out = str(Path(work_dir) / "out.jpg")
    peaks = {None: peak_rss([str(quibrel), setup["cli_photo"], out])}
    for name in effects:
        log(f"peak memory: {name}")
        peaks[name] = peak_rss([str(quibrel), setup["cli_photo"], out, setup["calls"][name]])
    return peaks


# ---------------------------------------------------------------- peers

def time_call(fn, min_time):
    """Median wall time of fn() over at least three runs and min_time seconds."""
    samples = []
    started = time.perf_counter()
    while len(samples) < 3 or time.perf_counter() - started < min_time:
        t0 = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - t0)
    return statistics.median(samples)


def call_args(call):
    return call.split(":", 1)[1].split(",") if ":" in call else []


def split_average_kernel(offset):
    """The four-sample average at a distance as a (2·offset+1)² kernel."""
    import numpy as np
    size = 2 * offset + 1
    kernel = np.zeros((size, size), np.float32)
    for y in (0, size - 1):
        for x in (0, size - 1):
            kernel[y, x] = 0.25
    return kernel


def time_opencv(photo_path, overlay_path, texture_path, calls, threads, min_time):
    import cv2
    import numpy as np
    cv2.setNumThreads(threads)
    img = cv2.imread(photo_path, cv2.IMREAD_COLOR)
    overlay = cv2.imread(overlay_path, cv2.IMREAD_COLOR)
    texture = cv2.imread(texture_path, cv2.IMREAD_COLOR)
    h, w = img.shape[:2]
    sharpen = np.array(SHARPEN, np.float32) / 8
    offset = int(call_args(calls["SplitBlur"])[0])
    passes = min(max(int(call_args(calls["GaussianBlur"])[0]), 1), 40) + 1
    split = split_average_kernel(offset)
    gauss_kernel = split_average_kernel(3)
    lut = np.clip(np.arange(256) + 40, 0, 255).astype(np.uint8)
    lut_rgb = np.stack([np.clip(np.arange(256) + d, 0, 255) for d in (30, -10, 20)], axis=1)
    lut_rgb = lut_rgb.astype(np.uint8).reshape(1, 256, 3)
    copy_target = np.empty_like(img)
    noise3 = np.empty((h, w, 3), np.int16)
    noise1 = np.empty((h, w), np.int16)

    def saturation():
        gray = cv2.cvtColor(cv2.cvtColor(img, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
        return cv2.addWeighted(img, 1.5, gray, -0.5, 0)

    def color_noise():
        cv2.randu(noise3, -40, 40)
        return cv2.add(img, noise3, dtype=cv2.CV_8U)

    def mono_noise():
        cv2.randu(noise1, -40, 40)
        return cv2.add(img, cv2.merge([noise1, noise1, noise1]), dtype=cv2.CV_8U)

    def mask_blend():
        weights = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY).astype(np.float32)
        return cv2.blendLinear(overlay, img, weights, 255.0 - weights)

    def gauss():
        out = img
        for _ in range(passes):
            out = cv2.filter2D(out, -1, gauss_kernel, borderType=cv2.BORDER_REPLICATE)
        return out

    ops = {
        "copy": ("numpy copyto", lambda: np.copyto(copy_target, img)),
        "conv3x3": ("filter2D 3x3", lambda: cv2.filter2D(img, -1, sharpen, borderType=cv2.BORDER_REPLICATE)),
        "lut_rgb": ("LUT per channel", lambda: cv2.LUT(img, lut_rgb)),
        "brightness": ("LUT", lambda: cv2.LUT(img, lut)),
        "invert": ("bitwise_not", lambda: cv2.bitwise_not(img)),
        "gray": ("cvtColor BGR2GRAY", lambda: cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)),
        "saturation": ("cvtColor + addWeighted", saturation),
        "flip_up_down": ("flip 0", lambda: cv2.flip(img, 0)),
        "flip_left_right": ("flip 1", lambda: cv2.flip(img, 1)),
        "blend": ("addWeighted", lambda: cv2.addWeighted(img, 0.5, overlay, 0.5, 0)),
        "mask_blend": ("cvtColor + blendLinear", mask_blend),
        "mosaic": ("resize nearest down and up", lambda: cv2.resize(
            cv2.resize(img, (w // 10, h // 10), interpolation=cv2.INTER_NEAREST), (w, h),
            interpolation=cv2.INTER_NEAREST)),
        "tile": ("repeat", lambda: cv2.repeat(texture, -(-h // texture.shape[0]), -(-w // texture.shape[1]))),
        "color_noise": ("randu + add", color_noise),
        "mono_noise": ("randu + merge + add", mono_noise),
        "split_average": (f"filter2D {2 * offset + 1}x{2 * offset + 1} four taps",
                          lambda: cv2.filter2D(img, -1, split, borderType=cv2.BORDER_REPLICATE)),
        "split_average_passes": (f"{passes} x filter2D 7x7 four taps", gauss),
    }
    results = {key: (label, time_call(fn, min_time)) for key, (label, fn) in ops.items()}
    for key in ("contrast", "posterize", "solarize"):
        results[key] = results["brightness"]
    return results


def time_pillow(photo_path, overlay_path, min_time):
    from PIL import Image, ImageEnhance, ImageFilter, ImageOps
    img = Image.open(photo_path).convert("RGB")
    img.load()
    overlay = Image.open(overlay_path).convert("RGB")
    overlay.load()
    w, h = img.size
    sharpen = ImageFilter.Kernel((3, 3), [v for row in SHARPEN for v in row], scale=8)
    lut = [min(max(v + 40, 0), 255) for v in range(256)] * 3
    lut_rgb = [min(max(v + d, 0), 255) for d in (20, -10, 30) for v in range(256)]
    ops = {
        "copy": ("Image.copy", img.copy),
        "conv3x3": ("ImageFilter.Kernel 3x3", lambda: img.filter(sharpen)),
        "lut_rgb": ("Image.point per channel", lambda: img.point(lut_rgb)),
        "brightness": ("Image.point", lambda: img.point(lut)),
        "invert": ("ImageOps.invert", lambda: ImageOps.invert(img)),
        "gray": ("Image.convert L", lambda: img.convert("L")),
        "saturation": ("ImageEnhance.Color", lambda: ImageEnhance.Color(img).enhance(1.5)),
        "flip_up_down": ("transpose FLIP_TOP_BOTTOM", lambda: img.transpose(Image.Transpose.FLIP_TOP_BOTTOM)),
        "flip_left_right": ("transpose FLIP_LEFT_RIGHT", lambda: img.transpose(Image.Transpose.FLIP_LEFT_RIGHT)),
        "blend": ("Image.blend", lambda: Image.blend(img, overlay, 0.5)),
        "mask_blend": ("Image.composite", lambda: Image.composite(overlay, img, img.convert("L"))),
        "mosaic": ("resize nearest down and up", lambda: img.resize((w // 10, h // 10), Image.Resampling.NEAREST)
                   .resize((w, h), Image.Resampling.NEAREST)),
    }
    results = {key: (label, time_call(fn, min_time)) for key, (label, fn) in ops.items()}
    for key in ("contrast", "posterize", "solarize"):
        results[key] = results["brightness"]
    return results


def run_time(command, env, wall):
    """Seconds one run of `command` takes: wall time, or the CPU time of the
    process (user and system) when it runs on one thread, which other load
    on the machine disturbs far less."""
    t0 = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        raise subprocess.CalledProcessError(os.waitstatus_to_exitcode(status), command)
    return elapsed if wall else usage.ru_utime + usage.ru_stime


def time_command(command, env, wall):
    """Fastest of three runs of `command`, or of as many as fit in 2 seconds."""
    samples = []
    started = time.perf_counter()
    while len(samples) < 3 and (not samples or time.perf_counter() - started < 2):
        samples.append(run_time(command, env, wall))
    return min(samples)


def time_tool_ops(tool, ops, noop, env, wall):
    """Each operation's time less the no-op's, keyed like `ops`; None where
    the difference is within a tenth of the no-op's time, too close to call.
    An operation given as (label, command, repeated) whose single run barely
    exceeds the no-op is timed again with `repeated`, the same operation
    applied REPEATS times in one command, and divided."""
    base = time_command(noop, env, wall)
    results = {}
    for key, (label, command, *repeated) in ops.items():
        log(f"{tool}: {label}")
        extra, runs = time_command(command, env, wall) - base, 1
        if repeated and extra < 0.5:
            extra, runs = time_command(repeated[0], env, wall) - base, REPEATS
        results[key] = (label, extra / runs if extra > 0.1 * base else None)
    return results


def time_vips(photo_path, calls, work, threads):
    vips = shutil.which("vips")
    if not vips:
        return {}
    env = dict(os.environ, VIPS_CONCURRENCY=str(threads))
    photo, out = f"{work}/photo.v", f"{work}/out.v"
    subprocess.run([vips, "copy", photo_path, photo], check=True, env=env)
    sharpen_mat = Path(work) / "sharpen.mat"
    sharpen_mat.write_text("3 3 8 0\n" + "\n".join(" ".join(map(str, row)) for row in SHARPEN) + "\n")
    offset = int(call_args(calls["SplitBlur"])[0])
    size = 2 * offset + 1
    split_mat = Path(work) / "split.mat"
    rows = [["1" if x in (0, size - 1) and y in (0, size - 1) else "0" for x in range(size)] for y in range(size)]
    split_mat.write_text(f"{size} {size} 4 0\n" + "\n".join(" ".join(r) for r in rows) + "\n")
    ops = {
        "conv3x3": ("conv 3x3 integer", [vips, "conv", photo, out, str(sharpen_mat), "--precision", "integer"]),
        "brightness": ("linear", [vips, "linear", "--uchar", photo, out, "1", "40"]),
        "contrast": ("linear", [vips, "linear", "--uchar", photo, out, "1.3", "--", "-38"]),
        "invert": ("invert", [vips, "invert", photo, out]),
        "gray": ("colourspace b-w", [vips, "colourspace", photo, out, "b-w"]),
        "flip_up_down": ("flip vertical", [vips, "flip", photo, out, "vertical"]),
        "flip_left_right": ("flip horizontal", [vips, "flip", photo, out, "horizontal"]),
        "split_average": (f"conv {size}x{size} four taps", [vips, "conv", photo, out, str(split_mat),
                                                             "--precision", "integer"]),
    }
    return time_tool_ops("libvips", ops, [vips, "copy", photo, out], env, threads != 1)


def find_imagemagick():
    # /usr/bin/convert first: another `convert` earlier on PATH may be a wrapper.
    for candidate in ("/usr/bin/convert", shutil.which("convert")):
        if candidate and Path(candidate).exists():
            return candidate
    return None


def time_imagemagick(photo_path, overlay_path, work, threads):
    convert = find_imagemagick()
    if not convert:
        return {}
    env = dict(os.environ, MAGICK_THREAD_LIMIT=str(threads), MAGICK_TEMPORARY_PATH=work)
    photo, overlay, out = f"{work}/photo.mpc", f"{work}/overlay.mpc", f"{work}/out.mpc"
    subprocess.run([convert, photo_path, photo], check=True, env=env)
    subprocess.run([convert, overlay_path, overlay], check=True, env=env)
    kernel = "3x3: " + " ".join(",".join(map(str, row)) for row in SHARPEN)

    def im(*args, inputs=(photo,)):
        return [convert, *inputs, *args, out]

    def repeatable(label, *args):
        return label, im(*args), im(*args * REPEATS)

    ops = {
        "conv3x3": repeatable("-morphology Convolve 3x3", "-define", "convolve:scale=0.125", "-morphology",
                              "Convolve", kernel),
        "brightness": repeatable("-evaluate add", "-evaluate", "add", "15.7%"),
        "contrast": repeatable("-brightness-contrast", "-brightness-contrast", "0x40"),
        "posterize": repeatable("-posterize", "-posterize", "8"),
        "solarize": repeatable("-solarize", "-solarize", "50%"),
        "invert": repeatable("-negate", "-negate"),
        "gray": repeatable("-colorspace Gray", "-colorspace", "Gray"),
        "saturation": repeatable("-modulate", "-modulate", "100,150"),
        "flip_up_down": repeatable("-flip", "-flip"),
        "flip_left_right": repeatable("-flop", "-flop"),
        "blend": ("-compose blend -composite", im("-compose", "blend", "-define", "compose:args=50", "-composite",
                                                  inputs=(photo, overlay))),
        "mask_blend": ("-composite with a mask", im("-composite", inputs=(photo, overlay, photo))),
        "mosaic": repeatable("-scale down and up", "-scale", "10%", "-scale", "1000%"),
        "color_noise": repeatable("+noise Uniform", "-attenuate", "0.3", "+noise", "Uniform"),
        "spread": repeatable("-spread", "-spread", "10"),
    }
    return time_tool_ops("ImageMagick", ops, [convert, photo, out], env, threads != 1)


def time_peers(setup, threads, min_time, work):
    peers = {}
    runners = [
        ("OpenCV", lambda: time_opencv(setup["photo"], setup["overlay"], setup["texture"], setup["calls"], threads,
                                       min_time)),
        ("Pillow", lambda: time_pillow(setup["photo"], setup["overlay"], min_time)),
        ("libvips", lambda: time_vips(setup["photo"], setup["calls"], work, threads)),
        ("ImageMagick", lambda: time_imagemagick(setup["photo"], setup["overlay"], work, threads)),
    ]
    for library, run in runners:
        log(f"peers: {library}")
        try:
            peers[library] = run()
        except (ImportError, OSError, subprocess.CalledProcessError) as e:
            log(f"peers: {library} skipped: {e}")
            peers[library] = {}
    return peers


def peer_versions():
    versions = {}
    try:
        import cv2
        versions["OpenCV"] = cv2.__version__
    except ImportError:
        pass
    try:
        import PIL
        versions["Pillow"] = PIL.__version__
    except ImportError:
        pass
    for library, command in (("libvips", ["vips", "--version"]), ("ImageMagick", [find_imagemagick() or "convert",
                                                                                  "-version"])):
        try:
            out = subprocess.run(command, capture_output=True, text=True).stdout
            match = re.search(r"(\d+\.\d+\.\d+(-\d+)?)", out)
            if match:
                versions[library] = match.group(1)
        except OSError:
            pass
    return versions


# ---------------------------------------------------------------- report

def machine():
    model, memory = platform.processor() or "unknown", "unknown"
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        match = re.search(r"^Model name:\s*(.+)$", lscpu, re.M)
        model = match.group(1).strip() if match else model
    except OSError:
        pass
    meminfo = Path("/proc/meminfo")
    if meminfo.exists():
        match = re.search(r"MemTotal:\s*(\d+) kB", meminfo.read_text())
        memory = f"{int(match.group(1)) / 2**20:.1f} GiB" if match else memory
    return model, os.cpu_count(), memory


class Row:
    def __init__(self, name, ours, copies_beside, copy, peers, calls, peaks, cv_conv):
        self.name = name
        # An effect of the tool (or one with other arguments), not the copy or an engine.
        self.is_effect = name in calls or name in OTHER_CALLS
        self.small = ours.get((name, SMALL))
        self.large = ours.get((name, LARGE))
        self.copy = copy  # the Copy benchmark's time, which the peers are measured against
        # The copy timed beside this operation's own calls, which its ratio is taken against.
        self.copy_beside = copies_beside.get((name, LARGE), copy)
        key = PEER_OP.get(name)
        self.peers = [(lib, *results[key]) for lib, results in peers.items()
                      if key in results and results[key][1] is not None]
        self.best = min(self.peers, key=lambda p: p[2]) if self.peers else None
        self.peak = peaks.get(name)
        self.target, self.target_met = self.speed_target(calls, cv_conv)

    def copies(self, seconds):
        return seconds / self.copy if seconds is not None and self.copy else None

    def ours_in_copies(self):
        return self.large / self.copy_beside if self.large is not None and self.copy_beside else None

    def ours_in_lone_copies(self):
        return self.copies(self.large)

    def speed_target(self, calls, cv_conv):
        ratio = self.ours_in_copies()
        if ratio is None:
            return None, None
        if self.name in CONVOLUTIONS:
            if cv_conv is None:
                return "≤ 0.5 × OpenCV filter2D", None
            return f"≤ 0.5 × OpenCV filter2D ({0.5 * cv_conv / self.copy:.1f} copies)", self.large <= 0.5 * cv_conv
        if self.name in WITHIN_1_5_COPIES:
            return "≤ 1.5 copies", ratio <= 1.5
        if self.name in WITHIN_3_COPIES:
            return "≤ 3 copies", ratio <= 3
        if self.name == "SplitBlur":
            return "≤ 2 copies (one pass)", ratio <= 2
        if self.name == "GaussianBlur":
            passes = min(max(int(call_args(calls["GaussianBlur"])[0]), 1), 40) + 1
            return f"≤ 2 copies per pass ({passes} passes: ≤ {2 * passes})", ratio <= 2 * passes
        return None, None


def fmt_time(seconds):
    if seconds is None:
        return "—"
    return f"{seconds * 1e3:.3f} ms" if seconds < 0.01 else f"{seconds * 1e3:.1f} ms" if seconds < 10 else \
        f"{seconds:.1f} s"


def fmt_ratio(value):
    return "—" if value is None else f"{value:.2f}" if value < 10 else f"{value:.0f}" if value >= 100 else \
        f"{value:.1f}"


def status(met):
    return "—" if met is None else "met" if met else "**missed**"


def markdown(rows, peers, copy_small, copy_large, peaks, args, versions):
    model, cores, memory = machine()
    picture_mb = LARGE_BYTES / MB
    budget = 4 * LARGE_BYTES
    lines = [
        f"Run on {datetime.date.today().isoformat()}: {model}, {cores} cores, {memory} of memory; "
        f"{platform.system()} {platform.release()}.",
        "Peers: " + ", ".join(f"{k} {v}" for k, v in versions.items()) + f", each with {args.peer_threads} "
        f"thread{'s' if args.peer_threads != 1 else ''}. quibrel-bench: Google Benchmark, "
        f"--benchmark_min_time={args.min_time}.",
        f"Plain copy (memcpy of the picture's bytes): {fmt_time(copy_small)} on 204 × 153, "
        f"{fmt_time(copy_large)} on 6000 × 4000 ({picture_mb:.0f} MB, "
        f"{LARGE_BYTES / copy_large / 1e9:.1f} GB/s)." if copy_large else "Plain copy: not measured.",
    ]
    if None in peaks:
        lines.append(f"Peak memory of `quibrel` loading and saving the 6000 × 4000 photograph without an effect: "
                     f"{peaks[None] / MB:.0f} MB ({peaks[None] / LARGE_BYTES:.2f} × the picture).")
    speed = [r.target_met for r in rows if r.target_met is not None]
    small = [r.small < 0.004 for r in rows if r.small is not None and r.is_effect]
    memory_ok = [r.peak <= budget for r in rows if r.peak is not None]
    lines += ["", f"Targets met: speed {sum(speed)} of {len(speed)}, 204 × 153 under 4 ms {sum(small)} of "
                  f"{len(small)}, peak memory ≤ 4 × picture {sum(memory_ok)} of {len(memory_ok)}.", ""]
    lines += [
        "| Operation | 204 × 153 | 6000 × 4000 | copy beside | ours ÷ copy beside | ours ÷ copy alone "
        "| best peer | peer ÷ copy alone | ours ÷ best peer "
        "| peak memory (× picture) | speed target | speed | < 4 ms | ≤ 4 × memory |",
        "|---|--:|--:|--:|--:|--:|---|--:|--:|--:|---|---|---|---|",
    ]
    for r in rows:
        best = f"{r.best[0]} {r.best[1]}" if r.best else "—"
        peer_copies = r.copies(r.best[2]) if r.best else None
        vs_peer = r.large / r.best[2] if r.best and r.large else None
        peak = f"{r.peak / MB:.0f} MB ({r.peak / LARGE_BYTES:.2f})" if r.peak else "—"
        small_ok = r.small < 0.004 if r.small is not None and r.is_effect else None
        memory_met = None if r.peak is None else r.peak <= budget
        lines.append(f"| {r.name} | {fmt_time(r.small)} | {fmt_time(r.large)} | {fmt_time(r.copy_beside)} "
                     f"| {fmt_ratio(r.ours_in_copies())} | {fmt_ratio(r.ours_in_lone_copies())} "
                     f"| {best} | {fmt_ratio(peer_copies)} | {fmt_ratio(vs_peer)} | {peak} | {r.target or '—'} "
                     f"| {status(r.target_met)} | {status(small_ok)} | {status(memory_met)} |")
    lines += ["", "Every peer timing on 6000 × 4000 (ratio to the plain copy in brackets):", "",
              "| Peer operation | " + " | ".join(peers) + " |", "|---|" + "--:|" * len(peers)]
    keys = sorted({key for results in peers.values() for key in results})
    for key in keys:
        cells = []
        for library in peers:
            entry = peers[library].get(key)
            if not entry or not copy_large:
                cells.append("—")
            elif entry[1] is None:
                cells.append(f"{entry[0]}: within the no-op's noise")
            else:
                cells.append(f"{entry[0]}: {fmt_time(entry[1])} ({fmt_ratio(entry[1] / copy_large)})")
        lines.append(f"| {key} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def update_document(path, table):
    text = Path(path).read_text()
    if BEGIN_MARK not in text or END_MARK not in text:
        raise SystemExit(f"{path} has no {BEGIN_MARK} ... {END_MARK} section")
    head, rest = text.split(BEGIN_MARK, 1)
    _, tail = rest.split(END_MARK, 1)
    Path(path).write_text(f"{head}{BEGIN_MARK}\n{table}{END_MARK}{tail}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build-bench"), help="build folder with QB_BENCH=ON")
    parser.add_argument("--min-time", type=float, default=0.3,
                        help="seconds each timing runs at least (Google Benchmark and in-process peers)")
    parser.add_argument("--peer-threads", type=int, default=os.cpu_count() or 1, help="threads the peer libraries may use")
    parser.add_argument("--filter", default="", help="only our benchmarks matching this regular expression")
    parser.add_argument("--no-memory", action="store_true", help="skip the peak-memory runs of the tool")
    parser.add_argument("--no-peers", action="store_true", help="skip the peer libraries")
    parser.add_argument("--output", help="Markdown file to write (default: BUILD/bench/results.md)")
    parser.add_argument("--update", metavar="DOC", help="also replace the results section of this Markdown file")
    args = parser.parse_args()

    build = Path(args.build)
    bench, quibrel = build / "bench" / "quibrel-bench", build / "cli" / "quibrel"
    setup = read_bench_setup(bench)
    with tempfile.TemporaryDirectory(prefix="quibrel-bench-", dir="/dev/shm" if Path("/dev/shm").is_dir()
                                     else None) as work:
        with Phase("quibrel-bench"):
            ours, copies_beside = run_our_benchmarks(bench, args.min_time, build / "bench" / "results.json",
                                                     args.filter)
        names = []
        for name, _ in ours:
            if name not in names:
                names.append(name)
        effects = [n for n in names if n in setup["calls"]]
        peaks, peers = {}, {}
        if not args.no_memory:
            with Phase("peak memory of quibrel"):
                peaks = measure_memory(quibrel, setup, work, effects)
        if not args.no_peers:
            with Phase("peers"):
                peers = time_peers(setup, args.peer_threads, args.min_time, work)

    copy_large, copy_small = ours.get(("Copy", LARGE)), ours.get(("Copy", SMALL))
    cv_conv = peers.get("OpenCV", {}).get("conv3x3", (None, None))[1]
    rows = [Row(n, ours, copies_beside, copy_large, peers, setup["calls"], peaks, cv_conv) for n in names]
    table = markdown(rows, peers, copy_small, copy_large, peaks, args, peer_versions())
    output = Path(args.output) if args.output else build / "bench" / "results.md"
    output.write_text(table)
    if args.update:
        update_document(args.update, table)
    print(table)


if __name__ == "__main__":
    main()
