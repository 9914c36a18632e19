#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test suite for both architectures.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash build-tools/build.sh || exit 1

# Message boxes and the splash need a display; one private Xvfb serves every suite.
. build-tools/display.sh
quor_ensure_display || exit 1

status=0
if [ -f build/managedcore/CTestTestfile.cmake ]; then
  (cd build/managedcore && ctest --output-on-failure --timeout 900) || status=1
fi
. build-tools/wine-loader.sh
for preset in $(quor_runnable_presets); do
  ctest --preset "$preset" || status=1
  for prefix in "$here/build/$preset" "$here/build/$preset/clrhost-prefix"; do
    [ -d "$prefix/wineprefix" ] && (. build-tools/wine-env.sh "$prefix" && wineserver -k) >/dev/null 2>&1 || true
  done
  if [ -d "build/$preset/wineprefix-mono" ]; then
    (WINEPREFIX="$here/build/$preset/wineprefix-mono" wineserver -k) >/dev/null 2>&1 || true
  fi
done
exit $status
