#!/bin/sh
# install.sh PREFIX ARCH DLL: puts the test runtime where the system's mscoree.dll of ARCH lives.
set -eu
prefix=$1 arch=$2 dll=$3
windows="$prefix/drive_c/windows"
if [ "$arch" = x86 ] && [ -d "$windows/syswow64" ]; then
  folder="$windows/syswow64"
else
  folder="$windows/system32"
fi
cp "$dll" "$folder/mscoree.dll.new"
mv "$folder/mscoree.dll.new" "$folder/mscoree.dll"
echo "test runtime installed as $folder/mscoree.dll"
