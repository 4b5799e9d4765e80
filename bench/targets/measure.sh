#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the size and speed of every depacker routine that a simulator
# can time: the Z80 routines in sz80, the 6502 routines (their resumable
# forms too) in sim65, the Game Boy routines in libmgba (and in sz80 as
# an LR35902, which times their instructions as a Z80's), the VDP
# routines in sz80. Each on the corpus of real files and on each token shape
# (common.sh); --quick measures fewer shapes.
#
#   bench/targets/measure.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/z80.sh" "$@"
"$here/vdp.sh" "$@"
"$here/6502.sh" "$@"
"$here/6502_ppu.sh" "$@"
"$here/6502_step.sh" "$@"
"$here/sm83.sh" "$@"
