# Sourced by the scripts that run Windows programs: one private Wine prefix per build folder, a
# persistent server started with its output away from the caller's pipes, and a booted prefix.
# Usage: . build-tools/wine-env.sh BUILD_DIR (relative to the current folder, or absolute)
if [ -z "${1:-}" ]; then
  echo "usage: . build-tools/wine-env.sh BUILD_DIR" >&2
  return 2
fi
# Wine takes only an absolute WINEPREFIX.
case $1 in
  /*) quor_build_dir=$1 ;;
  *) quor_build_dir=$PWD/$1 ;;
esac
. "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"
export WINEPREFIX="$quor_build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
fi
wineserver -p </dev/null >/dev/null 2>&1 || true
