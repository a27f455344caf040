#!/usr/bin/python3
"""Times a folder of photographs through one chain of three effects.

Makes (once, cached in --work) COUNT JPEG photographs of 4000 x 3000 pixels
from the stored coffee photograph, then processes the folder, JPEG to JPEG,
with:
  - `quibrel -o DIR FILES -- CHAIN` (the files in parallel, one per core);
  - `xargs -P2 quibrel IN OUT CHAIN`, one process per file, two at a time;
  - ImageMagick's `mogrify -path` with its nearest operations;
  - a loop of `vips` commands with its nearest operations, two files at a
    time, through uncompressed intermediates in memory (/dev/shm);
each timed as a whole (wall and CPU time, peak memory of the largest
process), and writes a Markdown table into BENCHMARKS.md between the batch
marks (or prints it with --print).

  ./bench/batch.py --quibrel build-bench/cli/quibrel [--count 200]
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
BEGIN_MARK = "<!-- batch:begin -->"
END_MARK = "<!-- batch:end -->"
CHAIN = ["sharpen", "contrast:40", "invert"]
WIDTH, HEIGHT = 4000, 3000


def make_photos(work, count):
    """COUNT copies of a 12-megapixel JPEG photograph, made once."""
    folder = work / "photos"
    if folder.is_dir() and len(list(folder.glob("*.jpg"))) == count:
        return sorted(folder.glob("*.jpg"))
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    first = folder / "photo-000.jpg"
    source = ROOT / "tests/data/pictures/coffee-600x400.jpg"
    subprocess.run(["vips", "thumbnail", str(source), f"{first}[Q=90]", str(WIDTH), "--height", str(HEIGHT),
                    "--size", "force"], check=True)
    for i in range(1, count):
        shutil.copyfile(first, folder / f"photo-{i:03d}.jpg")
    return sorted(folder.glob("*.jpg"))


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


def check_same_bytes(quibrel, photos, work):
    """The batch's files equal the single-file runs'."""
    for p in photos[:3]:
        single = work / "single.jpg"
        subprocess.run([str(quibrel), str(p), str(single)] + CHAIN, check=True)
        if single.read_bytes() != (work / "out/batch" / p.name).read_bytes():
            sys.exit(f"batch output of {p.name} differs from its single run")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quibrel", type=Path, default=ROOT / "build-bench/cli/quibrel")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--work", type=Path, default=ROOT / "build-bench/batch")
    parser.add_argument("--print", action="store_true", help="print the table instead of updating BENCHMARKS.md")
    args = parser.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    (args.work / "sharpen.mat").write_text("3 3 8\n-1 -1 -1\n-1 16 -1\n-1 -1 -1\n")
    photos = make_photos(args.work, args.count)
    rows = []
    for name, run in runs(args.quibrel.resolve(), photos, args.work):
        wall, cpu, peak = run()
        rows.append((name, wall, cpu, peak))
        print(f"{name}: {wall:.1f} s wall, {cpu:.1f} s CPU, {peak:.0f} MB peak", file=sys.stderr)
    check_same_bytes(args.quibrel.resolve(), photos, args.work)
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
    text = "\n".join(table) + "\n"
    if args.print:
        print(text)
        return
    bench = ROOT / "BENCHMARKS.md"
    content = bench.read_text()
    begin, end = content.index(BEGIN_MARK) + len(BEGIN_MARK), content.index(END_MARK)
    bench.write_text(content[:begin] + "\n" + text + content[end:])


if __name__ == "__main__":
    main()
