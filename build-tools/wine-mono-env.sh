# Sourced by the scripts that run Windows programs on a real CLR: a second Wine prefix of the build
# folder, BUILD_DIR/wineprefix-mono, whose mscoree finds the Mono for Windows that setup built
# (build/deps/mono, see mono-runtime.sh). The build folder's first prefix stays without a runtime.
# Usage: . build-tools/wine-mono-env.sh BUILD_DIR (relative to the current folder, or absolute)
if [ -z "${1:-}" ]; then
  echo "usage: . build-tools/wine-mono-env.sh BUILD_DIR" >&2
  return 2
fi
# Wine takes only an absolute WINEPREFIX.
case $1 in
  /*) quor_build_dir=$1 ;;
  *) quor_build_dir=$PWD/$1 ;;
esac
quor_mono_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$quor_mono_top/build-tools/wine-loader.sh"
quor_mono_runtime=$(readlink -f "$quor_mono_top/build/deps/mono")
export WINEPREFIX="$quor_build_dir/wineprefix-mono"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
if [ ! -f "$quor_mono_runtime/bin/libmono-2.0-x86_64.dll" ]; then
  echo "wine-mono-env: no Mono for Windows at $quor_mono_top/build/deps/mono (run build-tools/setup.sh)" >&2
  return 1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # With mscoree and mshtml off while the prefix boots, Wine does not offer to download its own.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree=d;mshtml=d" wineboot -i </dev/null >/dev/null 2>&1 || true
fi
# The prefix is told where the runtime is once, and again whenever setup built another one (or the
# set-up below changed: the mark names both). The server's exit writes the registry to disk before
# the mark is set.
quor_mono_mark="$quor_mono_runtime fonts"
if [ "$(cat "$WINEPREFIX/.quorvex-mono" 2>/dev/null)" != "$quor_mono_mark" ]; then
  wineserver -k </dev/null >/dev/null 2>&1 || true
  {
    wine reg add 'HKCU\Software\Wine\Mono' /v RuntimePath /t REG_SZ /d "$(winepath -w "$quor_mono_runtime")" /f
    # GetRuntimeDirectory answers only with an install root, in each registry view.
    wine reg add 'HKLM\Software\Microsoft\.NETFramework' /v InstallRoot /t REG_SZ \
      /d 'C:\windows\Microsoft.NET\Framework64\' /f /reg:64
    wine reg add 'HKLM\Software\Microsoft\.NETFramework' /v InstallRoot /t REG_SZ \
      /d 'C:\windows\Microsoft.NET\Framework\' /f /reg:32
    # Wine 8's GDI+ takes WinForms' sans-serif family from Microsoft Sans Serif or Tahoma only, and
    # loads neither here: Liberation Sans (fonts-liberation) answers for Microsoft Sans Serif.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft Sans Serif' /d 'Liberation Sans' /f
  } </dev/null >/dev/null 2>&1
  mkdir -p "$WINEPREFIX"/drive_c/windows/Microsoft.NET/Framework{,64}/v{2.0.50727,4.0.30319}
  wineserver -w
  echo "$quor_mono_mark" >"$WINEPREFIX/.quorvex-mono"
fi
wineserver -p </dev/null >/dev/null 2>&1 || true
# quor_netfx_keys: what a .NET Framework 4.8 installation writes in both registry views, which the
# launcher checks before it starts a runtime; Mono in this prefix stands in for that framework.
quor_netfx_keys() {
  local view value
  for view in 64 32; do
    for value in "Install /t REG_DWORD /d 1" "Release /t REG_DWORD /d 528040" "Version /t REG_SZ /d 4.8.03761"; do
      # shellcheck disable=SC2086
      wine reg add 'HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full' /v $value /f /reg:$view </dev/null >/dev/null 2>&1 || return 1
    done
  done
}
