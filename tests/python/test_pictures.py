"""Pictures in and out: channel orders, any strides, the views results are,
and the arrays refused."""

import numpy as np
import pytest

import quibrel
from conftest import PICTURES

def blend_with_its_mirror(img, **kwargs):
    """A picture argument, given in the same channel order as the picture."""
    return quibrel.alpha_blend(img, img[::-1], 30, **kwargs)


# Effects whose result depends on which channel is which, on where each pixel
# is, on the generator, and on a second picture.
EFFECTS = [quibrel.gray_scale, quibrel.spray, quibrel.add_artistic_frame, quibrel.sharpen, blend_with_its_mirror]


@pytest.mark.parametrize("effect", EFFECTS, ids=lambda e: e.__name__)
def test_bgr_in_gives_the_rgb_result_in_bgr(effect, small_photo):
    rgb = effect(small_photo)
    bgr = effect(np.ascontiguousarray(small_photo[:, :, ::-1]), channels="bgr")
    assert np.array_equal(bgr, rgb[:, :, ::-1])


VIEWS = {
    "every other row and third column": lambda a: a[::2, 1::3],
    "Fortran order": np.asfortranarray,
    "transposed": lambda a: a.transpose(1, 0, 2),
    "flipped both ways": lambda a: a[::-1, ::-1],
    "channels reversed": lambda a: a[:, :, ::-1],
    "pixels with a fourth byte": lambda a: np.dstack([a, np.zeros(a.shape[:2], np.uint8)])[:, :, :3],
    "read-only": lambda a: np.lib.stride_tricks.as_strided(a, writeable=False),
}


@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
@pytest.mark.parametrize("channels", ["rgb", "bgr"])
def test_any_strides_give_the_result_of_a_packed_copy(view, channels, small_photo):
    strided = view(small_photo)
    assert np.array_equal(
        quibrel.gray_scale(strided, channels=channels),
        quibrel.gray_scale(np.ascontiguousarray(strided), channels=channels),
    )


def test_input_is_unchanged(small_photo):
    for img in (small_photo.copy(), quibrel.open(PICTURES[1])):
        before = img.copy()
        quibrel.invert(img)  # an effect that works in place in the library
        assert np.array_equal(img, before)


@pytest.mark.parametrize("channels", ["rgb", "bgr"])
def test_a_result_handed_back_is_shared_yet_independent(channels, small_photo):
    first = quibrel.open(PICTURES[1], channels=channels)
    # A result handed back whole is shared with the new picture: the chain
    # without effects gives the same pixels, which must be the result's own.
    same = quibrel.apply(first, channels=channels)
    assert np.array_equal(same, first)
    same[0, 0] ^= 255
    assert not np.array_equal(same, first)
    first[1, 1] ^= 255
    assert not np.array_equal(same[1, 1], first[1, 1])
    # Through effects, handing back a result gives what a copy of it gives.
    chained = quibrel.contrast(quibrel.sharpen(first, channels=channels), 40, channels=channels)
    copied = quibrel.contrast(np.array(quibrel.sharpen(first, channels=channels)), 40, channels=channels)
    assert np.array_equal(chained, copied)


def test_a_result_is_an_ordinary_uint8_array(small_photo):
    out = quibrel.sharpen(small_photo)
    assert out.dtype == np.uint8 and out.shape == small_photo.shape and out.flags.writeable
    assert np.array_equal(quibrel.sharpen(small_photo, channels="bgr"), out)  # sharpen treats channels alike
    assert np.array_equal(np.ascontiguousarray(out), out)


@pytest.mark.parametrize("shape", [(0, 0, 3), (0, 7, 3), (5, 0, 3), (1, 1, 3)])
def test_empty_and_one_pixel_pictures(shape):
    img = np.full(shape, 77, np.uint8)
    assert quibrel.emboss(img).shape == shape
    assert quibrel.add_gradient_frame(img).shape == shape


