#!/usr/bin/env bash
# Installs what is missing, builds, and runs `quibrel` on the stored
# photograph: a sharpened, embossed copy lands in build/example.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quibrel
./build/cli/quibrel demo/pictures/original-204x153.bmp build/example.png sharpen invert
echo "Wrote build/example.png (the stored photograph, sharpened and inverted)."
