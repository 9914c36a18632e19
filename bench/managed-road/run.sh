#!/usr/bin/env bash
# Managed road: the median time from process start to the target method being called, the launcher
# against a minimal host (QuorMinimalHost.exe) making the same hosting calls, both on the test
# runtime of the tests (an mscoree.dll of their own) with the same scenario, side by side in one
# run, for both builds. The interactive launch (its splash shown) is held against the minimal host
# that also shows the splash image in a layered window of a thread of its own and hands that window
# over (QuorMinimalHost.exe -window); the launch with NoSplash NonInteractive against the plain one.
# The test runtime itself notes the moment the target is reached.
# Usage: bash bench/managed-road/run.sh [RUNS]   (default 30); builds first unless QUOR_BENCH_NO_BUILD=1.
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

bench="$here/build/bench-managed-road"
mkdir -p "$bench/logs"
. build-tools/wine-env.sh "$bench"
sh tests/support/testclr/install.sh "$WINEPREFIX" x64 build/mingw-x64/tests/support/testclr/bin/mscoree.dll >/dev/null
[ "${QUOR_RUNS_I386:-1}" = 0 ] || sh tests/support/testclr/install.sh "$WINEPREFIX" x86 build/mingw-x86/tests/support/testclr/bin/mscoree.dll >/dev/null
bash tests/e2e/clrhost/registry.sh "$bench" none.exe none.exe >/dev/null
export QUOR_TESTCLR_SCENARIO
QUOR_TESTCLR_SCENARIO=$(winepath -w "$here/bench/managed-road/scenario.json")
export QUOR_TESTCLR_TIMING=1

# One run: the microseconds the test runtime logged, or nothing when the target was not reached.
measure() {
  local log="$bench/logs/$1.log"
  shift
  rm -f "$log"
  QUOR_TESTCLR_LOG=$(winepath -w "$log") wine "$@" </dev/null >/dev/null 2>&1 || true
  sed -n 's/^target reached after us: //p' "$log" 2>/dev/null | head -n 1
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "none"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The fastest run: what is left when the machine's other load happened to stay out of the way.
fastest() { sort -n | head -n 1 | awk '{ print } END { if (NR == 0) print "none" }'; }

status=0
for preset in $(quor_runnable_presets); do
  dir="$here/build/$preset"
  if [ "$preset" = mingw-x64 ]; then launcher=StavrikTestRunner64.exe; else launcher=StavrikTestRunner32.exe; fi
  target=(-Launcher::Mode:InvokeMethod "-Launcher::AssemblyName:Tool, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"
          -Launcher::ClassName:Tool.Program -Launcher::MethodName:Run)
  : >"$bench/$preset.launcher" ; : >"$bench/$preset.quiet" ; : >"$bench/$preset.minimal" ; : >"$bench/$preset.window"
  # Warm-up, then the three programs in turn so that they share the machine's state.
  measure warm "$dir/QuorMinimalHost.exe" >/dev/null
  measure warm "$dir/$launcher" "${target[@]}" >/dev/null
  for i in $(seq "$runs"); do
    measure "$preset-launcher-$i" "$dir/$launcher" "${target[@]}" >>"$bench/$preset.launcher"
    measure "$preset-quiet-$i" "$dir/$launcher" "${target[@]}" -Launcher::NoSplash -Launcher::NonInteractive >>"$bench/$preset.quiet"
    measure "$preset-minimal-$i" "$dir/QuorMinimalHost.exe" >>"$bench/$preset.minimal"
    measure "$preset-window-$i" "$dir/QuorMinimalHost.exe" -window >>"$bench/$preset.window"
  done
  launcher_us=$(median <"$bench/$preset.launcher")
  quiet_us=$(median <"$bench/$preset.quiet")
  minimal_us=$(median <"$bench/$preset.minimal")
  window_us=$(median <"$bench/$preset.window")
  launcher_min=$(fastest <"$bench/$preset.quiet")
  minimal_min=$(fastest <"$bench/$preset.minimal")
  if [ "$launcher_us" = none ] || [ "$minimal_us" = none ] || [ "$quiet_us" = none ] || [ "$window_us" = none ]; then
    echo "$preset: a program never reached the target (see $bench/logs)" >&2
    status=1
    continue
  fi
  awk -v p="$preset" -v l="$launcher_us" -v q="$quiet_us" -v m="$minimal_us" -v w="$window_us" -v n="$runs" -v lf="$launcher_min" -v mf="$minimal_min" 'BEGIN {
    printf "%s (%d runs, median, process start to target called)\n", p, n
    printf "  minimal host                       %8.1f ms\n", m / 1000
    printf "  minimal host with a window         %8.1f ms\n", w / 1000
    printf "  launcher, interactive              %8.1f ms   / minimal host with a window %.3f (goal <= 1.10%s)\n", l / 1000, l / w, l / w <= 1.10 ? ", met" : ", missed"
    printf "  launcher, NoSplash NonInteractive  %8.1f ms   / minimal host %.3f (goal <= 1.10%s)\n", q / 1000, q / m, q / m <= 1.10 ? ", met" : ", missed"
    printf "  fastest runs: launcher (NoSplash NonInteractive) %.1f ms, minimal host %.1f ms, ratio %.3f\n", lf / 1000, mf / 1000, lf / mf
  }'
  quor_figure launcher-interactive-vs-minimal-host-with-window "$preset" "$launcher_us" "$window_us" us "$runs" 1.10
  quor_figure launcher-quiet-vs-minimal-host "$preset" "$quiet_us" "$minimal_us" us "$runs" 1.10
done
wineserver -k >/dev/null 2>&1 || true
exit $status
