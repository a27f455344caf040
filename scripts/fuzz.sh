#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one of them on its seed corpus:
#   ./scripts/fuzz.sh [--resources] picture|arguments|effects|resize [SECONDS]   (default 900)
# The corpus grows in build-fuzz/corpus/TARGET. An input that crashes, hangs
# or leaks is written to build-fuzz/findings/TARGET-*; replay it with
#   ./build-fuzz/fuzz/fuzz_TARGET build-fuzz/findings/TARGET-...
# --resources hunts inputs that cost too much rather than crash: inputs of at
# most 64 KiB, each allowed 2 s, no allocation over 512 MB and 1 GB of memory
# in all (room for the largest picture, 450 MB, and a few hundred MB more);
# the run goes on after each finding (written as TARGET-resources-*), so one
# run reports them all.
set -euo pipefail
cd "$(dirname "$0")/.."
limits=(-timeout=10 -rss_limit_mb=2048)
mode=""
if [ "${1:-}" = --resources ]; then
  limits=(-timeout=2 -rss_limit_mb=1024 -malloc_limit_mb=512 -max_len=65536 -fork=1 -ignore_timeouts=1 -ignore_ooms=1
    -ignore_crashes=1)
  mode=resources-
  shift
fi
target=${1:-}
seconds=${2:-900}
build=${QB_FUZZ_BUILD:-build-fuzz}
case $target in
  picture | arguments | effects | resize) ;;
  *)
    echo "usage: $0 [--resources] picture|arguments|effects|resize [SECONDS]" >&2
    exit 2
    ;;
esac
./scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQB_FUZZ=ON -DQB_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" fuzz_seeds

# Seeds: the project's own pictures for the readers; for the resampler, the
# shapes of its hardest sizes on an 8 × 8 tile (the format is in
# fuzz/fuzz_resize.cpp); the effect table's example calls for the other two.
resize_seed() { # NAME MODE WIDTH HEIGHT OUT_WIDTH OUT_HEIGHT
  local name=$1 mode=$2 side bytes=""
  shift 2
  for side in "$@"; do bytes+=$(printf '\\x%02x\\x%02x' $(((side - 1) & 255)) $(((side - 1) >> 8))); done
  bytes+=$(printf '\\x%02x\\x07\\x07' "$mode")
  { printf '%b' "$bytes"; seq 1000 1064 | tr -d '\n'; seq 2000 2064 | tr -d '\n'; } >"$build/seeds/resize/$name"
}
if [ "$target" = picture ]; then
  seeds=(tests/data/bmpsuite tests/data/pictures tests/data/formats demo/pictures)
elif [ "$target" = resize ]; then
  mkdir -p "$build/seeds/resize"
  resize_seed line-to-pixel 0 65535 1 1 1
  resize_seed line-to-two 0 65535 1 2 1
  resize_seed column-to-row 1 2 20000 3 1
  resize_seed pixel-to-line 1 1 1 20000 3
  resize_seed alpha-enlarged 4 7 5 300 200
  resize_seed photo-like 2 240 160 80 53
  seeds=("$build/seeds/resize")
else
  "$build/fuzz/fuzz_seeds" . "$build/seeds"
  seeds=("$build/seeds/$target")
fi
mkdir -p "$build/corpus/$target" "$build/findings"
# Leaks inside the codec libraries themselves are not the readers' findings.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
  -artifact_prefix="$build/findings/$target-$mode" "$build/corpus/$target" "${seeds[@]}"
