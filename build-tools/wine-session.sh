# Sourced by the test command. The build runs Windows programs (LauncherPack brand, inspect) in the
# build folder's prefixes with whatever display the caller has, often none; their Wine session
# outlives them (the server is persistent), and a desktop process (explorer.exe /desktop) that
# session starts without a display refuses every window after it, including the window tests'.
# quor_end_wine_sessions BUILD_DIR ends the session of every prefix of the build folder, so that the
# next program, started with DISPLAY set, begins a session bound to that display.
quor_end_wine_sessions() {
  local prefix
  # No -L: a prefix's dosdevices/z: leads to the machine's root.
  while IFS= read -r prefix; do
    WINEPREFIX=$(dirname "$prefix") wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$(dirname "$prefix") wineserver -w </dev/null >/dev/null 2>&1 || true
  done < <(find "$1" -maxdepth 3 -name system.reg -path '*wineprefix*/system.reg' 2>/dev/null)
}
