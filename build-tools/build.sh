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

. build-tools/wine-loader.sh
for preset in mingw-x64 mingw-x86; do
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = mingw-x86 ] && [ "${QUOR_RUNS_I386:-1}" = 0 ]; then
    # The test launchers' packs are made by running the build's own LauncherPack.exe, which this
    # machine can't do for i386: the shipped launcher and the tool are built, the rest is not.
    echo "mingw-x86: this machine's kernel runs no 32-bit programs; building StavrikTestRunner32.exe and LauncherPack.exe only"
    cmake --build --preset "$preset" --target StavrikTestRunner32 LauncherPack
    continue
  fi
  cmake --build --preset "$preset"
done

# The NuGet package of both builds, in the folder feed build/nuget/feed.
cmake -S nuget -B build/nuget >/dev/null
cmake --build build/nuget
