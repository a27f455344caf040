#!/usr/bin/env bash
# Installs what is missing, builds the `quibrel` tool and the demonstration
# window, and starts the window.
# With arguments, runs the `quibrel` tool with them instead, for example:
#   ./scripts/run.sh demo/pictures/original-204x153.bmp build/example.png sharpen invert
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ $# -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target quibrel
  exec ./build/cli/quibrel "$@"
fi

cmake --build build -j"$(nproc)" --target quibrel quibrel-demo
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
Built build/cli/quibrel and build/demo/quibrel-demo, but there is no display to show the window on
(neither DISPLAY nor WAYLAND_DISPLAY is set). Run it on a virtual X display:

  xvfb-run -a ./build/demo/quibrel-demo

(for example to take a screenshot with `import -window root` from ImageMagick),
or run this script again from a desktop session.
MSG
  exit 1
fi
exec ./build/demo/quibrel-demo
