#!/usr/bin/env bash
# Content expansion benchmark: LauncherPack expand against minizip's own miniunz.exe (built here
# from the same sources, for the benchmark only) on one ZIP pack of about 2,000 files and 200 MB,
# side by side in one run under one Wine prefix; then the warm start against a bare loop of as
# many GetFileAttributesExW calls, and the peak memory of each.
# Usage: bench/content-expand/run.sh [mingw-x64|mingw-x86] [rounds]   (no build: each this machine runs;
# rounds default 3, 2 with QUOR_BENCH_QUICK=1)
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
build="$root/build/$preset"
work="$root/build/bench-content/$preset"
mkdir -p "$work"
. "$root/build-tools/wine-loader.sh"

case "$preset" in
  mingw-x64) cc=x86_64-w64-mingw32-gcc-posix; cxx=x86_64-w64-mingw32-g++-posix; windres=x86_64-w64-mingw32-windres ;;
  mingw-x86) cc=i686-w64-mingw32-gcc-posix; cxx=i686-w64-mingw32-g++-posix; windres=i686-w64-mingw32-windres ;;
  *) echo "unknown preset $preset" >&2; exit 2 ;;
esac
[ -x "$build/LauncherPack.exe" ] || { echo "build $preset first" >&2; exit 1; }
mz="$root/build/deps/minizip"
"$cc" -O2 -w -I"$mz" -o "$work/miniunz.exe" "$mz/miniunz.c" "$mz/unzip.c" "$mz/ioapi.c" "$mz/iowin32.c" -static -lz
"$cc" -O2 -municode -o "$work/AttributeLoop.exe" "$here/AttributeLoop.c" -static
# The same expansion code as LauncherPack, timed inside the process (no Wine start-up in the figure),
# linked as the launchers are (stripped, sections page-aligned in the file); bench.py brands a copy
# with the pack, which then holds it as a launcher does.
"$windres" "$here/ExpandBench.rc" -O coff -o "$work/ExpandBench.res.o"
"$cxx" -O2 -std=c++17 -municode -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 \
  -I"$root" -o "$work/ExpandBench.exe" "$here/ExpandBench.cpp" "$work/ExpandBench.res.o" "$build/content/libquor_content.a" "$build/base/libquor_base.a" \
  "$build/content/libquor_minizip.a" -static -s -Wl,--file-alignment=0x1000 \
  -lz -lole32 -loleaut32 -luuid -lshell32 -luser32 -lgdi32 -ladvapi32 -lshlwapi -lpsapi -lgdiplus -lwindowscodecs

# The same benchmark built without the look-ahead's helpers (a switch only this build sets), so that
# the warm start shows what they are worth, side by side in the same run.
"$cxx" -O2 -std=c++17 -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DQUOR_WITHOUT_LOOK_AHEAD \
  -I"$root" -c "$root/content/AttributeLookAhead.cpp" -o "$work/AttributeLookAheadOff.o"
"$cxx" -O2 -std=c++17 -municode -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 \
  -I"$root" -o "$work/ExpandBenchNoLookAhead.exe" "$here/ExpandBench.cpp" "$work/AttributeLookAheadOff.o" "$work/ExpandBench.res.o" \
  "$build/content/libquor_content.a" "$build/base/libquor_base.a" "$build/content/libquor_minizip.a" -static -s -Wl,--file-alignment=0x1000 \
  -lz -lole32 -loleaut32 -luuid -lshell32 -luser32 -lgdi32 -ladvapi32 -lshlwapi -lpsapi -lgdiplus -lwindowscodecs

QUOR_BENCH_BUILD=$preset python3 "$here/bench.py" "$build/LauncherPack.exe" "$work" "$rounds" "${cxx%-g++-posix}-objdump"
