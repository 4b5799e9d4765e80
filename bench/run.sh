#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Whole-process figures for zorez: wall time against cat and xxd -i (with
# hyperfine), peak memory (with /usr/bin/time) and instructions per input
# byte (with callgrind, which does not vary with the machine's load); and
# the peak memory of zorez-unpack on a stream that unpacks to 2 GB, which
# must stay under 16 MiB (the script fails when it does not); then
# bench/unpack.sh, zorez-unpack's times against its floors.
#
#   bench/run.sh [--quick] [build folder]
#
# --quick runs tiny inputs once each, only to prove the script still works
# (and zorez-unpack on a stream that unpacks to 2 MB).
# Needs hyperfine, valgrind, xxd and GNU time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/figures.sh"
quick=false
if [ "${1:-}" = --quick ]; then quick=true; shift; fi
build=$(cd "${1:-build}" && pwd)
zorez=$build/src/zorez
unpack=$build/src/zorez-unpack
corpus=$build/bench/zorez-synthetic
for tool in hyperfine valgrind xxd /usr/bin/time "$zorez" "$unpack" "$corpus"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorez-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

if $quick; then
  big=65536 bigger=262144 callgrind_size=65536 runs=(--runs 1) bomb_runs_log2=13
else
  big=$((64 << 20)) bigger=$((256 << 20)) callgrind_size=$((4 << 20)) runs=(--warmup 2 --min-runs 10)
  bomb_runs_log2=23  # 2^23 runs of 251 bytes: 2,105,540,608 bytes from 25 MB
fi

# times zorez in each mode against the copies; prints one table
compare() {
  local input=$1 label=$2
  "$zorez" "$input" listing.asm 0 1 >/dev/null
  local commands=(
    "$zorez $input out.bin 0 3"
    "$zorez $input out.asm 0 1"
    "$zorez $input out.c 0 2"
    "cat $input > copy.in"
    "cat listing.asm > copy.asm"
    "xxd -i $input > out.xxd"
    "dd if=$input of=copy.in bs=256k status=none"
    "dd if=listing.asm of=copy.asm bs=256k status=none")
  # Every command runs in a shell (hyperfine takes the shell's own time
  # off) and starts with its output gone, as in a fresh build.
  hyperfine --style none "${runs[@]}" --prepare 'rm -f out.bin out.asm out.c copy.in copy.asm out.xxd' \
    --export-csv times.csv "${commands[@]}" >/dev/null 2>&1
  mapfile -t t < <(medians times.csv)
  printf '\n%s (%s)\n' "$label" "$(mib "$(stat -c %s "$input")")"
  local names=("zorez binary" "zorez ASM" "zorez C" "cat input" "cat listing-sized file" "xxd -i"
    "dd input" "dd listing-sized file")
  for k in "${!names[@]}"; do
    printf '  %-26s %10.2f ms\n' "${names[$k]}" "$(awk -v s="${t[$k]}" 'BEGIN { print s * 1000 }')"
  done
  printf '  binary / cat input:       %s\n' "$(ratio "${t[0]}" "${t[3]}")"
  printf '  ASM / cat listing:        %s\n' "$(ratio "${t[1]}" "${t[4]}")"
  printf '  C / cat listing:          %s\n' "$(ratio "${t[2]}" "${t[4]}")"
  printf '  xxd -i / ASM:             %s\n' "$(ratio "${t[5]}" "${t[1]}")"
  # cat copies inside the kernel (copy_file_range); dd copies through a
  # buffer of its own, as any program that reads and writes must.
  printf '  binary / dd input:        %s\n' "$(ratio "${t[0]}" "${t[6]}")"
  printf '  ASM / dd listing:         %s\n' "$(ratio "${t[1]}" "${t[7]}")"
  for mode in 3 1 2; do
    local peak
    peak=$(/usr/bin/time -f %M "$zorez" "$input" out.m 0 $mode 2>&1 >/dev/null | tail -1)
    printf '  peak memory, mode %s:      %s KiB (input %s KiB)\n' $mode "$peak" $(($(stat -c %s "$input") / 1024))
  done
}

# median wall seconds of zorez in one mode
zorez_time() {
  hyperfine -N --style none "${runs[@]}" --prepare 'rm -f out.lin' --export-csv lin.csv \
    "$zorez $1 out.lin 0 $2" >/dev/null 2>&1
  medians lin.csv
}

"$corpus" random "$big" random.bin
"$corpus" graphics "$big" graphics.bin
"$corpus" graphics 6912 screen.bin

echo "$("$zorez" 2>/dev/null | sed -n 3p)"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%d GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)"
compare random.bin "random bytes"
compare graphics.bin "graphics-like mix"
compare screen.bin "screen-sized file"

echo
echo "growth: $(mib "$bigger") against $(mib "$big") of graphics-like mix (linear is 4.0)"
"$corpus" graphics "$bigger" bigger.bin
for mode in 3 1 2; do
  small=$(zorez_time graphics.bin $mode)
  large=$(zorez_time bigger.bin $mode)
  printf '  mode %s: %.1f ms / %.1f ms = %s\n' $mode "$(awk -v s="$large" 'BEGIN { print s * 1000 }')" \
    "$(awk -v s="$small" 'BEGIN { print s * 1000 }')" "$(ratio "$large" "$small")"
done
rm -f bigger.bin

echo
echo "instructions per input byte ($(mib "$callgrind_size") inputs, callgrind)"
for kind in random graphics zeros; do
  "$corpus" $kind "$callgrind_size" cg.bin
  for mode in 3 1 2; do
    valgrind --tool=callgrind --callgrind-out-file=cg.out "$zorez" cg.bin cg.o 0 $mode >/dev/null 2>&1
    total=$(awk '/^summary:/ { print $2 }' cg.out)
    printf '  %-9s mode %s: %s\n' $kind $mode "$(ratio "$total" "$callgrind_size")"
  done
done

# zorez-unpack on a stream of nothing but runs of 251 bytes, which unpacks
# to 83 times its size: its peak memory must not grow with the output, nor
# with the stream, into a file and from a pipe alike.
echo
printf '\x80\xfb\x00' > bomb.zez
for _ in $(seq "$bomb_runs_log2"); do cat bomb.zez bomb.zez > bomb.twice; mv bomb.twice bomb.zez; done
printf '\x80\xff\x80\xff' >> bomb.zez
unpacked=$((251 << bomb_runs_log2))
echo "zorez-unpack: a stream of $(mib "$(stat -c %s bomb.zez)") unpacking to $unpacked bytes"
goal=16384  # KiB
over=false
for source in file pipe; do
  if [ $source = file ]; then
    figures=$(/usr/bin/time -f '%M %e' "$unpack" bomb.zez bomb.out 2>&1 >/dev/null | tail -1)
  else
    figures=$(cat bomb.zez | /usr/bin/time -f '%M %e' "$unpack" /dev/stdin bomb.out 2>&1 >/dev/null | tail -1)
  fi
  [ "$(stat -c %s bomb.out)" -eq "$unpacked" ] || { echo "  from a $source: the output is not $unpacked bytes"; exit 1; }
  rm -f bomb.out
  read -r peak seconds <<< "$figures"
  printf '  from a %s: peak memory %s KiB (the goal: under %s KiB), %s s\n' $source "$peak" $goal "$seconds"
  [ "$peak" -lt $goal ] || over=true
done
rm -f bomb.zez
if $over; then echo "zorez-unpack's peak memory is over the goal"; exit 1; fi

echo
if $quick; then "$here/unpack.sh" --quick "$build"; else "$here/unpack.sh" "$build"; fi
