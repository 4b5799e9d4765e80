#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the 6502 resumable depackers' sizes and speeds, measured in the
# sim65 simulator (where PPUDATA is a plain byte of memory, which costs
# the same store): zorez_depack_step into RAM and zorez_depack_ppu_step
# into the PPU, each called in a loop of steps of N bytes until it says
# done, with N = 255 and with N = 30 (the NES example's budget a vertical
# blank), on each file of the corpus of real files and on each token
# shape (common.sh). The loop's own instructions count with the calls.
#
#   bench/targets/6502_step.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_setup 6502 "apt-get install -y cc65" ca65 ld65 od65 sim65 -- "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ca65 -o step.o "$depack/zorez_depack_step.s"
ca65 -o ppu_step.o "$depack/zorez_depack_ppu_step.s"
code_size() { od65 --dump-segsize "$1" | awk '$1 == "CODE:" { print $2 }'; }

# sim65's own configuration with a segment for the stream at $8000: the
# RAM step's output goes to $3000, at most 16 KiB
sed 's/^\( *RODATA:.*\)$/\1\n    STREAM:   load = MAIN, type = ro, start = $8000;/' \
  "$(dirname "$(command -v ld65)")/../share/cc65/cfg/sim6502.cfg" > sim.cfg
cat > main.in <<'ASM'
        .import         ROUTINE
        .exportzp       zorez_step
        .export         _main
        .zeropage
zorez_step:     .res    6
        .code
_main:  lda     #<stream
        sta     zorez_step
        lda     #>stream
        sta     zorez_step+1
        lda     #$00
        sta     zorez_step+2
        lda     #$30
        sta     zorez_step+3
        lda     #0
        sta     zorez_step+4
.ifdef CALL
:       lda     #BUDGET
        jsr     ROUTINE
        bcc     :-
.endif
        lda     #0
        tax
        rts
        .segment "STREAM"
stream: .incbin "stream.bin"
ASM
for routine in zorez_depack_step zorez_depack_ppu_step; do
  sed "s/ROUTINE/$routine/" main.in > "$routine.s"
done

# cycles of a whole run of the harness on the stream $1, with the routine
# and budget of the caller's choice
stream_cycles() {
  cp "$1" stream.bin
  ca65 -D CALL -D BUDGET="$budget" -o main.o "$routine.s"
  ld65 -C sim.cfg -o main main.o "$object" sim6502.lib
  sim65 -c main | sed -n 's/^\([0-9]*\) cycles$/\1/p'
}

bench_work=$work/inputs
bench_inputs "$build/src/zorez" "$bench_work" $quick
for budget in 255 30; do
  routine=zorez_depack_step object=step.o
  bench_report "6502 resumable depacker (zorez_depack_step.s): $(code_size step.o) bytes, N = $budget" \
    cycles stream_cycles
  routine=zorez_depack_ppu_step object=ppu_step.o
  bench_report "6502 NES PPU resumable depacker (zorez_depack_ppu_step.s): $(code_size ppu_step.o) bytes, N = $budget" \
    cycles stream_cycles
done
