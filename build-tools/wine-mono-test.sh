#!/usr/bin/env bash
# Runs one Windows program on the real CLR, in the build folder's runtime prefix:
# wine-mono-test.sh BUILD_DIR EXE [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-mono-env.sh" "$1" || exit 1
. "$here/wine-start.sh"
shift
quor_wine_started "$@"
