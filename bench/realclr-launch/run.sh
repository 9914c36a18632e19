#!/usr/bin/env bash
# The managed road on the real CLR (Mono for Windows, see build-tools/mono-runtime.sh): the median
# time from process start to the first line of the product's entry method, launcher (managed core
# road, non-interactive) against the same program started directly under Wine's mscoree, and
# against the floor of the launcher's design (realclr-launch/Floor.cs: the "Entryway" domain with the
# launcher's setup, then the call in it, as `Floor.exe`), side by side in one run, for both builds
# in the runtime prefix. Also the setup times of the runtime.
# Usage: bash bench/realclr-launch/run.sh [RUNS]   (default 20). Builds first unless QUOR_BENCH_NO_BUILD=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"
runs=${1:-20}

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi

mkdir -p build/bench
. build-tools/wine-mono-env.sh "$here/build/bench"
. tests/support/winerun/winerun.sh
quor_netfx_keys
status=0
for preset in $(quor_runnable_presets); do
  dir="$here/build/$preset"
  if [ "$preset" = mingw-x64 ]; then launcher=StavrikTestRunner64.exe; else launcher=StavrikTestRunner32.exe; fi
  echo "managed road on the real CLR, $preset:"
  timeout 1800 wine "$dir/QuorRealClrLaunchBench.exe" "$runs" "$(quor_win "$here/build/bench/realclr-stamp-$preset.txt")" \
    "$(quor_win "$dir/$launcher")" "$(quor_win "$dir/realclr-bench/BenchApp.exe")" "$(quor_win "$dir/realclr-bench/Floor.exe")" >"$here/build/bench/realclr-launch-$preset.txt" 2>&1 || status=1
  tr -d '\r' <"$here/build/bench/realclr-launch-$preset.txt"
done
wineserver -k >/dev/null 2>&1 || true
echo "runtime setup (build/deps/mono/BUILD-INFO):"
sed 's/^/  /' build/deps/mono/BUILD-INFO
exit $status
