#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs the Game Boy routine in ucsim as an LR35902 (sz80 -t LR35902) on
# each file of the corpus of real files and on each token shape (common.sh
# describes the inputs and the figures). The simulator counts Z80 timings
# for these instructions, not the SM83's clock cycles: its figures compare
# inputs with each other, not with the routine's header.
#
#   bench/targets/sm83.sh [--quick] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quick=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
depack=$(cd "$here/../../depack/sm83" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
for tool in sdasgb sdldgb sz80; do
  command -v $tool >/dev/null || { echo "missing: $tool (apt-get install -y sdcc sdcc-ucsim)"; exit 1; }
done
. "$here/common.sh"
bench_work=$(mktemp -d)
trap 'rm -rf "$bench_work"' EXIT
bench_inputs "$build/src/zorez" "$bench_work" $quick
cd "$bench_work"

# The simulated LR35902 has ROM below 0x6000 and RAM from 0xa000: the
# stream goes to 0x1000, the output to 0xa000.
stream_at=0x1000
output_at=0xa000
printf '        .globl  zorez_depack\n        .area   _CODE\n        ld      sp, #0xff00\n        ld      hl, #%s\n        ld      de, #%s\n        call    zorez_depack\n        halt\n' \
  $stream_at $output_at > main.s
sdasgb -o depack.rel "$depack/zorez_depack.s"
sdasgb -o main.rel main.s
sdldgb -i main.ihx -b _CODE=0x0000 main.rel depack.rel >/dev/null
size=$((16#$(awk '/^A _CODE size/ { print $4 }' depack.rel)))

# ticks <stream.zez>: the simulator's count for a whole run of the harness
ticks() {
  bench_ihx "$1" $stream_at stream.ihx
  printf 'run\nquit\n' | sz80 -t LR35902 main.ihx stream.ihx 2>&1 | sed -n 's/.*Simulated \([0-9]*\) ticks.*/\1/p'
}

bench_report "Game Boy routine (zorez_depack.s): $size bytes" ticks ticks
