#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in a plain
# optimised build (which also installs into a temporary prefix and builds the
# example consumer against it, and whose Python module is tested against its
# tool) and in a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the run; then the thread tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

run_suite() {  # build folder, extra CMake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside the system's libraries that the project cannot mend (x265's
# encoder keeps an allocation to the end of the process).
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
run_suite build
# Debian's Python, whatever else is on PATH. Any status but 0 fails the run,
# pytest's 5 (no tests collected) too.
# The benchmarks' own tools (tests/bench) are tested too; those that need a
# benchmark build skip here.
PYTHONPATH=build/python QB_TOOL=build/cli/quibrel QB_BENCH_BUILD=build /usr/bin/python3 -m pytest -q -p no:cacheprovider \
  tests/python tests/bench
# The WebAssembly module and the npm package against the plain build's tool:
# every effect in Node, the packed tarball installed into an empty project,
# and the playground driven in Debian's chromium.
./scripts/install-web-deps.sh
tarball=$(./scripts/make-npm.sh build-wasm)
QB_TOOL=build/cli/quibrel QB_NPM_PACKAGE=build-wasm/package QB_NPM_TARBALL="$tarball" node --test tests/wasm tests/web
run_suite build-asan -DQB_SANITIZE=ON

# Effects on different controls in different threads, under ThreadSanitizer.
export TSAN_OPTIONS=halt_on_error=1
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQB_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target quibrel_thread_tests
ctest --test-dir build-tsan --output-on-failure
