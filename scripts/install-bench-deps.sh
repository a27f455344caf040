#!/usr/bin/env bash
# Installs the Debian packages the benchmarks need: Google Benchmark for the
# timing binary, and the peer libraries the comparison runs (OpenCV and Pillow
# for Python, the libvips and ImageMagick command-line tools, GNU time).
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  libbenchmark-dev
  python3 python3-numpy python3-opencv python3-pil
  libvips-tools imagemagick
  time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
