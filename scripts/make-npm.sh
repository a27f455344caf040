#!/usr/bin/env bash
# Builds the WebAssembly modules, makes the npm package from them (into
# build-wasm/package) and packs it as quibrel-VERSION.tgz.
#   scripts/make-npm.sh [DESTINATION_DIR]   (default: the project folder)
set -euo pipefail
cd "$(dirname "$0")/.."
destination=$(realpath "${1:-.}")
./scripts/install-web-deps.sh
wasm/build.sh build-wasm
version=$(sed -n 's/^project(Quibrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -rf build-wasm/package
node wasm/js/generate.mjs build-wasm/quibrel.wasm build-wasm/package "$version"
mkdir -p "$destination"
(cd build-wasm/package && npm pack --silent --pack-destination "$destination" >/dev/null)
echo "$destination/quibrel-$version.tgz"
