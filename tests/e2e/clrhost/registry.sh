#!/usr/bin/env bash
# registry.sh PREFIX_DIR WINE_MSCOREE_EXE NO_MSCOREE_EXE: the registry the managed launches assume.
# In both views .NET Framework 4.8 installed (release 528040). The test runtime (the native
# mscoree.dll in the system folder) for every program, Wine's builtin one for the first copy of the
# launcher, none for the second.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../build-tools" && pwd)
. "$here/wine-env.sh" "$1"
key='HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full'
for view in 64 32; do
  wine reg add "$key" /v Install /t REG_DWORD /d 1 /f /reg:$view
  wine reg add "$key" /v Version /t REG_SZ /d 4.8.03761 /f /reg:$view
  wine reg add "$key" /v Release /t REG_DWORD /d 528040 /f /reg:$view
done </dev/null >/dev/null 2>&1
{
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v mscoree /d native /f
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$2\\DllOverrides" /v mscoree /d builtin /f
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$3\\DllOverrides" /v mscoree /d '' /f
} </dev/null >/dev/null 2>&1
echo "registry of $WINEPREFIX prepared"
