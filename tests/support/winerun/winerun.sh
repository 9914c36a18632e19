# Sourced by the shell scripts that start Windows programs: the shell's side of winerun.py.
# quor_win PATH prints the Windows path of a Unix path, as Wine itself maps it. (A start that
# Wine's start.exe refused is made again by quor_wine_started, build-tools/wine-start.sh.)
quor_win() { winepath -w "$1" 2>/dev/null; }
