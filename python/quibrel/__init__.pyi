"""Quibrel: exact image effects on numpy arrays.

Pictures are numpy arrays of uint8 with shape (height, width, 3), RGB unless
``channels="bgr"`` is given (as OpenCV's arrays are), or (height, width, 4)
with the alpha after the colour. Every effect of the library is a function
named in snake_case that returns a new picture::

    import quibrel
    img = quibrel.open("in.jpg")
    out = quibrel.add_artistic_frame(quibrel.sharpen(img), width=20, frame_type="rock")
    quibrel.save("out.png", out)

The effects also take greyscale arrays (height, width), grey with alpha
(height, width, 2), uint16 arrays (their high byte, as 16-bit files are
read) and Pillow images of any mode (converted to RGB or RGBA by Pillow
where they are neither); a picture without alpha comes back as
(height, width, 3) colour, one with alpha as (height, width, 4). The alpha is
moved beside the colour exactly as the ``quibrel`` tool moves it: by the
mirrors, turns and resizing effects, and kept as it is by the others.
Results are ordinary C-contiguous arrays, which OpenCV and Pillow take as
they are.

:func:`open` gives a :class:`Picture`, an array that carries the file's
:class:`Metadata` (ICC profile, EXIF, XMP, IPTC, comments, texts); the effects pass
it on to their results and :func:`save` writes it, so a photograph keeps
what the tool keeps. ``from quibrel import *`` brings every name but
``open``, which would hide the built-in: call it as ``quibrel.open``.

The functions are made here from the library's effect declaration, so every
effect it declares is here with its parameters, defaults and ranges.
Every call starts the pseudo-random generator at ``seed`` (0 unless given),
so a call gives the same bytes as the ``quibrel`` tool's."""
# Made by python/tools/make_stubs.py from the effect declaration; do not edit.

import os
from typing import Any, Literal, NamedTuple, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

Channels = Literal["rgb", "bgr"]
Colour = Union[str, tuple[int, int, int]]
PathLike = Union[str, os.PathLike[str]]
Size = Union[int, tuple[int, int]]

__version__: str
__all__: list[str]

class LossWarning(UserWarning): ...

class Metadata:
    icc_profile: bytes | None
    exif: bytes | None
    xmp: bytes | None
    iptc: bytes | None
    comments: tuple[bytes, ...]
    texts: tuple[tuple[str, str], ...]
    xmp_extended: bytes | None
    bits_per_sample: int
    def __init__(self, icc_profile: bytes | None = None, exif: bytes | None = None, xmp: bytes | None = None,
                 iptc: bytes | None = None, comments: tuple[bytes, ...] = (),
                 texts: tuple[tuple[str, str], ...] = (), xmp_extended: bytes | None = None,
                 bits_per_sample: int = 8) -> None: ...

class Picture(npt.NDArray[np.uint8]):
    metadata: Metadata | None

class Param(NamedTuple):
    name: str
    declared_name: str
    kind: str
    min: int
    max: int
    default: Any
    value_names: tuple[str, ...]
    description: str
    out_of_range: str
    def describe(self) -> str: ...

class Effect(NamedTuple):
    name: str
    declared_name: str
    description: str
    params: tuple[Param, ...]
    example: str

