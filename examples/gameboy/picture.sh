#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Writes docs/gameboy.png again: refreshes the build folder's staging
# install and runs the Game Boy example's test, which builds this example
# against it, runs the cartridge for 30 frames in the tests' libmgba
# runner and, told so, saves the Game Boy's screen as a PNG file before it
# compares the screen with that picture pixel for pixel.
#
#   examples/gameboy/picture.sh [build folder]   (after cmake --workflow --preset test)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/tests/gb_run" ] || { echo "no $build/tests/gb_run: build with libmgba-dev installed"; exit 1; }
cmake --install "$build" --prefix "$build/stage" >/dev/null
ZOREZ_WRITE_PICTURE="$root/docs/gameboy.png" "$build/tests/gb_tests" --gtest_filter='GameBoyExample.*' >/dev/null
echo "wrote $root/docs/gameboy.png"
