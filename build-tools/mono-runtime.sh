#!/usr/bin/env bash
# Builds Mono for Windows from Debian's own `mono` source package, once per machine, and links the
# result to build/deps/mono. Wine's mscoree hosts .NET programs through this runtime.
#
# What is built (cross, with mingw-w64):
#   - libmonosgen-2.0.dll and libMonoPosixHelper.dll for x86_64-w64-mingw32 and i686-w64-mingw32;
#   - the IL class libraries of the win32 platform (mcs/class, PROFILE=net_4_x HOST_PLATFORM=win32),
#     bootstrapped by a native build of the same source. Debian's /usr/lib/mono is the Linux
#     platform build, whose corlib calls Unix-only native code that Wine does not have.
# The patches in build-tools/mono-patches/{runtime,classlib} go on the source first.
#
# The result is cached outside the clone, in $QUOR_CACHE (default /var/cache/quorvex), keyed by the
# source version and a hash of the patches and of this recipe, so every later setup on the machine
# (and every clone) reuses it in a second. The layout is the one Wine's mscoree looks for:
#   bin/libmono-2.0-x86_64.dll, bin/libmono-2.0-x86.dll, lib/mono/4.5, lib/mono/gac, etc/mono, and
#   lib/MonoPosixHelper-<processor>.dll.
# A failed build fails setup, with the tail of the failing step's log.
#
# Environment: QUOR_CACHE (cache folder), QUOR_MONO_JOBS (parallel jobs over all three builds, 8).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
patches="$here/build-tools/mono-patches"
cache=${QUOR_CACHE:-/var/cache/quorvex}
jobs=${QUOR_MONO_JOBS:-8}
# Changes when a step below changes what is built: it is part of every cache key.
recipe=1

log() { echo "mono-runtime: $*" >&2; }
fail() { log "$*"; exit 1; }

hash_of() { # hash_of FOLDER... : one hash over the recipe and the patch files
  { echo "recipe $recipe"; find "$@" -type f -name '*.patch' -print0 | sort -z | xargs -0 cat; } \
    | sha256sum | cut -c1-12
}

source_versions() { # newest first
  apt-cache showsrc mono 2>/dev/null | sed -n 's/^Version: //p' | sort -u -V -r
}

# ---- the parts, each run by the work folder's makefile so that one job server bounds them all ----

# part_runtime ARCH SRC WORK OUT: the runtime DLL and its etc/mono, for one Windows architecture.
part_runtime() {
  local arch=$1 src=$2 work=$3 out=$4 host="$1-w64-mingw32"
  local bld="$work/build-$arch" inst="$work/inst-$arch"
  rm -rf "$bld" "$inst"
  cp -a "$src" "$bld"
  cd "$bld"
  ./configure --host="$host" --prefix="$inst" \
    --with-sgen=yes --disable-boehm --disable-btls --disable-nls --disable-llvm \
    --disable-mcs-build --with-mcs-docs=no --enable-static-gcc-libs --disable-crash-reporting
  make
  # libtool drops -static-libgcc from a DLL's link; on i686 the DLL then imports
  # libgcc_s_dw2-1.dll (64-bit division helpers), which no Wine prefix has. Relink it static.
  relink_without_libgcc_dll "$host" mono/mini libmonosgen-2.0
  relink_without_libgcc_dll "$host" support libMonoPosixHelper
  local dll=mono/mini/.libs/libmonosgen-2.0.dll
  check_imports "$host" "$dll"
  # MonoPosixHelper (with its bundled zlib) is what System.IO.Compression inflates with.
  check_imports "$host" support/.libs/libMonoPosixHelper.dll
  make install
  mkdir -p "$out/bin"
  cp "$inst/bin/libmonosgen-2.0.dll" "$out/bin/libmonosgen-2.0.dll"
  cp support/.libs/libMonoPosixHelper.dll "$out/bin/libMonoPosixHelper.dll"
  "$host-strip" "$out/bin/libmonosgen-2.0.dll" "$out/bin/libMonoPosixHelper.dll"
  cp -r "$inst/etc" "$out/etc"
}

