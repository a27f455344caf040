"""The tool writes large JPEG files in strips compressed in parallel and
reads files with restart intervals in parallel strips. Checked against
Pillow, which encodes and decodes in one pass: the tool's file decodes to
exactly the pixels of Pillow's own file at the same settings (quality,
4:2:0, standard tables), and the tool reads its file back to exactly the
pixels Pillow reads."""

import numpy as np
import pytest
from PIL import Image

from conftest import run_tool


def photo(width, height):
    """Noise over a gradient, as RGB rows."""
    rng = np.random.default_rng(5)
    ramp = (np.arange(width)[None, :, None] + 2 * np.arange(height)[:, None, None]) % 200
    return (ramp + rng.integers(0, 56, (height, width, 3))).astype(np.uint8)


@pytest.mark.parametrize("width,height", [(1000, 700), (333, 1001), (2999, 129)])
def test_strips_decode_to_pillows_pixels(tmp_path, width, height):
    pixels = photo(width, height)
    Image.fromarray(pixels).save(tmp_path / "in.png")
    run_tool(tmp_path / "in.png", tmp_path / "ours.jpg", "--quality", "85")
    Image.fromarray(pixels).save(tmp_path / "pillow.jpg", quality=85, subsampling="4:2:0")
    ours = np.asarray(Image.open(tmp_path / "ours.jpg").convert("RGB"))
    assert np.array_equal(ours, np.asarray(Image.open(tmp_path / "pillow.jpg").convert("RGB")))
    run_tool(tmp_path / "ours.jpg", tmp_path / "back.png")
    assert np.array_equal(np.asarray(Image.open(tmp_path / "back.png").convert("RGB")), ours)
