#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The build integration with many assets: a full build of 1,000 and of
# 5,000 C assets (each a .c and a .h) through zorez_add_asset under Ninja
# and Unix Makefiles and through zorez.mk, each against the packer alone
# run once per asset at the same parallelism: with no build tool (xargs
# -P), and from a rule of the same build tool that runs only the packer
# (for CMake's Makefiles, a Makefile's pattern rule); zorez.mk with every
# form, as a Makefile gets it that names none, and with ZOREZ_FORMS = c; a
# no-op rebuild under Ninja; and CMake's configure time per asset, for the
# assets added one call each and as one folder.
#
# The machine may be busy with other work: each round builds every side
# once, one after the other, each from nothing, so that a change of load
# falls on all of them alike; the figures are the medians over the rounds,
# each ratio the ratio of two medians, with the least and the most that
# ratio was in one round beside it. The load average is printed before
# and after.
#
#   bench/assets.sh [--quick] [-j <jobs>] [-r <rounds>] [build folder]
#
# --quick runs 50 and 250 assets once, only to prove the script still
# works; else 7 rounds. Needs cmake, ninja and GNU make.
set -euo pipefail

quick=false
jobs=6
rounds=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=true; shift ;;
    -j) jobs=$2; shift 2 ;;
    -r) rounds=$2; shift 2 ;;
    *) break ;;
  esac
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/figures.sh"
build=$(cd "${1:-$here/../build}" && pwd)
zorez=$build/src/zorez
asset=$build/src/zorez-asset
corpus=$build/bench/zorez-synthetic
mk=$here/../make/zorez.mk
for tool in cmake ninja make split "$zorez" "$asset" "$corpus"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorez-assets.XXXXXX")
trap 'rm -rf "$work"' EXIT

if $quick; then counts=(50 250) runs=1; else counts=(1000 5000) runs=7; fi
runs=${rounds:-$runs}

now() { date +%s.%N; }
# seconds since $1
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# project <count>: a folder of <count> assets of 100 to 1,600 bytes of
# graphics-like data, with a CMakeLists.txt of one call per asset
# (lists/one), one of the folder (lists/folder) and a Makefile.
project() {
  local n=$1 dir=$work/$1
  mkdir -p "$dir/assets" "$dir/lists/one" "$dir/lists/folder" "$dir/make" "$dir/make-c"
  "$corpus" graphics $((n * 1600)) "$dir/all.bin"
  split -b 1600 -a 5 -d --additional-suffix=.bin "$dir/all.bin" "$dir/assets/a"
  rm "$dir/all.bin"
  # Sizes of their own: each asset cut to 100 + (its number * 37) % 1500.
  local i=0 f
  for f in "$dir"/assets/a*.bin; do
    truncate -s $((100 + (i * 37) % 1500)) "$f"
    i=$((i + 1))
  done
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(many LANGUAGES NONE)"
    echo "find_package(zorez CONFIG REQUIRED)"
    for f in "$dir"/assets/a*.bin; do
      local name
      name=$(basename "$f" .bin)
      echo "zorez_add_asset($name INPUT \${CMAKE_CURRENT_SOURCE_DIR}/../../assets/$name.bin FORM c)"
    done
    echo "zorez_asset_sources(all)"
    echo "add_custom_target(assets ALL DEPENDS \${all})"
  } > "$dir/lists/one/CMakeLists.txt"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(many LANGUAGES NONE)"
    echo "find_package(zorez CONFIG REQUIRED)"
    echo "zorez_add_assets(FOLDER ../../assets FORM c SOURCES all)"
    echo "add_custom_target(assets ALL DEPENDS \${all})"
  } > "$dir/lists/folder/CMakeLists.txt"
  {
    echo "ZOREZ_ASSET = $asset"
    echo "include $mk"
    echo "vpath %.bin ../assets"
    printf 'all:'
    for f in "$dir"/assets/a*.bin; do
      local name
      name=$(basename "$f" .bin)
      printf ' zorez/%s.c zorez/%s.h' "$name" "$name"
    done
    echo
  } > "$dir/make/Makefile"
  { echo "ZOREZ_FORMS = c"; cat "$dir/make/Makefile"; } > "$dir/make-c/Makefile"
  # The packer alone, from make and from Ninja.
  mkdir -p "$dir/plain-make" "$dir/plain-ninja"
  {
    echo "vpath %.bin ../assets"
    # as zorez.mk does: the inputs' suffix is a kind of file of its own,
    # which spares make its search of the built-in rules for each input
    echo "%.bin:"
    echo "out/%.c: %.bin ; @$zorez \$< \$@ 0 2"
    printf 'all:'
    for f in "$dir"/assets/a*.bin; do
      printf ' out/%s.c' "$(basename "$f" .bin)"
    done
    echo
  } > "$dir/plain-make/Makefile"
  {
    echo "rule pack"
    echo "  command = $zorez \$in \$out 0 2 > /dev/null"
    for f in "$dir"/assets/a*.bin; do
      echo "build out/$(basename "$f" .bin).c: pack ../assets/$(basename "$f")"
    done
  } > "$dir/plain-ninja/build.ninja"
}