relink_without_libgcc_dll() { # relink_without_libgcc_dll HOST FOLDER LIBRARY
  local host=$1 folder=$2 library=$3 imports ldflags
  imports=$("$host-objdump" -p "$folder/.libs/$library.dll")
  if grep -qi 'DLL Name: libgcc_s' <<<"$imports"; then
    ldflags=$(sed -n 's/^LDFLAGS = //p' "$folder/Makefile")
    rm -f "$folder/$library.la" "$folder/.libs/$library.dll"* "$folder/.libs/$library.la"*
    make -C "$folder" "$library.la" LDFLAGS="$ldflags -Wc,-static-libgcc"
  fi
}

# Every import must be a DLL every Wine prefix has; anything from the toolchain means a broken link.
check_imports() {
  local host=$1 dll=$2 name bad=""
  for name in $("$host-objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p'); do
    case "${name,,}" in
      kernel32.dll|user32.dll|advapi32.dll|ole32.dll|oleaut32.dll|shell32.dll|ws2_32.dll|\
      mswsock.dll|psapi.dll|version.dll|iphlpapi.dll|winmm.dll|msvcrt.dll|bcrypt.dll|\
      ntdll.dll|secur32.dll|crypt32.dll|dbghelp.dll|api-ms-win-*) ;;
      *) bad="$bad $name" ;;
    esac
  done
  [ -z "$bad" ] || fail "$dll imports DLLs a Wine prefix does not have:$bad"
  log "$host imports: $("$host-objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
}

# part_classlib SRC WORK OUT: the win32-platform class libraries, built with a native bootstrap.
part_classlib() {
  local src=$1 work=$2 out=$3
  local bld="$work/build-native"
  rm -rf "$bld"
  cp -a "$src" "$bld"
  cd "$bld"
  ./configure --prefix="$work/inst-native" --with-csc=mcs --disable-btls --disable-nls \
    --with-mcs-docs=no --disable-boehm --disable-crash-reporting --disable-support-build
  make -C mono
  # Only the wrapper and config: a plain 'make -C runtime' builds every Linux profile, serially.
  make -C runtime mono-wrapper etc/mono/config
  make -C mcs profile-do--build--all NO_DIR_CHECK=1 NO_TEST=1
  make -C mcs/class PROFILE=net_4_x HOST_PLATFORM=win32 NO_DIR_CHECK=1 NO_TEST=1 all
  [ -f mcs/class/lib/net_4_x-win32/mscorlib.dll ] || fail "no win32 mscorlib.dll was built"
  mkdir -p "$out"
  cp -r mcs/class/lib/net_4_x-win32 "$out/net_4_x-win32"
}

# ---- the whole build ----

