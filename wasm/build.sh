#!/usr/bin/env bash
# Builds the WebAssembly module with Debian's emscripten: the component and
# the raster layer, without the picture codecs (the browser decodes
# pictures), single-threaded with 128-bit SIMD, C++ exceptions as wasm
# exceptions. A standalone module: it imports only a few system calls, which
# the package's own loader provides, so it needs no emscripten glue.
#   wasm/build.sh [OUTPUT_DIR]   (default build-wasm)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-wasm}
mkdir -p "$out/objects" "$out/include/quibrel"
# Debian's emscripten finds its JavaScript modules (acorn) there.
export NODE_PATH=/usr/share/nodejs
version=$(sed -n 's/^project(Quibrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@PROJECT_VERSION_MAJOR@/${version%%.*}/g" \
  -e "s/@PROJECT_VERSION_MINOR@/$(echo "$version" | cut -d. -f2)/g" \
  -e "s/@PROJECT_VERSION_PATCH@/${version##*.}/g" include/quibrel/version.h.in >"$out/include/quibrel/version.h.new"
cmp -s "$out/include/quibrel/version.h.new" "$out/include/quibrel/version.h" ||
  mv "$out/include/quibrel/version.h.new" "$out/include/quibrel/version.h"

export flags="-std=c++20 -O3 -msimd128 -fwasm-exceptions -Wall -Wextra -I. -Iinclude -I$out/include"
# The component without the file pipeline, which reads and writes files.
sources=(graphics/bitmap.cpp graphics/raster.cpp graphics/picture.cpp graphics/threads.cpp graphics/quoted.cpp
  graphics/picture_layers.cpp wasm/quibrel_wasm.cpp wasm/declaration_json.cpp)
for source in component/*.cpp; do
  [ "$source" = component/pipeline.cpp ] || sources+=("$source")
done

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
# shellcheck disable=SC2086
em++ $flags "$out"/objects/*.o -o "$out/quibrel.wasm" --no-entry -sSTANDALONE_WASM \
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS="$exports"
