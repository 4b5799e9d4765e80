# SPDX-License-Identifier: Zlib
# Shared by the wall-clock benchmarks (run.sh, unpack.sh, assets.sh),
# sourced, not run: how they reckon and print their figures.

# ratio <a> <b>: a / b to two decimals; n/a when b is 0 (hyperfine takes
# the shell's time off, which may leave a tiny run at 0)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
# median <number>...
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# least_most <number>...: the least and the most, as least-most
least_most() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
# the load average over 1, 5 and 15 minutes
load() { cut -d' ' -f1-3 /proc/loadavg; }
# mib <bytes>: a size as people read it
mib() { if [ "$1" -ge $((1 << 20)) ]; then echo "$(($1 >> 20)) MiB"; else echo "$1 bytes"; fi; }
# medians <hyperfine CSV>: the median wall seconds of each command, in order
medians() { tail -n +2 "$1" | awk -F, '{ print $4 }'; }
