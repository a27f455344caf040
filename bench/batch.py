#!/usr/bin/python3
"""Times two batch jobs: a folder of photographs through one chain of three
effects, and the web copy of a folder of phone pictures.

The chain job makes (once, cached in --work) COUNT JPEG photographs of
4000 x 3000 pixels from the stored coffee photograph, then processes the
folder, JPEG to JPEG, with:
  - `quibrel -o DIR FILES -- CHAIN` (the files in parallel, one per core);
  - `xargs -P2 quibrel IN OUT CHAIN`, one process per file, two at a time;
  - ImageMagick's `mogrify -path` with its nearest operations;
  - a loop of `vips` commands with its nearest operations, two files at a
    time, through uncompressed intermediates in memory (/dev/shm);
each timed as a whole (wall and CPU time, peak memory of the largest
process).

The web-copy job makes (once) --web-count phone-sized JPEGs (4032 x 3024,
quality 92, the photograph enlarged with grain added, so that the codec has
detail to work on) and takes them to JPEGs of at most 1600 pixels with a
sharpen, quality 90, by
  - `quibrel -o DIR --max-size 1600 FILES -- sharpen`;
  - `vipsthumbnail -s 1600`, alone and followed by `vips sharpen` on each
    copy;
  - `mogrify -resize 1600x1600 -sharpen 0x1` (run once: it is slow);
the others the best of --runs.

Each job writes a Markdown table into BENCHMARKS.md between its marks (or
prints it with --print).

  ./bench/batch.py --quibrel build-bench/cli/quibrel [--count 200] [--jobs chain,web]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import process_measure

ROOT = Path(__file__).resolve().parent.parent
CHAIN = ["sharpen", "contrast:40", "invert"]
WIDTH, HEIGHT = 4000, 3000
SOURCE = ROOT / "tests/data/pictures/coffee-600x400.jpg"
PHONE_WIDTH, PHONE_HEIGHT, WEB_SIDE = 4032, 3024, 1600


def made_once(folder, count, make):
    """The COUNT JPEGs in `folder`, made by make(folder) unless they are there."""
    if not (folder.is_dir() and len(list(folder.glob("*.jpg"))) == count):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        make(folder)
    return sorted(folder.glob("*.jpg"))


def enlarged(target, width, height):
    """Writes the stored photograph enlarged to width x height into `target`."""
    subprocess.run(["vips", "thumbnail", str(SOURCE), str(target), str(width), "--height", str(height),
                    "--size", "force"], check=True)


def make_photos(work, count):
    """COUNT copies of a 12-megapixel JPEG photograph, made once."""
    def make(folder):
        first = folder / "photo-000.jpg"
        enlarged(f"{first}[Q=90]", WIDTH, HEIGHT)
        for i in range(1, count):
            shutil.copyfile(first, folder / f"photo-{i:03d}.jpg")

    return made_once(work / "photos", count, make)


def make_phone_photos(work, count):
    """COUNT different phone-sized JPEGs: the photograph enlarged, with
    grain of its own in each, made once."""
    def make(folder):
        big, grain = work / "phone-enlarged.v", work / "phone-grain.v"
        enlarged(big, PHONE_WIDTH, PHONE_HEIGHT)
        for i in range(count):
            subprocess.run(["vips", "gaussnoise", str(grain), str(PHONE_WIDTH), str(PHONE_HEIGHT), "--sigma", "6",
                            "--mean", "0", "--seed", str(i + 1)], check=True)
            subprocess.run(["vips", "add", str(big), str(grain), f"{folder / f'IMG_{i:04d}.jpg'}[Q=92]"], check=True)
        big.unlink()
        grain.unlink()

    return made_once(work / "phone", count, make)


def timed(command, shell=False):
    """Wall seconds, CPU seconds and the peak resident memory (MB) of the
    largest process of one command."""
    measure = process_measure.timed(command, shell)
    return measure.wall, measure.cpu, measure.peak / 2**20


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def runs(quibrel, photos, work):
    chain = " ".join(CHAIN)
    listing = work / "photos.txt"
    listing.write_text("".join(f"{p}\n" for p in photos))
    out = work / "out"
    vips_loop = (
        f"xargs -P2 -I{{}} sh -c 'n=$(basename {{}} .jpg); t=/dev/shm/qb-batch-$n; "
        f"vips conv {{}} $t-1.v {work}/sharpen.mat && vips linear -- $t-1.v $t-2.v 1.3 -38 && "
        f"vips invert $t-2.v {out}/vips/$n.jpg[Q=90] && rm -f $t-1.v $t-2.v' < {listing}")
    return [
        ("quibrel -o (one process, files in parallel)",
         lambda: timed([str(quibrel), "-q", "-o", str(fresh(out / "batch"))] + [str(p) for p in photos] + ["--"] + CHAIN)),
        ("xargs -P2 quibrel (a process per file)",
         lambda: timed(f"fresh={fresh(out / 'xargs')}; xargs -P2 -I{{}} sh -c '{quibrel} {{}} "
                       f"$0/$(basename {{}}) {chain}' $fresh < {listing}", shell=True)),
        ("ImageMagick mogrify -path (sharpen, level, negate)",
         lambda: timed(["mogrify", "-path", str(fresh(out / "mogrify")), "-quality", "90", "-sharpen", "0x1",
                        "-level", "15%,85%", "-negate"] + [str(p) for p in photos])),
        ("vips loop, two at a time (conv, linear, invert)",
         lambda: (fresh(out / "vips"), timed(vips_loop, shell=True))[1]),
    ]


def web_runs(quibrel, photos, work):
    """(name, how many times, run) of the web-copy job."""
    out = work / "out"
    files = " ".join(str(p) for p in photos)
    thumbnails = f"vipsthumbnail -s {WEB_SIDE} -o '{out}/vips/%s.jpg[Q=90]' {files}"
    return [
        (f"quibrel -o --max-size {WEB_SIDE} -- sharpen",
         lambda: timed([str(quibrel), "-q", "-o", str(fresh(out / "quibrel")), "--max-size", str(WEB_SIDE)]
                       + [str(p) for p in photos] + ["--", "sharpen"])),
        (f"vipsthumbnail -s {WEB_SIDE}", lambda: (fresh(out / "vips"), timed(thumbnails, shell=True))[1]),
        ("vipsthumbnail + vips sharpen",
         lambda: (fresh(out / "vips"), timed(f"{thumbnails} && for f in {out}/vips/*.jpg; do "
                                             f"vips sharpen $f \"${{f%.jpg}}-s.jpg[Q=90]\" || exit 1; done",
                                             shell=True))[1]),
        (f"mogrify -resize {WEB_SIDE}x{WEB_SIDE} -sharpen 0x1 (one run)",
         lambda: timed(["mogrify", "-path", str(fresh(out / "mogrify")), "-quality", "90", "-resize",
                        f"{WEB_SIDE}x{WEB_SIDE}", "-sharpen", "0x1"] + [str(p) for p in photos])),
    ]


def web_table(quibrel, args):
    """The web-copy job's table: each run's best wall time of --runs (mogrify's
    one run), with the CPU time and peak memory of that run."""
    photos = make_phone_photos(args.work, args.web_count)
    rows = []
    for name, run in web_runs(quibrel, photos, args.work):
        wall, cpu, peak = min(run() for _ in range(1 if name.startswith("mogrify") else args.runs))
        rows.append((name, wall, cpu, peak))
        print(f"{name}: {wall:.2f} s wall, {cpu:.2f} s CPU, {peak:.0f} MB peak", file=sys.stderr)
    vips_wall = rows[1][1]
    ratio = rows[0][1] / vips_wall
    table = [f"{args.web_count} JPEGs of {PHONE_WIDTH} x {PHONE_HEIGHT} pixels to at most {WEB_SIDE} pixels with a "
             f"sharpen, JPEG quality 90, best of {args.runs}, {os.cpu_count()} cores, measured "
             f"{time.strftime('%Y-%m-%d %H:%M %Z')}.", "",
             "| run | wall (s) | CPU (s) | peak memory (MB) | wall / vipsthumbnail |",
             "|---|---:|---:|---:|---:|"]
    for name, wall, cpu, peak in rows:
        table.append(f"| {name} | {wall:.2f} | {cpu:.2f} | {peak:.0f} | {wall / vips_wall:.2f} |")
    table += ["", f"Target: quibrel, with its sharpen, at most 0.8 x vipsthumbnail's wall time without one "
              f"({'met' if ratio <= 0.8 else 'missed'}: {ratio:.2f})."]
    return "\n".join(table) + "\n"


def chain_table(quibrel, args):
    """The chain job's table."""
    (args.work / "sharpen.mat").write_text("3 3 8\n-1 -1 -1\n-1 16 -1\n-1 -1 -1\n")
    photos = make_photos(args.work, args.count)
    rows = []
    for name, run in runs(quibrel, photos, args.work):
        wall, cpu, peak = run()
        rows.append((name, wall, cpu, peak))
        print(f"{name}: {wall:.1f} s wall, {cpu:.1f} s CPU, {peak:.0f} MB peak", file=sys.stderr)
    check_same_bytes(quibrel, photos, args.work)
    picture_mb = WIDTH * HEIGHT * 3 / 1e6
    xargs_wall = rows[1][1]
    table = [f"{args.count} JPEG photographs of {WIDTH} x {HEIGHT} pixels, chain `{' '.join(CHAIN)}`, "
             f"JPEG quality 90, {os.cpu_count()} cores, measured {time.strftime('%Y-%m-%d')}.", "",
             "| run | wall (s) | CPU (s) | peak memory (MB) | wall / xargs -P2 quibrel |",
             "|---|---:|---:|---:|---:|"]
    for name, wall, cpu, peak in rows:
        table.append(f"| {name} | {wall:.1f} | {cpu:.1f} | {peak:.0f} | {wall / xargs_wall:.2f} |")
    workers = min(os.cpu_count() or 1, args.count)
    table += ["", f"Targets: `quibrel -o` at most as slow as `xargs -P2 quibrel` "
              f"({'met' if rows[0][1] <= xargs_wall else 'missed'}: {rows[0][1] / xargs_wall:.2f}); its peak memory "
              f"at most 2 pictures per worker, {2 * workers * picture_mb:.0f} MB for {workers} workers "
              f"({'met' if rows[0][3] <= 2 * workers * picture_mb else 'missed'}: {rows[0][3]:.0f} MB). "
              "The peak of the process-per-file runs is that of their largest process."]
    return "\n".join(table) + "\n"


