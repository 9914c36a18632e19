#!/usr/bin/env bash
# Builds everything and runs one launch: the 64-bit launcher calls the export of the test build's
# native target library, non-interactively, so its output lands on this terminal.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash build-tools/build.sh
. build-tools/wine-env.sh "$here/build/mingw-x64"

cd build/mingw-x64
set +e
wine StavrikTestRunner64.exe -Launcher::NonInteractive -Launcher::Mode:InvokeMethod \
  -Launcher::Target:NativeDynamicLibrary -Launcher::AssemblyFile:QuorNativeTarget.dll \
  -Launcher::MethodName:RecordRun > launch-output.txt
code=$?
set -e
# The launcher's own messages are UTF-16 with a byte-order mark; the target's line is plain text.
if [ "$(head -c 2 launch-output.txt | od -An -tx1 | tr -d ' ')" = fffe ]; then
  iconv -f UTF-16 -t UTF-8 launch-output.txt
else
  cat launch-output.txt
fi
echo "StavrikTestRunner64.exe exited with $code"
wineserver -k || true
exit "$code"
