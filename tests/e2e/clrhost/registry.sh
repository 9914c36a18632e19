#!/usr/bin/env bash
# registry.sh PREFIX_DIR: the registry the managed launches assume, in both views: .NET Framework
# 4.8 installed (release 528040).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../build-tools" && pwd)
. "$here/wine-env.sh" "$1"
key='HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full'
for view in 64 32; do
  wine reg add "$key" /v Install /t REG_DWORD /d 1 /f /reg:$view
  wine reg add "$key" /v Version /t REG_SZ /d 4.8.03761 /f /reg:$view
  wine reg add "$key" /v Release /t REG_DWORD /d 528040 /f /reg:$view
done </dev/null >/dev/null 2>&1
echo "registry of $WINEPREFIX prepared"
