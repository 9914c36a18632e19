#!/usr/bin/env bash
# Native launch: the median time from process start to the native target's export being called,
# launcher against a minimal loader, side by side in one run, for both builds in one Wine prefix;
# then the size of each launcher. Two more loaders add the launcher's first start-up steps one at a
# time (window-station check; then the COM apartment), showing what each costs. The last of them,
# with user32 loaded and a COM apartment entered, does what the launcher cannot do without: it is the
# floor the launcher is judged by (goal: at most 1.10 times it); the minimal loader stays for comparison.
# Usage: bash bench/native-launch/run.sh [RUNS]   (default 30)
# Builds first unless QUOR_BENCH_NO_BUILD=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"
runs=${1:-30}
# A look in a few minutes (bench/run-all.sh --quick).
[ -n "${1:-}" ] || [ "${QUOR_BENCH_QUICK:-0}" != 1 ] || runs=8

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi

# The launcher is a GUI program whose splash thread needs a display, as on a desktop.
. build-tools/display.sh
. bench/figure.sh
quor_ensure_display || exit 1

mkdir -p build/bench
. build-tools/wine-env.sh "$here/build/bench"
. tests/support/winerun/winerun.sh
status=0
for preset in $(quor_runnable_presets); do
  dir="$here/build/$preset"
  if [ "$preset" = mingw-x64 ]; then launcher=StavrikTestRunner64.exe; else launcher=StavrikTestRunner32.exe; fi
  echo "native launch, $preset (Wine $(wine --version 2>/dev/null)):"
  # Output goes to a file: a pipe would stay open through Wine's server.
  timeout 900 wine "$dir/QuorNativeLaunchBench.exe" "$runs" "$(quor_win "$dir/$launcher")" "$(quor_win "$dir/QuorMinimalLoader.exe")" \
    "$(quor_win "$dir/QuorBenchTarget.dll")" RecordCall "$(quor_win "$here/build/bench/call-stamp-$preset.bin")" \
    "$(quor_win "$dir/QuorStepWindowStation.exe")" "$(quor_win "$dir/QuorStepWindowStationCom.exe")" \
    >"$here/build/bench/native-launch-$preset.txt" 2>&1 || status=1
  tr -d '\r' <"$here/build/bench/native-launch-$preset.txt"
done
wineserver -k >/dev/null 2>&1 || true

echo "launcher sizes (goal: under 1 MiB of code before the managed core and splash images):"
printf '  %-24s %12s %12s %12s\n' file "file bytes" ".text bytes" ".rsrc bytes"
for pair in x86_64:build/mingw-x64/StavrikTestRunner64.exe i686:build/mingw-x86/StavrikTestRunner32.exe; do
  exe=${pair#*:}
  [ -f "$exe" ] || continue
  section() {
    local hex
    hex=$("${pair%%:*}-w64-mingw32-objdump" -h "$exe" | awk -v name="$1" '$2 == name { print $3 }')
    echo $((16#${hex:-0}))
  }
  code=$(section .text)
  verdict=missed
  [ "$code" -lt $((1024 * 1024)) ] && verdict=met
  printf '  %-24s %12s %12s %12s   code goal %s\n' "$(basename "$exe")" "$(stat -c %s "$exe")" "$code" "$(section .rsrc)" "$verdict"
  case $exe in *64.exe) build=mingw-x64 ;; *) build=mingw-x86 ;; esac
  quor_figure code-size-vs-1-mib "$build" "$code" $((1024 * 1024)) bytes 1 1.0
done
exit $status
