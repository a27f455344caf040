"""Every effect of the declaration through Python gives the tool's bytes:
with every default, and with every parameter moved off its default and
given in another of its Python forms (numbers for names, names for numbers,
tuples for colours, arrays for pictures)."""

import pathlib

import pytest

import quibrel
from conftest import PICTURES, ROOT, TEXTURE, plain, run_tool


def example_arguments(effect):
    """The text of each parameter in the declaration's example call."""
    items = effect.example.partition(":")[2].split(",")
    texts = []
    for p in effect.params:
        width = 9 if p.kind == "kernel" else 1
        texts.append(",".join(items[:width]))
        items = items[width:]
    return texts


def defaults(effect):
    """Python's arguments and the tool's call with every default: only
    pictures are given, as the arrays of the example's files. The example
    names the installed pictures; the project's folder holds them too."""
    texts = [
        str(ROOT / "demo" / "pictures" / pathlib.PurePath(t).name) if p.kind == "bitmap" else t
        for p, t in zip(effect.params, example_arguments(effect))
    ]
    kwargs = {p.name: plain(quibrel.open(t)) for p, t in zip(effect.params, texts) if p.kind == "bitmap"}
    name = effect.example.partition(":")[0]
    return kwargs, name + ":" + ",".join(texts) if texts else name


def alternate(p, index):
    """A value of `p` other than its default, as Python takes it and as the tool does."""
    if p.kind in ("integer", "byte"):
        value = (p.min + p.max) // 2
        value = p.max if value == p.default else value
        return value, str(value)
    if p.kind == "switch":
        return not p.default, str(not p.default).lower()
    if p.kind == "colour":
        rgb = (200, 30 + 40 * index, 90)
        return rgb, "#%02X%02X%02X" % rgb
    if p.value_names:
        number = (p.value_names.index(p.default) + 1) % len(p.value_names)
        return p.value_names[number].upper(), str(number)
    if p.kind == "kernel":
        kernel = (1, 2, 1, 0, 0, 0, -1, -2, -1)
        return kernel, ",".join(map(str, kernel))
    return plain(quibrel.open(TEXTURE)), str(TEXTURE)


def alternates(effect):
    pairs = [alternate(p, i) for i, p in enumerate(effect.params)]
    kwargs = {p.name: value for p, (value, _) in zip(effect.params, pairs)}
    return kwargs, effect.declared_name + ":" + ",".join(text for _, text in pairs)


CASES = [
    pytest.param(picture, effect, arguments, id=f"{picture.stem}-{effect.name}-{arguments.__name__}")
    for picture in PICTURES
    for effect in quibrel.effects()
    for arguments in (defaults, alternates)
    if effect.params or arguments is defaults
]


@pytest.mark.parametrize("picture, effect, arguments", CASES)
def test_effect_gives_the_tools_bytes(picture, effect, arguments, tmp_path):
    kwargs, call = arguments(effect)
    result = getattr(quibrel, effect.name)(plain(quibrel.open(picture)), **kwargs)
    quibrel.save(tmp_path / "python.png", result)
    assert (tmp_path / "python.png").read_bytes() == run_tool(picture, tmp_path / "tool.png", call), call
