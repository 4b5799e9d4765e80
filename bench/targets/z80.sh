#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the size and speed of each Z80 depacker, measured in the sz80
# simulator: the T-states for each literal and for each byte of a long run,
# from the difference between two streams that differ only in how many
# they hold.
#
#   bench/targets/z80.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
depack=$(cd "$here/../../depack/z80" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
for tool in sdasz80 sdldz80 sz80; do
  command -v $tool >/dev/null || { echo "missing: $tool (apt-get install -y sdcc sdcc-ucsim)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# literals: bytes 1 to 127 over and over, so no two neighbours are equal
literals() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 1 + i % 127 }' > "$2"; }
# runs of 251, each of a value other than its neighbours'
runs() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) for (j = 0; j < 251; j++) printf "%c", 65 + i % 2 }' > "$2"; }
literals 1000 l1.bin; literals 3000 l3.bin
runs 10 r1.bin; runs 30 r3.bin
for sample in l1 l3 r1 r3; do
  "$build/src/zorez" $sample.bin $sample.asm 0 1 >/dev/null
done

# T-states of a whole run of the harness that calls routine $1 (its label)
# on the stream packed from sample $2
ticks() {
  printf '        .globl  %s\n        .area   _CODE\n        ld      sp, #0xfff0\n        ld      hl, #stream\n        ld      de, #0x8000\n        call    %s\n        halt\nstream:\n        .include "%s.asm"\n' "$1" "$1" "$2" > main.s
  sdasz80 -o main.rel main.s
  sdldz80 -i main.ihx -b _CODE=0x0000 main.rel depack.rel >/dev/null
  printf 'run\nquit\n' | sz80 -b main.ihx 2>&1 | sed -n 's/.*Simulated \([0-9]*\) ticks.*/\1/p'
}

# each routine by its label, which names its source too
for routine in zorez_depack zorez_depack_fast; do
  sdasz80 -o depack.rel "$depack/$routine.s"
  size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))
  per_literal=$(awk -v a="$(ticks $routine l1)" -v b="$(ticks $routine l3)" 'BEGIN { printf "%.2f", (b - a) / 2000 }')
  per_run_byte=$(awk -v a="$(ticks $routine r1)" -v b="$(ticks $routine r3)" 'BEGIN { printf "%.2f", (b - a) / (20 * 251) }')
  echo "$routine ($routine.s): $size bytes"
  echo "  literal-heavy stream: $per_literal T-states for each literal"
  echo "  run-heavy stream:     $per_run_byte T-states for each byte of a run of 251"
done
