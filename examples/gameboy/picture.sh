#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Writes docs/gameboy.png again: installs the build folder into a scratch
# prefix, builds this example against it, runs the cartridge for 30 frames
# in the tests' libmgba runner and saves the Game Boy's screen. The Game
# Boy test compares the example's screen with that picture pixel for pixel.
#
#   examples/gameboy/picture.sh [build folder]   (after cmake --workflow --preset test)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/tests/gb_run" ] || { echo "no $build/tests/gb_run: build with libmgba-dev installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/stage" >/dev/null
make -s -C "$here" PREFIX="$work/stage" BUILD="$work/build"
"$build/tests/gb_run" "$work/build/zorez.gb" --frames 30 --png "$root/docs/gameboy.png"
echo "wrote $root/docs/gameboy.png"
