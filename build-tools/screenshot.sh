#!/usr/bin/env bash
# Takes the README's picture: the sample product launched through its branded launcher on the real
# CLR inside Wine, under a private Xvfb, its splash while the runtime starts and then its window,
# side by side. ImageMagick's import takes both from the X side; the window is then closed the way
# a user's Alt+F4 does and the launch ends with the program's exit code.
# Usage: bash build-tools/screenshot.sh [OUT.png]   (default docs/splash.png)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
out=$(realpath -m "${1:-docs/splash.png}")

bash build-tools/setup.sh
cmake --preset mingw-x64 >/dev/null
cmake --build --preset mingw-x64 --target ContentViewerLauncher >/dev/null
launcher=$here/build/mingw-x64/samples/ContentViewerLauncher.exe

# A screen and a prefix of its own, with no window manager: unmanaged windows close at once.
unset DISPLAY
. build-tools/display.sh
quor_ensure_display
. build-tools/wine-mono-env.sh "$here/build/screenshot"
quor_netfx_keys
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1

work=$here/build/screenshot/work
mkdir -p "$work" "$(dirname "$out")"
rm -f "$work"/*.png

# window_of TITLE SECONDS: the id of the shown top-level window of that title, once it is there.
window_of() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p" | head -n 1)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# shot ID FILE: the window's area of the screen (a layered splash has no picture of its own);
# false when the window is gone.
shot() {
  local info x y w h
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  [ -n "$x" ] && [ -n "$y" ] && [ -n "$w" ] && [ -n "$h" ] || return 1
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

wine "$launcher" --exit-code 3 </dev/null >"$work/launch-output.txt" 2>&1 &
launch=$!
splash=$(window_of "Starting Quorvex Content Viewer" 120) || { echo "the splash did not show" >&2; kill $launch; exit 1; }
# The bar has started; the splash lasts only while the runtime starts.
sleep 0.4
shot "$splash" "$work/splash.png" || echo "the splash was gone before its picture" >&2
viewer=$(window_of "Content Viewer" 120) || { echo "the sample's window did not show" >&2; kill $launch; exit 1; }
# Let the list fill in and the splash hand over.
sleep 2
shot "$viewer" "$work/window.png"
xdotool windowfocus --sync "$viewer" key --clearmodifiers alt+F4
set +e
wait $launch
code=$?
set -e
pictures=("$work/window.png")
[ -f "$work/splash.png" ] && pictures=("$work/splash.png" "$work/window.png")
convert "${pictures[@]}" -background '#303030' -gravity west -splice 16x0 -gravity center +append -gravity east -splice 16x0 \
  -bordercolor '#303030' -border 0x16 "$out"
wineserver -k >/dev/null 2>&1 || true
echo "wrote $out: the splash and the sample's window; the launch ended with $code"
