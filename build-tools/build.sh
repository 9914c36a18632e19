#!/usr/bin/env bash
# Sets the machine up and builds the managed core and both launchers.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash build-tools/setup.sh

if [ -f managedcore/CMakeLists.txt ]; then
  cmake -S managedcore -B build/managedcore -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/managedcore
fi

for preset in mingw-x64 mingw-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