# configure <list folder> <build folder> <generator>: prints the seconds
configure() {
  local start
  start=$(now)
  cmake -G "$3" -S "$1" -B "$2" -Dzorez_DIR="$build" >/dev/null
  since "$start"
}

# timed <command...>: runs it quietly, prints the seconds
timed() {
  local start
  start=$(now)
  "$@" >/dev/null
  since "$start"
}

# fresh <folder to empty> <command...>: the seconds of one run of the
# command from an empty <folder> (what the build makes)
fresh() {
  local folder=$1
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  timed "$@"
}

# spread <name> <floor name>: the least and the most ratio of one round
spread() {
  local -n a=$1 b=$2
  local i out=()
  for ((i = 0; i < ${#a[@]}; i++)); do out+=("$(ratio "${a[i]}" "${b[i]}")"); done
  least_most "${out[@]}"
}

printf 'Assets in C form, %d jobs, %d rounds; each figure is the median wall seconds over the rounds (each\nround runs every side once, from nothing), each ratio that of two medians, with the least and the most\nratio of a single round in brackets.\n' "$jobs" "$runs"
printf 'load average before: %s (%d cores)\n' "$(load)" "$(nproc)"
declare -A per_asset_one per_asset_folder
for n in "${counts[@]}"; do
  project "$n"
  dir=$work/$n
  configure "$dir/lists/one" "$dir/ninja" Ninja >/dev/null
  configure "$dir/lists/one" "$dir/makefiles" "Unix Makefiles" >/dev/null
  floor=() plain_make=() plain_ninja=() ninja=() makefiles=() mk_build=() mk_c=() noop=() c_ninja=() c_folder=()
  for ((r = 0; r < runs; r++)); do
    floor+=("$(cd "$dir" && fresh floor sh -c "cd floor && ls ../assets | sed 's/\\.bin\$//' | xargs -P $jobs -I{} '$zorez' ../assets/{}.bin {}.c 0 2")")
    plain_ninja+=("$(cd "$dir/plain-ninja" && fresh out ninja -j "$jobs")")
    ninja+=("$(fresh "$dir/ninja/zorez" ninja -C "$dir/ninja" -j "$jobs")")
    noop+=("$(timed ninja -C "$dir/ninja" -j "$jobs")")
    plain_make+=("$(cd "$dir/plain-make" && fresh out make -j "$jobs")")
    makefiles+=("$(fresh "$dir/makefiles/zorez" cmake --build "$dir/makefiles" -j "$jobs")")
    mk_build+=("$(cd "$dir/make" && fresh zorez make -j "$jobs")")
    mk_c+=("$(cd "$dir/make-c" && fresh zorez make -j "$jobs")")
    rm -rf "$dir/ninja-one" "$dir/ninja-folder"
    c_ninja+=("$(configure "$dir/lists/one" "$dir/ninja-one" Ninja)")
    c_folder+=("$(configure "$dir/lists/folder" "$dir/ninja-folder" Ninja)")
  done
  m_floor=$(median "${floor[@]}") m_plain_ninja=$(median "${plain_ninja[@]}") m_plain_make=$(median "${plain_make[@]}")
  m_ninja=$(median "${ninja[@]}") m_makefiles=$(median "${makefiles[@]}") m_mk=$(median "${mk_build[@]}")
  m_mk_c=$(median "${mk_c[@]}")
  m_noop=$(median "${noop[@]}") m_c_ninja=$(median "${c_ninja[@]}") m_c_folder=$(median "${c_folder[@]}")
  printf '\n%d assets                              seconds  /xargs  /same tool\n' "$n"
  printf '  packer alone, xargs -P %d           %8s\n' "$jobs" "$m_floor"
  printf '  packer alone, Ninja                %8s  %5sx\n' "$m_plain_ninja" "$(ratio "$m_plain_ninja" "$m_floor")"
  printf '  packer alone, make                 %8s  %5sx\n' "$m_plain_make" "$(ratio "$m_plain_make" "$m_floor")"
  printf '  zorez_add_asset, Ninja             %8s  %5sx  %5sx  [%s]\n' "$m_ninja" "$(ratio "$m_ninja" "$m_floor")" \
    "$(ratio "$m_ninja" "$m_plain_ninja")" "$(spread ninja plain_ninja)"
  printf '  zorez_add_asset, Unix Makefiles    %8s  %5sx  %5sx  [%s]\n' "$m_makefiles" "$(ratio "$m_makefiles" "$m_floor")" \
    "$(ratio "$m_makefiles" "$m_plain_make")" "$(spread makefiles plain_make)"
  printf '  zorez.mk                           %8s  %5sx  %5sx  [%s]\n' "$m_mk" "$(ratio "$m_mk" "$m_floor")" \
    "$(ratio "$m_mk" "$m_plain_make")" "$(spread mk_build plain_make)"
  printf '  zorez.mk, ZOREZ_FORMS = c          %8s  %5sx  %5sx  [%s]\n' "$m_mk_c" "$(ratio "$m_mk_c" "$m_floor")" \
    "$(ratio "$m_mk_c" "$m_plain_make")" "$(spread mk_c plain_make)"
  printf '  no-op rebuild, Ninja               %8s  (the goal at 5000: under 0.2)\n' "$m_noop"
  printf '  configure, one call per asset      %8s  (%s ms an asset)\n' "$m_c_ninja" \
    "$(awk -v t="$m_c_ninja" -v n="$n" 'BEGIN { printf "%.3f", t * 1000 / n }')"
  printf '  configure, zorez_add_assets        %8s  (%s ms an asset)\n' "$m_c_folder" \
    "$(awk -v t="$m_c_folder" -v n="$n" 'BEGIN { printf "%.3f", t * 1000 / n }')"
  per_asset_one[$n]=$m_c_ninja
  per_asset_folder[$n]=$m_c_folder
  rm -rf "$dir"
done
small=${counts[0]} large=${counts[1]}
printf '\nConfigure time an asset at %d against %d assets (1.00: linear): one call each %s, folder %s\n' \
  "$large" "$small" \
  "$(awk -v a="${per_asset_one[$large]}" -v b="${per_asset_one[$small]}" -v m="$large" -v n="$small" 'BEGIN { printf "%.2f", (a / m) / (b / n) }')" \
  "$(awk -v a="${per_asset_folder[$large]}" -v b="${per_asset_folder[$small]}" -v m="$large" -v n="$small" 'BEGIN { printf "%.2f", (a / m) / (b / n) }')"
printf 'load average after: %s\n' "$(load)"
