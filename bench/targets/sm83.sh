#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Times the Game Boy routines on each file of the corpus of real files and
# on each token shape (common.sh describes the inputs and the figures),
# twice: in ucsim as an LR35902 (sz80 -t LR35902), whose ticks follow Z80
# timings and so compare inputs with each other only, and in libmgba
# through the tests' runner (build/tests/gb_run), which counts the SM83's
# own clock cycles (4194304 a second) with the LCD off, as the routines'
# headers give them. With the LCD on, the routine for video memory also
# waits whenever the LCD draws.
#
#   bench/targets/sm83.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_setup sm83 "apt-get install -y sdcc sdcc-ucsim" sdasgb sdldgb sz80 makebin -- "$@"
bench_need_ihx
bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT
bench_inputs "$build/src/zorez" "$bench_work" $quick
cd "$bench_work"
sdasgb -o depack.rel "$depack/zorez_depack.s"
sdasgb -o vram.rel "$depack/zorez_depack_vram.s"
sdasgb -o step.rel "$depack/zorez_depack_step.s"
sdasgb -o fast.rel "$depack/zorez_depack_fast.s"

# The harnesses, tests/harness/sm83/sz80.s and cartridge.s, take the
# stream at 0x1000; the resumable forms have harnesses of their own.
# harness_macro <kind> <routine>: the macro of that kind for the routine
harness_macro() {
  case $2 in
    zorez_depack_step | zorez_depack_vram_step) echo "$1_step_harness" ;;
    *) echo "$1_harness" ;;
  esac
}

# In sz80: ROM below 0x6000 and RAM from 0xa000; the output goes to
# 0xa000, the state to 0xff00.
sz80_harness() {
  printf '        .include "sm83/sz80.s"\n        %s %s\n' "$(harness_macro sz80 "$1")" "$1" > sz80_main.s
  sdasgb -I"$bench_harness" -o sz80_main.rel sz80_main.s
  sdldgb -i sz80_main.ihx -b _CODE=0x0000 sz80_main.rel "$2" >/dev/null
}
sz80_ticks() {
  bench_ihx "$1" 0x1000 stream.ihx
  printf 'run\nquit\n' | sz80 -t LR35902 sz80_main.ihx stream.ihx 2>&1 | sed -n 's/.*Simulated \([0-9]*\) ticks.*/\1/p'
}

# In libmgba: a cartridge whose code from 0x150 turns the LCD off and then,
# from 0x160 to 0x1a0, unpacks the stream to 0x8000 (video memory, then
# cartridge RAM that is not there: every write still takes its time); the
# routine sits at 0x7000, the state at 0xff90.
gb_harness() {
  printf '        .include "sm83/cartridge.s"\n        %s %s\n' "$(harness_macro cartridge "$1")" "$1" > gb_main.s
  sdasgb -I"$bench_harness" -o gb_main.rel gb_main.s
  sdldgb -i gb_main.ihx -b _CODE=0x7000 gb_main.rel "$2" >/dev/null
}
gb_cycles() {
  bench_ihx "$1" 0x1000 stream.ihx
  { grep -v '^:00000001FF' gb_main.ihx; cat stream.ihx; } > cart.ihx
  makebin -Z -yn BENCH cart.ihx cart.gb
  "$build/tests/gb_run" cart.gb --cycles 0x160 0x1a0 | sed -n 's/^cycles: //p'
}

size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))
vram_size=$((16#$(awk '/^A _CODE size/ { print $4 }' vram.rel)))
step_size=$((16#$(awk '/^A _CODE size/ { print $4 }' step.rel)))
fast_size=$((16#$(awk '/^A _CODE size/ { print $4 }' fast.rel)))
for routine in zorez_depack zorez_depack_fast zorez_depack_step zorez_depack_vram zorez_depack_vram_step; do
  case $routine in
    zorez_depack) object=depack.rel; what="zorez_depack.s, $size bytes" ;;
    zorez_depack_fast) object=fast.rel; what="zorez_depack_fast.s, $fast_size bytes with its C entry" ;;
    zorez_depack_step) object=step.rel; what="zorez_depack_step.s, $step_size bytes" ;;
    *) object=vram.rel; what="zorez_depack_vram.s, $vram_size bytes with its siblings" ;;
  esac
  if [ -x "$build/tests/gb_run" ]; then
    gb_harness $routine $object
    bench_tag=$routine bench_report "Game Boy, $routine ($what), in libmgba, LCD off" cycles gb_cycles
  else
    echo "no $build/tests/gb_run (libmgba-dev missing): no SM83 clock cycles"
  fi
  sz80_harness $routine $object
  bench_report "Game Boy, $routine ($what), in sz80 -t LR35902" ticks sz80_ticks
done
if [ -x "$build/tests/gb_run" ]; then
  bench_compare zorez_depack zorez_depack_fast "zorez_depack_fast against zorez_depack, in libmgba"
  # Against the floors of bench/floors.md, in clock cycles.
  bench_floor zorez_depack cycles 36 120 8 60 8 52 32
  bench_floor zorez_depack_fast cycles 36 120 8 60 8 52 32
fi
