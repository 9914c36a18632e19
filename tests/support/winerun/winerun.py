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
    """Runs args with its output in out (a binary file opened for writing and reading, or a path)
    and returns the exit code, starting it again while start.exe refused it."""
    for attempt in range(1, ATTEMPTS + 1):
        if isinstance(out, str):
            with open(out, "wb") as f:
                rc = subprocess.run(args, stdout=f, **kwargs).returncode
            with open(out, "rb") as f:
                head = f.read(len(REFUSED))
        else:
            out.seek(0)
            out.truncate()
            rc = subprocess.run(args, stdout=out, **kwargs).returncode
            out.seek(0)
            head = out.read(len(REFUSED))
            out.seek(0)
        if head != REFUSED or attempt == ATTEMPTS:
            return rc
        print("winerun: Wine refused to start %s (attempt %d); starting it again" % (args[1:2], attempt),
              file=sys.stderr)
        time.sleep(0.5)
