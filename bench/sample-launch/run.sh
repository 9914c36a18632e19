#!/usr/bin/env bash
# The branded sample's start on the real CLR (Mono for Windows inside Wine): the median time from
# process start to the sample's first window, ContentViewerLauncher.exe (splash, content cache,
# managed core) against `wine ContentViewer.exe` under Wine's mscoree on the same runtime, side by
# side in one run on a private Xvfb, for each build this machine runs. Informative.
# Usage: bash bench/sample-launch/run.sh [RUNS]   (default 10). Builds first unless QUOR_BENCH_NO_BUILD=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"
runs=${1:-10}
# A look in a few minutes (bench/run-all.sh --quick).
[ -n "${1:-}" ] || [ "${QUOR_BENCH_QUICK:-0}" != 1 ] || runs=3

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi
unset DISPLAY
. build-tools/display.sh
quor_ensure_display
mkdir -p build/bench-sample
. build-tools/wine-mono-env.sh "$here/build/bench-sample"
quor_netfx_keys
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1

. tests/support/winerun/winerun.sh
status=0
for preset in $(quor_runnable_presets); do
  dir=$here/build/$preset/samples
  echo "the sample to its first window on the real CLR, $preset:"
  QUOR_BENCH_BUILD=$preset python3 bench/sample-launch/measure.py "$runs" "Content Viewer" "Starting Quorvex Content Viewer" \
    "wine ContentViewer.exe=$(quor_win "$dir/ContentViewer/ContentViewer.exe")" \
    "ContentViewerLauncher.exe=$(quor_win "$dir/ContentViewerLauncher.exe")" || status=1
done
wineserver -k >/dev/null 2>&1 || true
exit $status
