# SPDX-License-Identifier: Zlib
# Shared by the target benchmarks (z80.sh, vdp.sh, 6502.sh, 6502_ppu.sh,
# 6502_step.sh, sm83.sh), sourced, not run. It makes the inputs once: the
# corpus of real files (real_corpus.sh)
# and one stream set per token shape, all packed by the built zorez in
# binary form; then it times them with the routine's own counter and
# prints, per routine, the cost of each output byte on each corpus file,
# their geometric mean, the cost of each shape, and a + b * n fitted to
# the short runs, to the long runs and to the literal stretches.
#
# A target script supplies one function and calls two:
#   bench_inputs <zorez> <work folder> <quick: 0 or 1>
#   bench_report <title> <unit> <counter> [<reference cost a byte> <its name>]
# where `<counter> <stream.zez>` prints the cycles of a whole run of its
# harness that unpacks that stream (the harness's own cost cancels out:
# every figure is a difference between two runs). Pieces of a corpus file
# are at most bench_piece bytes, so that stream and output fit together in
# a 64 KiB machine.

bench_piece=16384
bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The harnesses, one source file each, which the figure tests assemble too.
bench_harness=$(cd "$bench_here/../../tests/harness" && pwd)

# bench_setup <cpu folder> <install hint> <tool>... -- <the script's arguments>
# reads the arguments every target script takes, [--quick] [build folder]:
# sets quick (0 or 1), build (the build folder, absolute) and depack (the
# routines' folder in depack/); stops, naming the hint, where a tool is
# missing.
bench_setup() {
  local cpu=$1 hint=$2
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    command -v "$1" >/dev/null || { echo "missing: $1 ($hint)"; exit 1; }
    shift
  done
  [ $# -gt 0 ] && shift
  quick=0
  if [ "${1:-}" = --quick ]; then quick=1; shift; fi
  depack=$(cd "$bench_here/../../depack/$cpu" && pwd)
  build=$(cd "${1:-$bench_here/../../build}" && pwd)
}

# bench_pack <zorez> <input> <stream>
bench_pack() {
  "$1" "$2" "$3" 0 3 >/dev/null || { echo "zorez failed on $2" >&2; return 1; }
}

# bench_need_ihx: stops unless the tests' Intel HEX writer, which
# bench_ihx runs, is built in the build folder
bench_need_ihx() {
  [ -x "$build/tests/write_ihx" ] || { echo "missing: $build/tests/write_ihx (cmake --build $build --target write_ihx)"; exit 1; }
}

# bench_ihx <binary> <address> <output>: the binary as Intel HEX loaded at
# the address, for simulators that take that form, written as the tests
# write theirs
bench_ihx() {
  "$build/tests/write_ihx" "$1" "$2" "$3"
}

# bench_bytes <awk program that prints byte values in decimal, one a line>
# <output file>
bench_bytes() {
  LC_ALL=C awk "BEGIN { $1 }" | LC_ALL=C awk '{ printf "%c", $1 + 0 }' > "$2"
}

# The shapes. Each is a unit repeated: a unit differs from its
# neighbours, so the stream holds the unit's tokens once for each unit.
#   run n:       n bytes of one value (0x41 and 0x42 by turns)
#   literals n:  n literals (1 to 127 over and over), then a run of 2 (0xc1
#                and 0xc2 by turns); the run of 2's own cost is taken off
#   escape:      one 0x80, then a run of 2, whose cost is taken off
# The cost of a shape is the difference between the runs over
# bench_units_many and bench_units_few units, divided by the difference.
bench_units_few=2
bench_units_many=10

# bench_shape_unit <kind> <n> <units>: the awk statements of the input
bench_shape_unit() {
  case $1 in
    run) echo "for (u = 0; u < $3; u++) for (i = 0; i < $2; i++) print 65 + u % 2" ;;
    literals) echo "for (u = 0; u < $3; u++) { for (i = 0; i < $2; i++) print 1 + i % 127; print 193 + u % 2; print 193 + u % 2 }" ;;
    escape) echo "for (u = 0; u < $3; u++) { print 128; print 193 + u % 2; print 193 + u % 2 }" ;;
  esac
}

