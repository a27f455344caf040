"""Arguments as Python gives them: every accepted form of a value gives the
same bytes, the tool's syntax through apply, the generator's seed, and the
refusals."""

import numpy as np
import pytest

import quibrel
from conftest import TEXTURE

SAME = {
    "shape": [
        lambda img, v: quibrel.add_simple_frame(img, shape=v),
        ["ellipse", "gsEllipse", "GS_ELLIPSE", "Ellipse", 2],
    ],
    "frame type": [
        lambda img, v: quibrel.add_artistic_frame(img, width=20, alpha=100, shape="round_rect", frame_type=v),
        ["rock", "ftRock", "FT-ROCK", 14],
    ],
    "direction": [lambda img, v: quibrel.find_edges(img, v), ["up_left", "UpLeft", "upleft", 4]],
    "colour": [
        lambda img, v: quibrel.add_simple_frame(img, color=v),
        ["#4682B4", (70, 130, 180), [70, 130, 180], np.array([70, 130, 180], np.uint8), "steelblue", "Steel_Blue",
         str(0xB48246)],
    ],
    "switch": [lambda img, v: quibrel.emboss(img, is_color=v), [True, np.True_]],
    "whole number": [lambda img, v: quibrel.contrast(img, v), [40, np.int16(40), np.uint64(40)]],
    "picture": [
        lambda img, v: quibrel.add_bitmap_frame(img, v, width=20),
        [quibrel.open(TEXTURE), np.array(quibrel.open(TEXTURE)), str(TEXTURE), TEXTURE,
         np.ascontiguousarray(quibrel.open(TEXTURE, channels="bgr")[:, :, ::-1])],
    ],
    "kernel": [
        lambda img, v: quibrel.custom_filter(img, v, 4),
        [(1, 2, 1, 0, 0, 0, -1, -2, -1), [1, 2, 1, 0, 0, 0, -1, -2, -1], np.array([1, 2, 1, 0, 0, 0, -1, -2, -1]),
         "1,2,1,0,0,0,-1,-2,-1"],
    ],
}


@pytest.mark.parametrize("call, forms", SAME.values(), ids=SAME.keys())
def test_every_form_of_a_value_gives_the_same_bytes(call, forms, small_photo):
    first = call(small_photo, forms[0])
    for form in forms[1:]:
        assert np.array_equal(call(small_photo, form), first), form


def test_keywords_positions_and_defaults_agree(small_photo):
    by_position = quibrel.add_artistic_frame(small_photo, 20, 100, "round_rect", "rock", False)
    by_keyword = quibrel.add_artistic_frame(small_photo, width=20, alpha=100, shape="round_rect", frame_type="rock",
                                            feathering=False)
    assert np.array_equal(by_position, by_keyword)
    assert np.array_equal(quibrel.contrast(small_photo), quibrel.contrast(small_photo, 40))


def test_apply_runs_the_tools_syntax_with_one_generator(small_photo):
    chained = quibrel.apply(small_photo, "spray:5", "addcolornoise:30", "contrast:40")
    # One generator across the chain: the noise continues where spray left it,
    # so it differs from noise started again at 0.
    restarted = quibrel.contrast(quibrel.add_color_noise(quibrel.spray(small_photo, 5), 30), 40)
    assert not np.array_equal(chained, restarted)
    assert np.array_equal(quibrel.apply(small_photo, "Spray:5", "AddColorNoise:30", "contrast:40"), chained)
    assert np.array_equal(quibrel.apply(small_photo), small_photo)


def test_a_chain_is_calls_one_by_one_or_one_list_everywhere(small_photo, tmp_path):
    calls = ["spray:5", "addcolornoise:30", "contrast:40"]
    one_by_one = quibrel.apply(small_photo, *calls)
    assert np.array_equal(quibrel.apply(small_photo, calls), one_by_one)
    assert np.array_equal(quibrel.apply(small_photo, tuple(calls)), one_by_one)
    assert np.array_equal(quibrel.apply(small_photo, calls[:1], *calls[1:]), one_by_one)
    source = tmp_path / "in.png"
    quibrel.save(source, small_photo)
    quibrel.process(source, tmp_path / "listed.png", calls)
    quibrel.process(source, tmp_path / "separate.png", *calls)
    assert (tmp_path / "listed.png").read_bytes() == (tmp_path / "separate.png").read_bytes()
    assert np.array_equal(quibrel.open(tmp_path / "listed.png"), one_by_one)


