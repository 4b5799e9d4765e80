#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the size and speed of every depacker routine that a simulator
# can time: both Z80 routines in sz80, the 6502 routines in sim65. (The
# Game Boy routine's figures are counted by hand in its header, since the
# simulator times the LR35902 as a Z80.)
#
#   bench/targets/measure.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/z80.sh" "$@"
"$here/6502.sh" "$@"
"$here/6502_ppu.sh" "$@"
