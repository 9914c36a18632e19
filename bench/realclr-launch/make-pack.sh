#!/usr/bin/env bash
# make-pack.sh OUT.zip PROGRAM: the benchmark program and 40 small data files as a content pack,
# made by Info-ZIP: what a warm start of a product with its content in the cache checks.
set -euo pipefail
out=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pack/data"
cp "$program" "$work/pack/BenchApp.(PCFAction SaveFile).exe"
for i in $(seq 1 40); do
  printf 'data file %s of the benchmark pack\r\n' "$i" >"$work/pack/data/file$i.(PCFAction SaveFile).txt"
done
(cd "$work/pack" && zip -q -r ../pack.zip .)
cp "$work/pack.zip" "$out.new" && mv "$out.new" "$out"