def effects() -> tuple[Effect, ...]: ...
@overload
def apply(img: Picture, *calls: Union[str, list[str]], seed: int = 0, channels: Channels = "rgb") -> Picture: ...
@overload
def apply(img: Any, *calls: Union[str, list[str]], seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...
def open(path: PathLike, *, channels: Channels = "rgb", max_size: Optional[Size] = None) -> Picture: ...
@overload
def resize(img: Picture, size: Optional[Size] = None, *, max_size: Optional[Size] = None, channels: Channels = "rgb") -> Picture: ...
@overload
def resize(img: Any, size: Optional[Size] = None, *, max_size: Optional[Size] = None, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...
def save(path: PathLike, img: Any, quality: Optional[int] = None, *, channels: Channels = "rgb",
         metadata: Metadata | None = None, format: Optional[str] = None, resize: Optional[Size] = None, max_size: Optional[Size] = None, fit: Optional[bool] = None, lossless: Optional[bool] = None, compression: Optional[str] = None, background: Optional[Colour] = None, strip: Optional[bool] = None, srgb: Optional[bool] = None, no_auto_orient: Optional[bool] = None) -> None: ...
def process(source: PathLike, output: PathLike, *calls: Union[str, list[str]], seed: int = 0, format: Optional[str] = None, resize: Optional[Size] = None, max_size: Optional[Size] = None, fit: Optional[bool] = None, quality: Optional[int] = None, lossless: Optional[bool] = None, compression: Optional[str] = None, background: Optional[Colour] = None, strip: Optional[bool] = None, srgb: Optional[bool] = None, no_auto_orient: Optional[bool] = None) -> None: ...

@overload
def change_rgb(img: Picture, red: int = 40, green: int = 0, blue: int = -40, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Adds a separate offset to red, green and blue (ChangeRgb).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    red: what is added to every red byte; a whole number from -255 to 255 (values below -255 act as -255, values above 255 act as 255) (default 40).
    green: what is added to every green byte; a whole number from -255 to 255 (values below -255 act as -255, values above 255 act as 255) (default 0).
    blue: what is added to every blue byte; a whole number from -255 to 255 (values below -255 act as -255, values above 255 act as 255) (default -40).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def change_rgb(img: Any, red: int = 40, green: int = 0, blue: int = -40, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def anti_alias(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 smoothing kernel (AntiAlias).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def anti_alias(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def gray_scale(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Luminance grayscale (GrayScale).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def gray_scale(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def laplace(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 Laplace kernel (Laplace).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def laplace(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def hi_pass(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 high-pass kernel (HiPass).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def hi_pass(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def sharpen(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 sharpening kernel (Sharpen).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def sharpen(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def soften(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 softening kernel (Soften).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def soften(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def soften_less(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 lighter softening kernel (SoftenLess).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def soften_less(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def find_edges(img: Picture, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'up_left', *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Compass edge detection: edges whose DIRECTION side is darker light up (FindEdges).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    direction: the side whose darker edges light up; one of left, right, up, down, up_left, up_right, down_left, down_right, or a number 0 to 255 (default 'up_left').
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def find_edges(img: Any, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'up_left', *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def blur(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 blur kernel (Blur).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def blur(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def gaussian_blur(img: Picture, amount: int = 5, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """AMOUNT + 1 four-sample averaging passes at distance 3 (GaussianBlur).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    amount: how many passes, less one; a whole number from 1 to 40 (0 acts as 1, 41 to 255 act as 40) (default 5).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def gaussian_blur(img: Any, amount: int = 5, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def split_blur(img: Picture, amount: int = 3, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Four-sample averaging at distance AMOUNT (SplitBlur).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    amount: how far apart, in pixels, the averaged samples lie; a whole number from 0 to 255 (default 3).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def split_blur(img: Any, amount: int = 3, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def edge_enhance(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 edge-enhancing kernel (EdgeEnhance).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def edge_enhance(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def draft_outlines(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """3x3 outline kernel (DraftOutlines).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def draft_outlines(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def invert(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Colour inversion (Invert).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def invert(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def chalk(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Chain of outline, blur, emboss, edge and grayscale steps (Chalk).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def chalk(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def emboss(img: Picture, amount: int = 2, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'left', is_color: bool = False, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Directional emboss, grey or over the picture's colours (Emboss).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    amount: how deep the relief is; a whole number from 0 to 255 (default 2).
    direction: the side the light comes from; one of left, right, up, down, up_left, up_right, down_left, down_right, or a number 0 to 255 (default 'left').
    is_color: over the picture's colours rather than grey; True or False (default False).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def emboss(img: Any, amount: int = 2, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'left', is_color: bool = False, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def rugged_rusty_emboss(img: Picture, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'left', amount: int = 2, roughness: int = 60, is_rusty: bool = True, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Mono noise, grey emboss and optional rust tint (RuggedRustyEmboss).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    direction: the side the light comes from; one of left, right, up, down, up_left, up_right, down_left, down_right, or a number 0 to 255 (default 'left').
    amount: how deep the relief is; a whole number from 0 to 255 (other values act as their low byte, the value modulo 256) (default 2).
    roughness: how strong the noise under the relief is; a whole number from 0 to 255 (larger values go on growing; negative values count as 4294967296 plus the value) (default 60).
    is_rusty: tints the relief the colour of rust; True or False (default True).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def rugged_rusty_emboss(img: Any, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'left', amount: int = 2, roughness: int = 60, is_rusty: bool = True, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def topographical_emboss(img: Picture, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'left', is_color: bool = False, amount: int = 2, posterize_step: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Posterize, then emboss (TopographicalEmboss).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    direction: the side the light comes from; one of left, right, up, down, up_left, up_right, down_left, down_right, or a number 0 to 255 (default 'left').
    is_color: over the picture's colours rather than grey; True or False (default False).
    amount: how deep the relief is; a whole number from 0 to 255 (default 2).
    posterize_step: the step the bytes are rounded to before the emboss; a whole number from 1 to 255 (values below 1 act as 1, values above 255 act as 255) (default 40).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def topographical_emboss(img: Any, direction: Union[Literal["left", "right", "up", "down", "up_left", "up_right", "down_left", "down_right"], str, int] = 'left', is_color: bool = False, amount: int = 2, posterize_step: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def custom_filter(img: Picture, kernel: Union[Sequence[int], npt.ArrayLike, str] = (0, -1, 0, -1, 5, -1, 0, -1, 0), divisor: int = 1, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Your 3x3 kernel (row by row from the top-left) and divisor (CustomFilter).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    kernel: the nine weights, row by row from the top-left; nine whole numbers, each -2147483648 to 2147483647 (default (0, -1, 0, -1, 5, -1, 0, -1, 0)).
    divisor: what the weighted sum is divided by; 0 fails; a whole number from -2147483648 to 2147483647 (default 1).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def custom_filter(img: Any, kernel: Union[Sequence[int], npt.ArrayLike, str] = (0, -1, 0, -1, 5, -1, 0, -1, 0), divisor: int = 1, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def contrast(img: Picture, value: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Contrast change: bytes move away from 127 (negative values toward it) (Contrast).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    value: how far bytes move away from 127; negative values move them toward it; a whole number from -255 to 255 (below -256 bytes move past 127 and the picture turns toward its negative; above 257 the contrast goes on growing) (default 40).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def contrast(img: Any, value: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def brightness(img: Picture, value: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Adds one offset to all three channels (Brightness).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    value: what is added to every byte; a whole number from -255 to 255 (values below -255 act as -255, values above 255 act as 255) (default 40).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def brightness(img: Any, value: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_color_noise(img: Picture, amount: int = 60, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Independent random noise per channel (AddColorNoise).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    amount: how far a byte may move, in all; a whole number from 0 to 255 (larger values go on growing; negative values count as 4294967296 plus the value) (default 60).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_color_noise(img: Any, amount: int = 60, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_mono_noise(img: Picture, amount: int = 60, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """One random offset per pixel (AddMonoNoise).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    amount: how far a pixel may move, in all; a whole number from 0 to 255 (larger values go on growing; negative values count as 4294967296 plus the value) (default 60).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_mono_noise(img: Any, amount: int = 60, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def saturation(img: Picture, value: int = 64, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Saturation change: 0 keeps, -128 grays, +128 doubles (Saturation).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    value: how far colours move from grey: 0 keeps them, -128 greys them, 128 doubles; a whole number from -128 to 128 (below -129 colours move past grey toward their opposite; above 129 they go on saturating) (default 64).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def saturation(img: Any, value: int = 64, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def mosaic(img: Picture, size: int = 8, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Blocks of SIZE x SIZE pixels in their top-left colour (Mosaic).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    size: the blocks' side, in pixels; a whole number from 1 to 255 (values below 1 act as 1, values above 255 act as 255) (default 8).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def mosaic(img: Any, size: int = 8, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def solarize(img: Picture, value: int = 128, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Blends toward the solarized picture by VALUE/255 (Solarize).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    value: how far toward the solarized picture, in 255ths; a whole number from 0 to 255 (the share VALUE x 100 / 255, rounded, is taken modulo 256 as a percent, and a percent above 100 acts as 100) (default 128).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def solarize(img: Any, value: int = 128, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def posterize(img: Picture, step: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Posterization to multiples of STEP (Posterize).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    step: the step the bytes are rounded to; a whole number from 1 to 255 (values below 1 act as 1, values above 255 act as 255) (default 40).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def posterize(img: Any, step: int = 40, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def pencil_drawing(img: Picture, density: int = 255, inaccuracy: int = 150, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Grey pencil hatching: dark strokes where the picture is dark, light cross-hatching where light (PencilDrawing).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    density: how many strokes; a whole number from 0 to 255 (default 255).
    inaccuracy: how far strokes stray from the picture's tones; a whole number from 0 to 255 (default 150).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def pencil_drawing(img: Any, density: int = 255, inaccuracy: int = 150, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def mono_brush_drawing(img: Picture, brush_color: Colour = '#3050C0', background_color: Colour = '#FFFFFF', brush_width: int = 5, density: int = 128, noise: int = 30, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Brush strokes in a darker and a lighter shade of BRUSHCOLOR over BACKGROUNDCOLOR (MonoBrushDrawing).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    brush_color: the colour whose shades the strokes take; "#RRGGBB", (r, g, b) or a CSS colour name (default '#3050C0').
    background_color: the colour under the strokes; "#RRGGBB", (r, g, b) or a CSS colour name (default '#FFFFFF').
    brush_width: the widest pen, less five; a whole number from 0 to 15 (16 to 250 act as 15; 251 to 255 give the thinnest pens, 0 to 4 pixels) (default 5).
    density: how many strokes; a whole number from 0 to 255 (default 128).
    noise: how far a stroke's colour may stray; a whole number from 0 to 255 (default 30).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def mono_brush_drawing(img: Any, brush_color: Colour = '#3050C0', background_color: Colour = '#FFFFFF', brush_width: int = 5, density: int = 128, noise: int = 30, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def draw_brush_strokes(img: Picture, stroke_color: Colour = '#204080', back_color: Colour = '#FFFFFF', max_pen_width: int = 4, tone_variation: int = 40, end_jitter: int = 10, color_noise: int = 20, max_length: int = 30, density: int = 60, direction: Union[Literal["down_right", "down_left", "both"], str, int] = 'both', alpha: int = 60, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Random strokes, DENSITY per thousand pixels, blended ALPHA percent (DrawBrushStrokes).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    stroke_color: the strokes' colour; "#RRGGBB", (r, g, b) or a CSS colour name (default '#204080').
    back_color: the colour under the strokes; "#RRGGBB", (r, g, b) or a CSS colour name (default '#FFFFFF').
    max_pen_width: the widest pen, in pixels; a whole number from 1 to 50 (0 acts as 1; larger values go on growing; negative values count as 4294967296 plus the value) (default 4).
    tone_variation: how far a stroke's tone may stray; a whole number from 0 to 255 (larger values go on growing; negative values count as 4294967296 plus the value) (default 40).
    end_jitter: how far a stroke's ends may stray, in pixels; a whole number from 0 to 100 (larger values go on growing; negative values count as 4294967296 plus the value) (default 10).
    color_noise: how far a stroke's colour may stray; a whole number from 0 to 255 (larger values go on growing; negative values count as 4294967296 plus the value) (default 20).
    max_length: the longest stroke, in pixels; a whole number from 1 to 500 (0 leaves only what the end jitter adds; larger values go on growing; negative values count as 4294967296 plus the value) (default 30).
    density: strokes per thousand pixels; a whole number from 0 to 1000 (below 0 draws no strokes at all; larger values draw more, up to as many as paint the picture 256 times over) (default 60).
    direction: which way the strokes run; one of down_right, down_left, both, or a number 0 to 255 (default 'both').
    alpha: how much of the strokes shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 60).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def draw_brush_strokes(img: Any, stroke_color: Colour = '#204080', back_color: Colour = '#FFFFFF', max_pen_width: int = 4, tone_variation: int = 40, end_jitter: int = 10, color_noise: int = 20, max_length: int = 30, density: int = 60, direction: Union[Literal["down_right", "down_left", "both"], str, int] = 'both', alpha: int = 60, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_alpha_gradient(img: Picture, source_color: Colour = '#000000', dest_color: Colour = '#FFFFFF', alpha: int = 50, shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Blends a gradient of the shape from SOURCECOLOR to DESTCOLOR over the picture, ALPHA percent (AddAlphaGradient).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    source_color: the gradient's colour at its start; "#RRGGBB", (r, g, b) or a CSS colour name (default '#000000').
    dest_color: the gradient's colour at its end; "#RRGGBB", (r, g, b) or a CSS colour name (default '#FFFFFF').
    alpha: how much of the gradient shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 50).
    shape: the gradient's shape; one of rect, round_rect, ellipse, horiz_center, vert_center, left, right, up, down, rad_up_left, rad_up, rad_up_right, rad_left, rad_right, rad_down_left, rad_down, rad_down_right, or a number 0 to 255 (default 'round_rect').
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_alpha_gradient(img: Any, source_color: Colour = '#000000', dest_color: Colour = '#FFFFFF', alpha: int = 50, shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def interlaced(img: Picture, line_color: Colour = '#000000', line_width: int = 1, space_width: int = 1, alpha: int = 50, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Softened horizontal lines LINEWIDTH rows high, SPACEWIDTH rows apart, blended ALPHA percent (Interlaced).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    line_color: the lines' colour; "#RRGGBB", (r, g, b) or a CSS colour name (default '#000000').
    line_width: each line's height, in rows; a whole number from 1 to 255 (0 acts as 1) (default 1).
    space_width: the rows between lines; a whole number from 1 to 255 (0 acts as 1) (default 1).
    alpha: how much of the lines shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 50).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def interlaced(img: Any, line_color: Colour = '#000000', line_width: int = 1, space_width: int = 1, alpha: int = 50, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def spray(img: Picture, amount: int = 5, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Random pixel displacement of up to AMOUNT pixels (Spray).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    amount: how far a pixel may move, in pixels; a whole number from 0 to 255 (default 5).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def spray(img: Any, amount: int = 5, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def horizontal_mirror(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Turns the picture upside down (HorizontalMirror).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def horizontal_mirror(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def vertical_mirror(img: Picture, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Mirrors the picture left to right (VerticalMirror).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def vertical_mirror(img: Any, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_simple_frame(img: Picture, width: int = 10, alpha: int = 100, color: Colour = '#F0F0F0', shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Hard-edged band of COLOR, WIDTH pixels, along the shape's edges, ALPHA percent (AddSimpleFrame).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    width: the band's width, in pixels; a whole number from 0 to 50 (below 0 acts as 0; larger values go on widening the band) (default 10).
    alpha: how much of the band shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 100).
    color: the band's colour; "#RRGGBB", (r, g, b) or a CSS colour name (default '#F0F0F0').
    shape: the shape the band follows; one of rect, round_rect, ellipse, horiz_center, vert_center, left, right, up, down, rad_up_left, rad_up, rad_up_right, rad_left, rad_right, rad_down_left, rad_down, rad_down_right, or a number 0 to 255 (default 'round_rect').
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_simple_frame(img: Any, width: int = 10, alpha: int = 100, color: Colour = '#F0F0F0', shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_gradient_frame(img: Picture, width: int = 15, alpha: int = 100, source_color: Colour = '#000000', dest_color: Colour = '#FFFFFF', shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', feathering: bool = True, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Band running from SOURCECOLOR at the edge to DESTCOLOR, WIDTH pixels, ALPHA percent; FEATHERING fades it (AddGradientFrame).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    width: the band's width, in pixels; a whole number from 0 to 50 (below 0 acts as 0; larger values go on widening the band) (default 15).
    alpha: how much of the band shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 100).
    source_color: the band's colour at the picture's edge; "#RRGGBB", (r, g, b) or a CSS colour name (default '#000000').
    dest_color: the band's colour at its inner side; "#RRGGBB", (r, g, b) or a CSS colour name (default '#FFFFFF').
    shape: the shape the band follows; one of rect, round_rect, ellipse, horiz_center, vert_center, left, right, up, down, rad_up_left, rad_up, rad_up_right, rad_left, rad_right, rad_down_left, rad_down, rad_down_right, or a number 0 to 255 (default 'round_rect').
    feathering: fades the band into the picture; True or False (default True).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_gradient_frame(img: Any, width: int = 15, alpha: int = 100, source_color: Colour = '#000000', dest_color: Colour = '#FFFFFF', shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', feathering: bool = True, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_artistic_frame(img: Picture, width: int = 15, alpha: int = 100, shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', frame_type: Union[Literal["forest", "asphalt", "frost", "red_chaos", "dark_chaos", "light_chaos", "paper", "wall", "orange_skin", "rugged", "snow", "rain", "cold_points", "hot_points", "rock"], str, int] = 'asphalt', feathering: bool = False, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Band of generated texture, WIDTH pixels, ALPHA percent; FEATHERING fades it (AddArtisticFrame).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    width: the band's width, in pixels; a whole number from 0 to 50 (below 0 acts as 0; larger values go on widening the band) (default 15).
    alpha: how much of the band shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 100).
    shape: the shape the band follows; one of rect, round_rect, ellipse, horiz_center, vert_center, left, right, up, down, rad_up_left, rad_up, rad_up_right, rad_left, rad_right, rad_down_left, rad_down, rad_down_right, or a number 0 to 255 (default 'round_rect').
    frame_type: the texture the band is filled with; one of forest, asphalt, frost, red_chaos, dark_chaos, light_chaos, paper, wall, orange_skin, rugged, snow, rain, cold_points, hot_points, rock, or a number 0 to 255 (default 'asphalt').
    feathering: fades the band into the picture; True or False (default False).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_artistic_frame(img: Any, width: int = 15, alpha: int = 100, shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', frame_type: Union[Literal["forest", "asphalt", "frost", "red_chaos", "dark_chaos", "light_chaos", "paper", "wall", "orange_skin", "rugged", "snow", "rain", "cold_points", "hot_points", "rock"], str, int] = 'asphalt', feathering: bool = False, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def add_bitmap_frame(img: Picture, path: Union[npt.ArrayLike, PathLike], width: int = 15, alpha: int = 100, shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', feathering: bool = False, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Band filled with tiles of a picture, WIDTH pixels, ALPHA percent; FEATHERING fades it (AddBitmapFrame).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    path: the picture whose tiles fill the band; a picture (an array like img) or a picture file's path.
    width: the band's width, in pixels; a whole number from 0 to 50 (below 0 acts as 0; larger values go on widening the band) (default 15).
    alpha: how much of the band shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 100).
    shape: the shape the band follows; one of rect, round_rect, ellipse, horiz_center, vert_center, left, right, up, down, rad_up_left, rad_up, rad_up_right, rad_left, rad_right, rad_down_left, rad_down, rad_down_right, or a number 0 to 255 (default 'round_rect').
    feathering: fades the band into the picture; True or False (default False).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def add_bitmap_frame(img: Any, path: Union[npt.ArrayLike, PathLike], width: int = 15, alpha: int = 100, shape: Union[Literal["rect", "round_rect", "ellipse", "horiz_center", "vert_center", "left", "right", "up", "down", "rad_up_left", "rad_up", "rad_up_right", "rad_left", "rad_right", "rad_down_left", "rad_down", "rad_down_right"], str, int] = 'round_rect', feathering: bool = False, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def alpha_blend(img: Picture, path: Union[npt.ArrayLike, PathLike], alpha: int = 50, *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Blends a second picture over the picture, ALPHA percent (AlphaBlend).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    path: the picture laid over, from the top-left; a picture (an array like img) or a picture file's path.
    alpha: how much of the second picture shows, in percent; a whole number from 0 to 100 (101 to 255 act as 100) (default 50).
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def alpha_blend(img: Any, path: Union[npt.ArrayLike, PathLike], alpha: int = 50, *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...

@overload
def tile_bitmap(img: Picture, path: Union[npt.ArrayLike, PathLike], *, seed: int = 0, channels: Channels = "rgb") -> Picture:
    """Fills the picture with tiles of another picture (TileBitmap).

    img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha
         (or any picture the module takes: see the module's help).
    path: the picture repeated from the top-left; a picture (an array like img) or a picture file's path.
    seed: where the pseudo-random generator starts (default 0).
    channels: "rgb" or "bgr", the order of img's channels and of the result's.

    Returns a new picture; img is unchanged."""
@overload
def tile_bitmap(img: Any, path: Union[npt.ArrayLike, PathLike], *, seed: int = 0, channels: Channels = "rgb") -> npt.NDArray[np.uint8]: ...
