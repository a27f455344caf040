#!/usr/bin/env bash
# Installs what the benchmarks need, builds them optimised, and runs every
# effect beside a plain copy and the peer libraries. Writes the results into
# BENCHMARKS.md (and build-bench/bench/results.md). Arguments go to
# bench/peers.py, for example:
#   ./scripts/bench.sh --min-time 0.5 --peer-threads 2
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-bench-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQB_BENCH=ON -DQB_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target quibrel-bench quibrel
exec /usr/bin/python3 bench/peers.py --build build-bench --update BENCHMARKS.md "$@"