BAD = {
    "float64": (np.zeros((4, 4, 3)), "uint8, not float64"),
    "int64 from lists": ([[[1, 2, 3]]], "uint8, not int64"),
    "five channels": (np.zeros((4, 4, 5), np.uint8), "not (4, 4, 5)"),
    "one dimension": (np.zeros(12, np.uint8), "not (12,)"),
    "None": (None, "uint8, not object"),
}


@pytest.mark.parametrize("img, message", BAD.values(), ids=BAD.keys())
def test_a_wrong_array_is_a_value_error_naming_it(img, message):
    with pytest.raises(ValueError, match=r"img must .*" + message.replace("(", r"\(").replace(")", r"\)")):
        quibrel.sharpen(img)
    with pytest.raises(ValueError, match="AlphaBlend: PATH must"):
        quibrel.alpha_blend(np.zeros((4, 4, 3), np.uint8), img if img is not None else np.zeros((4,), np.uint8))


OVERSIZED = {
    "beyond the bitmaps": ((2**20 + 1, 1), "larger than the raster layer allows"),
    # Within the bitmaps' limits, but not within the files': the effects'
    # intermediate pictures would outgrow the bitmaps.
    "wide": ((1, 2**20), "img of 1048576 x 1 pixels is larger than the effects take"),
    "many pixels": ((12500, 12500), "img of 12500 x 12500 pixels is larger than the effects take"),
}


@pytest.mark.parametrize("shape, message", OVERSIZED.values(), ids=OVERSIZED.keys())
def test_an_oversized_picture_is_refused_before_any_copy(shape, message):
    huge = np.lib.stride_tricks.as_strided(np.zeros(3, np.uint8), shape=(*shape, 3), strides=(0, 0, 1))
    with pytest.raises(ValueError, match=message):
        quibrel.invert(huge)


def test_open_and_save_round_trip(tmp_path, small_photo):
    for name in ("a.png", "a.bmp"):
        quibrel.save(tmp_path / name, small_photo[:, ::-1])
        assert np.array_equal(quibrel.open(tmp_path / name), small_photo[:, ::-1])
    quibrel.save(tmp_path / "a.jpg", small_photo, quality=50)
    assert quibrel.open(tmp_path / "a.jpg").shape == small_photo.shape
    assert np.array_equal(quibrel.open(tmp_path / "a.png", channels="bgr"), small_photo[:, ::-1, ::-1])


FILE_ERRORS = {
    "missing": (lambda d: quibrel.open(d / "none.png"), OSError, "cannot read '.*none.png'"),
    "truncated": (lambda d: quibrel.open(truncated(d)), OSError, "cannot read '.*cut.png'"),
    "unknown extension": (lambda d: quibrel.save(d / "a.gif", np.zeros((2, 2, 3), np.uint8)), OSError, "a.gif"),
    "missing folder": (lambda d: quibrel.save(d / "no" / "a.png", np.zeros((2, 2, 3), np.uint8)), OSError,
                       "cannot write in .*no"),
    "quality": (lambda d: quibrel.save(d / "a.jpg", np.zeros((2, 2, 3), np.uint8), quality=0), ValueError, "quality"),
    "bitmap argument": (lambda d: quibrel.tile_bitmap(np.zeros((2, 2, 3), np.uint8), d / "none.bmp"), OSError,
                        "TileBitmap: cannot read '.*none.bmp'"),
}


def truncated(folder):
    quibrel.save(folder / "whole.png", np.zeros((40, 40, 3), np.uint8))
    (folder / "cut.png").write_bytes((folder / "whole.png").read_bytes()[:-30])
    return folder / "cut.png"


@pytest.mark.parametrize("call, error, message", FILE_ERRORS.values(), ids=FILE_ERRORS.keys())
def test_file_errors(call, error, message, tmp_path):
    with pytest.raises(error, match=message):
        call(tmp_path)
    assert sorted(p.name for p in tmp_path.iterdir()) in ([], ["cut.png", "whole.png"])
