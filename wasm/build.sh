#!/usr/bin/env bash
# Builds the WebAssembly modules with Debian's emscripten: the component and
# the raster layer, without the picture codecs (the browser decodes
# pictures), with 128-bit SIMD, C++ exceptions as wasm exceptions.
# - quibrel.wasm: single-threaded and standalone. It imports only a few
#   system calls, which the package's own loader provides, so it needs no
#   emscripten glue and no special headers.
# - threads/: the threaded module (quibrel-threads.wasm on shared memory,
#   emscripten's glue quibrel-threads.mjs and its pool Worker
#   quibrel-threads.worker.js), for pages that are cross-origin isolated.
#   The glue makes its pool of Workers before the first call (Module
#   .threadPool of them, from the loader), so that no call ever waits on a
#   Worker starting (at least one); a part that finds the pool used up runs
#   on a thread that did start.
# The objects are compiled once, able to run threads, and linked twice: the
# single-threaded link takes the C library without threads, which reports
# one processor, so the effects run their parts in turn there.
#   wasm/build.sh [OUTPUT_DIR]   (default build-wasm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-wasm}
mkdir -p "$out/objects" "$out/threads" "$out/include/quibrel"
# Debian's emscripten finds its JavaScript modules (acorn) there.
export NODE_PATH=/usr/share/nodejs
version=$(sed -n 's/^project(Quibrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@PROJECT_VERSION_MAJOR@/${version%%.*}/g" \
  -e "s/@PROJECT_VERSION_MINOR@/$(echo "$version" | cut -d. -f2)/g" \
  -e "s/@PROJECT_VERSION_PATCH@/${version##*.}/g" include/quibrel/version.h.in >"$out/include/quibrel/version.h.new"
cmp -s "$out/include/quibrel/version.h.new" "$out/include/quibrel/version.h" ||
  mv "$out/include/quibrel/version.h.new" "$out/include/quibrel/version.h"

link_flags="-O3 -msimd128 -fwasm-exceptions"
export flags="-std=c++20 $link_flags -pthread -Wall -Wextra -I. -Iinclude -I$out/include"
# The component without the file pipeline, which reads and writes files.
sources=(graphics/bitmap.cpp graphics/raster.cpp graphics/picture.cpp graphics/threads.cpp graphics/quoted.cpp
  graphics/picture_layers.cpp wasm/quibrel_wasm.cpp wasm/declaration_json.cpp wasm/landing_pad.cpp)
for source in component/*.cpp; do
  [ "$source" = component/pipeline.cpp ] || sources+=("$source")
done

# Objects compiled with other flags are not reused.
[ "$(cat "$out/objects/flags" 2>/dev/null)" = "$flags" ] || { rm -f "$out"/objects/*.o && echo "$flags" >"$out/objects/flags"; }

compile() {  # source: the object, unless it is newer than the source and every header
  local source=$1 object=$out/objects/${1//\//_}.o
  if [ -f "$object" ] && [ -z "$(find "$source" include component graphics wasm "$out/include" -newer "$object" -name '*.[ch]*' -print -quit)" ]; then
    return
  fi
  # shellcheck disable=SC2086 # the flags hold no spaces
  em++ $flags -c "$source" -o "$object"
}
export -f compile
export out
printf '%s\n' "${sources[@]}" | xargs -P "${QB_JOBS:-2}" -I{} bash -c 'compile {}'

exports=_qb_alloc,_qb_free,_qb_declaration,_qb_set_picture,_qb_forget_pictures,_qb_apply,_qb_result_pixels
exports+=,_qb_result_width,_qb_result_seed,_qb_result_height,_qb_release_result,_qb_error,_qb_error_kind
common=()
for source in "${sources[@]}"; do
  [ "$source" = wasm/landing_pad.cpp ] || common+=("$out/objects/${source//\//_}.o")
done
# shellcheck disable=SC2086 # the flags hold no spaces
em++ $link_flags "${common[@]}" -o "$out/quibrel.wasm" --no-entry -sSTANDALONE_WASM \
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS="$exports"
# The glue is an ES module whose Node parts get what they expect from
# wasm/js/threads-prelude.js; it leaves the process's handlers alone.
# shellcheck disable=SC2086
em++ $link_flags -pthread "${common[@]}" "$out/objects/wasm_landing_pad.cpp.o" -o "$out/threads/quibrel-threads.mjs" \
  --no-entry -sMODULARIZE -sEXPORT_NAME=QuibrelThreads -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 \
  -sPTHREAD_POOL_SIZE='Math.max(1,Module["threadPool"]|0)' -sPTHREAD_POOL_SIZE_STRICT=2 -sNODEJS_CATCH_EXIT=0 \
  -sNODEJS_CATCH_REJECTION=0 -sEXPORTED_RUNTIME_METHODS=wasmMemory -sEXPORTED_FUNCTIONS="$exports" \
  -Wno-pthreads-mem-growth --extern-pre-js wasm/js/threads-prelude.js
