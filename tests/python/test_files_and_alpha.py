"""Pictures as files hold them, through Python as through the tool: alpha
beside the colour, greyscale and Pillow pictures, a photograph's metadata,
results OpenCV and Pillow take as they are, and the module's namespace."""

import struct
import subprocess
import warnings

import numpy as np
import pytest
from PIL import Image

import quibrel
from conftest import ROOT, TOOL, run_tool

ALPHA_PNG = ROOT / "tests" / "data" / "formats" / "alpha.png"
DEEP_PNG = ROOT / "tests" / "data" / "formats" / "rgba16.png"


def test_an_rgba_png_keeps_its_alpha_byte_for_byte(tmp_path):
    img = quibrel.open(ALPHA_PNG)
    assert img.shape[2] == 4 and img[:, :, 3].min() < 255
    with Image.open(ALPHA_PNG) as pillow:
        assert np.array_equal(img, np.asarray(pillow.convert("RGBA")))
    quibrel.save(tmp_path / "a.png", img)
    assert np.array_equal(quibrel.open(tmp_path / "a.png"), img)
    assert np.array_equal(quibrel.open(ALPHA_PNG, channels="bgr"), img[:, :, [2, 1, 0, 3]])


@pytest.mark.parametrize("call", [("vertical_mirror", "VerticalMirror"), ("horizontal_mirror", "HorizontalMirror"),
                                  ("sharpen", "Sharpen")])
def test_the_alpha_moves_as_the_tool_moves_it(call, tmp_path):
    function, declared = call
    out = getattr(quibrel, function)(quibrel.open(ALPHA_PNG))
    run_tool(ALPHA_PNG, tmp_path / "tool.png", declared)
    assert np.array_equal(out, quibrel.open(tmp_path / "tool.png"))


def test_greyscale_and_pillow_pictures_are_taken():
    rgba = quibrel.open(ALPHA_PNG)
    grey = rgba[:, :, 1].copy()
    stacked = np.repeat(grey[:, :, None], 3, axis=2)
    expected = quibrel.sharpen(stacked)
    assert np.array_equal(quibrel.sharpen(grey), expected)
    assert np.array_equal(quibrel.sharpen(grey[:, :, None]), expected)
    assert np.array_equal(quibrel.sharpen(grey.astype(np.uint16) * 257), expected)
    with_alpha = quibrel.sharpen(np.dstack([grey, rgba[:, :, 3]]))
    assert np.array_equal(with_alpha, np.dstack([expected, rgba[:, :, 3]]))
    # Pillow images of each common mode, and what they become.
    image = Image.fromarray(rgba, "RGBA")
    cases = {
        "RGBA": (image, quibrel.sharpen(rgba)),
        "RGB": (image.convert("RGB"), quibrel.sharpen(rgba[:, :, :3])),
        "L": (Image.fromarray(grey, "L"), expected),
        "LA": (Image.fromarray(np.dstack([grey, rgba[:, :, 3]]), "LA"), with_alpha),
        "I;16": (Image.fromarray(grey.astype(np.uint16) * 257, "I;16"), expected),
        "P": (image.convert("RGB").quantize(16), None),
    }
    for mode, (picture, result) in cases.items():
        out = quibrel.sharpen(picture)
        if result is None:
            result = quibrel.sharpen(np.asarray(picture.convert("RGB")))
        assert np.array_equal(out, result), mode
    assert np.array_equal(quibrel.invert(image, channels="bgr"), quibrel.invert(rgba)[:, :, [2, 1, 0, 3]])
    # A picture argument is taken as any picture is: its colour.
    colour = np.ascontiguousarray(rgba[:, :, :3])
    assert np.array_equal(quibrel.alpha_blend(colour, rgba, 30), quibrel.alpha_blend(colour, colour, 30))
    assert np.array_equal(quibrel.alpha_blend(colour, grey, 30), quibrel.alpha_blend(colour, stacked, 30))


@pytest.mark.parametrize("channels", ["rgb", "bgr"])
def test_results_go_straight_into_opencv_and_pillow(channels):
    for img in (quibrel.open(ALPHA_PNG, channels=channels), quibrel.open(ALPHA_PNG, channels=channels)[:, :, :3]):
        out = quibrel.sharpen(img, channels=channels)
        assert out.flags.c_contiguous and out.strides[-1] == 1
        Image.fromarray(np.asarray(out))
        Image.frombuffer("RGBA" if out.shape[2] == 4 else "RGB", out.shape[1::-1], out)
    cv2 = pytest.importorskip("cv2")
    out = quibrel.sharpen(quibrel.open(ALPHA_PNG)[:, :, :3], channels=channels)
    cv2.putText(out, "quibrel", (2, 20), cv2.FONT_HERSHEY_SIMPLEX, 0.5, (255, 0, 0))
    cv2.rectangle(out, (1, 1), (5, 5), (0, 255, 0))


