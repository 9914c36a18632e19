"""A no-change build with the package's targets against one without, side by side (see run.sh)."""
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from figure import figure  # noqa: E402

root, feed, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
fixture = os.path.join(root, "tests", "e2e", "tools", "msbuild")
version = re.match(r"Quorvex\.Launcher\.(.+)\.nupkg$", os.path.basename(glob.glob(os.path.join(feed, "Quorvex.Launcher.*.nupkg"))[0])).group(1)
env = dict(os.environ, HOME=os.path.join(work, "home"))


def project(name, with_targets):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for file in os.listdir(fixture):
        with open(os.path.join(fixture, file)) as f:
            text = f.read().replace("@VERSION@", version)
        if not with_targets:
            text = "\n".join(line for line in text.splitlines() if "Quorvex.Launcher." not in line or "<package " in line)
        with open(os.path.join(folder, file), "w") as f:
            f.write(text)
    subprocess.run(["nuget", "restore", "packages.config", "-PackagesDirectory", "packages", "-Source", feed, "-NonInteractive"],
                   cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL)
    return folder


def build(folder):
    start = time.perf_counter()
    with open(os.path.join(folder, "build.log"), "wb") as log:
        subprocess.run(["xbuild", "/nologo", "/v:minimal", "RebuildProbe.csproj"], cwd=folder, env=env, check=True, stdout=log,
                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start


os.makedirs(env["HOME"], exist_ok=True)
folders = {"with the targets": project("with-targets", True), "without them": project("without-targets", False)}
for folder in folders.values():
    build(folder)  # the first build; every later one changes nothing
launcher = os.path.join(folders["with the targets"], "bin", "Release", "RebuildProbeLauncher.exe")
assert os.path.exists(launcher), "the targets made no launcher"
assert not os.path.exists(os.path.join(folders["without them"], "bin", "Release", "RebuildProbeLauncher.exe"))
stamp = os.stat(launcher).st_mtime_ns
times = {name: [] for name in folders}
ratios = []
for _ in range(runs):
    round_times = {name: build(folder) for name, folder in folders.items()}
    for name, value in round_times.items():
        times[name].append(value)
    ratios.append(round_times["with the targets"] / round_times["without them"])
assert os.stat(launcher).st_mtime_ns == stamp, "a no-change build made the launcher again"
print("No-change xbuild of the package test's project, %d rounds:" % runs)
for name, values in times.items():
    print("  %-18s median %6.0f ms (min %4.0f, max %4.0f)" % (name, statistics.median(values) * 1000, min(values) * 1000, max(values) * 1000))
added = statistics.median(times["with the targets"]) - statistics.median(times["without them"])
print("  the targets add %.0f ms: ratio of the medians %.3f, median ratio round by round %.3f" % (
    added * 1000, statistics.median(times["with the targets"]) / statistics.median(times["without them"]), statistics.median(ratios)))
print("  the launcher was not made again")
# xbuild runs on Mono: the figure is of neither Windows build.
figure("no-change-build-with-targets-vs-without", "mono", statistics.median(times["with the targets"]) * 1000,
       statistics.median(times["without them"]) * 1000, "ms", runs)
