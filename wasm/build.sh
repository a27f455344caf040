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
# Each is compiled from the same sources, with and without threads (objects
# and objects-threads), so that the single-thread one carries nothing of them.
#   wasm/build.sh [OUTPUT_DIR]   (default build-wasm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-wasm}
mkdir -p "$out/threads" "$out/include/quibrel"
# Debian's emscripten finds its JavaScript modules (acorn) there.
export NODE_PATH=/usr/share/nodejs
version=$(sed -n 's/^project(Quibrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@PROJECT_VERSION_MAJOR@/${version%%.*}/g" \
  -e "s/@PROJECT_VERSION_MINOR@/$(echo "$version" | cut -d. -f2)/g" \
  -e "s/@PROJECT_VERSION_PATCH@/${version##*.}/g" include/quibrel/version.h.in >"$out/include/quibrel/version.h.new"
cmp -s "$out/include/quibrel/version.h.new" "$out/include/quibrel/version.h" ||
  mv "$out/include/quibrel/version.h.new" "$out/include/quibrel/version.h"

link_flags="-O3 -msimd128 -fwasm-exceptions"
export flags="-std=c++20 $link_flags -Wall -Wextra -I. -Iinclude -I$out/include"
# The component without the file pipeline, which reads and writes files.
sources=(graphics/bitmap.cpp graphics/raster.cpp graphics/picture.cpp graphics/threads.cpp graphics/quoted.cpp
  graphics/picture_layers.cpp wasm/quibrel_wasm.cpp wasm/declaration_json.cpp)
for source in component/*.cpp; do
  [ "$source" = component/pipeline.cpp ] || sources+=("$source")
done

compile() {  # folder, extra flags, source: the object, unless it is newer than the source and every header
  local folder=$1 extra=$2 source=$3 object=$1/${3//\//_}.o
  if [ -f "$object" ] && [ -z "$(find "$source" include component graphics wasm "$out/include" -newer "$object" -name '*.[ch]*' -print -quit)" ]; then
    return
  fi
  # shellcheck disable=SC2086 # the flags hold no spaces
  em++ $flags $extra -c "$source" -o "$object"
}
export -f compile
export out

# Compiles the sources into `folder` with the extra flags; objects compiled
# with other flags are not reused.
compile_all() {  # folder, extra flags, sources...
  local folder=$1 extra=$2
  shift 2
  mkdir -p "$folder"
  [ "$(cat "$folder/flags" 2>/dev/null)" = "$flags $extra" ] || { rm -f "$folder"/*.o && echo "$flags $extra" >"$folder/flags"; }
  printf '%s\n' "$@" | xargs -P "${QB_JOBS:-2}" -I{} bash -c 'compile "$1" "$2" {}' _ "$folder" "$extra"
}
compile_all "$out/objects" "" "${sources[@]}"
compile_all "$out/objects-threads" -pthread "${sources[@]}" wasm/landing_pad.cpp

exports=_qb_alloc,_qb_free,_qb_declaration,_qb_set_picture,_qb_forget_pictures,_qb_apply,_qb_result_pixels
exports+=,_qb_result_width,_qb_result_seed,_qb_result_height,_qb_release_result,_qb_error,_qb_error_kind
# shellcheck disable=SC2086 # the flags hold no spaces
em++ $link_flags "$out"/objects/*.o -o "$out/quibrel.wasm" --no-entry -sSTANDALONE_WASM \
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS="$exports"
# The glue is an ES module whose Node parts get what they expect from
# wasm/js/threads-prelude.js; it leaves the process's handlers alone.
# shellcheck disable=SC2086
em++ $link_flags -pthread "$out"/objects-threads/*.o -o "$out/threads/quibrel-threads.mjs" \
  --no-entry -sMODULARIZE -sEXPORT_NAME=QuibrelThreads -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 \
  -sPTHREAD_POOL_SIZE='Math.max(1,Module["threadPool"]|0)' -sPTHREAD_POOL_SIZE_STRICT=2 -sNODEJS_CATCH_EXIT=0 \
  -sNODEJS_CATCH_REJECTION=0 -sEXPORTED_RUNTIME_METHODS=wasmMemory -sEXPORTED_FUNCTIONS="$exports" \
  -Wno-pthreads-mem-growth --extern-pre-js wasm/js/threads-prelude.js
