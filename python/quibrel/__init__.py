"""Quibrel: exact image effects on numpy arrays.

Pictures are numpy arrays of uint8 with shape (height, width, 3), RGB unless
``channels="bgr"`` is given (as OpenCV's arrays are). Every effect of the
library is a function named in snake_case that returns a new picture::

    import quibrel
    img = quibrel.open("in.jpg")
    out = quibrel.add_artistic_frame(quibrel.sharpen(img), width=20, frame_type="rock")
    quibrel.save("out.png", out)

The functions are made here from the library's effect declaration, so every
effect it declares is here with its parameters, defaults and ranges.
Every call starts the pseudo-random generator at ``seed`` (0 unless given),
so a call gives the same bytes as the ``quibrel`` tool's.
"""

from __future__ import annotations

import inspect
import os
import re
from typing import Any, NamedTuple

from . import _core

__version__ = _core.version

__all__ = ["Effect", "Param", "apply", "effects", "open", "resize", "save"]


class Param(NamedTuple):
    """One parameter of an effect, as declared."""

    name: str  # the Python keyword, the declared identifier: "frame_type"
    declared_name: str  # as the tool shows it: "FRAMETYPE"
    kind: str  # the kind's identifier: "integer", "byte", "switch", "colour", "shape", "frame_type", ...
    min: int
    max: int
    default: Any  # in the form the function takes; None for a picture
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


class Effect(NamedTuple):
    """One effect, as declared."""

    name: str  # the Python function's name: "add_artistic_frame"
    declared_name: str  # the library's: "AddArtisticFrame"
    description: str
    params: tuple[Param, ...]
    example: str  # the call with every default, as the tool takes it: "contrast:40"


def _value_name(declared: str) -> str:
    """A value's name without its prefix, in snake_case: "gsRoundRect" is round_rect."""
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", re.sub(r"^[a-z]+(?=[A-Z])", "", declared)).lower()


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


def _colour(value: Any, param: Param) -> str:
    if isinstance(value, str):
        return value
    try:
        r, g, b = (int(c) for c in value)
        if all(0 <= c <= 255 and c == v for c, v in zip((r, g, b), value)):
            return f"#{r:02X}{g:02X}{b:02X}"
    except (TypeError, ValueError):
        pass
    raise ValueError(f'{param.declared_name} must be a colour "#RRGGBB", (r, g, b) or a CSS name, not {value!r}')


def _argument(value: Any, param: Param) -> Any:
    """An argument as the library takes it: text as the tool parses it, or a
    picture (an array) or a path for a picture parameter."""
    if param.kind == "bitmap":
        return os.fspath(value) if isinstance(value, (str, os.PathLike)) else value
    if param.kind == "colour":
        return _colour(value, param)
    if param.kind == "kernel" and not isinstance(value, str) and hasattr(value, "__iter__"):
        return ",".join(str(w) for w in value)
    return str(value)


# ---------------------------------------------------------------- effects


def _effect_function(effect: Effect):
    parameters = [inspect.Parameter("img", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for p in effect.params:
        default = inspect.Parameter.empty if p.kind == "bitmap" else p.default
        parameters.append(inspect.Parameter(p.name, inspect.Parameter.POSITIONAL_OR_KEYWORD, default=default))
    parameters += [
        inspect.Parameter("seed", inspect.Parameter.KEYWORD_ONLY, default=0),
        inspect.Parameter("channels", inspect.Parameter.KEYWORD_ONLY, default="rgb"),
    ]
    signature = inspect.Signature(parameters)

    def function(*args, **kwargs):
        bound = signature.bind(*args, **kwargs)
        bound.apply_defaults()
        values = bound.arguments
        call = (effect.declared_name, [_argument(values[p.name], p) for p in effect.params])
        return _core.run(values["img"], [call], values["channels"], values["seed"])

    function.__name__ = function.__qualname__ = effect.name
    function.__module__ = __name__
    function.__signature__ = signature
    function.__doc__ = _docstring(effect)
    return function


def _docstring(effect: Effect) -> str:
    lines = [f"{effect.description[:1].upper()}{effect.description[1:]} ({effect.declared_name}).", ""]
    lines += ["img: the picture, a uint8 array of shape (height, width, 3)."]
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


def apply(img, *calls: str, seed: int = 0, channels: str = "rgb"):
    """Applies effect calls written as the quibrel tool takes them, in order,
    with one pseudo-random generator across the chain starting at ``seed``::

        quibrel.apply(img, "sharpen", "contrast:40", "addartisticframe:20,100,gsRoundRect,ftRock,false")

    A picture argument is a file path. Returns a new picture; img is unchanged.
    """
    return _core.run(img, list(calls), channels, seed)


def _box(size, name: str) -> tuple[int, int]:
    """A size given as N (N x N) or (W, H)."""
    if isinstance(size, int):
        return size, size
    try:
        width, height = size
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be N or (W, H), not {size!r}") from None
    return int(width), int(height)


def open(path: str | os.PathLike, *, channels: str = "rgb", max_size=None):  # noqa: A001 - the module's reader, as Pillow's
    """Reads a picture file (the content decides) into a picture, turned
    upright. With ``max_size`` (N or (W, H)) it is shrunk to fit N x N (or
    W x H), never enlarged, as ``quibrel --max-size`` does; a JPEG is then
    decoded at a reduced scale where it can be. Raises OSError with the
    reason for a file that cannot be read."""
    width, height = _box(max_size, "max_size") if max_size is not None else (0, 0)
    return _core.open(os.fspath(path), channels, width, height)


def resize(img, size=None, *, max_size=None, channels: str = "rgb"):
    """Resizes a picture with a Lanczos-3 filter, as ``quibrel --resize`` and
    ``--max-size`` do: to exactly ``size`` ((W, H)), or to fit ``max_size``
    (N or (W, H)) keeping its proportions, never enlarging. Returns a new
    picture; img is unchanged."""
    if (size is None) == (max_size is None):
        raise TypeError("resize takes one of size and max_size")
    width, height = _box(size if size is not None else max_size, "size" if size is not None else "max_size")
    return _core.resize(img, width, height, size is None, channels)


def save(path: str | os.PathLike, img, quality: int = 90, *, channels: str = "rgb") -> None:
    """Writes img in the format the name's extension names (.bmp, .png, .jpg,
    .jpeg, .webp, .tif or .tiff; JPEG and lossy WebP of ``quality``, 1 to 100), into a new file beside ``path`` that is then renamed into
    place: on any failure ``path`` is as it was. Raises OSError with the
    reason."""
    _core.save(os.fspath(path), img, quality, channels)

