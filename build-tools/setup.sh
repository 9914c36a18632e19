#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Safe to run again: every step checks before it acts.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$here/build/deps"

packages=(
  cmake ninja-build make gcc git python3
  mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev libutfcpp-dev
  googletest
  wine wine64 wine32:i386
  # Wine's GDI+ gives WinForms a sans-serif family only with one of these fonts installed.
  fonts-wine fonts-liberation
  xvfb xauth imagemagick x11-utils
  # Closes program windows from the X side, as a user's keys do.
  xdotool
  mono-devel mono-mcs libmono-system-io-compression4.0-cil libmono-system-io-compression-filesystem4.0-cil
  libnunit-cil-dev nunit-console
  zip unzip fp-utils
  nupkg-newtonsoft.json.6.0.8 nupkg-nunit.2.6.4
  # The NuGet package of the launchers is made and restored with these, and built into a project.
  nuget mono-xbuild
  dpkg-dev
  nlohmann-json3-dev python3-pefile
  # The benchmarks' chart (bench/run-all.sh).
  python3-matplotlib
  # The tests sign launchers with a certificate of their own.
  openssl osslsigncode
  g++ pkg-config zlib1g-dev xz-utils patch
  # GNU time: the peak memory of a program, for the benchmarks.
  time
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# The 32-bit Wine and the minizip sources both need entries apt does not have by default.
ensure_apt_sources() {
  local changed=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    changed=1
  fi
  # Source entries derived from the machine's own Debian sources: same URIs, Types: deb-src.
  local src=/etc/apt/sources.list.d/quorvex-deb-src.sources
  if [ ! -f "$src" ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$src" >/dev/null
    changed=1
  elif [ ! -f "$src" ] && [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/quorvex-deb-src.list >/dev/null
    as_root touch "$src"
    changed=1
  fi
  echo "$changed"
}

install_packages() {
  local changed missing
  changed=$(ensure_apt_sources)
  missing=$(missing_packages)
  if [ -n "$missing" ] || [ "$changed" = 1 ]; then
    as_root apt-get update -q
  fi
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends $missing
  fi
}

# minizip is not packaged for mingw; its sources come from Debian's zlib source package.
fetch_minizip() {
  if [ -f "$deps/minizip/unzip.c" ]; then return; fi
  local work
  work=$(mktemp -d)
  # The newest source version may sit in a pool that serves no sources; fall back to older ones.
  local version fetched=""
  for version in "" $(apt-cache showsrc zlib | sed -n 's/^Version: //p' | sort -u -r); do
    if (cd "$work" && apt-get source -q --download-only "zlib${version:+=$version}" >/dev/null 2>&1); then
      fetched=1
      break
    fi
    rm -f "$work"/zlib_*
  done
  if [ -z "$fetched" ]; then
    echo "setup: could not fetch the zlib sources (is a deb-src entry reachable?)" >&2
    exit 1
  fi
  (cd "$work" && dpkg-source -q -x --no-check ./zlib_*.dsc zlib-src >/dev/null)
  mkdir -p "$deps/minizip"
  cp "$work"/zlib-src/contrib/minizip/{unzip.c,unzip.h,ioapi.c,ioapi.h,iowin32.c,iowin32.h,crypt.h,miniunz.c,zip.c,zip.h} "$deps/minizip/"
  rm -rf "$work"
}

# Several clones on one machine may set up at once; apt and dpkg take one at a time.
exec 9>/tmp/quorvex-setup.lock
flock 9
install_packages
flock -u 9
fetch_minizip
# Mono for Windows, for the tests on a real CLR inside Wine: built once per machine, then cached.
bash "$here/build-tools/mono-runtime.sh"
echo "setup: done"
