"""Tests of the benchmarks' own tools: the measure of one process and the
program that reads or writes one picture file alone.

    QB_BENCH_BUILD=build-rel /usr/bin/python3 -m pytest tests/bench

QB_BENCH_BUILD names a build made with -DQB_BENCH=ON (default build-rel);
the tests of quibrel-file-io are skipped when it has none.
"""
import os
import pathlib
import shlex
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
import process_measure  # noqa: E402

FILE_IO = ROOT / os.environ.get("QB_BENCH_BUILD", "build-rel") / "bench" / "quibrel-file-io"
PICTURES = ROOT / "tests" / "data" / "pictures"
MB = 10**6


def allocate(megabytes):
    """A Python command that touches `megabytes` of memory."""
    return [sys.executable, "-c", f"b = bytearray({megabytes} * 10**6); b[::4096] = b'x' * len(b[::4096])"]


def test_peak_is_the_commands_not_the_measuring_process():
    held = bytearray(300 * MB)
    held[::4096] = b"x" * len(held[::4096])
    assert process_measure.timed(["true"]).peak < 20 * MB
    assert process_measure.timed(allocate(200)).peak >= 200 * MB


def test_peak_of_a_pipeline_is_its_largest_process():
    pipeline = " | ".join(shlex.join(allocate(size)) for size in (50, 150))
    measure = process_measure.timed(pipeline, shell=True)
    assert 150 * MB <= measure.peak < 250 * MB


def test_cpu_and_wall_of_a_busy_command():
    measure = process_measure.timed([sys.executable, "-c", "import time\nt = time.process_time()\n"
                                     "while time.process_time() - t < 0.3: pass"])
    assert measure.cpu >= 0.3
    assert measure.wall >= measure.cpu * 0.9


def test_a_failing_command_raises():
    with pytest.raises(subprocess.CalledProcessError):
        process_measure.timed(["sh", "-c", "exit 3"])


needs_file_io = pytest.mark.skipif(not FILE_IO.is_file(), reason=f"{FILE_IO} not built")


def read_raw(path):
    """A raw dump's pixels in red, green, blue order."""
    with open(path, "rb") as f:
        tag, width, height = f.readline().split()
        assert tag == b"QBRAW"
        bgr = np.frombuffer(f.read(), np.uint8).reshape(int(height), int(width), 3)
    return bgr[:, :, ::-1]


@needs_file_io
@pytest.mark.parametrize("suffix", ["png", "bmp", "tif"])
def test_file_io_reads_and_writes_the_same_pixels(tmp_path, suffix):
    """A lossless picture read into a raw dump and written back keeps every
    pixel where Pillow sees it: rows from the top, colours in their places."""
    source = np.asarray(Image.open(PICTURES / "chelsea-451x300.png").convert("RGB"))
    subprocess.run([FILE_IO, "read", PICTURES / "chelsea-451x300.png", tmp_path / "a.qbraw"], check=True)
    assert np.array_equal(read_raw(tmp_path / "a.qbraw"), source)
    subprocess.run([FILE_IO, "write", tmp_path / "a.qbraw", tmp_path / f"b.{suffix}"], check=True)
    assert np.array_equal(np.asarray(Image.open(tmp_path / f"b.{suffix}").convert("RGB")), source)


@needs_file_io
@pytest.mark.parametrize("content", [b"", b"QBRAW 4 4\n" + bytes(47), b"P6\n4 4\n255\n" + bytes(48)])
def test_file_io_refuses_a_short_or_foreign_dump(tmp_path, content):
    (tmp_path / "bad.qbraw").write_bytes(content)
    done = subprocess.run([FILE_IO, "write", tmp_path / "bad.qbraw", tmp_path / "out.png"], capture_output=True)
    assert done.returncode == 1
    assert not (tmp_path / "out.png").exists()
