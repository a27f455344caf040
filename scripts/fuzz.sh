#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one of them on its seed corpus:
#   ./scripts/fuzz.sh picture|arguments|effects [SECONDS]   (default 900)
# The corpus grows in build-fuzz/corpus/TARGET. An input that crashes, hangs
# or leaks is written to build-fuzz/findings/TARGET-*; replay it with
#   ./build-fuzz/fuzz/fuzz_TARGET build-fuzz/findings/TARGET-...
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
seconds=${2:-900}
build=${QB_FUZZ_BUILD:-build-fuzz}
case $target in
  picture | arguments | effects) ;;
  *)
    echo "usage: $0 picture|arguments|effects [SECONDS]" >&2
    exit 2
    ;;
esac
./scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQB_FUZZ=ON -DQB_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" fuzz_seeds

# Seeds: the project's own pictures for the readers; the effect table's
# example calls for the other two.
if [ "$target" = picture ]; then
  seeds=(tests/data/bmpsuite tests/data/pictures tests/data/formats demo/pictures)
else
  "$build/fuzz/fuzz_seeds" . "$build/seeds"
  seeds=("$build/seeds/$target")
fi
mkdir -p "$build/corpus/$target" "$build/findings"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" "${seeds[@]}"
