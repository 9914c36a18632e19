#!/usr/bin/env bash
# Managed content expansion: the managed core's Expander against ZipArchive.ExtractToDirectory and a
# bare loop over the same files, side by side in one Mono run (README.md beside this script).
# Usage: bash bench/managed-expander/run.sh [WORK_FOLDER]   (default the TEMP folder)
# Builds first unless QUOR_BENCH_NO_BUILD=1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$here"

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >/dev/null
fi
exec mono build/managedcore/ExpanderBench.exe "$@"
