#!/usr/bin/env bash
# make-fixtures.sh DIR: the Info-ZIP packs of the content unit tests.
set -euo pipefail
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A small NuGet package and a pack with files, folders, a stored entry and the package.
mkdir -p pkg/lib/net45 pkg/DotFiles/tools
printf 'assembly' > pkg/lib/net45/A.dll
printf '<config/>' > pkg/DotFiles/tools/app.config
(cd pkg && zip -q -r ../Tools.nupkg .)
mkdir -p pack/Plugins/deep pack/emptydir
printf 'hello\n' > 'pack/a.(PCFAction SaveFile).txt'
head -c 40000 /dev/zero | tr '\0' 'x' > 'pack/Plugins/x.(PCFAction SaveFile).txt'
seq 1 3000 > 'pack/Plugins/deep/numbers.(PCFAction SaveFile).txt'
cp Tools.nupkg 'pack/Plugins/Tools.(PCFAction SaveFile ExpandNuget).nupkg'
printf 'stored' > 'pack/stored.(PCFAction SaveFile).bin'
(cd pack && zip -q -r ../seed.zip . -x 'stored*' && zip -q -0 ../seed.zip 'stored.(PCFAction SaveFile).bin')
cp seed.zip "$out/seed.zip.new" && mv "$out/seed.zip.new" "$out/seed.zip"
