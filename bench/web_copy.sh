#!/usr/bin/env bash
# The web-copy job: a folder of phone JPEGs to 1600 px JPEGs with a sharpen,
# by quibrel, by vipsthumbnail (alone, and followed by vips sharpen) and by
# mogrify -resize. Prints the best of N wall times of each, in seconds.
#   bench/web_copy.sh QUIBREL_TOOL FOLDER [N]   (default N 3)
set -euo pipefail
tool=$1 folder=$2 runs=${3:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
files=("$folder"/*.jpg)

best() {  # best wall time of the command, N runs
  local best_time=""
  for _ in $(seq "$runs"); do
    rm -rf "${out:?}"/* && mkdir -p "$out/web"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best_time=$(echo "$start $end ${best_time:-999999}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
  done
  echo "$best_time"
}

vips_with_sharpen() {
  vipsthumbnail -s 1600 -o "$out/web/%s.jpg[Q=90]" "${files[@]}"
  for f in "$out"/web/*.jpg; do vips sharpen "$f" "${f%.jpg}-s.jpg[Q=90]"; done
}

echo "files: ${#files[@]}, best of $runs"
echo "quibrel --max-size 1600 -- sharpen: $(best "$tool" -q -o "$out/web" --format jpg --max-size 1600 "${files[@]}" -- sharpen)"
echo "vipsthumbnail -s 1600: $(best vipsthumbnail -s 1600 -o "$out/web/%s.jpg[Q=90]" "${files[@]}")"
echo "vipsthumbnail + vips sharpen: $(best vips_with_sharpen)"
echo "mogrify -resize 1600x1600 -sharpen 0x1: $(best mogrify -path "$out/web" -quality 90 -resize 1600x1600 -sharpen 0x1 "${files[@]}")"
