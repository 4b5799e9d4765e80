#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs the end-to-end tests against the Windows executables under Wine:
# the same expected bytes and console text as on Linux.
#
#   tests/wine.sh [Linux build folder] [Windows build folder]
#
# Needs `cmake --workflow --preset test` and `cmake --workflow --preset
# windows` first, and Debian's wine64.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "${1:-$top/build}" && pwd)
windows=$(cd "${2:-$top/build-windows}" && pwd)
runner=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
for tool in "$runner" "$server"; do
  [ -x "$tool" ] || { echo "missing: $tool (apt-get install -y wine64)"; exit 1; }
done

# A fresh Wine prefix, made before the tests so that its first-start
# chatter does not land in their captured output. The prefix's wineserver
# lingers after the last program and keeps writing into the prefix: stop
# it and wait for it before the prefix is removed, and keep the tests'
# exit status whatever the clean-up meets.
scratch=$(mktemp -d)
export WINEDEBUG=-all WINEPREFIX="$scratch/wine"
clean_up() {
  status=$?
  "$server" -k >/dev/null 2>&1 || true
  "$server" -w >/dev/null 2>&1 || true
  rm -rf "$scratch" 2>/dev/null || rm -rf "$scratch" || true
  exit "$status"
}
trap clean_up EXIT
"$runner" wineboot --init >/dev/null 2>&1 || true

export ZOREZ_TEST_RUNNER="$runner"
export ZOREZ_TEST_ZOREZ="$windows/src/zorez.exe"
export ZOREZ_TEST_UNPACK="$windows/src/zorez-unpack.exe"

# suite <test program>: runs it; a test that fails is run once more, alone.
# Wine now and then ends a program it starts with status 1 before the
# program runs (no output at all), which no test of ours can tell from a
# failure; a test that fails again, or more than three that fail, fail
# the suite.
suite() {
  local log failed
  log=$(mktemp "$scratch/log.XXXXXX")
  if "$1" 2>&1 | tee "$log"; then
    return 0
  fi
  failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\)\(, where .*\)\{0,1\}$/\1/p' "$log" | sort -u)
  if [ -z "$failed" ] || [ "$(echo "$failed" | wc -l)" -gt 3 ]; then
    return 1
  fi
  echo "=== $(basename "$1"): once more, alone: $(echo "$failed" | tr '\n' ' ')"
  "$1" --gtest_filter="$(echo "$failed" | paste -sd:)"
}

status=0
for program in cli_tests output_tests unpack_tests windows_output_tests; do
  suite "$linux/tests/$program" || status=1
done
exit "$status"
