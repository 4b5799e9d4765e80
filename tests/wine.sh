#!/usr/bin/env bash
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
[ -x "$runner" ] || { echo "missing: $runner (apt-get install -y wine64)"; exit 1; }

# A fresh Wine prefix, made before the tests so that its first-start
# chatter does not land in their captured output.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEPREFIX="$scratch/wine"
"$runner" wineboot --init >/dev/null 2>&1 || true

export ZOREZ_TEST_RUNNER="$runner"
export ZOREZ_TEST_ZOREZ="$windows/src/zorez.exe"
export ZOREZ_TEST_UNPACK="$windows/depack/zorez-unpack.exe"
"$linux/tests/cli_tests"
"$linux/tests/unpack_tests"
