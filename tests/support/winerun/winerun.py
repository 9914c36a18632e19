"""Starting Windows programs from the end-to-end suites.

Debian's `wine` is Wine's 32-bit loader: it hands a 64-bit program to its own start.exe, which
creates the program's process. Under load that process now and then dies before it runs a line of
the program; start.exe then prints its refusal on the program's output and exits 1. The program
never ran, so it is started again; a program start.exe refuses every time (a file that is no
program at all) gives the refusal back to the caller, which fails on it as on any other output.
"""
import subprocess
import sys
import time

# start.exe's own words; none of our programs prints them.
REFUSED = b"Application could not be started, or no application associated with the specified file."
ATTEMPTS = 3


def run_into(args, out, **kwargs):
    """Runs args with its output in out, a binary file open for writing and reading, and returns
    the exit code, starting it again while start.exe refused it; out is left at its start."""
    for attempt in range(1, ATTEMPTS + 1):
        out.seek(0)
        out.truncate()
        rc = subprocess.run(args, stdout=out, **kwargs).returncode
        out.seek(0)
        refused = out.read(len(REFUSED)) == REFUSED
        out.seek(0)
        if not refused or attempt == ATTEMPTS:
            return rc
        print("winerun: Wine refused to start %s (attempt %d); starting it again" % (" ".join(args[:2]), attempt),
              file=sys.stderr)
        time.sleep(0.5)
