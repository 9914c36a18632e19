#!/usr/bin/env bash
# Runs one Windows program of the build under Wine in the build folder's prefix, for build steps.
# Usage: wine-run.sh BUILD_DIR PROGRAM [ARGS...]; the exit code is the program's (low 8 bits).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$1
shift
. "$here/wine-env.sh" "$build_dir"
exec wine "$@" </dev/null