def ifd_entry(tag, kind, count, value):
    return struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")


def phone_exif():
    """Little-endian EXIF of a phone: orientation 6, the date, a GPS
    directory."""
    date = b"2026:06:01 12:00:00\0"
    ifd0 = 8
    gps = ifd0 + 2 + 3 * 12 + 4
    date_at = gps + 2 + 12 + 4
    return (b"II*\0" + struct.pack("<I", ifd0) + struct.pack("<H", 3) + ifd_entry(0x0112, 3, 1, struct.pack("<H", 6))
            + ifd_entry(0x0132, 2, len(date), struct.pack("<I", date_at)) + ifd_entry(0x8825, 4, 1, struct.pack("<I", gps))
            + b"\0\0\0\0" + struct.pack("<H", 1) + ifd_entry(0x0001, 2, 2, b"N") + b"\0\0\0\0" + date)


def xmp(orientation):
    return (f'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description tiff:Orientation="{orientation}"'
            f' xmp:Rating="4"/></rdf:RDF></x:xmpmeta>').encode()


def icc_profile():
    cms = pytest.importorskip("PIL.ImageCms")
    return cms.ImageCmsProfile(cms.createProfile("sRGB")).tobytes()


IPTC = b"\x1c\x02\x19\x00\x05beach"


@pytest.fixture
def phone_photo(tmp_path):
    """A 20 x 12 photo stored turned (orientation 6) with every piece of
    metadata, as a phone's JPEG."""
    stored = np.zeros((12, 20, 3), np.uint8)
    stored[:, :10] = 200
    metadata = quibrel.Metadata(icc_profile=icc_profile(), exif=phone_exif(), xmp=xmp(6), iptc=IPTC,
                                comments=(b"taken on a phone",))
    quibrel.save(tmp_path / "phone.jpg", stored, quality=100, metadata=metadata)
    return tmp_path / "phone.jpg"


# What each format holds of the metadata.
HELD = {"jpg": {"icc_profile", "exif", "xmp", "iptc", "comments"}, "png": {"icc_profile", "exif", "xmp", "comments"},
        "webp": {"icc_profile", "exif", "xmp"}, "tif": {"icc_profile", "exif", "xmp", "iptc"}, "bmp": set()}


def test_a_phone_photo_keeps_through_python_what_the_tool_keeps(phone_photo, tmp_path):
    img = quibrel.open(phone_photo)
    assert img.shape == (20, 12, 3)  # upright
    metadata = img.metadata
    exif = Image.Exif()
    exif.load(metadata.exif)
    assert exif[0x0112] == 1 and exif[0x0132] == "2026:06:01 12:00:00"
    assert metadata.xmp == xmp(1) and metadata.iptc == IPTC and metadata.comments == (b"taken on a phone",)
    sharpened = quibrel.sharpen(img)
    assert sharpened.metadata == metadata
    for extension, held in HELD.items():
        with warnings.catch_warnings(record=True) as told:
            warnings.simplefilter("always")
            quibrel.save(tmp_path / f"python.{extension}", sharpened)
        assert bool(told) == (len(held) < 5), extension
        run_tool(phone_photo, tmp_path / f"tool.{extension}", "Sharpen")
        python = quibrel.open(tmp_path / f"python.{extension}")
        tool = quibrel.open(tmp_path / f"tool.{extension}")
        assert np.array_equal(python, tool), extension
        assert python.metadata == tool.metadata, extension
        for field in ("icc_profile", "exif", "xmp", "iptc", "comments"):
            assert bool(getattr(python.metadata, field)) == (field in held), (extension, field)
    quibrel.save(tmp_path / "stripped.jpg", sharpened, strip=True)
    assert quibrel.open(tmp_path / "stripped.jpg").metadata == quibrel.Metadata()


