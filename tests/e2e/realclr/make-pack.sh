#!/usr/bin/env bash
# make-pack.sh OUT.zip PRODUCT_FOLDER: the test product, its dependency and a data file as a
# content pack, made by Info-ZIP.
set -euo pipefail
out=$1 product=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pack/data"
cp "$product/TestProduct.dll" "$work/pack/TestProduct.(PCFAction SaveFile).dll"
cp "$product/ProductDependency.dll" "$work/pack/ProductDependency.(PCFAction SaveFile).dll"
printf 'content from the pack\r\n' > "$work/pack/data/note.(PCFAction SaveFile).txt"
(cd "$work/pack" && zip -q -r ../pack.zip .)
cp "$work/pack.zip" "$out.new" && mv "$out.new" "$out"
