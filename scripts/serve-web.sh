#!/usr/bin/env bash
# Builds the npm package and serves the web playground on 127.0.0.1.
#   scripts/serve-web.sh [PORT]   (default 8024; then open http://127.0.0.1:8024/)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/make-npm.sh build-wasm >/dev/null
exec node web/serve.mjs "${1:-8024}" build-wasm/package
