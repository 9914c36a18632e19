# Sourced by the scripts that show windows: makes sure DISPLAY names a working X server, starting a
# private Xvfb on a free display number when there is none. The server ends with the calling script.
quor_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  quor_xvfb_pid=$!
  trap 'kill $quor_xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "could not start Xvfb for the tests that show windows" >&2
  return 1
}