fetch_source() { # fetch_source VERSION WORK: unpacks into WORK/src, patched
  local version=$1 work=$2
  (cd "$work" && apt-get source -q --download-only "mono=$version" >/dev/null 2>&1) || return 1
  (cd "$work" && dpkg-source -q -x --no-check ./mono_*.dsc src >/dev/null 2>&1) \
    || fail "could not unpack the mono $version sources"
  rm -f "$work"/mono_*
  # The patches as they are now: the keys above must still name them.
  cp -r "$patches" "$work/patches"
  [ "$(hash_of "$work/patches")" = "$layout_key" ] || fail "the patches changed while setup was running"
  local p
  for p in "$work"/patches/runtime/*.patch "$work"/patches/classlib/*.patch; do
    patch -d "$work/src" -p1 -s --forward <"$p" || fail "patch $(basename "$p") does not apply to mono $version"
  done
}

# Assembles the layout Wine's mscoree looks for from the three parts and Debian's assembly folders.
# Assembles the layout Wine's mscoree looks for from the three parts and Debian's assembly folders.
assemble_layout() { # assemble_layout RUNTIME64 RUNTIME32 CLASSLIB OUT
  local rt64=$1 rt32=$2 w32="$3/net_4_x-win32" out=$4 debian=/usr/lib/mono
  mkdir -p "$out/bin" "$out/lib/mono" "$out/etc"
  cp "$rt64/bin/libmonosgen-2.0.dll" "$out/bin/libmono-2.0-x86_64.dll"
  cp "$rt32/bin/libmonosgen-2.0.dll" "$out/bin/libmono-2.0-x86.dll"
  # Where etc/mono/config maps MonoPosixHelper for each processor (runtime patch 60).
  cp "$rt64/bin/libMonoPosixHelper.dll" "$out/lib/MonoPosixHelper-x86_64.dll"
  cp "$rt32/bin/libMonoPosixHelper.dll" "$out/lib/MonoPosixHelper-x86.dll"
  cp -r "$rt64/etc/mono" "$out/etc/mono"
  # Debian's 4.5 folder and GAC give the layout every assembly the distribution has; the win32
  # build then replaces each one it built, in 4.5 and at the GAC place the 4.5 link points to.
  [ -f "$debian/4.5/mscorlib.dll" ] || fail "$debian/4.5 is missing (mono-devel not installed?)"
  cp -rL "$debian/4.5" "$out/lib/mono/4.5"
  cp -rL "$debian/gac" "$out/lib/mono/gac"
  local f name target count=0
  for f in "$w32"/*.dll; do
    name=$(basename "$f")
    cp -f "$f" "$out/lib/mono/4.5/$name"
    if [ -L "$debian/4.5/$name" ]; then
      target=$(readlink "$debian/4.5/$name")
      target=${target#../}
      if [ -f "$out/lib/mono/$target" ]; then cp -f "$f" "$out/lib/mono/$target"; fi
    fi
    count=$((count + 1))
  done
  mkdir -p "$out/lib/mono/4.5/Facades"
  cp -f "$w32"/Facades/*.dll "$out/lib/mono/4.5/Facades/"
  log "layout: $count win32 assemblies over Debian's $debian/4.5"
}

# Each part is cached on its own, keyed by the patches it is built from, so a change to the class
# library patches rebuilds only the class libraries.
# The keys are taken once, before anything is fetched: a part is stored under the key of the
# patches it was built from (fetch_source checks that they did not change since).
runtime_key=$(hash_of "$patches/runtime")
classlib_key=$(hash_of "$patches/classlib")
layout_key=$(hash_of "$patches")

part_key() { # part_key PART
  case "$1" in
    runtime-*) echo "$runtime_key" ;;
    classlib) echo "$classlib_key" ;;
  esac
}

part_dir() { # part_dir PART VERSION
  echo "$cache/mono-parts/$1-$2-$(part_key "$1")"
}

missing_parts() { # missing_parts VERSION: the parts the cache lacks
  local part
  for part in runtime-x86_64 runtime-i686 classlib; do
    [ -d "$(part_dir "$part" "$1")" ] || echo "$part"
  done
}

# build_parts VERSION WORK PARTS...: builds the parts from WORK/src, all under one job server.
build_parts() {
  local version=$1 work=$2 part t1
  shift 2
  t1=$(date +%s)
  mkdir -p "$work/logs"
  log "building $* of Mono $version for Windows with $jobs jobs (about 10 minutes on 16 cores)"
  local self="$here/build-tools/mono-runtime.sh"
  {
    echo "all: $*"
    for part in "$@"; do
      echo "$part:"
      case "$part" in
        runtime-*) printf '\t+@bash %q --part runtime %s %q %q %q' "$self" "${part#runtime-}" "$work/src" "$work" "$work/$part" ;;
        classlib) printf '\t+@bash %q --part classlib %q %q %q' "$self" "$work/src" "$work" "$work/$part" ;;
      esac
      printf ' >%q 2>&1 || { echo "mono-runtime: %s failed; the end of its log:"; tail -n 40 %q; exit 1; }\n' \
        "$work/logs/$part.log" "$part" "$work/logs/$part.log"
      printf '\t@echo "mono-runtime: %s built $$(( $$(date +%%s) - %s )) s after the sources"\n' "$part" "$t1"
    done
  } >"$work/parts.mk"
  make -j"$jobs" -f "$work/parts.mk" 2>&1 | tee "$work/logs/times.txt" >&2 \
    || fail "the Mono build failed (logs in $work/logs)"
  mkdir -p "$cache/mono-parts"
  for part in "$@"; do
    cp -r "$work/logs" "$work/$part/build-logs"
    rm -rf "$(part_dir "$part" "$version")"
    mv "$work/$part" "$(part_dir "$part" "$version")"
  done
}

# build_layout VERSION WORK OUT: builds the parts the cache lacks, then assembles the layout.
build_layout() {
  local version=$1 work=$2 out=$3 part stage missing
  missing=$(missing_parts "$version")
  # shellcheck disable=SC2086
  if [ -n "$missing" ]; then build_parts "$version" "$work" $missing; fi
  stage="$out.tmp.$$"
  rm -rf "$stage"
  assemble_layout "$(part_dir runtime-x86_64 "$version")" "$(part_dir runtime-i686 "$version")" \
    "$(part_dir classlib "$version")" "$stage"
  {
    echo "source: mono $version"
    echo "built by this setup: ${missing:-nothing (every part was cached)}" | tr '\n' ' '
    echo
    echo "jobs: $jobs (cores seen: $(nproc))"
    for part in runtime-x86_64 runtime-i686 classlib; do
      echo "$part: $(part_dir "$part" "$version")"
      # The build log of a part holds the times of every part built with it: only its own.
      grep -h -F "mono-runtime: $part built" "$(part_dir "$part" "$version")/build-logs/times.txt" 2>/dev/null | sed 's/^/  /' || true
    done
  } >"$stage/BUILD-INFO"
  mv "$stage" "$out"
}

find_layout() { # find_layout KEY VERSIONS...: the cached layout of the newest version, if any
  local key=$1 version
  shift
  for version in "$@"; do
    if [ -f "$cache/mono-$version-$key/BUILD-INFO" ]; then echo "$cache/mono-$version-$key"; return; fi
  done
}

ensure_runtime() {
  local key=$layout_key versions out t0
  versions=$(source_versions)
  # shellcheck disable=SC2086
  out=$(find_layout "$key" $versions)
  if [ -z "$out" ]; then
    [ -n "$versions" ] || fail "apt knows no mono source package (is a deb-src entry reachable?)"
    mkdir -p "$cache"
    exec 8>"$cache/mono.lock"
    flock 8
    # Another setup may have built it while this one waited.
    # shellcheck disable=SC2086
    out=$(find_layout "$key" $versions)
  fi
  if [ -z "$out" ]; then
    # The newest version may sit in a pool that serves no sources; fall back to older ones.
    local version chosen="" work="$cache/work" t1
    t0=$(date +%s)
    for version in $versions; do
      if [ -z "$(missing_parts "$version")" ]; then chosen=$version; break; fi
      rm -rf "$work"
      mkdir -p "$work"
      if fetch_source "$version" "$work"; then chosen=$version; break; fi
      log "mono $version sources could not be fetched; trying an older version"
    done
    [ -n "$chosen" ] || fail "no mono source version could be fetched"
    t1=$(date +%s)
    out="$cache/mono-$chosen-$key"
    build_layout "$chosen" "$work" "$out"
    # Several GB of build trees go away behind setup's back (not holding the lock).
    if [ -d "$work" ]; then
      mv "$work" "$work.old.$$"
      (rm -rf "$work.old.$$" >/dev/null 2>&1 8>&- &)
    fi
    {
      echo "sources fetched and unpacked: $((t1 - t0)) s"
      echo "whole setup of the runtime: $(($(date +%s) - t0)) s"
    } >>"$out/BUILD-INFO"
    log "built in $(($(date +%s) - t0)) s: $out"
  fi
  mkdir -p "$here/build/deps"
  ln -sfn "$out" "$here/build/deps/mono"
  log "runtime: $out"
}

if [ "${1:-}" = --part ]; then
  shift
  what=$1
  shift
  "part_$what" "$@"
else
  ensure_runtime
fi
