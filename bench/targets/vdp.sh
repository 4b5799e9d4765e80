#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the size and speed of the Z80 routine that writes to a
# TMS9918-family VDP's data port, both entries, measured in the sz80
# simulator: the T-states for each literal and for each byte of a run of
# 251, from the difference between two streams that differ only in how
# many they hold, and the fewest T-states between two port writes on a
# stream of literals, runs and escapes; then the resumable form.
#
#   bench/targets/vdp.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_setup z80 "apt-get install -y sdcc sdcc-ucsim" sdasz80 sdldz80 sz80 -- "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# literals: bytes 1 to 127 over and over, so no two neighbours are equal
literals() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 1 + i % 127 }' > "$2"; }
# runs of 251, each of a value other than its neighbours'
runs() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) for (j = 0; j < 251; j++) printf "%c", 65 + i % 2 }' > "$2"; }
# a bit of everything: literals, runs of 2 to 40, escapes
mixed() { awk 'BEGIN { for (i = 0; i < 300; i++) { n = 1 + i * 7 % 40; for (j = 0; j < n; j++) printf "%c", (i % 9 == 0 ? 128 : 1 + i % 120); printf "%c", 1 + (i * 13) % 127 } }' > "$1"; }
literals 1000 l1.bin; literals 3000 l3.bin
runs 10 r1.bin; runs 30 r3.bin
mixed m.bin
for sample in l1 l3 r1 r3 m; do
  "$build/src/zorez" $sample.bin $sample.asm 0 1 >/dev/null
done

sdasz80 -o depack.rel "$depack/zorez_depack_vram.s"
size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))

# main.ihx: the harness (tests/harness/z80/vram.s), which writes to the
# port, calls entry $1 on the stream packed from sample $2, writes again
# and halts
harness() {
  cp "$2.asm" listing.asm
  printf '        .include "z80/vram.s"\n        vram_harness %s\n' "$1" > main.s
  sdasz80 -I"$bench_harness" -o main.rel main.s
  sdldz80 -i main.ihx -b _CODE=0x0000 main.rel depack.rel >/dev/null
}
# T-states of a whole run of that harness
ticks() {
  harness "$1" "$2"
  printf 'run\nquit\n' | sz80 -b main.ihx 2>&1 | sed -n 's/.*Simulated \([0-9]*\) ticks.*/\1/p'
}
# the fewest T-states between two port writes: every write stops the
# simulation, which then tells the T-states since the last stop
fewest_between_writes() {
  harness "$1" "$2"
  { for port in $(seq 0 255); do printf 'break outputs w 0x%02x\n' $port; done
    for i in $(seq 1 "$3"); do echo run; done; echo quit; } > commands
  sz80 -b main.ihx < commands 2>&1 | awk '
    /Halted/ { exit }
    /Event `write'"'"' at outputs/ { write = 1; next }
    write && /Simulated/ { if (seen++ && (fewest == "" || $2 < fewest)) fewest = $2; write = 0 }
    END { print fewest }'
}

echo "zorez_depack_vram (zorez_depack_vram.s): $size bytes for both entries"
writes=$(( $(wc -c < m.bin) + 3 ))
for routine in zorez_depack_vram zorez_depack_vram_blank; do
  per_literal=$(awk -v a="$(ticks $routine l1)" -v b="$(ticks $routine l3)" 'BEGIN { printf "%.3f", (b - a) / 2000 }')
  per_run_byte=$(awk -v a="$(ticks $routine r1)" -v b="$(ticks $routine r3)" 'BEGIN { printf "%.2f", (b - a) / (20 * 251) }')
  echo "  $routine: $per_literal T-states for each literal, $per_run_byte for each byte of a run of 251,"
  echo "    $(fewest_between_writes $routine m $writes) at the fewest between two port writes"
done

# The resumable form, begun on the stream and called with N = $3 until it
# says done: what a literal and a run byte cost within calls of 65535, and
# what a call costs besides its bytes, from calls of 1 over the literals.
sdasz80 -o depack.rel "$depack/zorez_depack_vram_step.s"
step_size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))
step_ticks() {
  printf '        .globl  zorez_depack_vram_begin, zorez_depack_vram_step\n        .area   _CODE\n        ld      sp, #0xfff0\n        ld      hl, #0xf000\n        ld      de, #stream\n        ld      bc, #0\n        ld      a, #0x98\n        call    zorez_depack_vram_begin\n1$:     ld      hl, #0xf000\n        ld      de, #%s\n        call    zorez_depack_vram_step\n        jr      z, 1$\n        halt\nstream:\n        .include "%s.asm"\n' "$2" "$1" > main.s
  sdasz80 -o main.rel main.s
  sdldz80 -i main.ihx -b _CODE=0x0000 main.rel depack.rel >/dev/null
  printf 'run\nquit\n' | sz80 -b main.ihx 2>&1 | sed -n 's/.*Simulated \([0-9]*\) ticks.*/\1/p'
}
echo "zorez_depack_vram_step (zorez_depack_vram_step.s): $step_size bytes"
long_literals=$(( $(step_ticks l3 65535) - $(step_ticks l1 65535) ))
single_literals=$(( $(step_ticks l3 1) - $(step_ticks l1 1) ))
awk -v l="$long_literals" -v s="$single_literals" -v a="$(step_ticks r1 65535)" -v b="$(step_ticks r3 65535)" 'BEGIN {
  printf "  %.2f T-states for each literal, %.2f for each byte of a run of 251, %.2f a call besides its bytes\n",
    l / 2000, (b - a) / (20 * 251), (s - l) / 2000 }'
