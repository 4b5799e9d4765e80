#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Prints the size and speed of each Z80 depacker, measured in the sz80
# simulator (T-states): on each file of the corpus of real files, on each
# token shape, on an empty stream (the end marker alone), the fast
# routine against the small one and the turbo one against the fast one,
# and the resumable one called with N = 255 (common.sh describes the
# inputs and the figures); and the fast and turbo routines against the
# floors that bench/floors.md works out.
#
#   bench/targets/z80.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_setup z80 "apt-get install -y sdcc sdcc-ucsim" sdasz80 sdldz80 sz80 -- "$@"
bench_need_ihx
bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT
bench_inputs "$build/src/zorez" "$bench_work" $quick
cd "$bench_work"

# The harness, tests/harness/z80/depack.s, takes the stream at 0x1000.
stream_at=0x1000
output_at=0xa000  # where tests/harness/z80/depack.s unpacks, for the step form too

# harness <label>: main.ihx, the harness linked with the routine; the
# interrupts off, as zorez_depack_turbo wants them
harness() {
  printf '        .include "z80/depack.s"\n        depack_harness %s\n' "$1" > main.s
  sdasz80 -I"$bench_harness" -o main.rel main.s
  sdldz80 -i main.ihx -b _CODE=0x0000 main.rel depack.rel >/dev/null
}

# ticks <stream.zez> [<harness>]: the T-states of a whole run of the
# harness (main.ihx unless named) on it; with no limit on the stack
# pointer, which sz80 otherwise stops below 0xf000 and which
# zorez_depack_turbo moves into the output
ticks() {
  bench_ihx "$1" $stream_at stream.ihx
  printf 'sp_limit=0\nrun\nquit\n' | sz80 "${2:-main.ihx}" stream.ihx 2>&1 | sed -n 's/.*Simulated \([0-9]*\) ticks.*/\1/p'
}

# The harness without its call: what the end marker alone costs, that of
# an empty stream from the CALL to the return, is a whole run of the
# harness less a run of this one.
printf '        .include "z80/depack.s"\n        bare_harness\n' > bare.s
sdasz80 -I"$bench_harness" -o bare.rel bare.s
sdldz80 -i bare.ihx -b _CODE=0x0000 bare.rel >/dev/null
bare=$(ticks "$bench_work/empty.zez" bare.ihx)
declare -A end_cost

# each routine by its label, which names its source too
for routine in zorez_depack zorez_depack_fast zorez_depack_turbo; do
  sdasz80 -o depack.rel "$depack/$routine.s"
  size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))
  harness $routine
  bench_tag=$routine bench_report "$routine ($routine.s): $size bytes" T ticks 21 LDIR
  end_cost[$routine]=$(( $(ticks "$bench_work/empty.zez") - bare ))
  printf '  %-30s %10.2f  (the end marker alone, from the CALL to the return)\n' "empty stream" "${end_cost[$routine]}"
done

# The resumable form: begun on the stream, then called with N = 255 until
# it says done, so that each figure holds the calls' cost too.
step_state=0xf000
printf '        .globl  zorez_depack_begin, zorez_depack_step\n        .area   _CODE\n        ld      sp, #0xfff0\n        ld      hl, #%s\n        ld      de, #%s\n        ld      bc, #%s\n        call    zorez_depack_begin\n1$:     ld      hl, #%s\n        ld      de, #255\n        call    zorez_depack_step\n        jr      z, 1$\n        halt\n' \
  $step_state $stream_at $output_at $step_state > main.s
sdasz80 -o depack.rel "$depack/zorez_depack_step.s"
size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))
sdasz80 -o main.rel main.s
sdldz80 -i main.ihx -b _CODE=0x0000 main.rel depack.rel >/dev/null
bench_tag=zorez_depack_step bench_report "zorez_depack_step (zorez_depack_step.s): $size bytes, called with N = 255" T ticks 21 LDIR
bench_compare zorez_depack zorez_depack_fast "zorez_depack_fast against zorez_depack"
dearer=""
if [ "${end_cost[zorez_depack_fast]}" -gt "${end_cost[zorez_depack]}" ]; then dearer="  dearer"; fi
printf '  %-30s %10.2f %10.2f%s\n' "empty stream" "${end_cost[zorez_depack]}" "${end_cost[zorez_depack_fast]}" "$dearer"
bench_compare zorez_depack_fast zorez_depack_turbo "zorez_depack_turbo against zorez_depack_fast"
dearer=""
if [ "${end_cost[zorez_depack_turbo]}" -gt "${end_cost[zorez_depack_fast]}" ]; then dearer="  dearer"; fi
printf '  %-30s %10.2f %10.2f%s\n' "empty stream" "${end_cost[zorez_depack_fast]}" "${end_cost[zorez_depack_turbo]}" "$dearer"

# Against the floors of bench/floors.md: with the interrupts on, a run
# byte is an unrolled LD (DE),A / INC DE; with them off, half a PUSH.
bench_floor zorez_depack_fast T 30 81 13 62
bench_floor zorez_depack_turbo T 30 81 13 62 0 158 5.5
