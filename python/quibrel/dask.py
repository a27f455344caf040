"""Folders of pictures on a Dask cluster: one task per file, each reading the
file, applying a chain of effect calls and writing the result safely, with
exactly the bytes the ``quibrel`` tool writes::

    from distributed import Client
    import quibrel.dask

    client = Client("scheduler:8786")
    results = quibrel.dask.process(files, "/shared/out", ["sharpen", "contrast:40"], client=client, quality=85)
    failed = [r for r in results if r.error]

The workers need quibrel installed, and the files and the output folder at
the same paths as the caller gives them (a shared file system).
"""

from __future__ import annotations

import os
from typing import Iterable, NamedTuple, Sequence

import quibrel

from . import _core


class FileResult(NamedTuple):
    """What became of one file."""

    source: str
    output: str | None  # None for a file left alone as not a picture
    error: str | None  # None when the output was written; else the reason
    notices: tuple[str, ...] = ()  # what the output lost and the reader left out, as the tool tells it


def process_file(source: str, output: str, effects: str | Sequence[str], quality: int | None = None, seed: int = 0,
                 **options) -> list[str]:
    """Reads ``source``, applies the effect calls (written as the tool takes
    them: one, or a list) with the generator starting at ``seed``, and writes
    ``output`` safely, as ``quibrel [OPTIONS] SOURCE OUTPUT EFFECT...`` does,
    the tool's options for a file given as keywords as to
    :func:`quibrel.process`. Returns the notices the tool gives (what the
    output lost, what the reader left out). Raises OSError or ValueError with
    the reason, TypeError for a value of the wrong type."""
    return quibrel._process_file(source, output, [effects], seed, {"quality": quality, **options}, "process_file")


def _task(source: str, output: str, effects: list[str], seed: int, options: dict) -> tuple[str | None, tuple[str, ...]]:
    """One file on a worker: (None, its notices) when written, else (the
    reason it was not, the notices until then)."""
    notices = []
    try:
        _core.create_output_folder(os.path.dirname(output) or ".")
        notices = process_file(source, output, effects, seed=seed, **options)
    except (OSError, ValueError) as error:
        return str(error), tuple(notices)
    return None, tuple(notices)


def process(
    files: Iterable[str | os.PathLike],
    out_dir: str | os.PathLike,
    effects: str | Sequence[str],
    client=None,
    quality: int | None = None,
    seed: int = 0,
    **options,
) -> list[FileResult]:
    """Processes every file on the cluster of ``client`` (Dask's current
    client when None): one task per file, which writes ``out_dir/NAME`` (the
    file's own name, its extension that of ``format`` when given) as
    :func:`process_file` does, with the same keywords, as ``quibrel -o``
    does. A file that fails is reported in its result and does not stop the
    others; a file that is not a picture is left alone, its result saying
    why. Returns the results in the order of ``files``, each with the
    notices the tool gives for the file.

    Raises ValueError before any work when an effect call does not parse, an
    option's value is refused or two pictures have the same name; TypeError
    for a value of the wrong type."""
    effects = quibrel._chain([effects])
    _core.check_calls(effects)
    arguments = quibrel._tool_options("process", {"quality": quality, **options})
    sources = [os.fspath(f) for f in files]
    plan = _core.plan_outputs(os.fspath(out_dir), sources, arguments)
    work = [(source, output) for source, (output, _) in zip(sources, plan) if output is not None]
    if work and client is None:
        from distributed import get_client

        client = get_client()
    futures = iter(client.map(_task, *zip(*work), effects=effects, seed=seed, options={"quality": quality, **options},
                              pure=False) if work else [])
    results = []
    for source, (output, refusal) in zip(sources, plan):
        if output is None:
            results.append(FileResult(source, None, refusal))
            continue
        try:
            error, notices = next(futures).result()
        except Exception as lost:  # the task itself failed: its worker died, or it was cancelled
            error, notices = f"{type(lost).__name__}: {lost}", ()
        results.append(FileResult(source, output, error, notices))
    return results
