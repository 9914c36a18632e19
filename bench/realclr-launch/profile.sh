#!/usr/bin/env bash
# Where the managed road's time goes on the real CLR: builds profiling copies of the shipped launchers
# and of the floor (QUOR_STARTUP_TIMING, in build/profile-PRESET; the build's own programs stay as they
# are), runs each RUNS times in turn to the benchmark program's first line (the launcher
# non-interactively), and prints the median time of every step between two marks
# (base/StartupTiming.h, managedcore/StartupTiming.cs, Floor.cs) and from the last mark to the
# program's first line. ROAD is the launcher's road: managed (the managed core, non-interactive; the
# default), interactive (the same with the splash shown), native (the native fallback, required
# framework 4.0) or content (the product with a content pack, warm, against the floor run from its
# cache folder).
# Usage: bash bench/realclr-launch/profile.sh [RUNS] [ROAD]   (default 15 runs)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"
runs=${1:-15}
road=${2:-managed}
case $road in
  managed | interactive | native | content) ;;
  *) echo "usage: bash bench/realclr-launch/profile.sh [RUNS] [managed|interactive|native|content]" >&2; exit 2 ;;
esac

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi
. build-tools/wine-loader.sh
for preset in $(quor_runnable_presets); do
  cmake --preset "$preset" -B "build/profile-$preset" -DQUOR_STARTUP_TIMING=ON -DQUOR_BUILD_TESTS=OFF \
    -DQUOR_MANAGED_CORE="$here/build/profile-$preset/managedcore/QuorLauncherIL.exe" >/dev/null
  if [ "$preset" = mingw-x64 ]; then launcher=StavrikTestRunner64; else launcher=StavrikTestRunner32; fi
  cmake --build "build/profile-$preset" --target "$launcher" QuorRealClrContentBench >/dev/null
  # The floor's application base finds it beside the program.
  mkdir -p "build/profile-$preset/realclr-bench"
  cp "build/$preset/realclr-bench/BenchApp.exe" "build/profile-$preset/realclr-bench/"
  if [ "$preset" = mingw-x64 ]; then platform=anycpu; else platform=x86; fi
  mcs -sdk:4.5 -nologo -target:exe -platform:$platform -define:QUOR_STARTUP_TIMING \
    -out:"build/profile-$preset/realclr-bench/Floor.exe" bench/realclr-launch/Floor.cs
done

# The interactive road shows its splash, as on a desktop.
. build-tools/display.sh
quor_ensure_display || exit 1
mkdir -p build/bench
. build-tools/wine-mono-env.sh "$here/build/bench"
. tests/support/winerun/winerun.sh
. bench/realclr-launch/content-cache.sh
quor_netfx_keys
logs="$here/build/bench/profile"
mkdir -p "$logs"
for preset in $(quor_runnable_presets); do
  if [ "$preset" = mingw-x64 ]; then launcher=StavrikTestRunner64.exe; else launcher=StavrikTestRunner32.exe; fi
  program=$(quor_win "$here/build/profile-$preset/realclr-bench/BenchApp.exe")
  floor=("$here/build/profile-$preset/realclr-bench/Floor.exe" "$program" BenchApp Run)
  target=(-Launcher::Mode:InvokeMethod "-Launcher::AssemblyFile:$program" -Launcher::ClassName:BenchApp -Launcher::MethodName:Run)
  case $road in
    managed) command=("$here/build/profile-$preset/$launcher" -Launcher::NonInteractive "${target[@]}") ;;
    interactive) command=("$here/build/profile-$preset/$launcher" "${target[@]}") ;;
    native) command=("$here/build/profile-$preset/$launcher" -Launcher::NonInteractive -Launcher::NetfxRequiredVersion:4.0 "${target[@]}") ;;
    content)
      command=("$here/build/profile-$preset/QuorRealClrContentBench.exe" -Launcher::NonInteractive -Launcher::ExpandProductContent
               -Launcher::Mode:InvokeMethod -Launcher::AssemblyName:BenchApp -Launcher::ClassName:BenchApp -Launcher::MethodName:Run)
      cache=$(quor_bench_content_cache "${command[0]}" "$here/build/profile-$preset/realclr-bench/Floor.exe") ||
        { echo "$preset: the content launcher left no BenchApp.exe in its cache" >&2; exit 1; }
      floor=("$cache/Floor.exe" "$(quor_win "$cache/BenchApp.exe")" BenchApp Run "$(quor_win "$cache")")
      ;;
  esac
  rm -f "$logs/$preset".*.log
  for i in $(seq 0 "$runs"); do
    for peer in launcher floor; do
      log="$logs/$preset.$peer.$i.log"
      if [ $peer = launcher ]; then run=("${command[@]}"); else run=("${floor[@]}"); fi
      QUOR_STARTUP_TIMING_LOG=$(quor_win "$log") QUOR_BENCH_STAMP=$(quor_win "$log.stamp") wine "${run[@]}" </dev/null >/dev/null 2>&1 || true
      printf 'program %s first line\n' "$(cat "$log.stamp" 2>/dev/null)" >>"$log"
      # The first round reads every file cold: it is left out.
      [ "$i" != 0 ] || rm -f "$log"
    done
  done
  for peer in launcher floor; do
    echo "$preset, $peer ($road road): $runs runs, median of each step"
    python3 bench/realclr-launch/profile.py "$logs/$preset.$peer".*.log
  done
done
wineserver -k >/dev/null 2>&1 || true
