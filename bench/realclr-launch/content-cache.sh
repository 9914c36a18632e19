# Sourced by run.sh and profile.sh (after build-tools/wine-mono-env.sh):
# quor_bench_content_cache CONTENT_LAUNCHER FLOOR_EXE: empties the benchmark product's content cache,
# lets one start of CONTENT_LAUNCHER expand its pack there (a cache of that build alone), puts
# FLOOR_EXE beside the program so that the floor of the warm start runs from there, and prints the
# cache folder; it fails when the start left no program in the cache.
quor_bench_content_cache() {
  local cache
  find "$WINEPREFIX/drive_c/users" -depth -path '*/Quorvex/RealClrBench' -exec rm -rf {} + 2>/dev/null || true
  wine "$1" -Launcher::NonInteractive -Launcher::ExpandProductContent -Launcher::Mode:InvokeMethod \
    -Launcher::AssemblyName:BenchApp -Launcher::ClassName:BenchApp -Launcher::MethodName:Run </dev/null >/dev/null 2>&1 || true
  cache=$(find "$WINEPREFIX/drive_c/users" -path '*/Quorvex/RealClrBench/*' -name BenchApp.exe -printf '%h\n' 2>/dev/null | head -n 1)
  [ -n "$cache" ] || return 1
  cp "$2" "$cache/Floor.exe"
  echo "$cache"
}
