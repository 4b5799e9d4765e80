#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the 6502 depacker's size and speed, measured in the sim65
# simulator: the cycles for each literal and for each byte of a long run,
# from the difference between two streams that differ only in how many
# they hold; then on each file of the corpus of real files and on each
# token shape (common.sh describes the inputs and the figures), and the
# same for the portable C depacker built by cc65 -O, set against it.
#
#   bench/targets/6502.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_setup 6502 "apt-get install -y cc65" ca65 cl65 od65 sim65 -- "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ca65 -o depack.o "$depack/zorez_depack.s"
ca65 -o entry.o "$depack/zorez_depack_cc65.s"
code_size() { od65 --dump-segsize "$1" | awk '$1 == "CODE:" { print $2 }'; }

# The harnesses, tests/harness/6502/depack.s and depack_c.s, first copy
# the stream to A000 (copy.inc there), the start of a page, so
# that no figure depends on where the linker put it: always 68 pages, so
# that the copy costs the same for every stream and cancels out.
cp "$bench_harness/6502/copy.inc" copy.inc

# The harness: main unpacks the stream into a buffer and returns.
cp "$bench_harness/6502/depack.s" main.s

# cycles of a whole run of the harness on stream.bin
run_harness() {
  cl65 -t sim6502 -o main main.s depack.o
  sim65 -c main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}
# the same on the stream packed from $1
cycles() {
  "$build/src/zorez" "$1" stream.bin 0 3 >/dev/null
  run_harness
}

# literals: bytes 1 to 127 over and over, so no two neighbours are equal
literals() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 1 + i % 127 }' > "$2"; }
# runs of 251, each of a value other than its neighbours'
runs() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) for (j = 0; j < 251; j++) printf "%c", 65 + i % 2 }' > "$2"; }

literals 1000 l1.bin; literals 3000 l3.bin
runs 10 r1.bin; runs 30 r3.bin
# headline <title>: the routine's size, and its cycles for each literal and
# for each byte of a run of 251
headline() {
  local per_literal per_run_byte
  per_literal=$(awk -v a="$(cycles l1.bin)" -v b="$(cycles l3.bin)" 'BEGIN { printf "%.2f", (b - a) / 2000 }')
  per_run_byte=$(awk -v a="$(cycles r1.bin)" -v b="$(cycles r3.bin)" 'BEGIN { printf "%.2f", (b - a) / (20 * 251) }')
  echo "$1: $(code_size depack.o) bytes, and $(code_size entry.o) for the C entry"
  echo "  literal-heavy stream: $per_literal cycles for each literal"
  echo "  run-heavy stream:     $per_run_byte cycles for each byte of a run of 251"
}
headline "6502 depacker"

# The corpus and the shapes: the same harness on each packed stream.
bench_work=$work/inputs
bench_inputs "$build/src/zorez" "$bench_work" $quick
stream_cycles() {
  cp "$1" stream.bin
  run_harness
}
bench_tag=routine bench_report "6502 depacker (zorez_depack.s): $(code_size depack.o) bytes" cycles stream_cycles

# The portable C depacker's trusting zorez_depack, built by cc65 -O, in a
# harness that calls it as C does (src pushed, dst in A/X).
cc65 -t sim6502 -O -I "$depack/.." -o c_depack.s "$depack/../zorez_depack.c"
ca65 -t sim6502 -o c_depack.o c_depack.s
cp "$bench_harness/6502/depack_c.s" c_main.s
c_stream_cycles() {
  cp "$1" stream.bin
  cl65 -t sim6502 -o c_main c_main.s c_depack.o
  sim65 -c c_main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}
bench_tag=c bench_report "C depacker built by cc65 -O (zorez_depack.c): $(code_size c_depack.o) bytes" cycles c_stream_cycles
bench_compare routine c "the C depacker against the routine"

# The routine with unrolled literals and runs, in the same harness
# calling it by its label.
ca65 -o depack.o "$depack/zorez_depack_fast.s"
ca65 -o entry.o "$depack/zorez_depack_fast_cc65.s"
sed -i 's/zorez_depack$/zorez_depack_fast/' main.s
headline "6502 depacker with unrolled runs"
bench_tag=fast bench_report "6502 depacker with unrolled runs (zorez_depack_fast.s): $(code_size depack.o) bytes" cycles stream_cycles
bench_compare routine fast "zorez_depack_fast against zorez_depack"

# Against the 6502's floors of bench/floors.md: a run of n by the unrolled
# stores, or by a store loop where that is cheaper.
bench_floor routine cycles 19 64 8 35 0 43 11 17 17 20
bench_floor fast cycles 19 64 8 35 0 43 11 17 17 20
