#!/usr/bin/env bash
# The splash: (1) time from process start to the splash window being visible, the launcher against
# a minimal program that shows the same PNG decoded the same way in a layered window, alternating
# side by side in one run (goal: at most 1.2 times); (2) the launcher's CPU time over 5 s of a
# shown splash while its target waits, against the same wall time (goal: at most 5 % of one core),
# with the minimal program's idle window beside it. Both builds, one Wine prefix of its own.
# Usage: bash bench/splash/run.sh [RUNS]   (default 15; builds first unless QUOR_BENCH_NO_BUILD=1)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"
runs=${1:-15}
# A look in a few minutes (bench/run-all.sh --quick).
[ -n "${1:-}" ] || [ "${QUOR_BENCH_QUICK:-0}" != 1 ] || runs=5

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi

# A screen of its own: nothing else may draw while the windows are timed.
unset DISPLAY
. build-tools/display.sh
quor_ensure_display || exit 1
mkdir -p build/bench-splash
. build-tools/wine-env.sh "$here/build/bench-splash"
# No window manager runs under Xvfb: unmanaged windows, as the tests have them.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
status=0
for preset in $(quor_runnable_presets); do
  echo "splash, $preset ($(wine --version 2>/dev/null)):"
  python3 bench/splash/measure.py "$here/build/$preset" "$here/build/bench-splash/$preset" "$runs" || status=1
done
wineserver -k >/dev/null 2>&1 || true
exit $status
