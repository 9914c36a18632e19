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
# LauncherPack writes UTF-8; a program that writes UTF-16 after a byte-order mark (the launcher) is
# turned into it, so the build log gets plain text.
if [ "$(head -c 2 "$output" | od -An -tx1 | tr -d ' ')" = fffe ]; then
  iconv -f UTF-16 -t UTF-8 "$output"
else
  cat "$output"
fi
rm -f "$output"
exit $status
