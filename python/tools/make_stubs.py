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
from typing import Any, Literal, NamedTuple, Optional, Sequence, Union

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
    bits_per_sample: int
    def __init__(self, icc_profile: bytes | None = None, exif: bytes | None = None, xmp: bytes | None = None,
                 iptc: bytes | None = None, comments: tuple[bytes, ...] = (), bits_per_sample: int = 8) -> None: ...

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
def apply(img: npt.ArrayLike, *calls: str, seed: int = 0, channels: Channels = "rgb") -> Picture: ...
def open(path: PathLike, *, channels: Channels = "rgb", max_size: Optional[Size] = None) -> Picture: ...
def resize(img: Any, size: Optional[Size] = None, *, max_size: Optional[Size] = None, channels: Channels = "rgb") -> Any: ...
def save(path: PathLike, img: Any, quality: int = 90, *, channels: Channels = "rgb", metadata: Metadata | None = None,
         strip: bool = False) -> None: ...
def process(source: PathLike, output: PathLike, *calls: str, quality: int = 90, seed: int = 0, fit: bool = False,
            strip: bool = False, max_size: Optional[Size] = None, resize: Optional[Size] = None) -> None: ...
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
    params = ["img: npt.ArrayLike"] + [parameter(p) for p in effect.params]
    params += ["*", "seed: int = 0", 'channels: Channels = "rgb"']
    doc = "\n".join(f"    {line}" if line else "" for line in getattr(quibrel, effect.name).__doc__.split("\n"))
    return f'def {effect.name}({", ".join(params)}) -> Picture:\n    """{doc.lstrip()}"""\n'


def stub() -> str:
    return HEADER.format(doc=quibrel.__doc__.strip()) + "".join("\n" + function(e) for e in quibrel.effects())


if __name__ == "__main__":
    if len(sys.argv) > 1:
        pathlib.Path(sys.argv[1]).write_text(stub())
    else:
        print(stub(), end="")
