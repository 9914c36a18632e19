#!/usr/bin/env bash
# Takes the README's picture of the splash as it shows under Xvfb: the 64-bit launcher calls a
# native target export that waits, content expansion progress is posted to the splash from
# another process, and ImageMagick's import takes the screen from the X side, cropped to the
# splash window. Usage: bash build-tools/screenshot.sh [OUT.png]   (default docs/splash.png)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
out=$(realpath -m "${1:-docs/splash.png}")

bash build-tools/setup.sh
cmake --preset mingw-x64 >/dev/null
cmake --build --preset mingw-x64 --target StavrikTestRunner64 QuorNativeTarget QuorSplashProbe >/dev/null

# A screen and a prefix of its own, with no window manager: unmanaged windows close at once.
unset DISPLAY
. build-tools/display.sh
quor_ensure_display
. build-tools/wine-env.sh "$here/build/screenshot"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

build=$here/build/mingw-x64
work=$here/build/screenshot/work
mkdir -p "$work" "$(dirname "$out")"
log=$work/timeline.txt
rm -f "$log"
. tests/support/winerun/winerun.sh
QUOR_NATIVE_TARGET_WAIT_MS=6000 wine "$build/QuorSplashProbe.exe" launch "$(quor_win "$log")" QuorvexLauncherSplash 30000 \
  "$(quor_win "$build/StavrikTestRunner64.exe")" -Launcher::Mode:InvokeMethod -Launcher::Target:NativeDynamicLibrary \
  "-Launcher::AssemblyFile:$(quor_win "$build/QuorNativeTarget.dll")" -Launcher::MethodName:WaitAndRecordMessages \
  </dev/null >/dev/null 2>&1 &
probe=$!
for _ in $(seq 300); do grep -q ' visible=1 ' "$log" 2>/dev/null && break; sleep 0.05; done
rect=$(grep -m1 ' visible=1 ' "$log" | sed -n 's/.* rect=\([0-9,]*\) .*/\1/p')
[ -n "$rect" ] || { echo "the splash did not show" >&2; exit 1; }
IFS=, read -r x y w h <<<"$rect"
# Let the bar run a while, then show an expansion half done: the hatched stretch.
sleep 2.5
wine "$build/QuorSplashProbe.exe" post QuorvexLauncherSplash 1026 0 0 </dev/null >/dev/null 2>&1
wine "$build/QuorSplashProbe.exe" post QuorvexLauncherSplash 1026 30000 0 </dev/null >/dev/null 2>&1
sleep 0.5
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
wait "$probe" || true
wineserver -k >/dev/null 2>&1 || true
echo "wrote $out (${w}x${h})"
