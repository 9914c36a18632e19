#!/usr/bin/env bash
# Runs one Windows program of the build under Wine in the build folder's prefix, for build steps.
# Usage: wine-run.sh BUILD_DIR PROGRAM [ARGS...]; the exit code is the program's (low 8 bits).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$1
shift
. "$here/wine-env.sh" "$build_dir"
# Wine's system processes keep the standard handles of the program that starts them: a warm-up
# with its output away lets them start without the caller's pipe, and the program's own output
# goes through a file.
wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
output=$(mktemp)
wine "$@" </dev/null >"$output" 2>/dev/null
status=$?
# The tool writes UTF-16 when its output is a file; the build log gets plain text.
iconv -f UTF-16 -t UTF-8 "$output" 2>/dev/null || cat "$output"
rm -f "$output"
exit $status
