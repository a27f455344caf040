"""Times effects called from Python on the 6000 x 4000 photograph against the
same calls from C++ (quibrel-bench, built alongside with the same flags),
against OpenCV's filter2D and Pillow's ImageFilter.Kernel on the same array,
and threads at once against one; prints a Markdown section for BENCHMARKS.md.

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQB_BENCH=ON -DQB_TESTS=OFF
    cmake --build build-bench -j2 --target quibrel-bench quibrel_python
    /usr/bin/python3 bench/python_calls.py
"""

import argparse
import hashlib
import json
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
EFFECTS = ["Sharpen", "CustomFilter", "Contrast", "Emboss", "GaussianBlur", "Spray"]
SHARPEN = [[-1, -1, -1], [-1, 16, -1], [-1, -1, -1]]  # divisor 8, as bench/peers.py uses for the peers


def best_time(fn, runs):
    """The shortest of `runs` calls: on a shared machine the least disturbed."""
    samples = []
    for _ in range(runs):
        started = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - started)
    return min(samples)


def bench_setup(bench):
    out = subprocess.run([str(bench), "--qb_print_calls"], check=True, capture_output=True, text=True).stdout
    setup = {"calls": {}}
    for fields in (line.split("\t") for line in out.splitlines()):
        if fields[0] == "call":
            setup["calls"][fields[1]] = fields[2]
        else:
            setup[fields[0]] = fields[1]
    return setup


def cpp_times(bench, effects, repetitions):
    """Seconds per call of each effect on 6000 x 4000 as quibrel-bench times
    it: the best of its repetitions."""
    pattern = "^(" + "|".join(effects) + ")/6000x4000/"
    out = subprocess.run([str(bench), f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_min_time=0.1", f"--benchmark_repetitions={repetitions}"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["name"].split("/")[0]
            times[name] = min(times.get(name, float("inf")), b["real_time"] / 1000)
    return times


def longest_pause(fn):
    """The longest this thread waits between two steps of a Python loop while
    fn runs in another thread: short when fn lets go of the GIL."""
    worker = threading.Thread(target=fn)
    worker.start()
    longest, last = 0.0, time.perf_counter()
    while worker.is_alive():
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
    worker.join()
    return longest


def together(fn, threads, calls):
    """Seconds for `threads` threads each making `calls` calls at once."""
    def work():
        for _ in range(calls):
            fn()
    pool = [threading.Thread(target=work) for _ in range(threads)]
    started = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=ROOT / "build-bench", type=Path)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    sys.path.insert(0, str(args.build / "python"))
    import cv2
    import quibrel
    from PIL import Image, ImageFilter

    bench = args.build / "bench" / "quibrel-bench"
    setup = bench_setup(bench)
    shared = quibrel.open(setup["photo"])      # a result of quibrel: handed back without a copy
    rgb = np.ascontiguousarray(shared)          # as numpy.asarray of a Pillow image gives it
    bgr = np.ascontiguousarray(rgb[:, :, ::-1])  # as cv2.imread gives it
    cpp = cpp_times(bench, EFFECTS + ["Copy"], args.runs)
    copy = cpp["Copy"]

    print(f"Plain copy of the picture (quibrel-bench `Copy`): {copy * 1000:.1f} ms. Every time is the best of "
          f"{args.runs} runs. Each ratio is the Python call's time ÷ the C++ call's, then ÷ (the C++ call's + one "
          "plain copy).\n")
    print("| Effect (6000 × 4000) | C++ | Python, RGB array | ratios | Python, BGR array | ratios "
          "| Python, a quibrel result | ratios |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|")
    for name in EFFECTS:
        call = setup["calls"][name]
        row = [f"`{call}`", f"{cpp[name] * 1000:.1f} ms"]
        for img, channels in ((rgb, "rgb"), (bgr, "bgr"), (shared, "rgb")):
            seconds = best_time(lambda: quibrel.apply(img, call, channels=channels), args.runs)
            row += [f"{seconds * 1000:.1f} ms", f"{seconds / cpp[name]:.2f} / {seconds / (cpp[name] + copy):.2f}"]
        print("| " + " | ".join(row) + " |")

    kernel = np.array(SHARPEN, np.float32) / 8
    pillow_image = Image.fromarray(rgb)
    pillow_kernel = ImageFilter.Kernel((3, 3), [v for r in SHARPEN for v in r], scale=8)
    cv2.setNumThreads(2)
    peers = {
        "quibrel.sharpen(rgb)": lambda: quibrel.sharpen(rgb),
        "quibrel.sharpen(bgr, channels=\"bgr\")": lambda: quibrel.sharpen(bgr, channels="bgr"),
        "cv2.filter2D(bgr, -1, kernel)": lambda: cv2.filter2D(bgr, -1, kernel, borderType=cv2.BORDER_REPLICATE),
        "Pillow image.filter(ImageFilter.Kernel)": lambda: pillow_image.filter(pillow_kernel),
        "Pillow Image.fromarray(rgb).filter(...)": lambda: Image.fromarray(rgb).filter(pillow_kernel),
    }
    print("\n| 3 × 3 convolution on the same 6000 × 4000 array | time |")
    print("|---|--:|")
    for label, fn in peers.items():
        print(f"| `{label}` | {best_time(fn, args.runs) * 1000:.1f} ms |")

    small = np.ascontiguousarray(quibrel.open(ROOT / "demo" / "pictures" / "original-204x153.bmp"))
    data = bytes(64 << 20)
    loads = {
        "Control: hashlib.sha256 of 64 MB (no GIL), 3 calls": (lambda: hashlib.sha256(data), 3),
        "PencilDrawing on 204 × 153 (one core each), 40 calls": (lambda: quibrel.pencil_drawing(small), 40),
        "Sharpen on 6000 × 4000 (both cores each), 10 calls": (lambda: quibrel.sharpen(rgb), 10),
    }
    print("\n| Threads at once (best of 3) | one thread | two threads, each the same calls | ratio |")
    print("|---|--:|--:|--:|")
    for label, (fn, calls) in loads.items():
        one = min(together(fn, 1, calls) for _ in range(3))
        two = min(together(fn, 2, calls) for _ in range(3))
        print(f"| {label} | {one:.2f} s | {two:.2f} s | {two / one:.2f} |")

    seconds = best_time(lambda: quibrel.pencil_drawing(rgb), 1)
    pause = longest_pause(lambda: quibrel.pencil_drawing(rgb))
    print(f"\nWhile PencilDrawing runs on 6000 × 4000 in one thread ({seconds:.1f} s), a Python loop in another "
          f"waits at most {pause * 1000:.1f} ms between two steps.")


if __name__ == "__main__":
    main()
