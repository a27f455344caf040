"""Folders of pictures on a Dask cluster: one task per file, each reading the
file, applying a chain of effect calls and writing the result safely, with
exactly the bytes the ``quibrel`` tool writes::

    from distributed import Client
    import quibrel.dask

    client = Client("scheduler:8786")
    results = quibrel.dask.process(files, "/shared/out", ["sharpen", "contrast:40"], client=client)
    failed = [r for r in results if r.error]

The workers need quibrel installed, and the files and the output folder at
the same paths as the caller gives them (a shared file system).
"""

from __future__ import annotations

import os
from typing import Iterable, NamedTuple, Sequence

import quibrel

from . import _core


Size = int | tuple[int, int]  # N (N x N) or (W, H)


class FileResult(NamedTuple):
    """What became of one file."""

    source: str
    output: str
    error: str | None  # None when the output was written; else the reason


def process_file(
    source: str,
    output: str,
    effects: Sequence[str],
    quality: int = 90,
    seed: int = 0,
    *,
    max_size: Size | None = None,
    resize: Size | None = None,
) -> None:
    """Reads ``source``, resizes it with ``max_size`` (N or (W, H), to fit,
    as ``--max-size``) or ``resize`` ((W, H) exactly, as ``--resize``),
    applies the effect calls (written as the tool takes them) with the
    generator starting at ``seed``, and writes ``output`` safely, as
    ``quibrel [--max-size N] SOURCE OUTPUT EFFECT...`` does. Raises OSError
    or ValueError with the reason."""
    quibrel._process_file(source, output, effects, quality, seed, False, False, max_size, resize)


def _task(
    source: str, output: str, effects: Sequence[str], quality: int, seed: int, max_size: Size | None, resize: Size | None
) -> str | None:
    """One file on a worker: None when written, else the reason it was not."""
    try:
        _core.create_output_folder(os.path.dirname(output) or ".")
        process_file(source, output, effects, quality, seed, max_size=max_size, resize=resize)
    except (OSError, ValueError) as error:
        return str(error)
    return None


def process(
    files: Iterable[str | os.PathLike],
    out_dir: str | os.PathLike,
    effects: Sequence[str],
    client=None,
    quality: int = 90,
    seed: int = 0,
    *,
    max_size: Size | None = None,
    resize: Size | None = None,
) -> list[FileResult]:
    """Processes every file on the cluster of ``client`` (Dask's current
    client when None): one task per file, which writes ``out_dir/NAME`` (the
    file's own name, so its format) as :func:`process_file` does, resized
    with ``max_size`` or ``resize`` as there. A file that
    fails is reported in its result and does not stop the others. Returns the
    results in the order of ``files``.

    Raises ValueError before any work when an effect call does not parse,
    a size is out of range or two files have the same name; TypeError for
    both ``max_size`` and ``resize``."""
    if isinstance(effects, str):
        effects = [effects]
    effects = list(effects)
    _core.check_calls(effects)
    size = quibrel._size_request(resize, max_size)
    if size is not None:
        _core.check_size(*size)
    sources = [os.fspath(f) for f in files]
    outputs = _core.output_paths(os.fspath(out_dir), sources)
    if client is None:
        from distributed import get_client

        client = get_client()
    futures = client.map(_task, sources, outputs, effects=effects, quality=quality, seed=seed, max_size=max_size,
                         resize=resize, pure=False)
    results = []
    for source, output, future in zip(sources, outputs, futures):
        try:
            error = future.result()
        except Exception as lost:  # the task itself failed: its worker died, or it was cancelled
            error = f"{type(lost).__name__}: {lost}"
        results.append(FileResult(source, output, error))
    return results
