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
. build-tools/wine-session.sh
for preset in $(quor_runnable_presets); do
  # The build's Wine sessions ran without this display: each build's suites start new ones on it.
  quor_end_wine_sessions "$here/build/$preset"
  ctest --preset "$preset" || status=1
  quor_end_wine_sessions "$here/build/$preset"
done
exit $status
