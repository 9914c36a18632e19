#!/usr/bin/env bash
# The managed road on the real CLR (Mono for Windows, see build-tools/mono-runtime.sh): the median
# time from process start to the first line of the product's entry method, side by side in one run,
# for both builds in the runtime prefix:
#   - the launcher's managed core road, non-interactive and interactive (the splash shown, on the
#     display or a private Xvfb), and its native fallback road (required framework 4.0), each
#     against the floor of the launcher's design (Floor.cs: on a single-threaded apartment, the
#     "Entryway" domain with the launcher's setup, then the call in it), and the floor on the
#     runtime's default apartment beside it; the same launches of the program's own entry point
#     (Main, run by executing the assembly) against the floor that executes it (FloorExecute.exe);
#   - a warm start of a product with a content pack (QuorRealClrContentBench.exe, everything in the
#     cache) against the floor run from that cache folder, listing the folder's files first;
#   - the launcher against the program started directly by Wine's mscoree.
# Also the setup times of the runtime.
# Usage: bash bench/realclr-launch/run.sh [RUNS]   (default 41). Builds first unless QUOR_BENCH_NO_BUILD=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"
runs=${1:-41}
# A look in a few minutes (bench/run-all.sh --quick).
[ -n "${1:-}" ] || [ "${QUOR_BENCH_QUICK:-0}" != 1 ] || runs=7

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi

# The interactive launch shows its splash, as on a desktop.
. build-tools/display.sh
quor_ensure_display || exit 1
mkdir -p build/bench
. build-tools/wine-mono-env.sh "$here/build/bench"
. tests/support/winerun/winerun.sh
. bench/realclr-launch/content-cache.sh
quor_netfx_keys
status=0
for preset in $(quor_runnable_presets); do
  dir="$here/build/$preset"
  if [ "$preset" = mingw-x64 ]; then launcher=StavrikTestRunner64.exe; else launcher=StavrikTestRunner32.exe; fi
  launcher=$(quor_win "$dir/$launcher")
  program=$(quor_win "$dir/realclr-bench/BenchApp.exe")
  target="-Launcher::Mode:InvokeMethod \"-Launcher::AssemblyFile:$program\" -Launcher::ClassName:BenchApp -Launcher::MethodName:Run"
  # The program's own entry point: the launcher executes the assembly, as the floor that does so.
  entry="-Launcher::Mode:InvokeMethod \"-Launcher::AssemblyFile:$program\" -Launcher::ClassName:BenchApp -Launcher::MethodName:Main"
  by_name="-Launcher::Mode:InvokeMethod -Launcher::AssemblyName:BenchApp -Launcher::ClassName:BenchApp -Launcher::MethodName:Run"

  # The floor of the warm start runs from the content launcher's cache, beside the program.
  content=$(quor_win "$dir/QuorRealClrContentBench.exe")
  if ! cache=$(quor_bench_content_cache "$dir/QuorRealClrContentBench.exe" "$dir/realclr-bench/Floor.exe"); then
    echo "$preset: the content launcher left no BenchApp.exe in its cache" >&2
    status=1
    continue
  fi

  echo "managed road on the real CLR, $preset:"
  timeout 1800 wine "$dir/QuorRealClrLaunchBench.exe" "$runs" "$(quor_win "$here/build/bench/realclr-stamp-$preset.txt")" \
    peer "launcher" "\"$launcher\" -Launcher::NonInteractive $target" \
    peer "launcher, interactive" "\"$launcher\" $target" \
    peer "launcher, native fallback" "\"$launcher\" -Launcher::NonInteractive -Launcher::NetfxRequiredVersion:4.0 $target" \
    peer "floor" "\"$(quor_win "$dir/realclr-bench/Floor.exe")\" \"$program\" BenchApp Run" \
    peer "floor, multithreaded apartment" "\"$(quor_win "$dir/realclr-bench/FloorMta.exe")\" \"$program\" BenchApp Run" \
    peer "content launcher, warm" "\"$content\" -Launcher::NonInteractive -Launcher::ExpandProductContent $by_name" \
    peer "floor from the cache" "\"$(quor_win "$cache/Floor.exe")\" \"$(quor_win "$cache/BenchApp.exe")\" BenchApp Run \"$(quor_win "$cache")\"" \
    peer "launcher, entry point" "\"$launcher\" -Launcher::NonInteractive $entry" \
    peer "launcher, native fallback, entry point" "\"$launcher\" -Launcher::NonInteractive -Launcher::NetfxRequiredVersion:4.0 $entry" \
    peer "floor, executing the assembly" "\"$(quor_win "$dir/realclr-bench/FloorExecute.exe")\" \"$program\" BenchApp Main" \
    peer "program under mscoree" "\"$program\"" \
    ratio "launcher" "floor" 1.10 \
    ratio "launcher, interactive" "floor" 1.10 \
    ratio "launcher, native fallback" "floor" 1.10 \
    ratio "content launcher, warm" "floor from the cache" 1.10 \
    ratio "launcher, entry point" "floor, executing the assembly" 1.10 \
    ratio "launcher, native fallback, entry point" "floor, executing the assembly" 1.10 \
    ratio "launcher, entry point" "launcher" 0 \
    ratio "launcher, native fallback, entry point" "launcher, native fallback" 0 \
    ratio "launcher" "floor, multithreaded apartment" 0 \
    ratio "floor" "floor, multithreaded apartment" 0 \
    ratio "launcher" "program under mscoree" 0 \
    ratio "floor" "program under mscoree" 0 \
    >"$here/build/bench/realclr-launch-$preset.txt" 2>&1 || status=1
  tr -d '\r' <"$here/build/bench/realclr-launch-$preset.txt"
done
wineserver -k >/dev/null 2>&1 || true
echo "runtime setup (build/deps/mono/BUILD-INFO):"
sed 's/^  */  /' build/deps/mono/BUILD-INFO | sed 's/^/  /'
exit $status
