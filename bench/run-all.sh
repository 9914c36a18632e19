#!/usr/bin/env bash
# Runs every benchmark of bench/ (each folder's run.sh, which measures every build this machine
# runs) and writes build/bench/results.json, results.md and the chart results.png from the figure
# lines they print (bench/figure.py); each benchmark's whole output is kept in build/bench/logs.
# A benchmark that fails or prints no figure fails the run. --quick: fewer rounds, for a look.
# Usage: bash bench/run-all.sh [--quick]   (builds first unless QUOR_BENCH_NO_BUILD=1;
# QUOR_BENCH_ROOT=FOLDER runs the benchmarks of another folder, QUOR_BENCH_OUT=FOLDER writes there)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash bench/run-all.sh [--quick]" >&2; exit 2 ;;
esac
benches=${QUOR_BENCH_ROOT:-$here/bench}
out=${QUOR_BENCH_OUT:-$here/build/bench}
# Debian's Python, which has the chart's matplotlib (setup installs python3-matplotlib).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

mkdir -p "$out/logs"
rm -f "$out"/logs/*.log "$out"/logs/*.rc "$out"/logs/*.load "$out"/results.json "$out"/results.md "$out"/results.png
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)
"$python" - "$out/run-info.json" "$quick" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "$(git describe --always --dirty --abbrev=7 2>/dev/null || echo unknown)" "$(nproc) cores${model:+ ($model)}, $memory, $(uname -sr)" <<'PY'
import json, sys, time
path, quick, cores, load, commit, machine = sys.argv[1:]
json.dump({"started": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "quick": quick == "1", "cores": int(cores),
           "load": load, "commit": commit, "machine": machine}, open(path, "w"), indent=1)
PY

if [ "${QUOR_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash build-tools/build.sh >"$out/logs/build.txt" 2>&1 || { echo "run-all: the build failed (see $out/logs/build.txt)" >&2; exit 1; }
fi
export QUOR_BENCH_NO_BUILD=1 QUOR_BENCH_QUICK=$quick
names=()
for run in "$benches"/*/run.sh; do
  [ -f "$run" ] || continue
  name=$(basename "$(dirname "$run")")
  names+=("$name")
  echo "=== $name ($(date -u +%H:%M:%S))"
  cut -d' ' -f1-3 /proc/loadavg >"$out/logs/$name.load"
  timeout 7200 bash "$run" </dev/null 2>&1 | tee "$out/logs/$name.log"
  echo "${PIPESTATUS[0]}" >"$out/logs/$name.rc"
done
"$python" "$here/bench/results.py" "$out" "$out/run-info.json" "${names[@]}"
status=$?
[ -f "$out/results.md" ] && { echo; cat "$out/results.md"; }
echo "run-all: wrote $out/results.json, $out/results.md and $out/results.png"
exit $status
