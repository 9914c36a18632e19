#!/usr/bin/env bash
# make-identity.sh OUT_FOLDER PLATFORM SOURCE_FOLDER: the program that reports what it sees of itself,
# in OUT_FOLDER/with-config (beside it its configuration file and the second version of its
# strong-named library) and OUT_FOLDER/without-config (the same without the file).
set -euo pipefail
out=$1 platform=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sn -q -k "$work/key.snk"
sn -q -p "$work/key.snk" "$work/public.snk"
token=$(sn -t "$work/public.snk" | sed -n 's/^Public Key Token: //p')
mkdir -p "$work/v1" "$work/with-config" "$work/without-config"
mcs -sdk:4.5 -nologo -target:library "$platform" -keyfile:"$work/key.snk" -out:"$work/v1/FactsLibrary.dll" "$src/FactsLibrary.cs"
mcs -sdk:4.5 -nologo -target:library "$platform" -keyfile:"$work/key.snk" -define:SECOND -out:"$work/with-config/FactsLibrary.dll" \
    "$src/FactsLibrary.cs"
mcs -sdk:4.5 -nologo -target:winexe "$platform" -r:System.Configuration.dll -r:System.Windows.Forms.dll -r:"$work/v1/FactsLibrary.dll" \
    -out:"$work/with-config/EntryFacts.exe" "$src/EntryFacts.cs"
sed "s/@TOKEN@/$token/" "$src/EntryFacts.exe.config.in" > "$work/with-config/EntryFacts.exe.config"
cp "$work/with-config/EntryFacts.exe" "$work/with-config/FactsLibrary.dll" "$work/without-config/"
rm -rf "$out.new" && mkdir -p "$out.new" && cp -r "$work/with-config" "$work/without-config" "$out.new/"
rm -rf "$out" && mv "$out.new" "$out"
