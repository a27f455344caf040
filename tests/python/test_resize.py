"""Resizing from Python: the same pixels as the tool's --resize and
--max-size, the sizes asked for, and the arguments refused."""

import numpy as np
import pytest

import quibrel
from conftest import PICTURES, ROOT, run_tool

PHOTO = PICTURES[0]  # 600 x 400


def test_max_size_keeps_proportions_and_never_enlarges():
    assert quibrel.open(PHOTO, max_size=150).shape == (100, 150, 3)
    assert quibrel.open(PHOTO, max_size=(600, 100)).shape == (100, 150, 3)
    assert quibrel.open(PHOTO, max_size=1000).shape == (400, 600, 3)
    photo = quibrel.open(PHOTO)
    assert quibrel.resize(photo, (31, 77)).shape == (77, 31, 3)
    assert quibrel.resize(photo, max_size=60).shape == (40, 60, 3)


def test_resize_in_either_channel_order():
    photo = quibrel.open(PHOTO)
    rgb = quibrel.resize(photo, max_size=90)
    bgr = quibrel.resize(np.ascontiguousarray(photo[:, :, ::-1]), max_size=90, channels="bgr")
    assert np.array_equal(bgr, rgb[:, :, ::-1])


@pytest.mark.parametrize(
    "option, size, expected", [("--resize", "120x50", (50, 120, 3)), ("--max-size", "250", (167, 250, 3))]
)
def test_the_same_pixels_as_the_tool(tmp_path, option, size, expected):
    out = tmp_path / "out.png"
    run_tool(PHOTO, out, option, size)
    made = quibrel.open(out)
    assert made.shape == expected
    if option == "--resize":
        assert np.array_equal(made, quibrel.resize(quibrel.open(PHOTO), (120, 50)))
    else:
        assert np.array_equal(made, quibrel.open(PHOTO, max_size=250))


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda img: quibrel.resize(img), TypeError),
        (lambda img: quibrel.resize(img, (10, 10), max_size=5), TypeError),
        (lambda img: quibrel.resize(img, (0, 10)), ValueError),
        (lambda img: quibrel.resize(img, "big"), TypeError),
        (lambda img: quibrel.resize(img, max_size="99"), TypeError),  # not a 9 x 9 box
        (lambda img: quibrel.resize(img, max_size=[9, 9]), TypeError),
        (lambda img: quibrel.resize(img, max_size=True), TypeError),
        (lambda img: quibrel.resize(img, max_size=-3), ValueError),
        (lambda img: quibrel.open(PHOTO, max_size="99"), TypeError),
        (lambda img: quibrel.open(PHOTO, max_size=0), ValueError),  # not "no box"
        (lambda img: quibrel.open(PHOTO, max_size=(0, 0)), ValueError),
    ],
)
def test_wrong_sizes_are_refused(call, error):
    with pytest.raises(error):
        call(np.zeros((4, 4, 3), np.uint8))


ALPHA = ROOT / "tests" / "data" / "formats" / "alpha.png"


@pytest.mark.parametrize(
    "source, output, args, keywords",
    [
        (PHOTO, "out.jpg", ("--max-size", "250"), {"max_size": 250}),
        (PHOTO, "out.jpg", ("--max-size", "300x100"), {"max_size": (300, 100)}),
        (PHOTO, "out.png", ("--resize", "120x50"), {"resize": (120, 50)}),
        (ALPHA, "out.png", ("--resize", "33x71"), {"resize": (33, 71)}),
    ],
)
def test_process_gives_the_tools_bytes(tmp_path, source, output, args, keywords):
    calls = ["sharpen", "contrast:40"]
    made = tmp_path / ("py-" + output)
    quibrel.process(source, made, *calls, **keywords)
    assert made.read_bytes() == run_tool(source, tmp_path / output, *calls, options=args)


def test_process_takes_one_size(tmp_path):
    with pytest.raises(TypeError):
        quibrel.process(PHOTO, tmp_path / "out.png", "sharpen", max_size=10, resize=(10, 10))
    with pytest.raises(ValueError, match="a size must be"):
        quibrel.process(PHOTO, tmp_path / "out.png", "sharpen", max_size=0)
    assert not (tmp_path / "out.png").exists()