# bench_inputs <zorez> <work folder> <quick>
bench_inputs() {
  local zorez=$1 work=$2 quick=$3 file name piece runs literals
  mkdir -p "$work/corpus" "$work/pieces" "$work/shapes"
  : > "$work/corpus.list"
  : > "$work/shapes.list"
  bench_bytes "" "$work/empty.bin"
  bench_pack "$zorez" "$work/empty.bin" "$work/empty.zez"

  if "$bench_here/real_corpus.sh" "$work/corpus" 2> "$work/corpus.err"; then
    for file in "$work"/corpus/*; do
      name=$(basename "$file")
      split -b $bench_piece -d -a 2 "$file" "$work/pieces/$name."
      local list="$name $(wc -c < "$file")"
      for piece in "$work/pieces/$name".??; do
        bench_pack "$zorez" "$piece" "$piece.zez"
        list+=" $piece.zez"
      done
      echo "$list" >> "$work/corpus.list"
    done
  else
    echo "no corpus: $(cat "$work/corpus.err")"
  fi

  if [ "$quick" = 1 ]; then
    runs="2 3 4 16 64 251"; literals="1 8 64"
  else
    runs="$(seq -s ' ' 2 20) 32 64 128 251"; literals="$(seq -s ' ' 0 16) 64"
  fi
  local kind n units shape
  for shape in $(for n in $runs; do echo run:$n; done; for n in $literals; do echo literals:$n; done; echo escape:1); do
    kind=${shape%:*}; n=${shape#*:}
    for units in $bench_units_few $bench_units_many; do
      bench_bytes "$(bench_shape_unit "$kind" "$n" "$units")" "$work/shapes/$kind$n.$units.bin"
      bench_pack "$zorez" "$work/shapes/$kind$n.$units.bin" "$work/shapes/$kind$n.$units.zez"
    done
    echo "$kind $n" >> "$work/shapes.list"
  done
}

# bench_shape_cost <work> <counter> <kind> <n>: the cost of one unit
bench_shape_cost() {
  local few many
  few=$("$2" "$1/shapes/$3$4.$bench_units_few.zez")
  many=$("$2" "$1/shapes/$3$4.$bench_units_many.zez")
  awk -v a="$few" -v b="$many" -v d=$((bench_units_many - bench_units_few)) 'BEGIN { printf "%.2f", (b - a) / d }'
}

# bench_report <title> <unit> <counter> [<reference a byte> <its name>]
bench_report() {
  local title=$1 unit=$2 counter=$3 reference=${4:-} reference_name=${5:-} work=$bench_work
  local empty line name bytes total piece kind n cost separator
  : > "$work/per_file"
  empty=$("$counter" "$work/empty.zez")
  echo "$title"
  [ -n "$reference" ] && echo "  for scale: $reference_name copies at $reference $unit a byte"
  if [ -s "$work/corpus.list" ]; then
    printf '  %-30s %7s %12s %10s\n' "corpus file" bytes "$unit" "$unit/byte"
    while read -r line; do
      set -- $line
      name=$1; bytes=$2; shift 2
      total=0
      for piece in "$@"; do
        total=$((total + $("$counter" "$piece") - empty))
      done
      awk -v name="$name" -v b="$bytes" -v t="$total" -v r="$reference" -v rn="$reference_name" 'BEGIN {
        printf "  %-30s %7d %12d %10.2f", name, b, t, t / b
        if (r != "") printf "  (%.2f times %s)", t / b / r, rn
        printf "\n"
      }'
      echo "$name $bytes $total" >> "$work/per_file"
    done < "$work/corpus.list"
    awk '{ s += log($3 / $2); n++ } END { printf "  %-30s %7s %12s %10.2f\n", "geometric mean", "", "", exp(s / n) }' "$work/per_file"
  fi

  separator=$(bench_shape_cost "$work" "$counter" run 2)
  printf '  %-30s %10s\n' "shape" "$unit"
  : > "$work/fit_run"; : > "$work/fit_longrun"; : > "$work/fit_literals"; : > "$work/per_shape"
  while read -r kind n; do
    cost=$(bench_shape_cost "$work" "$counter" "$kind" "$n")
    case $kind in
      run) printf '  %-30s %10s\n' "run of $n" "$cost"
        if [ "$n" -le 20 ]; then echo "$n $cost" >> "$work/fit_run"; else echo "$n $cost" >> "$work/fit_longrun"; fi ;;
      literals)
        cost=$(awk -v c="$cost" -v s="$separator" 'BEGIN { printf "%.2f", c - s }')
        if [ "$n" -eq 0 ]; then
          printf '  %-30s %10s  (runs back to back: the baseline)\n' "literal stretch of 0" "$cost"
        else
          printf '  %-30s %10s\n' "literal stretch of $n" "$cost"
        fi
        [ "$n" -gt 0 ] && echo "$n $cost" >> "$work/fit_literals" ;;
      escape)
        cost=$(awk -v c="$cost" -v s="$separator" 'BEGIN { printf "%.2f", c - s }')
        printf '  %-30s %10s\n' "escape" "$cost" ;;
    esac
    echo "$kind $n $cost" >> "$work/per_shape"
  done < "$work/shapes.list"
  for kind in run longrun literals; do
    [ -s "$work/fit_$kind" ] || continue
    awk -v kind="$kind" -v unit="$unit" '
      { x[NR] = $1; y[NR] = $2; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
      END {
        n = NR
        if (n < 2) exit
        b = n * sxx == sx * sx ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx)
        a = (sy - b * sx) / n
        for (i = 1; i <= n; i++) { e = y[i] - a - b * x[i]; if (e < 0) e = -e; if (e > worst) worst = e }
        printf "  %-30s %.2f + %.2f * n %s (off by %.2f at most)\n", \
          (kind == "run" ? "runs of 2 to 20, fitted" : kind == "longrun" ? "runs of 32 to 251, fitted" : "literal stretches, fitted"), a, b, unit, worst
      }' "$work/fit_$kind"
  done
  if [ -n "${bench_tag:-}" ]; then
    cp "$work/per_file" "$work/result.$bench_tag.files"
    cp "$work/per_shape" "$work/result.$bench_tag.shapes"
  fi
}

# bench_compare <tag a> <tag b> <title>: routine b against routine a (both
# reported with bench_tag set to their tag), file by file and shape by
# shape; a shape where b is dearer is marked.
bench_compare() {
  local work=$bench_work
  echo "$3"
  if [ -s "$work/result.$1.files" ]; then
    printf '  %-30s %10s\n' "corpus file" "$2 / $1"
    join <(sort "$work/result.$1.files") <(sort "$work/result.$2.files") | sort \
      | awk '{ printf "  %-30s %10.3f\n", $1, $5 / $3; s += log($5 / $3); n++ }
             END { if (n) printf "  %-30s %10.3f\n", "geometric mean", exp(s / n) }'
  fi
  printf '  %-30s %10s %10s\n' "shape" "$1" "$2"
  paste "$work/result.$1.shapes" "$work/result.$2.shapes" \
    | awk '{ label = $1 == "escape" ? "escape" : ($1 == "run" ? "run of " : "literal stretch of ") $2
             printf "  %-30s %10.2f %10.2f%s\n", label, $3, $6, ($6 > $3 ? "  dearer" : "") }'
}

# bench_floor <tag> <unit> <literal> <run fixed> <run a byte> <escape>
# [<first run less> [<run fixed> <run a byte> [<literal> <run more>
# <escape more>]]]: routine <tag>'s figures (reported with bench_tag set)
# against the floor that bench/floors.md works out for its CPU: a literal
# costs <literal>, a run of n <run fixed> + <run a byte> * n (or, where a
# second way of storing a run is given, the lesser of the two; the first
# run of a stream <first run less> less, 0 unless given), an escape
# <escape> (the end marker nothing). Where a second way of copying the
# literals is given, a literal costs its <literal> that way and each run
# and escape <run more> and <escape more> more, and a stream's floor is
# the lesser of its two sums. Prints the ratio on each run of 8 or more
# (a run among runs, so not a stream's first), on each corpus file (its
# streams walked token by token for their floor) and their geometric
# mean.
bench_floor() {
  local tag=$1 unit=$2 literal=$3 fixed=$4 per=$5 escape=$6 first=${7:-0} work=$bench_work line name bytes total piece floor
  local fixed2=${8:-$4} per2=${9:-$5} literal2=${10:-$3} runmore=${11:-0} escapemore=${12:-0}
  local runs="$4 + $5 * n" firstnote="" othernote=""
  [ $# -ge 9 ] && runs="the lesser of $4 + $5 * n and $8 + $9 * n"
  if [ "$first" != 0 ]; then firstnote=" ($first less for a stream's first run)"; fi
  if [ $# -ge 12 ]; then othernote="; or a literal $literal2, each run $runmore and each escape $escapemore more, the lesser for each stream"; fi
  echo "$tag against the floor (a literal $literal, a run of n $runs$firstnote, an escape $escape $unit$othernote)"
  awk -v f="$fixed" -v p="$per" -v f2="$fixed2" -v p2="$per2" '$1 == "run" && $2 >= 8 {
      floor = f + p * $2
      if (f2 + p2 * $2 < floor) floor = f2 + p2 * $2
      printf "  %-30s %10.2f %10.2f %8.3f\n", "run of " $2, $3, floor, $3 / floor
      if ($3 / floor > worst) worst = $3 / floor
    }
    END { printf "  %-30s %10s %10s %8.3f\n", "runs of 8 or more, at worst", "", "", worst }' "$work/result.$tag.shapes"
  [ -s "$work/result.$tag.files" ] || return 0
  : > "$work/floor.$tag"
  while read -r line; do
    set -- $line
    name=$1; bytes=$2; shift 2
    floor=0
    for piece in "$@"; do
      floor=$(od -An -v -tu1 "$piece" | LC_ALL=C awk -v l="$literal" -v f="$fixed" -v p="$per" -v f2="$fixed2" -v p2="$per2" -v e="$escape" -v d="$first" -v l2="$literal2" -v rm="$runmore" -v em="$escapemore" -v s="$floor" '
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        END {
          runs = 0; a = 0; other = 0
          for (i = 0; i < n;) {
            if (b[i] != 128) { a += l; other += l2; i++ }
            else if (b[i + 1] == 0) { a += e; other += e + em; i += 2 }
            else if (b[i + 1] == 255) break
            else {
              r = f + p * b[i + 1]
              if (f2 + p2 * b[i + 1] < r) r = f2 + p2 * b[i + 1]
              r -= (runs++ == 0 ? d : 0)
              a += r; other += r + rm; i += 3
            }
          }
          printf "%.2f", s + (other < a ? other : a)
        }')
    done
    total=$(awk -v n="$name" '$1 == n { print $3 }' "$work/result.$tag.files")
    echo "$name $bytes $total $floor" >> "$work/floor.$tag"
  done < "$work/corpus.list"
  awk '{ printf "  %-30s %10.2f %10.2f %8.3f\n", $1, $3 / $2, $4 / $2, $3 / $4; s += log($3 / $4); n++ }
       END { printf "  %-30s %10s %10s %8.3f\n", "corpus, geometric mean", "", "", exp(s / n) }' "$work/floor.$tag"
}