def write_between_marks(mark, text):
    """Puts `text` into BENCHMARKS.md between <!-- mark:begin --> and <!-- mark:end -->."""
    bench = ROOT / "BENCHMARKS.md"
    content = bench.read_text()
    begin = content.index(f"<!-- {mark}:begin -->") + len(f"<!-- {mark}:begin -->")
    end = content.index(f"<!-- {mark}:end -->")
    bench.write_text(content[:begin] + "\n" + text + content[end:])


def check_same_bytes(quibrel, photos, work):
    """The batch's files equal the single-file runs'."""
    for p in photos[:3]:
        single = work / "single.jpg"
        subprocess.run([str(quibrel), str(p), str(single)] + CHAIN, check=True)
        if single.read_bytes() != (work / "out/batch" / p.name).read_bytes():
            sys.exit(f"batch output of {p.name} differs from its single run")


JOBS = {"chain": ("batch", chain_table), "web": ("web-copy", web_table)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quibrel", type=Path, default=ROOT / "build-bench/cli/quibrel")
    parser.add_argument("--count", type=int, default=200, help="photographs of the chain job")
    parser.add_argument("--web-count", type=int, default=8, help="phone pictures of the web-copy job")
    parser.add_argument("--runs", type=int, default=3, help="runs of the web-copy job, the best kept")
    parser.add_argument("--jobs", default="chain,web", help="which jobs, of chain and web")
    parser.add_argument("--work", type=Path, default=ROOT / "build-bench/batch")
    parser.add_argument("--print", action="store_true", help="print the tables instead of updating BENCHMARKS.md")
    args = parser.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    jobs = args.jobs.split(",")
    for job in jobs:
        if job not in JOBS:
            sys.exit(f"unknown job '{job}': the jobs are {', '.join(JOBS)}")
    for job in jobs:
        mark, make_table = JOBS[job]
        text = make_table(args.quibrel.resolve(), args)
        if args.print:
            print(text)
        else:
            write_between_marks(mark, text)


if __name__ == "__main__":
    main()
