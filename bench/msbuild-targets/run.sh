#!/usr/bin/env bash
# MSBuild targets benchmark: a no-change xbuild of the package test's project with the package's
# targets imported (its launcher up to date) against the same project without them, side by side,
# round by round in one run: what the targets add to a build that changes nothing.
# Usage: bench/msbuild-targets/run.sh [RUNS]   (wants build-tools/build.sh's package in build/nuget/feed)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-10}
# A look in a few minutes (bench/run-all.sh --quick).
[ -n "${1:-}" ] || [ "${QUOR_BENCH_QUICK:-0}" != 1 ] || runs=3
feed="$root/build/nuget/feed"
[ -n "$(ls "$feed"/Quorvex.Launcher.*.nupkg 2>/dev/null)" ] || { echo "run build-tools/build.sh first: no package in $feed" >&2; exit 1; }
. "$root/build-tools/wine-env.sh" "$root/build/mingw-x64"
python3 "$here/bench.py" "$root" "$feed" "$root/build/bench-msbuild-targets" "$runs"
