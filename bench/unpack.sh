#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# zorez-unpack against its floors, each input's commands side by side in
# one hyperfine run: a binary stream back against cat writing the
# unpacked bytes, an ASM or C listing back against zorez writing that
# listing; on random bytes and on the run-rich graphics-like mix. Prints
# the times, the ratios and the goals (a stream within 1.5 times cat, a
# listing within 2 times zorez); nothing is judged.
#
#   bench/unpack.sh [--quick] [build folder]
#
# --quick runs 64 KiB inputs once each, only to prove the script still
# works. Every packed form is first unpacked and compared with its input.
# Needs hyperfine and cmp.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/figures.sh"

quick=false
rounds=7
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=true; shift ;;
    -r) rounds=$2; shift 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-build}" && pwd)
zorez=$build/src/zorez
unpack=$build/src/zorez-unpack
corpus=$build/bench/zorez-synthetic
for tool in hyperfine cmp "$zorez" "$unpack" "$corpus"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorez-unpack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

if $quick; then
  size=65536 runs=(--runs 1) rounds=1
else
  size=$((64 << 20)) runs=(--warmup 1 --runs 3)
fi
ms() { awk -v s="$1" 'BEGIN { printf "%10.2f ms", s * 1000 }'; }
# spread <column a> <column b>: the least and the most ratio a/b of one round
spread() {
  local r out=()
  for ((r = 0; r < rounds; r++)); do out+=("$(ratio "${all[r * 6 + $1]}" "${all[r * 6 + $2]}")"); done
  printf '[%s]' "$(least_most "${out[@]}")"
}

echo "zorez-unpack against its floors"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%d GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)"
echo "load average before: $(load); $rounds rounds"
for kind in random graphics; do
  "$corpus" $kind "$size" data.bin
  "$zorez" data.bin data.zez 0 3 >/dev/null
  "$zorez" data.bin data.asm 0 1 >/dev/null
  "$zorez" data.bin data.c 0 2 >/dev/null
  for form in zez asm c; do
    "$unpack" data.$form back.bin >/dev/null
    cmp -s back.bin data.bin || { echo "data.$form does not unpack to its input"; exit 1; }
  done
  rm -f back.bin
  # Every command runs in a shell (hyperfine takes the shell's own time
  # off) and starts with its output gone.
  all=()
  for ((r = 0; r < rounds; r++)); do
    hyperfine --style none "${runs[@]}" --prepare 'rm -f copy.bin out.bin out.asm out.c' \
      --export-csv times.csv \
      "cat data.bin > copy.bin" "$unpack data.zez out.bin" \
      "$zorez data.bin out.asm 0 1" "$unpack data.asm out.bin" \
      "$zorez data.bin out.c 0 2" "$unpack data.c out.bin" >/dev/null 2>&1
    mapfile -t -O $((r * 6)) all < <(medians times.csv)
  done
  t=()
  for ((c = 0; c < 6; c++)); do
    column=()
    for ((r = 0; r < rounds; r++)); do column+=("${all[r * 6 + c]}"); done
    t+=("$(median "${column[@]}")")
  done
  label=$([ $kind = random ] && echo "random bytes" || echo "graphics-like mix, rich in runs")
  printf '\n%s: %s unpacked; stream %s, ASM listing %s, C listing %s\n' "$label" "$(mib "$size")" \
    "$(mib "$(stat -c %s data.zez)")" "$(mib "$(stat -c %s data.asm)")" "$(mib "$(stat -c %s data.c)")"
  printf '  %-34s %s\n' "cat writing the unpacked bytes" "$(ms "${t[0]}")"
  printf '  %-34s %s\n' "zorez-unpack, binary stream" "$(ms "${t[1]}")"
  printf '  %-34s %s\n' "zorez writing the ASM listing" "$(ms "${t[2]}")"
  printf '  %-34s %s\n' "zorez-unpack, ASM listing" "$(ms "${t[3]}")"
  printf '  %-34s %s\n' "zorez writing the C listing" "$(ms "${t[4]}")"
  printf '  %-34s %s\n' "zorez-unpack, C listing" "$(ms "${t[5]}")"
  printf '  stream / cat:         %s %s (the goal: at most 1.5)\n' "$(ratio "${t[1]}" "${t[0]}")" "$(spread 1 0)"
  printf '  ASM listing / zorez:  %s %s (the goal: at most 2)\n' "$(ratio "${t[3]}" "${t[2]}")" "$(spread 3 2)"
  printf '  C listing / zorez:    %s %s (the goal: at most 2)\n' "$(ratio "${t[5]}" "${t[4]}")" "$(spread 5 4)"
done
echo
echo "load average after: $(load)"