def test_the_tool_tells_what_an_output_loses(phone_photo, tmp_path):
    done = subprocess.run([str(TOOL), str(phone_photo), str(tmp_path / "o.bmp")], capture_output=True, text=True)
    assert done.returncode == 0
    assert "o.bmp" in done.stderr and "BMP cannot hold them" in done.stderr
    for quiet in (["--quiet"], ["--strip"]):
        done = subprocess.run([str(TOOL), *quiet, str(phone_photo), str(tmp_path / "o.bmp")], capture_output=True,
                              text=True)
        assert done.returncode == 0 and done.stderr == ""
    done = subprocess.run([str(TOOL), str(DEEP_PNG), str(tmp_path / "o.jpg")], capture_output=True, text=True)
    assert "16-bit samples are written with 8 bits" in done.stderr and "transparency is lost" in done.stderr


def test_saving_tells_lost_precision_and_transparency(tmp_path):
    deep = quibrel.open(DEEP_PNG)
    assert deep.metadata.bits_per_sample == 16
    with pytest.warns(quibrel.LossWarning, match="16-bit samples") as told:
        quibrel.save(tmp_path / "a.jpg", deep)
    assert any("transparency is lost" in str(w.message) for w in told)


def test_process_does_the_tools_run(phone_photo, tmp_path):
    with pytest.warns(quibrel.LossWarning, match="python.png': the IPTC records are dropped"):
        quibrel.process(phone_photo, tmp_path / "python.png", "Sharpen", "Contrast:40")
    run_tool(phone_photo, tmp_path / "tool.png", "Sharpen", "Contrast:40")
    assert (tmp_path / "python.png").read_bytes() == (tmp_path / "tool.png").read_bytes()
    # Fitted, the alpha stretched as the pixels are.
    quibrel.process(ALPHA_PNG, tmp_path / "fit.png", "VerticalMirror", fit=True)
    subprocess.run([str(TOOL), "--fit", str(ALPHA_PNG), str(tmp_path / "tool-fit.png"), "VerticalMirror"], check=True)
    assert (tmp_path / "fit.png").read_bytes() == (tmp_path / "tool-fit.png").read_bytes()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quibrel.process(phone_photo, tmp_path / "stripped.png", strip=True)
    assert quibrel.open(tmp_path / "stripped.png").metadata == quibrel.Metadata()


def test_kernels_as_an_array_or_nine_numbers(texture):
    kernel = [[0, -1, 0], [-1, 6, -1], [0, -1, 0]]
    expected = quibrel.custom_filter(texture, "0,-1,0,-1,6,-1,0,-1,0", 2)
    assert np.array_equal(quibrel.custom_filter(texture, np.array(kernel), 2), expected)
    assert np.array_equal(quibrel.custom_filter(texture, sum(kernel, []), 2), expected)
    with pytest.raises(ValueError, match="nine whole numbers"):
        quibrel.custom_filter(texture, np.eye(2, dtype=int))


def test_the_namespace_holds_only_what_it_exports():
    names = {}
    exec("from quibrel import *", names)
    assert "open" not in names and names["save"] is quibrel.save and names["sharpen"] is quibrel.sharpen
    public = {n for n in dir(quibrel) if not n.startswith("_")}
    assert public - set(quibrel.__all__) <= {"open", "dask"}


def pillow_photo(tmp_path, extension):
    """A photograph as Pillow writes it, with an sRGB profile and EXIF data
    naming its camera, read back by Pillow."""
    from PIL import ImageCms

    profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    exif = Image.Exif()
    exif[0x010F] = "Quibrel Camera"  # Make
    path = tmp_path / f"pillow.{extension}"
    Image.fromarray(np.tile(np.arange(48, dtype=np.uint8).reshape(4, 4, 3), (4, 4, 1))).save(
        path, icc_profile=profile, exif=exif)
    return Image.open(path), profile


@pytest.mark.parametrize("extension", ["jpg", "png", "webp"])
def test_a_pillow_pictures_profile_and_exif_are_written(tmp_path, extension):
    image, profile = pillow_photo(tmp_path, extension)
    assert image.info["icc_profile"] == profile
    for name, picture in [("saved", image), ("sharpened", quibrel.sharpen(image))]:
        quibrel.save(tmp_path / f"{name}.png", picture)
        written = quibrel.open(tmp_path / f"{name}.png").metadata
        assert written.icc_profile == profile, (extension, name)
        assert written.exif and written.exif[:2] in (b"II", b"MM") and b"Quibrel Camera" in written.exif, (
            extension, name)
    plain = Image.new("RGB", (4, 4))
    assert type(quibrel.sharpen(plain)) is np.ndarray  # no metadata: an ordinary array
