"""The tool's options for a file, taken by process, save and dask's
process_file as keywords from the tool's own table: each gives the tool's
bytes, every option of the tool's help is there, and a value of the wrong
type is refused naming the keyword."""

import subprocess

import numpy as np
import pytest

import quibrel
import quibrel.dask
from conftest import PICTURES, ROOT, TOOL, run_tool

ALPHA_PNG = ROOT / "tests" / "data" / "formats" / "alpha.png"
TURNED_TIFF = ROOT / "tests" / "data" / "formats" / "lab-righttop.tif"

pytestmark = pytest.mark.filterwarnings("ignore::quibrel.LossWarning")  # JPEG's lost transparency

# Options that say how the tool runs, not how a file is read and written.
RUN_OPTIONS = {"-o", "-j", "--quiet", "--list", "--help", "--version"}

# (source, output, the tool's options, the keywords).
OPTIONS = {
    "quality": (PICTURES[0], "out.jpg", ["--quality", "40"], {"quality": 40}),
    "lossless": (ALPHA_PNG, "out.webp", ["--lossless"], {"lossless": True}),
    "background": (ALPHA_PNG, "out.jpg", ["--background", "#FF8000"], {"background": (255, 128, 0)}),
    "background by name": (ALPHA_PNG, "out.jpg", ["--background", "steelblue"], {"background": "steelblue"}),
    "compression": (ALPHA_PNG, "out.tif", ["--compression", "lzw"], {"compression": "lzw"}),
    "strip": (PICTURES[0], "out.png", ["--strip"], {"strip": True}),
    "format": (PICTURES[1], "out.png", ["--format", "png"], {"format": "png"}),
    "no_auto_orient": (TURNED_TIFF, "out.png", ["--no-auto-orient"], {"no_auto_orient": True}),
    "max_size": (PICTURES[0], "out.png", ["--max-size", "99"], {"max_size": 99}),
    "resize": (PICTURES[0], "out.png", ["--resize", "50x70"], {"resize": (50, 70)}),
    "fit": (ALPHA_PNG, "out.png", ["--fit"], {"fit": True}),
    "several": (ALPHA_PNG, "out.jpg", ["--quality", "70", "--background", "#000000", "--max-size", "40x30"],
                {"quality": 70, "background": "#000000", "max_size": (40, 30)}),
}


def tool_file_options():
    """The options the tool's help lists that say how a file is read and
    written."""
    help_text = subprocess.run([str(TOOL), "--help"], capture_output=True, text=True, check=True).stdout
    flags = {line.split()[0] for line in help_text.splitlines() if line.startswith("  -")}
    return flags - RUN_OPTIONS


def test_every_option_of_the_tool_for_a_file_is_a_keyword():
    flags = tool_file_options()
    assert {"--quality", "--lossless", "--background", "--compression", "--strip", "--format", "--no-auto-orient",
            "--max-size", "--resize", "--fit"} <= flags
    keywords = {flag[2:].replace("-", "_") for flag in flags}
    assert set(quibrel._OPTIONS) == keywords
    for function in (quibrel.save, quibrel.process):
        assert all(k in function.__doc__ for k in keywords), function.__name__
    stub = (ROOT / "python" / "quibrel" / "__init__.pyi").read_text()
    for function in ("def save(", "def process("):
        signature = stub[stub.index(function):].split(") -> None", 1)[0]
        assert all(f" {k}: Optional[" in signature for k in keywords if k != "quality" or "process" in function)


@pytest.mark.parametrize("source, output, options, keywords", OPTIONS.values(), ids=OPTIONS.keys())
def test_process_with_an_option_gives_the_tools_bytes(tmp_path, source, output, options, keywords):
    expected = run_tool(source, tmp_path / ("tool-" + output), "sharpen", options=options)
    quibrel.process(source, tmp_path / output, "sharpen", **keywords)
    assert (tmp_path / output).read_bytes() == expected
    quibrel.dask.process_file(str(source), str(tmp_path / ("dask-" + output)), "sharpen", **keywords)
    assert (tmp_path / ("dask-" + output)).read_bytes() == expected


# Saving a picture read with the same options gives the tool's file: the
# options the tool applies on writing (and resizing) apply on saving. (--max-size
# is left out: the tool decodes a JPEG reduced for it, where open does not.)
SAVED = ["quality", "lossless", "background", "compression", "strip", "format", "resize", "fit",
         "several"]


@pytest.mark.parametrize("name", SAVED)
def test_save_with_an_option_gives_the_tools_bytes(tmp_path, name):
    source, output, options, keywords = OPTIONS[name]
    expected = run_tool(source, tmp_path / ("tool-" + output), options=options)
    quibrel.save(tmp_path / output, quibrel.open(source), **keywords)
    assert (tmp_path / output).read_bytes() == expected


def test_the_quality_is_still_saves_third_argument(tmp_path):
    photo = quibrel.open(PICTURES[0])
    quibrel.save(tmp_path / "by-position.jpg", photo, 40)
    quibrel.save(tmp_path / "by-keyword.jpg", photo, quality=40)
    assert (tmp_path / "by-position.jpg").read_bytes() == (tmp_path / "by-keyword.jpg").read_bytes()


img = np.zeros((8, 8, 3), np.uint8)
REFUSED = {
    "size as text": ({"max_size": "99"}, TypeError, "max_size must be N or \\(W, H\\)"),
    "size of three": ({"resize": (1, 2, 3)}, TypeError, "resize must be N or \\(W, H\\)"),
    "size of floats": ({"resize": (1.5, 2)}, TypeError, "resize must be N or \\(W, H\\)"),
    "size 0": ({"max_size": 0}, ValueError, "a size must be at least 1 on each side, not max_size=0"),
    "negative side": ({"resize": (10, -1)}, ValueError, "a size must be at least 1"),
    "quality as text": ({"quality": "80"}, TypeError, "quality must be an int, not str"),
    "quality out of range": ({"quality": 0}, ValueError, "--quality must be a whole number from 1 to 100"),
    "switch as a number": ({"lossless": 1}, TypeError, "lossless must be True or False, not int"),
    "compression by number": ({"compression": 5}, TypeError, "compression must be a str, not int"),
    "compression unknown": ({"compression": "zip"}, ValueError, "--compression must be none, deflate or lzw"),
    "background number": ({"background": 5}, TypeError, "background must be a colour"),
    "format disagreeing": ({"format": "jpg"}, ValueError, "--format jpg disagrees with the name"),
    "unknown keyword": ({"srgb_please": True}, TypeError, "unexpected keyword argument 'srgb_please'"),
    "two sizes": ({"max_size": 10, "resize": 10}, TypeError, "one of resize and max_size"),
}


@pytest.mark.parametrize("keywords, error, message", REFUSED.values(), ids=REFUSED.keys())
def test_an_options_value_is_refused_before_any_work(tmp_path, keywords, error, message):
    for name, call in [("process", lambda: quibrel.process(PICTURES[1], tmp_path / "out.png", **keywords)),
                       ("save", lambda: quibrel.save(tmp_path / "out.png", img, **keywords)),
                       ("dask", lambda: quibrel.dask.process_file(str(PICTURES[1]), str(tmp_path / "out.png"), [],
                                                                  **keywords))]:
        with pytest.raises(error, match=message):
            call()
        assert not (tmp_path / "out.png").exists(), name
