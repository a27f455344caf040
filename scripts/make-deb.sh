#!/usr/bin/env bash
# Builds the Debian package build-deb/quibrel_VERSION_ARCH.deb, which installs
# with `apt-get install ./build-deb/quibrel_*.deb` and pulls in the libraries
# it runs with.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQB_TESTS=OFF -DQB_DEMO=OFF >/dev/null
cmake --build build-deb -j"$(nproc)"
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/quibrel_*.deb
