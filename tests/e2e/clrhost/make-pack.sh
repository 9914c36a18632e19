#!/usr/bin/env bash
# make-pack.sh OUT.zip: the content pack of the content launcher, made by Info-ZIP.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pack/bin"
printf 'read me\r\n' > "$work/pack/readme.(PCFAction SaveFile).txt"
printf 'MZ not really an assembly' > "$work/pack/bin/Tool.(PCFAction SaveFile).dll"
(cd "$work/pack" && zip -q -r ../pack.zip .)
mkdir -p "$(dirname "$out")"
cp "$work/pack.zip" "$out.new" && mv "$out.new" "$out"
