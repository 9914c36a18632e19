#!/usr/bin/env python3
"""Reads the step logs of profiling launches (one file a run: "SIDE COUNTER LABEL" lines on the
performance counter, whose rate the line "clock RATE counts-per-second" gives) and prints the median
milliseconds of each step, a step being the time from one mark to the next in counter order."""
import statistics
import sys

def read_marks(path):
    marks, rate = [], None
    with open(path) as log:
        for line in log:
            side, counter, label = line.rstrip("\n").split(" ", 2)
            if side == "clock":
                rate = int(counter)
            elif counter:
                marks.append((int(counter), side + ": " + label))
    if rate is None:
        raise SystemExit(f"{path}: no clock line (did the launch end?)")
    return [(counter * 1000 / rate, label) for counter, label in sorted(marks)]


def main(paths):
    runs = [read_marks(path) for path in paths]
    shape = [label for _, label in runs[0]]
    same = [run for run in runs if [label for _, label in run] == shape]
    if len(same) < len(runs):
        print(f"  ({len(runs) - len(same)} runs with other steps left out)")
    total = statistics.median(run[-1][0] - run[0][0] for run in same)
    for i in range(1, len(shape)):
        step = statistics.median(run[i][0] - run[i - 1][0] for run in same)
        print(f"  {step:8.1f} ms  to {shape[i]}")
    print(f"  {total:8.1f} ms  in all, from {shape[0]}")


if __name__ == "__main__":
    main(sys.argv[1:])
