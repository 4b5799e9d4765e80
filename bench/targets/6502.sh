#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the 6502 depacker's size and speed, measured in the sim65
# simulator: the cycles for each literal and for each byte of a long run,
# from the difference between two streams that differ only in how many
# they hold; then on each file of the corpus of real files and on each
# token shape (common.sh describes the inputs and the figures).
#
#   bench/targets/6502.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quick=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
depack=$(cd "$here/../../depack/6502" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
for tool in ca65 cl65 od65 sim65; do
  command -v $tool >/dev/null || { echo "missing: $tool (apt-get install -y cc65)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ca65 -o depack.o "$depack/zorez_depack.s"
ca65 -o entry.o "$depack/zorez_depack_cc65.s"
code_size() { od65 --dump-segsize "$1" | awk '$1 == "CODE:" { print $2 }'; }

# The harness: main unpacks the stream into a buffer and returns.
cat > main.s <<'ASM'
        .importzp       zorez_src, zorez_dst
        .import         zorez_depack
        .export         _main
        .code
_main:  lda     #<stream
        sta     zorez_src
        lda     #>stream
        sta     zorez_src+1
        lda     #<buffer
        sta     zorez_dst
        lda     #>buffer
        sta     zorez_dst+1
        jsr     zorez_depack
        lda     #0
        tax
        rts
        .rodata
stream: .incbin "stream.bin"
        .bss
buffer: .res    16384
ASM

# cycles of a whole run of the harness on the stream packed from $1
cycles() {
  "$build/src/zorez" "$1" stream.bin 0 3 >/dev/null
  cl65 -t sim6502 -o main main.s depack.o
  sim65 -c main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}

# literals: bytes 1 to 127 over and over, so no two neighbours are equal
literals() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "%c", 1 + i % 127 }' > "$2"; }
# runs of 251, each of a value other than its neighbours'
runs() { awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) for (j = 0; j < 251; j++) printf "%c", 65 + i % 2 }' > "$2"; }

literals 1000 l1.bin; literals 3000 l3.bin
runs 10 r1.bin; runs 30 r3.bin
per_literal=$(awk -v a="$(cycles l1.bin)" -v b="$(cycles l3.bin)" 'BEGIN { printf "%.2f", (b - a) / 2000 }')
per_run_byte=$(awk -v a="$(cycles r1.bin)" -v b="$(cycles r3.bin)" 'BEGIN { printf "%.2f", (b - a) / (20 * 251) }')

echo "6502 depacker: $(code_size depack.o) bytes, and $(code_size entry.o) for the C entry"
echo "  literal-heavy stream: $per_literal cycles for each literal"
echo "  run-heavy stream:     $per_run_byte cycles for each byte of a run of 251"

# The corpus and the shapes: the same harness on each packed stream.
. "$here/common.sh"
bench_work=$work/inputs
bench_inputs "$build/src/zorez" "$bench_work" $quick
stream_cycles() {
  cp "$1" stream.bin
  cl65 -t sim6502 -o main main.s depack.o
  sim65 -c main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}
bench_report "6502 depacker (zorez_depack.s): $(code_size depack.o) bytes" cycles stream_cycles
