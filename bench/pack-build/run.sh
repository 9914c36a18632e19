#!/usr/bin/env bash
# Pack build benchmark: LauncherPack build under Wine against Info-ZIP's zip -r -q at the same
# compression level, natively, on one folder of 2,000 files and about 200 MB, side by side in one run;
# then the peak memory of a build of one sparse 1.9 GiB file.
# Usage: bench/pack-build/run.sh [mingw-x64|mingw-x86] [rounds] [level]   (no build: each this machine
# runs; rounds default 3, 2 with QUOR_BENCH_QUICK=1)
# (LAUNCHERPACK=path measures another LauncherPack.exe of the same build, such as an older one.)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# = 0 ]; then
  . "$root/build-tools/wine-loader.sh"
  status=0
  for preset in $(quor_runnable_presets); do bash "$0" "$preset" || status=1; done
  exit $status
fi
preset=$1
rounds=${2:-3}
[ -n "${2:-}" ] || [ "${QUOR_BENCH_QUICK:-0}" != 1 ] || rounds=2
level=${3:-6}
build="$root/build/$preset"
work="$root/build/bench-pack-build/$preset"
mkdir -p "$work"
tool=${LAUNCHERPACK:-$build/LauncherPack.exe}
[ -x "$tool" ] || { echo "build $preset first" >&2; exit 1; }
. "$root/build-tools/wine-env.sh" "$build"
QUOR_BENCH_BUILD=$preset python3 "$here/bench.py" "$tool" "$work" "$rounds" "$level"
