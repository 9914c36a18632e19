"""Starting Windows programs under Wine, for the end-to-end suites and the benchmarks.

Debian's `wine` is Wine's 32-bit loader: it hands a 64-bit program to its own start.exe, which
creates the program's process. Under load that process now and then dies before it runs a line of
the program; start.exe then prints its refusal on the program's output and exits 1. The program
never ran, so it is started again; a program start.exe refuses every time (a file that is no
program at all) gives the refusal back to the caller, which fails on it as on any other output.

Output goes to a file, never a pipe: the Wine server would hold a pipe open after the program ended.
"""
import os
import subprocess
import sys
import tempfile
import time

# start.exe's own words; none of our programs prints them.
REFUSED = b"Application could not be started, or no application associated with the specified file."
ATTEMPTS = 3
UTF16_BOM = b"\xff\xfe"
UTF8_BOM = b"\xef\xbb\xbf"


def win(path):
    """The Windows path of a Unix path: Wine's drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start_xvfb(folder, width, height):
    """A private Xvfb of width x height on a free display number (its number file in folder);
    returns the server's process and the DISPLAY value that names it."""
    number = tempfile.TemporaryFile(dir=folder)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0", "%dx%dx24" % (width, height),
                             "-nolisten", "tcp"], pass_fds=[number.fileno()], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    text = ""
    for _ in range(100):
        number.seek(0)
        text = number.read().decode().strip()
        if text:
            break
        time.sleep(0.1)
    assert text, "Xvfb did not start"
    return xvfb, ":" + text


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


def run(args, work, timeout, **kwargs):
    """Runs args (a `wine ...` command line) with no input and its error output dropped; returns
    the exit code and the bytes of its output, held in a file of the folder work meanwhile."""
    os.makedirs(work, exist_ok=True)
    with tempfile.TemporaryFile(dir=work) as out:
        rc = run_into(args, out, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, **kwargs)
        return rc, out.read()


def run_measured(args, work, timeout, marker, **kwargs):
    """Runs args like run and also measures it: returns the exit code, the output's bytes, the peak
    resident set in bytes of the processes whose command line holds marker (the Windows process and
    any child it starts with the same text; `wine`'s own pid is not it, start.exe re-parents it),
    sampled from VmHWM while they run, and the seconds the run took."""
    os.makedirs(work, exist_ok=True)
    needle = marker.encode()
    with tempfile.TemporaryFile(dir=work) as out:
        for attempt in range(1, ATTEMPTS + 1):
            out.seek(0)
            out.truncate()
            start = time.monotonic()
            process = subprocess.Popen(args, stdout=out, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
            peak = 0
            while process.poll() is None:
                if time.monotonic() - start > timeout:
                    process.kill()
                    process.wait()
                    raise subprocess.TimeoutExpired(args, timeout)
                for pid in filter(str.isdigit, os.listdir("/proc")):
                    try:
                        with open("/proc/%s/cmdline" % pid, "rb") as f:
                            if needle not in f.read():
                                continue
                        with open("/proc/%s/status" % pid) as f:
                            peak = max([peak] + [int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:")])
                    except (OSError, ValueError):
                        pass
                time.sleep(0.02)
            seconds = time.monotonic() - start
            out.seek(0)
            if out.read(len(REFUSED)) != REFUSED or attempt == ATTEMPTS:
                break
            time.sleep(0.5)
        out.seek(0)
        return process.returncode, out.read(), peak, seconds


def output_lines(data, bom_required=False, utf8_required=False):
    """The lines of a program's redirected output. The launchers write UTF-16 after a byte-order
    mark, LauncherPack writes UTF-8 without one, each line ended by CRLF; other output (Wine's own
    tools) is read as UTF-8. bom_required asks for the launchers' form, utf8_required for
    LauncherPack's (no byte-order mark, no NUL, valid UTF-8, the last line ended); anything else
    is an error then. A crash report raises at once, whatever the caller expected."""
    if data.startswith(b"Unhandled exception") or "Unhandled".encode("utf-16-le") in data[:64]:
        raise AssertionError("the program crashed: %r" % data[:200])
    if utf8_required:
        if data[:2] == UTF16_BOM or data[:3] == UTF8_BOM or b"\0" in data:
            raise AssertionError("redirected output is UTF-8 without a byte-order mark or NUL: %r" % data[:200])
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as error:
            raise AssertionError("redirected output is valid UTF-8: %s in %r" % (error, data[:200]))
        if text and not text.endswith("\r\n"):
            raise AssertionError("redirected output ends its last line: %r" % text[-40:])
        return text.split("\r\n")[:-1]
    if not data:
        return []
    if data[:2] != UTF16_BOM:
        if bom_required:
            raise AssertionError("redirected output starts with the UTF-16 byte-order mark: %r" % data[:200])
        return data.decode("utf-8", "replace").splitlines()
    text = data[2:].decode("utf-16-le")
    if text and not text.endswith("\r\n"):
        raise AssertionError("redirected output ends its last line: %r" % text[-40:])
    return text.split("\r\n")[:-1]
