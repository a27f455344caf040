"""Writes the type stub of the quibrel package from its effect declaration,
so that editors complete every effect with its parameters, to standard output
or to the file named:

    PYTHONPATH=build/python /usr/bin/python3 python/tools/make_stubs.py > python/quibrel/__init__.pyi

The build writes the stub of the package it builds (build/python/quibrel);
tests/python/test_declaration.py checks that the stored stub, which pip's
install takes, is what this writes now.
"""

import pathlib
import sys

import quibrel

HEADER = '''"""{doc}"""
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
         metadata: Metadata | None = None{save_options}) -> None: ...
def process(source: PathLike, output: PathLike, *calls: Union[str, list[str]], seed: int = 0{process_options}) -> None: ...
'''

# The type each kind of parameter takes, by the kind's declared identifier;
# shapes, frame types and directions take their value names.
TYPES = {
    "integer": "int",
    "byte": "int",
    "switch": "bool",
    "colour": "Colour",
    "kernel": "Union[Sequence[int], npt.ArrayLike, str]",
    "bitmap": "Union[npt.ArrayLike, PathLike]",
}


def annotation(param: quibrel.Param) -> str:
    if param.value_names:
        names = ", ".join(f'"{n}"' for n in param.value_names)
        return f"Union[Literal[{names}], str, int]"
    return TYPES[param.kind]


def parameter(param: quibrel.Param) -> str:
    text = f"{param.name}: {annotation(param)}"
    return text if param.kind == "bitmap" else f"{text} = {param.default!r}"


def function(effect: quibrel.Effect) -> str:
    """The effect's overloads: a Picture in gives a Picture (with its
    metadata), anything else an array (a Picture where a Pillow image brings
    metadata, an array too). The first carries the documentation."""
    params = ", ".join([parameter(p) for p in effect.params] + ["*", "seed: int = 0", 'channels: Channels = "rgb"'])
    doc = "\n".join(f"    {line}" if line else "" for line in getattr(quibrel, effect.name).__doc__.split("\n"))
    return (f"@overload\ndef {effect.name}(img: Picture, {params}) -> Picture:\n    \"\"\"{doc.lstrip()}\"\"\"\n"
            f"@overload\ndef {effect.name}(img: Any, {params}) -> npt.NDArray[np.uint8]: ...\n")


# The type each of the tool's options takes, by its argument.
OPTION_TYPES = {"": "bool", "N": "int", "WxH": "Size", "N|WxH": "Size", "COLOUR": "Colour"}


def options(skip: tuple[str, ...] = ()) -> str:
    """The tool's options for a file as keywords, each None by default (the
    tool's own)."""
    return "".join(f", {o.keyword}: Optional[{OPTION_TYPES.get(o.argument, 'str')}] = None"
                   for o in quibrel._OPTIONS.values() if o.keyword not in skip)


def stub() -> str:
    header = HEADER.format(doc=quibrel.__doc__.strip(), save_options=options(("quality",)),
                           process_options=options())
    return header + "".join("\n" + function(e) for e in quibrel.effects())


if __name__ == "__main__":
    if len(sys.argv) > 1:
        pathlib.Path(sys.argv[1]).write_text(stub())
    else:
        print(stub(), end="")