def test_seed_sets_where_the_generator_starts(small_photo):
    assert np.array_equal(quibrel.spray(small_photo, 5), quibrel.spray(small_photo, 5, seed=0))
    assert np.array_equal(quibrel.spray(small_photo, 5, seed=7), quibrel.spray(small_photo, 5, seed=7))
    assert not np.array_equal(quibrel.spray(small_photo, 5, seed=7), quibrel.spray(small_photo, 5))
    assert np.array_equal(quibrel.apply(small_photo, "spray:5", seed=2**32 - 1),
                          quibrel.spray(small_photo, 5, seed=2**32 - 1))


img = np.zeros((8, 8, 3), np.uint8)
REFUSED = {
    "fraction": (lambda: quibrel.contrast(img, 4.5), TypeError, "contrast: value must be an int, not float"),
    "text for a number": (lambda: quibrel.contrast(img, "40"), TypeError, "contrast: value must be an int, not str"),
    "bool for a number": (lambda: quibrel.contrast(img, True), TypeError, "contrast: value must be an int, not bool"),
    "beyond int32": (lambda: quibrel.brightness(img, 2**31), ValueError, "VALUE must be a whole number"),
    "byte": (lambda: quibrel.spray(img, 256), ValueError, "Spray: AMOUNT must be a whole number from 0 to 255"),
    "shape name": (lambda: quibrel.add_simple_frame(img, shape="blob"), ValueError, "SHAPE must be one of its names"),
    "shape of a float": (lambda: quibrel.add_simple_frame(img, shape=2.0), TypeError,
                         "add_simple_frame: shape must be one of .* not float"),
    "colour name": (lambda: quibrel.add_simple_frame(img, color="blu"), ValueError, r"CSS colour name or a decimal TColor, not 'blu'"),
    "colour channel": (lambda: quibrel.add_simple_frame(img, color=(256, 0, 0)), ValueError, "color must be a colour"),
    "colour of two": (lambda: quibrel.add_simple_frame(img, color=(1, 2)), ValueError, "color must be a colour"),
    "colour number": (lambda: quibrel.add_simple_frame(img, color=0xB48246), TypeError,
                      "add_simple_frame: color must be a colour .* not int"),
    "switch": (lambda: quibrel.emboss(img, is_color="maybe"), TypeError, "emboss: is_color must be True or False"),
    "switch as a number": (lambda: quibrel.emboss(img, is_color=1), TypeError, "is_color must be True or False, not int"),
    "eight weights": (lambda: quibrel.custom_filter(img, [1] * 8), ValueError, "KERNEL must be nine whole numbers"),
    "one weight": (lambda: quibrel.custom_filter(img, 5), TypeError, "custom_filter: kernel must be nine whole numbers"),
    "fractional weights": (lambda: quibrel.custom_filter(img, [0.5] * 9), TypeError, "kernel must be nine whole"),
    "divisor 0": (lambda: quibrel.custom_filter(img, divisor=0), ValueError, "CustomFilter failed: division by zero"),
    "unknown keyword": (lambda: quibrel.contrast(img, amount=3), TypeError, "amount"),
    "missing picture": (lambda: quibrel.alpha_blend(img), TypeError, "path"),
    "channels": (lambda: quibrel.invert(img, channels="rgba"), ValueError, "channels must be 'rgb' or 'bgr'"),
    "seed": (lambda: quibrel.spray(img, seed=-1), ValueError, "seed must be from 0 to 4294967295"),
    "unknown effect": (lambda: quibrel.apply(img, "sharpn"), ValueError, "unknown effect 'sharpn'"),
    "call of a number": (lambda: quibrel.apply(img, 5), TypeError, "effect calls are strings .* not 5"),
    "list with a number": (lambda: quibrel.apply(img, ["sharpen", 5]), TypeError, r"not \['sharpen', 5\]"),
    "unknown effect by name": (lambda: quibrel._core.run(img, [("sharpn", [])], "rgb", 0), ValueError,
                               r"unknown effect 'sharpn' \(did you mean 'sharpen'\?\)"),
    "tool syntax": (lambda: quibrel.apply(img, "contrast:4e9"), ValueError, "Contrast: VALUE must be"),
    "argument count": (lambda: quibrel.apply(img, "contrast:1,2"), ValueError, "Contrast takes 1 argument, got 2"),
    "argument count by values": (lambda: quibrel._core.run(img, [("contrast", [1, 2])], "rgb", 0), ValueError,
                                 "Contrast takes 1 argument, got 2"),
}


@pytest.mark.parametrize("call, error, message", REFUSED.values(), ids=REFUSED.keys())
def test_a_refused_argument_is_an_exception_with_the_reason(call, error, message):
    with pytest.raises(error, match=message):
        call()
