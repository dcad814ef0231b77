#!/usr/bin/env python3
"""Whole-run measures of the modes without a terminal, against plain processes.

  python3 bench/batch_modes.py [--build build/bench] [--runs 31] [--folder DIR] [--json FILE]

Every run is a whole process started by posix_spawn and waited for with wait4; the clock runs
from the spawn to the end of the wait. The runs of a mode and of its yardstick are interleaved,
one of each in every round, and the round's order turns, so that the machine's moods fall on
both sides alike. Reported: the median wall time of each side and the ratio of the medians.

  --export 1 > /dev/null          against  plain-node read EVENT.1 (a process that reads the node)
  --import node.json 1            against  plain-node rewrite EVENT.1 (reads it and writes it back
  --import - 1 < node.json                   with write, fsync and rename)
  --set=all:Enabled=... 1-30      against  one plain-node rewrite (the budget is 30 of them)

The node is the 200-event EVENT.1 of bench/make-bench-node, and nodes 2-30 are copies.
Two JSON texts that differ in one event take turns, as do two values of --set, so that every
run writes. The folder (by default a fresh one inside the build folder, so on the disk of the
build) decides what a flush costs. No package beyond the Python standard library is needed.
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
import time


def spawn(argv, stdin_path, cwd):
    """Wall nanoseconds of one whole run, and its exit status."""
    fd_in = os.open(stdin_path, os.O_RDONLY)
    fd_null = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, fd_in, 0), (os.POSIX_SPAWN_DUP2, fd_null, 1)]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, _ = os.wait4(pid, 0)
        elapsed = time.perf_counter_ns() - start
    finally:
        os.chdir(old)
        os.close(fd_in)
        os.close(fd_null)
    return elapsed, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--folder", help="where the nodes are written (default: a fresh folder in the build)")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    kalomer = os.path.join(build, "kalomer")
    plain = os.path.join(build, "bench", "plain-node")
    for program in (kalomer, plain, os.path.join(build, "bench", "make-bench-node")):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the tree first")
    folder = tempfile.mkdtemp(prefix="batch-modes-", dir=args.folder or build)
    try:
        os.spawnv(os.P_WAIT, os.path.join(build, "bench", "make-bench-node"), ["make-bench-node", folder])
        node = os.path.join(folder, "EVENT.1")
        for n in range(2, 31):
            shutil.copyfile(node, os.path.join(folder, f"EVENT.{n}"))
        import subprocess
        doc = json.loads(subprocess.run([kalomer, "--export", "1"], cwd=folder, check=True,
                                        capture_output=True).stdout)
        texts = []
        for i, enabled in enumerate((0, 255)):
            doc["Events"][0]["Enabled"] = enabled
            doc["Events"][0]["EnabledText"] = "YES" if enabled else "NO"
            path = os.path.join(folder, f"take{i}.json")
            with open(path, "w") as out:
                json.dump(doc, out, indent=2)
            texts.append(path)

        turns = {"text": 0, "set": 0}

        def take(kind, choices):
            turns[kind] += 1
            return choices[turns[kind] % 2]

        rewrite = lambda: ([plain, "rewrite", "EVENT.1"], os.devnull)
        measures = [
            ("--export of 200 events", lambda: ([kalomer, "--export", "1"], os.devnull),
             "read the node", lambda: ([plain, "read", "EVENT.1"], os.devnull), 2),
            ("--import FILE of 200 events", lambda: ([kalomer, "--import", take("text", texts), "1"], os.devnull),
             "read, write, fsync, rename", rewrite, 2),
            ("--import - of 200 events", lambda: ([kalomer, "--import", "-", "1"], take("text", texts)),
             "read, write, fsync, rename", rewrite, 2),
            ("--set on 30 nodes of 200 events",
             lambda: ([kalomer, "--set=all:Enabled=" + take("set", ["YES", "NO"]), "1-30"], os.devnull),
             "one read, write, fsync, rename", rewrite, 30),
        ]
        if os.environ.get("BATCH_MODES_ONLY"):
            measures = [m for m in measures if m[0].startswith(os.environ["BATCH_MODES_ONLY"])]
        times = {name: ([], []) for name, *_ in measures}
        for round_ in range(args.runs):
            order = measures[round_ % len(measures):] + measures[:round_ % len(measures)]
            for name, mode, _, yardstick, _ in order:
                sides = [(0, mode), (1, yardstick)]
                if round_ % 2:
                    sides.reverse()
                for side, make in sides:
                    argv, stdin = make()
                    elapsed, status = spawn(argv, stdin, folder)
                    if status != 0:
                        sys.exit(f"{' '.join(argv)} ended with status {status}")
                    times[name][side].append(elapsed)

        print(f"Whole runs, median of {args.runs} interleaved rounds, in {folder}")
        print(f"{'Measure':34} {'KALOMER':>10}  {'Yardstick':32} {'Time':>9} {'Ratio':>7} {'Budget':>7}")
        figures = []
        for name, _, yard_name, _, budget_count in measures:
            mine = statistics.median(times[name][0]) / 1e6
            yard = statistics.median(times[name][1]) / 1e6
            ratio = mine / yard
            budget = float(budget_count)
            print(f"{name:34} {mine:8.2f}ms  {yard_name:32} {yard:7.2f}ms {ratio:7.2f} {budget:7.1f}")
            figures.append({"measure": name, "kalomer_ms": mine, "yardstick": yard_name, "yardstick_ms": yard,
                            "ratio": ratio, "budget": budget})
        if args.json:
            with open(args.json, "w") as out:
                json.dump(figures, out, indent=2)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
