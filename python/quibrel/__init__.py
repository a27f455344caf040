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
so a call gives the same bytes as the ``quibrel`` tool's.
"""

from __future__ import annotations

import dataclasses as _dataclasses
import inspect as _inspect
import os as _os
import re as _re
import warnings as _warnings
from typing import Any as _Any, NamedTuple as _NamedTuple

import numpy as _np

from . import _core

del annotations  # the compiler flag stays; the name would only crowd the namespace

__version__ = _core.version

# Not "open": under ``from quibrel import *`` it would hide the built-in.
__all__ = ["Effect", "LossWarning", "Metadata", "Param", "Picture", "apply", "effects", "process", "resize", "save"]


class Param(_NamedTuple):
    """One parameter of an effect, as declared."""

    name: str  # the Python keyword, the declared identifier: "frame_type"
    declared_name: str  # as the tool shows it: "FRAMETYPE"
    kind: str  # the kind's identifier: "integer", "byte", "switch", "colour", "shape", "frame_type", ...
    min: int
    max: int
    default: _Any  # in the form the function takes; None for a picture
    value_names: tuple[str, ...]  # for shapes, frame types and directions
    description: str  # what it sets, in one line
    out_of_range: str  # what values outside min..max do; empty where none is taken

    def describe(self) -> str:
        """The parameter in one line: what it sets, the values it takes and its default."""
        if self.kind == "bitmap":
            return f"{self.name}: {self.description}; a picture (an array like img) or a picture file's path"
        if self.value_names:
            values = "one of " + ", ".join(self.value_names) + ", or a number 0 to 255"
        elif self.kind == "colour":
            values = '"#RRGGBB", (r, g, b) or a CSS colour name'
        elif self.kind == "switch":
            values = "True or False"
        elif self.kind == "kernel":
            values = f"nine whole numbers, each {self.min} to {self.max}"
        else:
            values = f"a whole number from {self.min} to {self.max}"
            if self.out_of_range:
                values += f" ({self.out_of_range})"
        return f"{self.name}: {self.description}; {values} (default {self.default!r})"


class Effect(_NamedTuple):
    """One effect, as declared."""

    name: str  # the Python function's name: "add_artistic_frame"
    declared_name: str  # the library's: "AddArtisticFrame"
    description: str
    params: tuple[Param, ...]
    example: str  # the call with every default, as the tool takes it: "contrast:40"


def _value_name(declared: str) -> str:
    """A value's name without its prefix, in snake_case: "gsRoundRect" is round_rect."""
    return _re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", _re.sub(r"^[a-z]+(?=[A-Z])", "", declared)).lower()


def _colour_text(rgb: int) -> str:
    return f"#{rgb & 0xFF:02X}{rgb >> 8 & 0xFF:02X}{rgb >> 16 & 0xFF:02X}"


def _param(declared: dict) -> Param:
    kind = declared["kind"]
    names = tuple(_value_name(n) for n in declared["value_names"])
    default = declared["default"]
    if kind == "switch":
        default = bool(default)
    elif kind == "colour":
        default = _colour_text(default)
    elif names:
        default = names[default]
    return Param(
        declared["identifier"],
        declared["name"],
        kind,
        declared["min"],
        declared["max"],
        default,
        names,
        declared["description"],
        declared["out_of_range"],
    )


def _declaration() -> tuple[Effect, ...]:
    return tuple(
        Effect(e["identifier"], e["name"], e["description"], tuple(_param(p) for p in e["params"]), e["example"])
        for e in _core.effects()
    )


_EFFECTS = _declaration()


def effects() -> tuple[Effect, ...]:
    """Every effect with its parameters (names, kinds, descriptions, ranges
    and what values outside them do, defaults and value names), in the
    library's order: enough to build a user interface."""
    return _EFFECTS


# ---------------------------------------------------------------- arguments


def _is_whole(value: _Any) -> bool:
    """Whether value is a whole number (a Python or numpy integer, not a bool)."""
    return isinstance(value, (int, _np.integer)) and not isinstance(value, (bool, _np.bool_))


def _type_name(value: _Any) -> str:
    return type(value).__name__


