#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the NES PPU depacker's size and speed, measured in the sim65
# simulator (where PPUDATA is a plain byte of memory, which costs the same
# store): the cycles of each shape from the difference between two streams
# that differ only in it, the stream page-aligned; then the averages over
# long streams, page crossings included; then on each file of the corpus
# of real files and on each token shape (common.sh).
#
#   bench/targets/6502_ppu.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_setup 6502 "apt-get install -y cc65" ca65 ld65 od65 sim65 -- "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ca65 -o ppu.o "$depack/zorez_depack_ppu.s"
code_size() { od65 --dump-segsize "$1" | awk '$1 == "CODE:" { print $2 }'; }

# The harness, tests/harness/6502/ppu.s, and sim65's own configuration
# with a segment for the stream at $2100 (ppu.cfg there): at a page's
# start, and above PPUDATA, which the routine writes
cp "$bench_harness/6502/ppu.s" main.s
cp "$bench_harness/6502/ppu.cfg" sim.cfg

# cycles of a whole run of the harness on the stream packed from $1;
# a second argument: without the call
cycles() {
  "$build/src/zorez" "$1" stream.bin 0 3 >/dev/null
  if [ $# -gt 1 ]; then ca65 -o main.o main.s; else ca65 -D CALL -o main.o main.s; fi
  ld65 -C sim.cfg -o main main.o ppu.o sim6502.lib
  sim65 -c main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}
literals() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 1 + i % 127 }' > "$2"; }
run() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "r" }' > "$2"; }
runs() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) for (j = 0; j < 251; j++) printf "%c", 65 + i % 2 }' > "$2"; }

: > empty.bin; printf '\200' > escape.bin
literals 10 l10.bin; literals 20 l20.bin; run 20 r20.bin; run 30 r30.bin
literals 1000 l1k.bin; literals 3000 l3k.bin; runs 10 rr10.bin; runs 30 rr30.bin
empty=$(cycles empty.bin)
call=$((empty - $(cycles empty.bin without)))
literal=$((($(cycles l20.bin) - $(cycles l10.bin)) / 10))
run_byte=$((($(cycles r30.bin) - $(cycles r20.bin)) / 10))
run_token=$(($(cycles r20.bin) - empty - 20 * run_byte))
escape=$(($(cycles escape.bin) - empty))
long_literal=$(awk -v a="$(cycles l1k.bin)" -v b="$(cycles l3k.bin)" 'BEGIN { printf "%.2f", (b - a) / 2000 }')
long_run=$(awk -v a="$(cycles rr10.bin)" -v b="$(cycles rr30.bin)" 'BEGIN { printf "%.2f", (b - a) / (20 * 251) }')

echo "6502 PPU depacker: $(code_size ppu.o) bytes"
echo "  a literal: $literal cycles; a run of n: $run_token + ${run_byte}n; an escape: $escape;" \
     "the call on an empty stream: $call"
echo "  literal-heavy stream: $long_literal cycles for each literal"
echo "  run-heavy stream:     $long_run cycles for each byte of a run of 251"

# The corpus and the shapes: the same harness on each packed stream.
bench_work=$work/inputs
bench_inputs "$build/src/zorez" "$bench_work" $quick
stream_cycles() {
  cp "$1" stream.bin
  ca65 -D CALL -o main.o main.s
  ld65 -C sim.cfg -o main main.o ppu.o sim6502.lib
  sim65 -c main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}
bench_tag=ppu bench_report "6502 PPU depacker (zorez_depack_ppu.s): $(code_size ppu.o) bytes" cycles stream_cycles

# The routine with unrolled runs, in the same harness.
ca65 -o ppu.o "$depack/zorez_depack_ppu_fast.s"
sed -i 's/zorez_depack_ppu$/zorez_depack_ppu_fast/' main.s
bench_tag=ppu_fast bench_report "6502 PPU depacker with unrolled runs (zorez_depack_ppu_fast.s): $(code_size ppu.o) bytes" cycles stream_cycles
bench_compare ppu ppu_fast "zorez_depack_ppu_fast against zorez_depack_ppu"
# Against the floors of bench/floors.md for a store to PPUDATA: a run of
# n by the unrolled stores, or by a store loop where that is cheaper.
bench_floor ppu cycles 17 53 4 27 0 32 9 15 17 20
bench_floor ppu_fast cycles 17 53 4 27 0 32 9 15 17 20
