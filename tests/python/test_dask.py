"""A folder on a Dask cluster of two worker processes on this machine: each
file is written with the tool's bytes, and a file that fails is reported
without stopping the others."""

import faulthandler
import logging
import pathlib
import shutil
import subprocess

import pytest

import quibrel.dask
from conftest import PICTURES, ROOT, TOOL, run_tool

distributed = pytest.importorskip("distributed")

EFFECTS = ["sharpen", "spray:5", "addartisticframe:20,100,gsRoundRect,ftRock,false"]


@pytest.fixture(scope="module")
def client():
    faulthandler.dump_traceback_later(300, exit=True)  # a cluster that hangs ends the run
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster:
        with distributed.Client(cluster, timeout="60s") as client:
            yield client
    faulthandler.cancel_dump_traceback_later()


def test_a_folder_gives_the_tools_files(client, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    chelsea = ROOT / "tests" / "data" / "pictures" / "chelsea-451x300.png"
    sources = [shutil.copy(p, folder) for p in PICTURES + [chelsea]]
    (folder / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n not a picture")
    files = sources + [folder / "broken.png", folder / "missing.jpg"]

    results = quibrel.dask.process(files, tmp_path / "out", EFFECTS, client=client)

    assert [r.source for r in results] == [str(f) for f in files]
    for result in results[: len(sources)]:
        assert result.error is None
        name = result.output.rsplit("/", 1)[1]
        assert open(result.output, "rb").read() == run_tool(result.source, tmp_path / name, *EFFECTS), name
    assert "cannot read" in results[-2].error and "broken.png" in results[-2].error
    assert "missing.jpg" in results[-1].error
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == sorted(pathlib.Path(p).name for p in sources)


@pytest.mark.parametrize("option, size, keywords", [("--max-size", "100x80", {"max_size": (100, 80)}),
                                                      ("--resize", "50x70", {"resize": (50, 70)})])
def test_a_resized_folder_gives_the_tools_files(client, tmp_path, option, size, keywords):
    results = quibrel.dask.process(PICTURES, tmp_path / "out", ["sharpen"], client=client, **keywords)
    for result in results:
        assert result.error is None
        name = result.output.rsplit("/", 1)[1]
        assert open(result.output, "rb").read() == run_tool(result.source, tmp_path / name, "sharpen",
                                                            options=(option, size))


def test_calls_and_names_are_checked_before_any_work(client, tmp_path):
    one = [ROOT / "demo" / "pictures" / "original-204x153.bmp"]
    with pytest.raises(ValueError, match="unknown effect 'sharpn'"):
        quibrel.dask.process(one, tmp_path, ["sharpn"], client=client)
    with pytest.raises(ValueError, match="a size must be"):
        quibrel.dask.process(one, tmp_path, ["sharpen"], client=client, max_size=(0, 10))
    with pytest.raises(TypeError):
        quibrel.dask.process(one, tmp_path, ["sharpen"], client=client, max_size=10, resize=10)
    assert not any(tmp_path.iterdir())
    twins = []
    for folder in ("a", "b"):
        (tmp_path / folder).mkdir()
        twins.append(shutil.copy(one[0], tmp_path / folder / "x.bmp"))
    with pytest.raises(ValueError, match="would both be written"):
        quibrel.dask.process(twins, tmp_path / "out", ["sharpen"], client=client)
    assert not (tmp_path / "out").exists()


def test_a_folder_that_cannot_be_made_fails_each_file_with_the_tools_reason(client, tmp_path):
    (tmp_path / "taken").write_text("a file where the folder would be")
    out_dir = tmp_path / "taken" / "out"
    tool = subprocess.run([str(TOOL), "-o", str(out_dir), *map(str, PICTURES), "--", "invert"], capture_output=True,
                          text=True)
    assert tool.returncode != 0
    results = quibrel.dask.process(PICTURES, out_dir, ["invert"], client=client)
    assert [r.error for r in results] == [tool.stderr.removeprefix("quibrel: ").rstrip("\n")] * len(PICTURES)
    assert "cannot create" in results[0].error


def test_one_file_gives_the_tools_bytes_with_its_alpha(tmp_path):
    alpha = ROOT / "tests" / "data" / "formats" / "alpha.png"
    calls = ["verticalmirror", "spray:5", "horizontalmirror"]
    quibrel.dask.process_file(str(alpha), str(tmp_path / "py.png"), calls)
    assert (tmp_path / "py.png").read_bytes() == run_tool(alpha, tmp_path / "tool.png", *calls)


REFUSED_FILES = {
    "missing source": (["missing.png", "out.png", ["invert"]], OSError, r"cannot read '.*missing.png': No such file"),
    "effect": (["SOURCE", "out.png", ["customfilter:1,1,1,1,1,1,1,1,1,0"]], ValueError,
               "CustomFilter failed: division by zero"),
    "picture argument": (["SOURCE", "out.png", ["alphablend:gone.png,40"]], OSError,
                         "AlphaBlend: cannot read 'gone.png': No such file"),
    "output format": (["SOURCE", "out.gif", ["invert"]], OSError, "cannot tell the output format"),
}


@pytest.mark.parametrize("args, error, message", REFUSED_FILES.values(), ids=REFUSED_FILES.keys())
def test_one_file_refused_with_the_tools_reason(tmp_path, args, error, message):
    source, output, calls = args
    source = PICTURES[1] if source == "SOURCE" else tmp_path / source
    with pytest.raises(error, match=message):
        quibrel.dask.process_file(str(source), str(tmp_path / output), calls)
    assert not (tmp_path / output).exists()


def test_results_carry_the_tools_notices_and_leave_other_files_alone(client, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    formats = ROOT / "tests" / "data" / "formats"
    files = [shutil.copy(formats / "alpha.png", folder), shutil.copy(formats / "damaged-icc.jpg", folder)]
    (folder / "IMG_0003.AAE").write_text('<?xml version="1.0"?>\n<plist version="1.0"></plist>\n')
    files.append(str(folder / "IMG_0003.AAE"))
    options = ["--format", "jpg", "--quality", "80"]
    tool = subprocess.run([str(TOOL), "-o", str(tmp_path / "tool"), *options, *files, "--", "invert"],
                          capture_output=True, text=True)
    assert tool.returncode == 1

    results = quibrel.dask.process(files, tmp_path / "out", "invert", client=client, format="jpg", quality=80)

    for result in results[:2]:
        assert result.error is None, result.error
        name = result.output.rsplit("/", 1)[1]
        assert name.endswith(".jpg")
        assert open(result.output, "rb").read() == (tmp_path / "tool" / name).read_bytes(), name
        assert result.notices, name
        for notice in result.notices:
            assert "quibrel: " + notice.replace(str(tmp_path / "out"), str(tmp_path / "tool")) in tool.stderr
    assert any("transparency is lost" in n for n in results[0].notices)
    assert any(n.startswith("warning: ") for n in results[1].notices)
    left = results[2]
    assert left.output is None and left.error.startswith("cannot read '" + files[2] + "': not a BMP, JPEG")
    assert "quibrel: " + left.error + "\n" in tool.stderr
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["alpha.jpg", "damaged-icc.jpg"]