def _colour(value: _Any, name: str) -> str:
    """A colour as the tool takes it: text as it is, (r, g, b) as "#RRGGBB"."""
    if isinstance(value, str):
        return value
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        raise TypeError(f'{name} must be a colour "#RRGGBB", (r, g, b) or a CSS name, not {_type_name(value)}')
    channels = list(value)
    if len(channels) == 3 and all(_is_whole(c) and 0 <= c <= 255 for c in channels):
        return "#{:02X}{:02X}{:02X}".format(*(int(c) for c in channels))
    raise ValueError(f'{name} must be a colour "#RRGGBB", (r, g, b) or a CSS name, not {value!r}')


def _kernel(value: _Any, name: str) -> str:
    """A kernel as the tool takes it: text as it is, nine weights (a 3 x 3
    array row by row) joined by commas."""
    if isinstance(value, str):
        return value
    if not hasattr(value, "__iter__"):
        raise TypeError(f"{name} must be nine whole numbers, not {_type_name(value)}")
    weights = _np.asarray(value).ravel().tolist()
    if not all(_is_whole(w) for w in weights):
        raise TypeError(f"{name} must be nine whole numbers, not {value!r}")
    return ",".join(str(w) for w in weights)


def _argument(value: _Any, param: Param, channels: str, effect: str) -> _Any:
    """An argument as the library takes it: text as the tool parses it, or a
    picture (its colour, as an array) or a path for a picture parameter.
    Raises TypeError naming the parameter for a value of the wrong type:
    numbers are ints, switches bools, names str (or their numbers)."""
    name = f"{effect}: {param.name}"
    if param.kind == "bitmap":
        return _os.fspath(value) if isinstance(value, (str, _os.PathLike)) else _split(value, channels)[0]
    if param.kind == "colour":
        return _colour(value, name)
    if param.kind == "kernel":
        return _kernel(value, name)
    if param.kind == "switch":
        if not isinstance(value, (bool, _np.bool_)):
            raise TypeError(f"{name} must be True or False, not {_type_name(value)}")
        return str(bool(value)).lower()
    if param.value_names:
        if not (isinstance(value, str) or _is_whole(value)):
            raise TypeError(f"{name} must be one of {', '.join(param.value_names)} (or its number), "
                            f"not {_type_name(value)}")
        return str(value)
    if not _is_whole(value):
        raise TypeError(f"{name} must be an int, not {_type_name(value)}")
    return str(value)


# ---------------------------------------------------------------- effects


