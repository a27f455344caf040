"""Shared fixtures of the Python module's tests.

Run from the project folder, with the build's package first on the path:

    PYTHONPATH=build/python /usr/bin/python3 -m pytest tests/python

QB_TOOL names the quibrel tool the results are compared with (default
build/cli/quibrel); QB_TEST_PICTURES adds pictures to compare on
(separated by ':').
"""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import quibrel

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOOL = pathlib.Path(os.environ.get("QB_TOOL", ROOT / "build" / "cli" / "quibrel"))
TEXTURE = ROOT / "demo" / "pictures" / "texture-64x64.bmp"
PICTURES = [
    ROOT / "tests" / "data" / "pictures" / "coffee-600x400.jpg",
    ROOT / "demo" / "pictures" / "original-204x153.bmp",
]
PICTURES += [pathlib.Path(p) for p in os.environ.get("QB_TEST_PICTURES", "").split(":") if p]


def run_tool(source, output, *calls, options=()):
    """The tool's output file for `calls` on `source` with the tool's
    `options` before them, run from the project folder (where the
    declaration's sample pictures are)."""
    done = subprocess.run([str(TOOL), *options, str(source), str(output), *calls], cwd=ROOT, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return pathlib.Path(output).read_bytes()


def plain(picture):
    """A picture as numpy makes it: a C-ordered RGB copy of its own."""
    return np.array(picture, order="C")


@pytest.fixture(scope="session")
def photo():
    return plain(quibrel.open(PICTURES[0]))


@pytest.fixture(scope="session")
def small_photo():
    return plain(quibrel.open(PICTURES[1]))


@pytest.fixture(scope="session")
def texture():
    return plain(quibrel.open(TEXTURE))
