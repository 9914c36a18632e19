#!/usr/bin/env bash
# A Wine session whose desktop process was started by a program without DISPLAY refuses every
# window after it. A window suite run there must end with one sentence naming the desktop and run
# none of its tests; after the test command's restart of the build folder's sessions
# (quor_end_wine_sessions) the same suite passes. A desktop that ends while the suite runs ends the
# suite at the test that failed, with a sentence naming it.
# Usage: test_desktop_watch.sh BUILD_DIR SUITE_EXE WORK_FOLDER   (DISPLAY set)
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
build=$1 suite=$2 work=$3
mkdir -p "$work"
# Skipped without a display, as the window suites skip their window tests.
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: windows cannot be shown"; exit 77; }
. "$top/build-tools/wine-env.sh" "$build"
. "$top/build-tools/wine-session.sh"
failed=0
fail() { echo "FAILED: $*"; failed=1; }
contains() { grep -qF -- "$2" "$1"; }

quor_end_wine_sessions "$build"
# The session's first programs have no display, as in a build run from a shell without one; one
# of them stays, so that the desktop it starts stays too.
env -u DISPLAY wineserver -p </dev/null >/dev/null 2>&1
env -u DISPLAY wine cmd /c ping -n 40 127.0.0.1 </dev/null >/dev/null 2>&1 &
holder=$!
sleep 1
env -u DISPLAY wine "$suite" </dev/null >"$work/without-display.txt" 2>/dev/null

wine "$suite" </dev/null >"$work/broken.txt" 2>/dev/null
rc=$?
[ "$rc" != 0 ] || fail "the suite passed on a desktop that makes no windows"
contains "$work/broken.txt" "the Wine desktop process (explorer.exe /desktop, pid " ||
  fail "the suite's output does not name the desktop process"
contains "$work/broken.txt" "makes no windows on DISPLAY=$DISPLAY: the Wine session was started by a program without that display" ||
  fail "the suite's output does not say why the desktop makes no windows"
contains "$work/broken.txt" "no window appeared" && fail "the window tests ran on the broken desktop"
echo "--- the suite on the broken desktop:"
tr -d '\r' <"$work/broken.txt"

kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
quor_end_wine_sessions "$build"
wine "$suite" </dev/null >"$work/fresh.txt" 2>/dev/null
rc=$?
[ "$rc" = 0 ] || fail "the suite failed ($rc) on the session started anew with the display"
contains "$work/fresh.txt" "[  PASSED  ] 2 tests." || fail "the suite did not pass its two tests on the new session"
echo "--- the suite on a session started with the display:"
tr -d '\r' <"$work/fresh.txt"

QUOR_DESKTOP_WATCH_END=1 wine "$suite" </dev/null >"$work/ended.txt" 2>/dev/null
rc=$?
[ "$rc" != 0 ] || fail "the suite passed though its desktop ended"
contains "$work/ended.txt" "[  DESKTOP ] DesktopWatch.DesktopEndsMidway failed because the Wine desktop process (explorer.exe /desktop) of this session has ended" ||
  fail "the suite's output does not say that the desktop ended"
contains "$work/ended.txt" "[ RUN      ] DesktopWatch.FirstWindowAppears" && fail "the window tests ran after the desktop ended"
echo "--- the suite whose desktop ended midway:"
tr -d '\r' <"$work/ended.txt"

# The prefix is left as the suites after this one expect it: a session started on their display.
quor_end_wine_sessions "$build"
wine cmd /c exit 0 </dev/null >/dev/null 2>&1
exit $failed
