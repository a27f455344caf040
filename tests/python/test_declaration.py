"""The module describes the same effects as the tool, its keywords are
usable, and the stored type stub is the one the declaration makes now."""

import ast
import keyword
import pathlib
import subprocess
import sys

import pytest

import quibrel
from conftest import ROOT, TOOL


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
