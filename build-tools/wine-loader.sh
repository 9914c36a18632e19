# Sourced by every script that runs Windows programs (wine-env.sh and wine-mono-env.sh source it).
# Debian's `wine` starts Wine's 32-bit loader first, which hands 64-bit programs on to wine64. A
# kernel that runs no 32-bit programs (seen on a virtual machine of this workplace) refuses that
# first step, and with it every program. There 64-bit programs go straight to wine64 (`wine` and
# `wine-stable` of build-tools/wine64/ come first on the PATH) and QUOR_RUNS_I386 is 0: the
# scripts then build the i386 launchers without running them. Usage: . build-tools/wine-loader.sh
if [ -z "${QUOR_RUNS_I386:-}" ] && [ -e /usr/lib/wine/wine ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export QUOR_RUNS_I386=1
  else
    export QUOR_RUNS_I386=0
  fi
fi
if [ "${QUOR_RUNS_I386:-}" = 0 ]; then
  quor_wine64_bin=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/wine64" && pwd)
  case ":$PATH:" in
    *":$quor_wine64_bin:"*) ;;
    *) export PATH="$quor_wine64_bin:$PATH" ;;
  esac
fi

# The builds whose programs this machine runs, one a line; a skipped one is said on stderr.
quor_runnable_presets() {
  echo mingw-x64
  if [ "${QUOR_RUNS_I386:-1}" = 0 ]; then
    echo "mingw-x86: skipped, this machine's kernel runs no 32-bit programs" >&2
  else
    echo mingw-x86
  fi
}
