#!/usr/bin/env bash
# Times a folder of 12-megapixel photographs through `quibrel -o`, a process
# per file with xargs -P2, ImageMagick's mogrify and a vips loop, and the web
# copy of phone pictures (quibrel --max-size against vipsthumbnail and
# mogrify), and writes the tables into BENCHMARKS.md. Arguments go to
# bench/batch.py, for example:
#   ./scripts/bench-batch.sh --count 50 --print
#   ./scripts/bench-batch.sh --jobs web
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-bench-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQB_BENCH=ON -DQB_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target quibrel
exec /usr/bin/python3 bench/batch.py --quibrel build-bench/cli/quibrel "$@"
