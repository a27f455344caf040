"""The module describes the same effects as the tool, its keywords are
usable, and the stored type stub is the one the declaration makes now."""

import ast
import inspect
import keyword
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import quibrel
from conftest import ROOT, TOOL


# The function and keyword names of the module as released: a user's code
# calls them, so the declaration must keep giving exactly these.
RELEASED = {
    "change_rgb": ('red', 'green', 'blue'),
    "anti_alias": (),
    "gray_scale": (),
    "laplace": (),
    "hi_pass": (),
    "sharpen": (),
    "soften": (),
    "soften_less": (),
    "find_edges": ('direction',),
    "blur": (),
    "gaussian_blur": ('amount',),
    "split_blur": ('amount',),
    "edge_enhance": (),
    "draft_outlines": (),
    "invert": (),
    "chalk": (),
    "emboss": ('amount', 'direction', 'is_color'),
    "rugged_rusty_emboss": ('direction', 'amount', 'roughness', 'is_rusty'),
    "topographical_emboss": ('direction', 'is_color', 'amount', 'posterize_step'),
    "custom_filter": ('kernel', 'divisor'),
    "contrast": ('value',),
    "brightness": ('value',),
    "add_color_noise": ('amount',),
    "add_mono_noise": ('amount',),
    "saturation": ('value',),
    "mosaic": ('size',),
    "solarize": ('value',),
    "posterize": ('step',),
    "pencil_drawing": ('density', 'inaccuracy'),
    "mono_brush_drawing": ('brush_color', 'background_color', 'brush_width', 'density', 'noise'),
    "draw_brush_strokes": ('stroke_color', 'back_color', 'max_pen_width', 'tone_variation', 'end_jitter',
                           'color_noise', 'max_length', 'density', 'direction', 'alpha'),
    "add_alpha_gradient": ('source_color', 'dest_color', 'alpha', 'shape'),
    "interlaced": ('line_color', 'line_width', 'space_width', 'alpha'),
    "spray": ('amount',),
    "horizontal_mirror": (),
    "vertical_mirror": (),
    "add_simple_frame": ('width', 'alpha', 'color', 'shape'),
    "add_gradient_frame": ('width', 'alpha', 'source_color', 'dest_color', 'shape', 'feathering'),
    "add_artistic_frame": ('width', 'alpha', 'shape', 'frame_type', 'feathering'),
    "add_bitmap_frame": ('path', 'width', 'alpha', 'shape', 'feathering'),
    "alpha_blend": ('path', 'alpha'),
    "tile_bitmap": ('path',),
}


def test_the_released_names_stay_and_come_from_the_declaration():
    assert {e.name: tuple(p.name for p in e.params) for e in quibrel.effects()} == RELEASED
    for effect in quibrel.effects():
        names = list(inspect.signature(getattr(quibrel, effect.name)).parameters)
        assert names == ["img", *RELEASED[effect.name], "seed", "channels"]
        for p in effect.params:  # the tool's name is the identifier without its word breaks
            assert p.declared_name == p.name.replace("_", "").upper()
            assert p.description and p.kind in {
                "integer", "byte", "switch", "colour", "shape", "frame_type", "direction", "bitmap", "kernel"}
            assert bool(p.out_of_range) == (p.kind == "integer" and (p.min, p.max) != (-2**31, 2**31 - 1)
                                            or p.kind == "byte" and (p.min, p.max) != (0, 255))
            assert not p.out_of_range or p.out_of_range in getattr(quibrel, effect.name).__doc__


def test_every_effect_of_the_tool_with_its_example_call():
    listing = subprocess.run([str(TOOL), "--list"], capture_output=True, text=True, check=True).stdout
    tool_examples = [line.split("e.g. ", 1)[1] for line in listing.splitlines() if "e.g. " in line]
    assert [e.example.lower() for e in quibrel.effects()] == [t.lower() for t in tool_examples]


@pytest.mark.parametrize("effect", quibrel.effects(), ids=lambda e: e.name)
def test_names_are_distinct_identifiers(effect):
    names = [effect.name] + [p.name for p in effect.params]
    assert all(n.isidentifier() and not keyword.iskeyword(n) for n in names)
    assert len({*names, "img", "seed", "channels"}) == len(names) + 3
    assert all(p.name in getattr(quibrel, effect.name).__doc__ for p in effect.params)


def test_the_stored_stub_is_what_the_declaration_makes():
    sys.path.insert(0, str(ROOT / "python" / "tools"))
    try:
        import make_stubs
    finally:
        sys.path.pop(0)
    stored = (ROOT / "python" / "quibrel" / "__init__.pyi").read_text()
    made = make_stubs.stub()
    assert stored == made, "run python/tools/make_stubs.py (see its docstring)"
    stubbed = {node.name for node in ast.parse(made).body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert stubbed == set(quibrel.__all__) | {"open"}
    assert (pathlib.Path(quibrel.__file__).parent / "py.typed").exists()


def test_the_stub_says_what_each_effect_returns(small_photo):
    """A Picture in gives a Picture; any other array an ordinary array."""
    stub = ast.parse((ROOT / "python" / "quibrel" / "__init__.pyi").read_text())
    overloads = {}
    for node in stub.body:
        if isinstance(node, ast.FunctionDef):
            overloads.setdefault(node.name, []).append(
                (ast.unparse(node.args.args[0].annotation) if node.args.args else None, ast.unparse(node.returns)))
    picture = quibrel.open(ROOT / "demo" / "pictures" / "original-204x153.bmp")
    for effect in quibrel.effects():
        assert overloads[effect.name] == [("Picture", "Picture"), ("Any", "npt.NDArray[np.uint8]")], effect.name
    for name in ("sharpen", "vertical_mirror"):
        assert type(getattr(quibrel, name)(small_photo)) is np.ndarray, name
        assert type(getattr(quibrel, name)(picture)) is quibrel.Picture, name
