#!/usr/bin/env bash
# Builds everything and launches the sample product, Content Viewer, through its branded launcher
# (build/mingw-x64/samples/ContentViewerLauncher.exe: its content pack, splash, icon and the entry
# point LauncherPack read from the program) on the real CLR inside Wine, through the managed core.
# First with --print, non-interactively, so the program's line lands on this terminal; then, when a
# display is there, interactively with the splash until the program's window shows, and until it
# is closed. --show gives the interactive launch a private Xvfb and writes its picture to
# build/launch-screenshot.png instead.
# Usage: bash build-tools/launch.sh [--show]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
show=0
case "${1:-}" in
  --show) show=1 ;;
  "") ;;
  *) echo "usage: bash build-tools/launch.sh [--show]" >&2; exit 2 ;;
esac

bash build-tools/build.sh
build=$here/build/mingw-x64
launcher=$build/samples/ContentViewerLauncher.exe
. build-tools/wine-mono-env.sh "$build"
quor_netfx_keys

output=$build/launch-output.txt
set +e
wine "$launcher" -Launcher::NonInteractive --print </dev/null >"$output" 2>/dev/null
code=$?
set -e
# The launcher's own messages are UTF-16 with a byte-order mark; the program's line is plain text.
if [ "$(head -c 2 "$output" | od -An -tx1 | tr -d ' ')" = fffe ]; then
  iconv -f UTF-16 -t UTF-8 "$output"
else
  cat "$output"
fi
echo "ContentViewerLauncher.exe --print exited with $code"
[ "$code" = 0 ] || exit "$code"

if [ "$show" = 1 ]; then
  bash build-tools/screenshot.sh "$here/build/launch-screenshot.png"
elif [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Launching Content Viewer on $DISPLAY: its splash, then its window; close the window to end."
  set +e
  wine "$launcher" </dev/null >/dev/null 2>&1
  code=$?
  set -e
  echo "ContentViewerLauncher.exe exited with $code"
fi
exit "$code"
