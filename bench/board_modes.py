#!/usr/bin/env python3
"""Whole-run measures of the modes that look across a whole board, against a plain process.

  python3 bench/board_modes.py [--build build/bench] [--runs 21] [--folder DIR] [--json FILE]

Every run is a whole process started by posix_spawn and waited for with wait4; the clock runs
from the spawn to the end of the wait. The runs of a mode and of its yardstick are interleaved,
one of each in every round, and the round's order turns. Reported: the median wall time of each
side and the ratio of the medians; the budget is 10 times the yardstick.

  --agenda 1-250 > /dev/null    against  plain-node read EVENT.1 ... EVENT.250 (one process
  --check 1-250                            that reads the 250 files and nothing else)
  --diff 1-250

The board is 250 nodes of 200 events each: bench/make-bench-node's EVENT.1 and copies of it in
which every next run is moved by the node's number of minutes (so that the Hard events of two
nodes meet only now and then) and every tenth node runs its first event another way (so that
the differences have something to say). The zone is Europe/Berlin, the clock the machine's.
"""

import argparse
import json
import os
import shutil
import statistics
import struct
import sys
import tempfile
import time

RECORD = 105
NODES = 250


def spawn(argv, cwd, env):
    """Wall nanoseconds of one whole run, and its exit status."""
    fd_null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, fd_null, 0), (os.POSIX_SPAWN_DUP2, fd_null, 1), (os.POSIX_SPAWN_DUP2, fd_null, 2)]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        _, status, _ = os.wait4(pid, 0)
        elapsed = time.perf_counter_ns() - start
    finally:
        os.chdir(old)
        os.close(fd_null)
    return elapsed, os.waitstatus_to_exitcode(status)


def make_board(build, folder):
    os.spawnv(os.P_WAIT, os.path.join(build, "bench", "make-bench-node"), ["make-bench-node", folder])
    with open(os.path.join(folder, "EVENT.1"), "rb") as f:
        first = f.read()
    for n in range(2, NODES + 1):
        data = bytearray(first)
        for at in range(RECORD, len(data) - RECORD + 1, RECORD):
            (t,) = struct.unpack_from("<i", data, at + 9)
            struct.pack_into("<i", data, at + 9, (t + 60 * n) % 86400)
        if n % 10 == 0:
            data[RECORD] = (data[RECORD] + 1) % 3  # the Method of event 1
        with open(os.path.join(folder, f"EVENT.{n}"), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--folder", help="where the nodes are written (default: a fresh folder in the build)")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    kalomer = os.path.join(build, "kalomer")
    plain = os.path.join(build, "bench", "plain-node")
    for program in (kalomer, plain, os.path.join(build, "bench", "make-bench-node")):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the tree first")
    folder = tempfile.mkdtemp(prefix="board-modes-", dir=args.folder or build)
    env = dict(os.environ, TZ="Europe/Berlin")
    try:
        make_board(build, folder)
        files = [f"EVENT.{n}" for n in range(1, NODES + 1)]
        nodes = f"1-{NODES}"
        measures = [
            ("--agenda of 250 nodes", [kalomer, "--agenda", nodes]),
            ("--agenda --days 7 of 250 nodes", [kalomer, "--agenda", "--days", "7", nodes]),
            ("--check of 250 nodes", [kalomer, "--check", nodes]),
            ("--diff of 250 nodes", [kalomer, "--diff", nodes]),
        ]
        yardstick = [plain, "read"] + files
        times = {name: ([], []) for name, _ in measures}
        for round_ in range(args.runs):
            order = measures[round_ % len(measures):] + measures[:round_ % len(measures)]
            for name, argv in order:
                sides = [(0, argv), (1, yardstick)]
                if round_ % 2:
                    sides.reverse()
                for side, run in sides:
                    elapsed, status = spawn(run, folder, env)
                    if status not in (0, 1) or (side == 1 and status != 0):
                        sys.exit(f"{' '.join(run[:3])} ... ended with status {status}")
                    times[name][side].append(elapsed)

        print(f"Whole runs, median of {args.runs} interleaved rounds, in {folder}")
        print(f"{'Measure':32} {'KALOMER':>10}  {'read the 250 files':>18} {'Ratio':>7} {'Budget':>7}")
        figures = []
        for name, _ in measures:
            mine = statistics.median(times[name][0]) / 1e6
            yard = statistics.median(times[name][1]) / 1e6
            ratio = mine / yard
            print(f"{name:32} {mine:8.2f}ms  {yard:16.2f}ms {ratio:7.2f} {10.0:7.1f}")
            figures.append({"measure": name, "kalomer_ms": mine, "yardstick_ms": yard, "ratio": ratio, "budget": 10})
        if args.json:
            with open(args.json, "w") as out:
                json.dump(figures, out, indent=2)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
