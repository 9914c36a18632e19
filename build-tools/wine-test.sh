#!/usr/bin/env bash
# Runs one Windows test program under the build folder's Wine prefix: wine-test.sh BUILD_DIR EXE [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-env.sh" "$1"
. "$here/wine-start.sh"
shift
quor_wine_started "$@"