def _effect_function(effect: Effect):
    parameters = [_inspect.Parameter("img", _inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for p in effect.params:
        default = _inspect.Parameter.empty if p.kind == "bitmap" else p.default
        parameters.append(_inspect.Parameter(p.name, _inspect.Parameter.POSITIONAL_OR_KEYWORD, default=default))
    parameters += [
        _inspect.Parameter("seed", _inspect.Parameter.KEYWORD_ONLY, default=0),
        _inspect.Parameter("channels", _inspect.Parameter.KEYWORD_ONLY, default="rgb"),
    ]
    signature = _inspect.Signature(parameters)

    def function(*args, **kwargs):
        bound = signature.bind(*args, **kwargs)
        bound.apply_defaults()
        values = bound.arguments
        call = (effect.declared_name,
                [_argument(values[p.name], p, values["channels"], effect.name) for p in effect.params])
        return _run(values["img"], [call], values["channels"], values["seed"])

    function.__name__ = function.__qualname__ = effect.name
    function.__module__ = __name__
    function.__signature__ = signature
    function.__doc__ = _docstring(effect)
    return function


def _docstring(effect: Effect) -> str:
    lines = [f"{effect.description[:1].upper()}{effect.description[1:]} ({effect.declared_name}).", ""]
    lines += ["img: the picture, a uint8 array of shape (height, width, 3) or (height, width, 4) with alpha"]
    lines += ["     (or any picture the module takes: see the module's help)."]
    lines += [p.describe() + "." for p in effect.params]
    lines += [
        "seed: where the pseudo-random generator starts (default 0).",
        'channels: "rgb" or "bgr", the order of img\'s channels and of the result\'s.',
        "",
        "Returns a new picture; img is unchanged.",
    ]
    return "\n".join(lines)


for _effect in _EFFECTS:
    globals()[_effect.name] = _effect_function(_effect)
    __all__.append(_effect.name)
del _effect


# ---------------------------------------------------------------- chains and files


def _chain(calls) -> list[str]:
    """Effect calls given one by one or as lists of them (a chain is the
    same everywhere: apply, process and dask.process take both), in order.
    Raises TypeError for anything but call strings."""
    chain = []
    for call in calls:
        if isinstance(call, str):
            chain.append(call)
        elif isinstance(call, (list, tuple)) and all(isinstance(c, str) for c in call):
            chain.extend(call)
        else:
            raise TypeError("effect calls are strings as the tool takes them (\"contrast:40\"), given one by one or "
                            f"as one list, not {call!r}")
    return chain


def apply(img, *calls: str | list[str], seed: int = 0, channels: str = "rgb"):
    """Applies effect calls written as the quibrel tool takes them, in order,
    with one pseudo-random generator across the chain starting at ``seed``::

        quibrel.apply(img, "sharpen", "contrast:40", "addartisticframe:20,100,gsRoundRect,ftRock,false")
        quibrel.apply(img, ["sharpen", "contrast:40"])

    The calls are given one by one or as one list, as to :func:`process` and
    :func:`quibrel.dask.process`. A picture argument is a file path. Returns
    a new picture; img is unchanged.
    """
    return _run(img, _chain(calls), channels, seed)


def _box(size, name: str) -> tuple[int, int]:
    """A size given as N (N x N) or (W, H), each side a whole number from 1.
    Raises TypeError for any other type (a str among them), ValueError for a
    side below 1."""
    if _is_whole(size):
        width = height = int(size)
    elif isinstance(size, tuple) and len(size) == 2 and all(_is_whole(side) for side in size):
        width, height = int(size[0]), int(size[1])
    else:
        raise TypeError(f"{name} must be N or (W, H) of ints, not {size!r}")
    if width < 1 or height < 1:
        raise ValueError(f"a size must be at least 1 on each side, not {name}={size!r}")
    return width, height


# ---------------------------------------------------------------- the tool's options


class _Option(_NamedTuple):
    """One of the tool's options for a file, as the file functions take it."""

    keyword: str  # "no_auto_orient"
    flag: str  # as the tool takes it: "--no-auto-orient"
    argument: str  # "" for a switch, "N", "WxH", "N|WxH", "COLOUR", "NAME"
    help: str


# The tool's own table: an option the tool gains for a file is a keyword of
# save, process and dask.process with nothing to add here.
_OPTIONS = {option[0]: _Option(*option) for option in _core.file_options()}


def _option_arguments(option: _Option, value) -> list[str]:
    """The tool's arguments for one option's value; TypeError naming the
    keyword for a value of the wrong type."""
    if not option.argument:
        if not isinstance(value, (bool, _np.bool_)):
            raise TypeError(f"{option.keyword} must be True or False, not {_type_name(value)}")
        return [option.flag] if value else []
    if "WxH" in option.argument:
        width, height = _box(value, option.keyword)
        return [option.flag, f"{width}x{height}"]
    if option.argument == "N":
        if not _is_whole(value):
            raise TypeError(f"{option.keyword} must be an int, not {_type_name(value)}")
        return [option.flag, str(value)]
    if option.argument == "COLOUR":
        return [option.flag, _colour(value, option.keyword)]
    if not isinstance(value, str):
        raise TypeError(f"{option.keyword} must be a str, not {_type_name(value)}")
    return [option.flag, value]


def _tool_options(function: str, options: dict) -> list[str]:
    """The tool's arguments for keyword options (None: the tool's default).
    Raises TypeError for a keyword that is no option of the tool's."""
    if options.get("resize") is not None and options.get("max_size") is not None:
        raise TypeError(f"{function}() takes one of resize and max_size")
    arguments = []
    for keyword, value in options.items():
        if keyword not in _OPTIONS:
            raise TypeError(f"{function}() got an unexpected keyword argument {keyword!r}")
        if value is not None:
            arguments += _option_arguments(_OPTIONS[keyword], value)
    return arguments


def _options_doc() -> str:
    return "\n".join(f"        {o.keyword}: {o.help} ({o.flag})" for o in _OPTIONS.values())


def open(path: str | _os.PathLike, *, channels: str = "rgb", max_size=None) -> Picture:  # noqa: A001 - the module's reader, as Pillow's
    """Reads a BMP, JPEG, PNG, WebP, TIFF, GIF, HEIF or AVIF file (the content
    decides) into a :class:`Picture`, turned upright by its orientation: of
    shape (height, width, 4) when the file has alpha, else (height, width,
    3), with the file's :class:`Metadata` as ``.metadata``. With ``max_size``
    (N or (W, H)) it is shrunk to fit N x N (or W x H), never enlarged, as
    ``quibrel --max-size`` does; a JPEG is then decoded at a reduced scale
    where it can be. Raises OSError with the reason for a file that cannot be
    read."""
    width, height = _box(max_size, "max_size") if max_size is not None else (0, 0)
    array, metadata = _core.open(_os.fspath(path), channels, width, height)
    return _with_metadata(array, Metadata(**metadata))


def resize(img, size=None, *, max_size=None, channels: str = "rgb"):
    """Resizes a picture (and its alpha, the colour filtered premultiplied
    by it, so transparent pixels lend it nothing) with a Lanczos-3 filter, as
    ``quibrel --resize`` and ``--max-size`` do: to exactly ``size`` ((W, H)),
    or to fit ``max_size`` (N or (W, H)) keeping its proportions, never
    enlarging. Returns a new picture; img is unchanged."""
    if (size is None) == (max_size is None):
        raise TypeError("resize takes one of size and max_size")
    width, height = _box(size if size is not None else max_size, "size" if size is not None else "max_size")
    colour, alpha = _split(img, channels)
    resized = _core.resize(colour, width, height, size is None, channels, alpha)
    return _with_metadata(resized, _metadata_of(img))


def save(
    path: str | _os.PathLike,
    img,
    quality: int | None = None,
    *,
    channels: str = "rgb",
    metadata: Metadata | None = None,
    **options,
) -> None:
    """Writes img as the quibrel tool writes a picture it read, by the name's
    extension (BMP, PNG, JPEG, WebP, TIFF, AVIF or HEIC), with its alpha
    where the format holds it, into a new file beside ``path`` that is then
    renamed into place: on any failure ``path`` is as it was.

    The metadata written is ``metadata``, or else img's own (a
    :class:`Picture`'s, or a Pillow image's ICC profile and EXIF), where the
    format holds it. The tool's options for a file are keywords (None, or
    left out, for the tool's default)::

{options}

    What the file cannot hold (metadata, 16-bit precision, transparency in
    JPEG) is told as a :class:`LossWarning`. Raises OSError with the reason,
    ValueError for an option's value the tool refuses, TypeError for a value
    of the wrong type."""
    colour, alpha = _split(img, channels)
    kept = metadata if metadata is not None else _metadata_of(img)
    fields = _dataclasses.asdict(kept) if kept is not None else None
    arguments = _tool_options("save", {"quality": quality, **options})
    for notice in _core.save(_os.fspath(path), colour, alpha, channels, fields, arguments):
        _warnings.warn(notice, LossWarning, stacklevel=2)


def process(source: str | _os.PathLike, output: str | _os.PathLike, *calls: str | list[str], seed: int = 0,
            **options) -> None:
    """Does what ``quibrel [OPTIONS] SOURCE OUTPUT CALL...`` does, through the
    library's one file pipeline: reads the file, turns it upright, resizes
    it, applies the effect calls (written as the tool takes them, one by one
    or as one list) with the generator starting at ``seed``, and writes
    OUTPUT safely with its alpha and metadata. The tool's options for a file
    are keywords (None, or left out, for the tool's default)::

{options}

    What OUTPUT cannot hold, and what the reader left out of SOURCE, is told
    as a :class:`LossWarning`. Raises OSError or ValueError with the reason,
    TypeError for a value of the wrong type."""
    for notice in _process_file(source, output, calls, seed, options):
        _warnings.warn(notice, LossWarning, stacklevel=2)


save.__doc__ = save.__doc__.format(options=_options_doc())
process.__doc__ = process.__doc__.format(options=_options_doc())


def _process_file(source, output, calls, seed: int, options: dict, function: str = "process") -> list[str]:
    """One file through the pipeline; the notices the tool gives."""
    return _core.process_file(_os.fspath(source), _os.fspath(output), _chain(calls), seed,
                              _tool_options(function, options))


# ---------------------------------------------------------------- pictures and metadata


class LossWarning(UserWarning):
    """Something of a picture its file cannot hold: metadata the format has no
    room for, 16-bit precision, transparency in JPEG."""


@_dataclasses.dataclass(frozen=True)
class Metadata:
    """What a picture file carries beside its pixels, as :func:`open` read it
    (the orientation already set to 1: the pixels stand upright)."""

    icc_profile: bytes | None = None  # the ICC colour profile
    exif: bytes | None = None  # a TIFF structure, without JPEG's "Exif\0\0"
    xmp: bytes | None = None  # the XMP packet, UTF-8 XML
    iptc: bytes | None = None  # the IPTC-IIM records
    comments: tuple[bytes, ...] = ()  # JPEG's comments, PNG's texts under "Comment"
    texts: tuple[tuple[str, str], ...] = ()  # PNG's texts under other keywords: (keyword, text)
    xmp_extended: bytes | None = None  # JPEG's extended XMP packet
    bits_per_sample: int = 8  # in the file; the picture holds 8


class Picture(_np.ndarray):
    """An ordinary numpy array that also carries a file's :class:`Metadata`
    as ``.metadata``: what :func:`open` returns and the effects return for
    one. Arrays made from it (slices, arithmetic) carry it on; ``save``
    writes it."""

    metadata: Metadata | None = None

    def __array_finalize__(self, obj) -> None:
        self.metadata = getattr(obj, "metadata", None)


def _with_metadata(array: _np.ndarray, metadata: Metadata | None):
    if metadata is None:
        return array
    picture = array.view(Picture)
    picture.metadata = metadata
    return picture


# Pillow modes with alpha, and those Pillow must convert to RGB or RGBA first.
_PILLOW_ALPHA_MODES = {"RGBA", "LA", "PA", "RGBa", "La"}
_PILLOW_SIXTEEN_BIT_MODES = {"I", "I;16", "I;16B", "I;16L", "I;16N"}


def _pillow_array(image) -> _np.ndarray:
    """A Pillow image as an RGB, RGBA, grey (L) or grey-with-alpha (LA) array."""
    mode = image.mode
    if mode in _PILLOW_SIXTEEN_BIT_MODES:
        return (_np.clip(_np.asarray(image), 0, 65535) >> 8).astype(_np.uint8)
    if mode == "P":
        mode = "RGBA" if "transparency" in image.info else "RGB"
    elif mode in _PILLOW_ALPHA_MODES:
        mode = "LA" if mode in ("La", "LA") else "RGBA"
    elif mode not in ("RGB", "L"):
        mode = "RGB" if mode != "1" else "L"
    return _np.asarray(image if mode == image.mode else image.convert(mode))


def _is_pillow(img) -> bool:
    return type(img).__module__.startswith("PIL.") and hasattr(img, "getbands")


def _exif_structure(exif: bytes | None) -> bytes | None:
    """EXIF data as Metadata holds it: a TIFF structure, without JPEG's
    "Exif\\0\\0" before it."""
    if exif and exif.startswith(b"Exif\x00\x00"):
        exif = exif[6:]
    return exif or None


def _pillow_metadata(image) -> Metadata | None:
    """A Pillow image's ICC profile and EXIF data; None when it has neither."""
    exif = image.info.get("exif")
    if not exif and hasattr(image, "getexif") and len(image.getexif()):
        exif = image.getexif().tobytes()
    metadata = Metadata(icc_profile=image.info.get("icc_profile") or None, exif=_exif_structure(exif))
    return metadata if metadata != Metadata() else None


def _metadata_of(img) -> Metadata | None:
    """What a picture carries beside its pixels: a Picture's metadata, a
    Pillow image's, or None."""
    return _pillow_metadata(img) if _is_pillow(img) else getattr(img, "metadata", None)


def _split(img, channels: str) -> tuple[_Any, _np.ndarray | None]:
    """The colour of a picture as the library takes it, an array of shape
    (height, width, 3) in ``channels`` order (a view where it can be), and
    its alpha apart (None for none). Pictures the library refuses are passed
    on as they are, for it to say why."""
    pillow = _is_pillow(img)
    array = _pillow_array(img) if pillow else _np.asarray(img)
    if array.dtype == _np.uint16:
        array = (array >> 8).astype(_np.uint8)
    if array.dtype != _np.uint8 or array.ndim not in (2, 3):
        return img, None
    if array.ndim == 2:
        array = array[:, :, None]
    depth = array.shape[2]
    if depth in (1, 2):
        colour = _np.broadcast_to(array[:, :, :1], array.shape[:2] + (3,))
    elif depth in (3, 4):
        colour = array[:, :, :3]
        if pillow and channels == "bgr":
            colour = colour[:, :, ::-1]
    else:
        return img, None
    alpha = array[:, :, -1] if depth in (2, 4) else None
    return colour, alpha


def _run(img, calls: list, channels: str, seed: int):
    colour, alpha = _split(img, channels)
    return _with_metadata(_core.run(colour, calls, channels, seed, alpha), _metadata_of(img))

