#!/usr/bin/env bash
# A fresh build folder, configured with no managed core built anywhere, builds the managed core
# that its launchers carry: configure neither leaves IDR_MANAGED_CORE out nor needs managedcore/'s
# own build to have run first.
# Usage: fresh_build.sh SOURCE_DIR WORK_DIR TOOLCHAIN_FILE DEPS_DIR
set -euo pipefail
source_dir=$1 work=$2 toolchain=$3 deps=$4
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DQUOR_BUILD_TESTS=OFF -DQUOR_DEPS_DIR="$deps" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log"; fail "configure of a fresh build folder failed"; }
core="$work/managedcore/QuorLauncherIL.exe"
[ ! -e "$core" ] || fail "the managed core exists before the build"
grep -qF "#define QUOR_MANAGED_CORE_FILE \"$core\"" "$work/resources/LauncherBuild.h" \
  || fail "the launchers' resource script is not given $core: $(grep QUOR_MANAGED_CORE "$work/resources/LauncherBuild.h")"
# The shipped launcher's resources wait for the core: it is an input of their build step.
launcher=$(sed -n 's/^#define QUOR_LAUNCHER_FILE_NAME "\(.*\)\.exe"$/\1/p' "$work"/*.resources/LauncherTarget.h | head -n 1)
[ -n "$launcher" ] || fail "no shipped launcher was configured"
ninja -C "$work" -t query "$core" | grep -q "outputs:" || fail "the managed core is no output of the build"
cmake --build "$work" --target quor_managed_core >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the managed core did not build"; }
[ -s "$core" ] || fail "the build made no managed core at $core"
head -c 2 "$core" | grep -q MZ || fail "$core is no executable image"
echo "the fresh build folder built $core for $launcher"
