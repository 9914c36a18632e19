"""The one machine-readable line a benchmark prints per figure, beside its own lines; run-all.sh
reads only these (the form is described in bench/README.md).

    figure: NAME ratio R goal G met|missed build=BUILD median=MEASURED,PEER unit=UNIT rounds=N

R is MEASURED / PEER, the medians of the measured program and its peer; G the most R may be (goal
"-" and "info" for a figure that has no goal).
"""


def line(name, build, measured, peer, unit, rounds, goal=None):
    ratio = measured / peer if peer else float("inf")
    if goal is None:
        verdict = "goal - info"
    else:
        verdict = "goal %.3g %s" % (goal, "met" if ratio <= goal else "missed")
    return "figure: %s ratio %.3f %s build=%s median=%.6g,%.6g unit=%s rounds=%d" % (
        name, ratio, verdict, build, measured, peer, unit, rounds)


def figure(name, build, measured, peer, unit, rounds, goal=None):
    print(line(name, build, measured, peer, unit, rounds, goal), flush=True)
