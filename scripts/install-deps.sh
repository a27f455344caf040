#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz and run.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev
  libjpeg62-turbo-dev libpng-dev libwebp-dev libtiff-dev libgif-dev libheif-dev libdeflate-dev liblcms2-dev
  libnuma-dev
  clang libclang-rt-14-dev libomp-dev
  qt6-base-dev xvfb xauth fonts-liberation
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-pil
  python3-dask python3-distributed python3-venv python3-pip python3-setuptools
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
