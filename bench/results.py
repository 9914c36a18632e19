#!/usr/bin/env python3
"""Reads the benchmarks' figure lines (bench/figure.py) from the logs run-all.sh kept and writes
results.json, results.md and the chart results.png into the same folder. A benchmark that ended
with an error, printed no figure, or printed a figure line of another form fails the run; the
figures read are written all the same.

Usage: results.py OUT_FOLDER RUN_INFO_JSON NAME...   (OUT_FOLDER/logs/NAME.log, .rc and .load each)
"""
import json
import os
import re
import sys

FIGURE = re.compile(r"^figure: (?P<name>[A-Za-z0-9][A-Za-z0-9._-]*) ratio (?P<ratio>[0-9]+(?:\.[0-9]+)?)"
                    r" goal (?:(?P<goal>[0-9]+(?:\.[0-9]+)?) (?P<verdict>met|missed)|- info)"
                    r" build=(?P<build>\S+) median=(?P<measured>[0-9.e+-]+),(?P<peer>[0-9.e+-]+)"
                    r" unit=(?P<unit>\S+) rounds=(?P<rounds>[0-9]+)$")
# The table's and the chart's columns, in this order; a build of another name follows them.
BUILDS = {"mingw-x64": "x86-64", "mingw-x86": "i386", "mono": "Mono"}
# The chart: 1200 pixels wide, a fixed head and foot and one row per bar (test_run_all.py checks it).
WIDTH_PX, BASE_PX, BAR_PX, DPI = 1200, 160, 26, 100


def read_figures(out, name, info):
    """The records of one benchmark's log and the problems found in it."""
    problems, records = [], []
    with open(os.path.join(out, "logs", name + ".rc")) as rc_file:
        rc = int(rc_file.read().strip() or "1")
    with open(os.path.join(out, "logs", name + ".load")) as load_file:
        load = load_file.read().strip()
    if rc != 0:
        problems.append("%s ended with exit code %d" % (name, rc))
    with open(os.path.join(out, "logs", name + ".log"), encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.replace("\r", "").strip()
            if not line.startswith("figure:"):
                continue
            match = FIGURE.match(line)
            if not match:
                problems.append("%s printed a figure line of another form: %s" % (name, line))
                continue
            goal = match.group("goal")
            records.append({
                "benchmark": name, "build": match.group("build"), "figure": match.group("name"),
                "measured_median": float(match.group("measured")), "peer_median": float(match.group("peer")),
                "unit": match.group("unit"), "ratio": float(match.group("ratio")),
                "goal": float(goal) if goal else None,
                "met": None if not goal else match.group("verdict") == "met",
                "rounds": int(match.group("rounds")), "cores": info["cores"], "load": info["load"],
                "load_at_benchmark_start": load})
    if not records:
        problems.append("%s printed no figure (no line of the form \"figure: NAME ratio R goal G met|missed ...\")" % name)
    return records, problems


def builds_of(records):
    seen = {r["build"] for r in records}
    return [b for b in BUILDS if b in seen] + sorted(seen - set(BUILDS))


def rows_of(records):
    """(benchmark, figure) in the order first printed, with their records by build."""
    rows = {}
    for r in records:
        rows.setdefault((r["benchmark"], r["figure"]), {})[r["build"]] = r
    return rows


def write_table(path, records, info):
    builds = builds_of(records)
    lines = ["Taken %s on %s, commit %s%s." % (info["started"], info["machine"], info["commit"],
                                                ", quick (fewer rounds)" if info["quick"] else ""),
             "",
             "| figure | " + " | ".join(BUILDS.get(b, b) for b in builds) + " | goal | met |",
             "|---|" + "---:|" * len(builds) + "---:|---|"]
    for (bench, name), by_build in rows_of(records).items():
        goals = {r["goal"] for r in by_build.values()}
        goal = goals.pop() if len(goals) == 1 else None
        cells = ["%.2f" % by_build[b]["ratio"] if b in by_build else "" for b in builds]
        verdicts = [(BUILDS.get(b, b), by_build[b]["met"]) for b in builds if b in by_build]
        if all(met is None for _, met in verdicts):
            met = "(no goal)"
        elif all(met for _, met in verdicts):
            met = "met"
        else:
            met = "missed on " + ", ".join(label for label, m in verdicts if m is False)
        lines.append("| %s: %s | %s | %s | %s |" % (bench, name, " | ".join(cells),
                                                      "at most %g" % goal if goal is not None else "", met))
    with open(path, "w") as table:
        table.write("\n".join(lines) + "\n")


def chart_height_px(bars):
    return BASE_PX + BAR_PX * bars


def write_chart(path, records, info):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    bars = [(bench, name, build, r) for (bench, name), by_build in rows_of(records).items()
            for build, r in sorted(by_build.items(), key=lambda item: builds_of(records).index(item[0]))]
    height = chart_height_px(len(bars))
    fig = plt.figure(figsize=(WIDTH_PX / DPI, height / DPI), dpi=DPI)
    ax = fig.add_axes([0.36, (BASE_PX - 50) / height, 0.6, 1 - BASE_PX / height])
    colours = {True: "#3a923a", False: "#d0392b", None: "#8c8c8c"}
    ys = list(range(len(bars)))[::-1]
    ratios = [max(r["ratio"], 1e-3) for *_, r in bars]
    # On a log scale a bar starts from the axis' left end, below every ratio and goal.
    goals = [r["goal"] for *_, r in bars if r["goal"]]
    low = min(ratios + goals + [1.0]) / 2
    high = max(ratios + goals + [1.0]) * 1.5
    ax.barh(ys, [r - low for r in ratios], left=low, color=[colours[r["met"]] for *_, r in bars], height=0.7)
    for y, (*_, r) in zip(ys, bars):
        if r["goal"] is not None:
            ax.plot([r["goal"], r["goal"]], [y - 0.45, y + 0.45], color="black", linewidth=2)
    ax.axvline(1.0, color="#555555", linewidth=0.8, linestyle="--")
    ax.set_xscale("log")
    ax.set_xlim(low, high)
    ticks = [t for t in (0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50) if low <= t <= high]
    ax.set_xticks(ticks)
    ax.set_xticklabels(["%g" % t for t in ticks])
    ax.minorticks_off()
    ax.set_yticks(ys)
    ax.set_yticklabels(["%s: %s (%s)" % (bench, name, BUILDS.get(build, build)) for bench, name, build, _ in bars],
                       fontsize=8)
    ax.set_ylim(-0.7, len(bars) - 0.3)
    ax.set_xlabel("ratio to the peer (log scale; lower is better; black mark: the goal, dashed: as fast as the peer)")
    ax.set_title("Quorvex benchmarks, %s, commit %s, %s" % (info["started"][:10], info["commit"], info["machine"]),
                 fontsize=9)
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def main():
    out, info_path, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(info_path) as info_file:
        info = json.load(info_file)
    records, problems = [], []
    for name in names:
        found, wrong = read_figures(out, name, info)
        records += found
        problems += wrong
    if not names:
        problems.append("no benchmark found")
    with open(os.path.join(out, "results.json"), "w") as result:
        json.dump(dict(info, benchmarks=names, problems=problems, figures=records), result, indent=1)
        result.write("\n")
    write_table(os.path.join(out, "results.md"), records, info)
    if records:
        write_chart(os.path.join(out, "results.png"), records, info)
    for problem in problems:
        print("run-all: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
