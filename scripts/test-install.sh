#!/usr/bin/env bash
# Installs the build in BUILD (default: build) into a temporary prefix and
# builds the example consumer against the installed tree, once through CMake's
# find_package and through pkg-config, linked to the shared library and to the
# static one (whose dependencies quibrel.pc lists). Each program's output must equal
# the installed tool's `quibrel IN OUT sharpen contrast:40` byte for byte, the
# alpha and metadata kept as the tool keeps them;
# the installed headers must compile on their own and name no private header.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export LD_LIBRARY_PATH=$prefix/lib

if grep -rn '#include "\(graphics\|component\|cli\)/' "$prefix/include"; then
  echo "test-install: the installed headers include private headers" >&2
  exit 1
fi
for header in "$prefix"/include/quibrel/*.h; do
  echo "#include <quibrel/$(basename "$header")>" | g++ -std=c++20 -fsyntax-only -I"$prefix/include" -x c++ -
done

cmake -S examples/consumer -B "$work/cmake-app" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-app" >/dev/null
g++ -O2 examples/consumer/app.cpp -o "$work/pkg-config-app" $(pkg-config --cflags --libs quibrel)
# Statically: the archive in place of -lquibrel, its dependencies from Libs.private and Requires.private.
g++ -O2 examples/consumer/app.cpp -o "$work/pkg-config-static-app" \
  $(pkg-config --static --cflags --libs quibrel | sed "s|-lquibrel|$prefix/lib/libquibrel.a|")
# Its own include path first, plain (the dependencies' may follow).
include_flags=$(pkg-config --cflags-only-I quibrel)
[ "${include_flags%% *}" = "-I$prefix/include" ] ||
  { echo "test-install: quibrel.pc's include path is not $prefix/include" >&2; exit 1; }

passed=0 failed=0
# The example keeps what the tool keeps: alpha (alpha.png) and metadata.
for picture in tests/data/pictures/coffee-600x400.jpg tests/data/pictures/chelsea-451x300.png demo/pictures/original-204x153.bmp tests/data/formats/alpha.png; do
  "$prefix/bin/quibrel" "$picture" "$work/tool.png" sharpen contrast:40
  for app in "$work/cmake-app/app" "$work/pkg-config-app" "$work/pkg-config-static-app"; do
    "$app" "$picture" "$work/app.png"
    if cmp -s "$work/tool.png" "$work/app.png"; then
      passed=$((passed + 1))
    else
      echo "test-install: $app on $picture differs from the tool" >&2
      failed=$((failed + 1))
    fi
  done
done
grep -q '^\.B addartisticframe:' "$prefix/share/man/man1/quibrel.1" || { echo "test-install: the manual page lacks the effects" >&2; failed=$((failed + 1)); }

# The examples name the sample pictures where the configured prefix keeps
# them; installed into $prefix instead, the same example runs from a folder
# of its own once that prefix stands in for the configured one.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
example=$("$prefix/bin/quibrel" --list alphablend | sed -n 's/^ *e\.g\. //p')
case $example in
  "alphablend:$configured/share/quibrel/pictures/overlay-204x153.bmp,"*) ;;
  *) echo "test-install: the example '$example' does not name the installed overlay" >&2; failed=$((failed + 1)) ;;
esac
# The same call on the project's overlay gives the bytes to compare with.
photo=$PWD/demo/pictures/original-204x153.bmp
"$prefix/bin/quibrel" "$photo" "$work/project.png" "${example/#alphablend:$configured\/share\/quibrel/alphablend:demo}"
mkdir "$work/elsewhere"
if (cd "$work/elsewhere" && "$prefix/bin/quibrel" "$photo" example.png "${example/#alphablend:$configured/alphablend:$prefix}") &&
  cmp -s "$work/elsewhere/example.png" "$work/project.png"; then
  passed=$((passed + 1))
else
  echo "test-install: the example '$example' does not run from another folder" >&2
  failed=$((failed + 1))
fi
echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
