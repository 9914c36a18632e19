# Sourced by the scripts that start one Windows program for a test. Debian's `wine` hands a 64-bit
# program to Wine's 32-bit start.exe, which creates the program's process; under load that process
# now and then dies before the program runs a line, and start.exe prints its refusal as the
# program's output and exits 1. quor_wine_started ARGS... runs `wine ARGS...` with its output held
# in a file, starts it again (three starts at most) while that output is the refusal, then passes
# the output on and returns the exit code. A file that is no program is refused every time, and its
# refusal is what the caller gets.
quor_wine_refused="Application could not be started, or no application associated with the specified file."

quor_wine_started() {
  local out rc attempt
  out=$(mktemp "${TMPDIR:-/tmp}/quor-wine-output.XXXXXX") || return 1
  for attempt in 1 2 3; do
    wine "$@" >"$out"
    rc=$?
    cmp -s -n ${#quor_wine_refused} "$out" <(printf %s "$quor_wine_refused") || break
    if [ $attempt != 3 ]; then
      echo "wine-start: Wine refused to start $1 (attempt $attempt); starting it again" >&2
      sleep 0.5
    fi
  done
  cat "$out"
  rm -f "$out"
  return $rc
}
