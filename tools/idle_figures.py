#!/usr/bin/env python3
"""Summarises the figures tools/measure_input.sh appends to its CSV.

Prints, for every stage in the order first seen, the whole-process figures
of each mode as min / median / max over the runs (the thread figures with
--threads), and with --png draws them as bar charts (median bars, min..max
whiskers) through gnuplot (Debian: gnuplot-nox; not needed by the tests).

Usage: tools/idle_figures.py FIGURES.csv [--threads] [--png CHART.png]
"""
import csv
import os
import statistics
import subprocess
import sys
import tempfile

WAITS = ["key_wait", "countdown", "countdown_fullscreen", "key_wait_fullscreen"]
PANELS = [
    # title, (mode, thread, metric) rows, logarithmic
    ("CPU, % of one core (whole process)", [(m, "process", "cpu_percent") for m in WAITS], True),
    ("Wake-ups per second (whole process)", [(m, "process", "wakeups_per_s") for m in WAITS], True),
    ("Key press to echo, ms", [("echo", "process", "echo_median_ms"), ("echo", "process", "echo_p95_ms")], False),
    ("Start-up second wait, first thread", [("startup", "window", "cpu_ms"), ("startup", "window", "wall_ms")], False),
]


def load(path):
    stages, values = [], {}
    with open(path, newline="") as source:
        for row in csv.DictReader(source):
            if row["stage"] not in stages:
                stages.append(row["stage"])
            key = (row["stage"], row["mode"], row["thread"], row["metric"])
            values.setdefault(key, []).append(float(row["value"]))
    return stages, values


def spread(numbers):
    return min(numbers), statistics.median(numbers), max(numbers)


def print_table(stages, values, threads):
    keys = sorted({key[1:] for key in values}, key=lambda k: (k[0] != "startup", k[0] != "echo", k))
    if not threads:
        keys = [k for k in keys if k[1] == "process" or k[0] == "startup"]
    print("| mode | thread | metric | " + " | ".join(f"{s} (min / median / max, runs)" for s in stages) + " |")
    print("|---|---|---|" + "---|" * len(stages))
    for mode, thread, metric in keys:
        cells = []
        for stage in stages:
            numbers = values.get((stage, mode, thread, metric))
            if numbers:
                low, middle, high = spread(numbers)
                cells.append(f"{low:.3g} / {middle:.3g} / {high:.3g} ({len(numbers)})")
            else:
                cells.append("-")
        print(f"| {mode} | {thread} | {metric} | " + " | ".join(cells) + " |")


# One colour per stage, in order; gnuplot's own set repeats after eight.
STAGE_COLOURS = ["#9e0142", "#d53e4f", "#f46d43", "#fdae61", "#fee08b", "#e6f598",
                 "#abdda4", "#66c2a5", "#3288bd", "#5e4fa2", "#252525", "#969696"]


def draw(stages, values, png):
    with tempfile.TemporaryDirectory() as work:
        script = [
            f"set terminal pngcairo size 1600,900 font ',10' noenhanced",
            f"set output '{png}'",
            "set multiplot layout 2,2",
            "set style data histogram",
            "set style histogram errorbars gap 1 lw 1",
            "set style fill solid 0.6 border -1",
            "set key outside right top",
            "set grid ytics",
            "set datafile separator '\\t'",
        ]
        for index, (title, rows, logarithmic) in enumerate(PANELS):
            data = os.path.join(work, f"panel{index}.tsv")
            with open(data, "w") as out:
                for mode, thread, metric in rows:
                    label = (metric if mode in ("echo", "startup") else mode).replace("_", " ")
                    cells = [label]
                    for stage in stages:
                        numbers = values.get((stage, mode, thread, metric))
                        low, middle, high = spread(numbers) if numbers else (0, 0, 0)
                        if logarithmic:  # a log axis cannot show 0
                            low, middle, high = (max(v, 0.01) for v in (low, middle, high))
                        cells += [f"{middle}", f"{low}", f"{high}"]
                    out.write("\t".join(cells) + "\n")
            script.append(f"set title '{title}'")
            script.append("set logscale y" if logarithmic else "unset logscale y")
            script.append("set yrange [*:*]" if logarithmic else "set yrange [0:*]")
            plots = [
                f"'{data}' using {2 + 3 * i}:{3 + 3 * i}:{4 + 3 * i}:xtic(1) title '{stage}'"
                f" lc rgb '{STAGE_COLOURS[i % len(STAGE_COLOURS)]}'"
                for i, stage in enumerate(stages)
            ]
            script.append("plot " + ", ".join(plots))
        script.append("unset multiplot")
        subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    stages, values = load(argv[1])
    print_table(stages, values, "--threads" in argv)
    if "--png" in argv:
        draw(stages, values, argv[argv.index("--png") + 1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
