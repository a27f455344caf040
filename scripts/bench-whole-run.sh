#!/usr/bin/env bash
# Times one 6000 x 4000 photograph read, changed by `invert` or `sharpen` and
# written, as whole processes of `quibrel`, `vips` and ImageMagick's `convert`
# beside a plain `cp`, for JPEG, PNG, BMP, WebP and TIFF, and the read alone
# and the write alone; and PNG written from PNG and JPEG on a screenshot and a
# smooth photograph too, with all threads and with one. Writes the tables
# into BENCHMARKS.md. Arguments go to bench/whole_run.py, for example:
#   ./scripts/bench-whole-run.sh --runs 3 --check
#   ./scripts/bench-whole-run.sh --kinds-only --runs 5 --check
#   ./scripts/bench-whole-run.sh --runs 1 --print
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-bench-deps.sh
cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DQB_BENCH=ON -DQB_TESTS=OFF -DQB_DEMO=OFF >/dev/null
cmake --build build-rel -j2 --target quibrel quibrel-file-io
exec /usr/bin/python3 bench/whole_run.py --build build-rel "$@"
