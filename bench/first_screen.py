#!/usr/bin/env python3
"""Whole-run measures of KALOMER on a pseudo-terminal (80x25, TERM=xterm-256color).

  python3 bench/first_screen.py [--build build/bench] [--runs 21] [--json FILE]

1. First screen: start build/bench/kalomer in a fresh folder holding a 200-event EVENT.1, type 1 and
   Enter at the node prompt, stop the clock when the detail screen of event 1 is complete (the
   key help "[S] = Sort" and the value "1/200" have been written after the Enter), then leave
   with End and Enter. The yardstick is bench/first-screen-baseline: a process that reads the
   same file and writes one screenful of the same layout to the same kind of terminal, then
   waits for a key. Reported: median wall time to the complete screen and median CPU time of
   the whole run (user + system, from wait4 of the child), and their ratios.
2. Bytes per key: in one session, the bytes written to the terminal for each PgUp from event k
   to k+1, and for each TAB in the action editor, beside the least bytes that would bring the
   terminal from the screen before to the screen after. Both screens come from feeding every
   byte of output to the small terminal emulator below. The least bytes: for each changed cell
   in row order, a cursor move (the shortest of CUP, CHA, CUF, CR+LF, ...) unless rewriting the
   unchanged cells in between is shorter, the SGR that takes the terminal's pen to the cell's
   colours (starting from the pen the terminal really had), the cell's UTF-8 bytes; then the
   move to the final cursor position and any change of cursor visibility.
3. Peak memory: ru_maxrss of the program over that whole session (node load, paging, editing,
   a save). The peak a child reports includes the memory of the process that forked it, so the
   program runs under bench/run-measured, a small C++ launcher, not straight from Python.

No package beyond the Python standard library is needed.
"""

import argparse
import codecs
import fcntl
import json
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
NODE_PROMPT = b"Which NODE"
KEY_HELP = b"[S] = Sort"
PGUP, HOME, END, TAB, ENTER = b"\x1b[5~", b"\x1bOH", b"\x1bOF", b"\t", b"\r"


# ---------------------------------------------------------------------------------------------
# A terminal emulator for what curses sends to an xterm: enough to know every cell's glyph and
# colours, the cursor, and the pen (the colours the next glyph gets).

class Screen:
    DEFAULT_PEN = (None, None, False, False, False, False)  # fg, bg, bold, blink, reverse, underline

    def __init__(self, rows=ROWS, cols=COLS):
        self.rows, self.cols = rows, cols
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.reset()

    def reset(self):
        self.pen = self.DEFAULT_PEN
        self.cells = [[(" ", self.pen) for _ in range(self.cols)] for _ in range(self.rows)]
        self.r = self.c = 0
        self.wrap_pending = False
        self.saved = (0, 0, self.pen)
        self.top, self.bottom = 0, self.rows - 1
        self.cursor_visible = True
        self.last_glyph = " "
        self.state = "text"
        self.seq = ""

    # -- what a test of the screen reads
    def row_text(self, r):  # 0-based
        return "".join(ch for ch, _ in self.cells[r])

    def snapshot(self):
        return {
            "cells": [list(row) for row in self.cells],
            "cursor": (self.r, self.c),
            "pen": self.pen,
            "visible": self.cursor_visible,
        }

    # -- input
    def feed(self, data):
        for ch in self.decoder.decode(data):
            self._char(ch)

    def _char(self, ch):
        if self.state == "text":
            if ch == "\x1b":
                self.state, self.seq = "esc", ""
            elif ch < " " or ch == "\x7f":
                self._control(ch)
            else:
                self._glyph(ch)
        elif self.state == "esc":
            if ch == "[":
                self.state, self.seq = "csi", ""
            elif ch == "]":
                self.state, self.seq = "osc", ""
            elif ch in "()*+#%":
                self.state = "charset"
            else:
                self.state = "text"
                self._escape(ch)
        elif self.state == "charset":
            self.state = "text"
        elif self.state == "csi":
            if "\x40" <= ch <= "\x7e":
                self.state = "text"
                self._csi(self.seq, ch)
            else:
                self.seq += ch
        elif self.state == "osc":
            if ch == "\x07":
                self.state = "text"
            elif ch == "\x1b":
                self.state = "osc-esc"
        elif self.state == "osc-esc":
            self.state = "text" if ch == "\\" else "osc"

    def _control(self, ch):
        if ch == "\r":
            self.c, self.wrap_pending = 0, False
        elif ch in "\n\x0b\x0c":
            self._index()
        elif ch == "\b":
            self.c, self.wrap_pending = max(0, self.c - 1), False
        elif ch == "\t":
            self.c = min(self.cols - 1, (self.c // 8 + 1) * 8)

    def _glyph(self, ch):
        if self.wrap_pending:
            self.c, self.wrap_pending = 0, False
            self._index()
        self.cells[self.r][self.c] = (ch, self.pen)
        self.last_glyph = ch
        if self.c == self.cols - 1:
            self.wrap_pending = True
        else:
            self.c += 1

    def _blank(self):
        # Erasing fills with the current background (xterm's bce).
        return (" ", (None, self.pen[1], False, False, self.pen[4], False))

    def _index(self):
        if self.r == self.bottom:
            self._scroll_up(1)
        elif self.r < self.rows - 1:
            self.r += 1

    def _scroll_up(self, n):
        for _ in range(n):
            del self.cells[self.top]
            self.cells.insert(self.bottom, [self._blank()] * self.cols)

    def _scroll_down(self, n):
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(self.top, [self._blank()] * self.cols)

    def _escape(self, ch):
        if ch == "7":
            self.saved = (self.r, self.c, self.pen)
        elif ch == "8":
            self.r, self.c, self.pen = self.saved
        elif ch == "M":
            if self.r == self.top:
                self._scroll_down(1)
            elif self.r > 0:
                self.r -= 1
        elif ch == "D":
            self._index()
        elif ch == "E":
            self.c = 0
            self._index()
        elif ch == "c":
            self.reset()

    def _csi(self, seq, final):
        private = seq[:1] in ("?", ">", "<", "=")
        body = seq[1:] if private else seq
        parts = body.split(";") if body else []
        nums = []
        for p in parts:
            try:
                nums.append(int(p) if p else 0)
            except ValueError:
                nums.append(0)

        def arg(i, default=1):
            return nums[i] if i < len(nums) and nums[i] != 0 else default

        if private:
            if final in "hl" and 25 in nums:
                self.cursor_visible = final == "h"
            if final in "hl" and 1049 in nums:
                self.cells = [[self._blank()] * self.cols for _ in range(self.rows)]
            return
        self.wrap_pending = False if final not in "m" else self.wrap_pending
        if final in "Hf":
            self.r = min(self.rows - 1, arg(0) - 1)
            self.c = min(self.cols - 1, arg(1) - 1)
        elif final == "A":
            self.r = max(0, self.r - arg(0))
        elif final in "Be":
            self.r = min(self.rows - 1, self.r + arg(0))
        elif final in "Ca":
            self.c = min(self.cols - 1, self.c + arg(0))
        elif final == "D":
            self.c = max(0, self.c - arg(0))
        elif final == "E":
            self.r, self.c = min(self.rows - 1, self.r + arg(0)), 0
        elif final == "F":
            self.r, self.c = max(0, self.r - arg(0)), 0
        elif final in "G`":
            self.c = min(self.cols - 1, arg(0) - 1)
        elif final == "d":
            self.r = min(self.rows - 1, arg(0) - 1)
        elif final == "J":
            mode = nums[0] if nums else 0
            rows = {0: range(self.r + 1, self.rows), 1: range(0, self.r), 2: range(self.rows), 3: range(0)}[mode]
            for rr in rows:
                self.cells[rr] = [self._blank()] * self.cols
            if mode == 0:
                self._erase_line(self.c, self.cols)
            elif mode == 1:
                self._erase_line(0, self.c + 1)
        elif final == "K":
            mode = nums[0] if nums else 0
            self._erase_line(*{0: (self.c, self.cols), 1: (0, self.c + 1), 2: (0, self.cols)}[mode])
        elif final == "X":
            self._erase_line(self.c, min(self.cols, self.c + arg(0)))
        elif final == "@":
            n = arg(0)
            row = self.cells[self.r]
            self.cells[self.r] = (row[:self.c] + [self._blank()] * n + row[self.c:])[: self.cols]
        elif final == "P":
            n = arg(0)
            row = self.cells[self.r]
            self.cells[self.r] = row[:self.c] + row[self.c + n:] + [self._blank()] * min(n, self.cols - self.c)
        elif final == "L":
            if self.top <= self.r <= self.bottom:
                for _ in range(arg(0)):
                    del self.cells[self.bottom]
                    self.cells.insert(self.r, [self._blank()] * self.cols)
        elif final == "M":
            if self.top <= self.r <= self.bottom:
                for _ in range(arg(0)):
                    del self.cells[self.r]
                    self.cells.insert(self.bottom, [self._blank()] * self.cols)
        elif final == "S":
            self._scroll_up(arg(0))
        elif final == "T":
            self._scroll_down(arg(0))
        elif final == "b":
            for _ in range(arg(0)):
                self._glyph(self.last_glyph)
        elif final == "r":
            self.top = arg(0) - 1
            self.bottom = min(self.rows - 1, arg(1, self.rows) - 1)
            self.r = self.c = 0
        elif final == "s":
            self.saved = (self.r, self.c, self.pen)
        elif final == "u":
            self.r, self.c, self.pen = self.saved
        elif final == "m":
            self._sgr(nums or [0])

    def _erase_line(self, start, end):
        for cc in range(start, end):
            self.cells[self.r][cc] = self._blank()

    def _sgr(self, nums):
        fg, bg, bold, blink, rev, und = self.pen
        i = 0
        while i < len(nums):
            n = nums[i]
            if n == 0:
                fg, bg, bold, blink, rev, und = self.DEFAULT_PEN
            elif n == 1:
                bold = True
            elif n == 22:
                bold = False
            elif n == 4:
                und = True
            elif n == 24:
                und = False
            elif n == 5:
                blink = True
            elif n == 25:
                blink = False
            elif n == 7:
                rev = True
            elif n == 27:
                rev = False
            elif 30 <= n <= 37:
                fg = n - 30
            elif 90 <= n <= 97:
                fg = n - 90 + 8
            elif n == 39:
                fg = None
            elif 40 <= n <= 47:
                bg = n - 40
            elif 100 <= n <= 107:
                bg = n - 100 + 8
            elif n == 49:
                bg = None
            elif n in (38, 48) and i + 2 < len(nums) and nums[i + 1] == 5:
                if n == 38:
                    fg = nums[i + 2]
                else:
                    bg = nums[i + 2]
                i += 2
            i += 1
        self.pen = (fg, bg, bold, blink, rev, und)


# ---------------------------------------------------------------------------------------------
# The least bytes that take a terminal from one screen to another.

def colour_param(n, base):
    if n < 8:
        return str(base + n)
    if n < 16:
        return str(base + 60 + n - 8)
    return "%d;5;%d" % (base + 8, n)


def sgr_cost(pen, want):
    """Bytes of the shortest SGR taking the pen `pen` to `want` (0 when equal)."""
    if pen == want:
        return 0

    def params(frm, to):
        out = []
        names = ((2, "1", "22"), (3, "5", "25"), (4, "7", "27"), (5, "4", "24"))
        for idx, on, off in names:
            if frm[idx] != to[idx]:
                out.append(on if to[idx] else off)
        if frm[0] != to[0]:
            out.append("39" if to[0] is None else colour_param(to[0], 30))
        if frm[1] != to[1]:
            out.append("49" if to[1] is None else colour_param(to[1], 40))
        return out

    relative = params(pen, want)
    from_reset = ["0"] + params(Screen.DEFAULT_PEN, want)
    best = min(len(";".join(relative)), len(";".join(from_reset)))
    return 3 + best  # ESC [ ... m


def move_cost(frm, to):
    (r0, c0), (r1, c1) = frm, to
    if frm == to:
        return 0
    costs = [len("\x1b[%d;%dH" % (r1 + 1, c1 + 1)) if (r1, c1) != (0, 0) else 3]
    if r0 == r1:
        costs.append(len("\x1b[%dG" % (c1 + 1)))
        if c1 > c0:
            costs.append(len("\x1b[%dC" % (c1 - c0)))
        else:
            costs.append(len("\x1b[%dD" % (c0 - c1)) if c0 - c1 > 1 else 1)  # BS
        if c1 == 0:
            costs.append(1)  # CR
    if c0 == c1:
        costs.append(len("\x1b[%dd" % (r1 + 1)))
        if r1 == r0 + 1:
            costs.append(1)  # LF
    if c1 == 0 and r1 == r0 + 1:
        costs.append(2)  # CR LF
    return min(costs)


def minimal_bytes(before, after):
    """Bytes needed to bring the terminal from `before` to `after` (snapshots of Screen)."""
    changed = [(r, c) for r in range(ROWS) for c in range(COLS)
               if before["cells"][r][c] != after["cells"][r][c]]
    total = 0
    pos, pen = before["cursor"], before["pen"]
    cells = after["cells"]
    for r, c in changed:
        move = move_cost(pos, (r, c))
        if pos[0] == r and pos[1] < c:
            # Rewriting the unchanged cells up to c may be shorter than moving there.
            gap, gap_pen = 0, pen
            for cc in range(pos[1], c):
                ch, attrs = cells[r][cc]
                gap += sgr_cost(gap_pen, attrs) + len(ch.encode())
                gap_pen = attrs
            if gap < move:
                total += gap
                pen = gap_pen
                move = 0
        total += move
        ch, attrs = cells[r][c]
        total += sgr_cost(pen, attrs) + len(ch.encode())
        pen = attrs
        pos = (r, min(c + 1, COLS - 1))
    if after["visible"]:
        total += move_cost(pos, after["cursor"])
    if after["visible"] != before["visible"]:
        total += len("\x1b[?25h")
    return total, len(changed)


# ---------------------------------------------------------------------------------------------
# A program on a pseudo-terminal.

class Child:
    """A program started with posix_spawn (vfork and exec) on a fresh pseudo-terminal of ROWS x COLS,
    in the current directory. vfork keeps the cost of starting it, and its CPU time, free of
    copying this interpreter."""

    def __init__(self, argv, env, screen=None):
        self.screen = screen
        self.output = bytearray()
        master, slave = os.openpty()  # neither is inherited
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        tty = os.ttyname(slave)
        actions = [(os.POSIX_SPAWN_OPEN, 0, tty, os.O_RDWR, 0),  # after setsid: the controlling terminal
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.start = time.perf_counter()
        self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        os.close(slave)
        self.fd = master
        self.closed = False
        self.status = None
        self.rusage = None

    def _read(self, timeout):
        """Reads what is there within `timeout` seconds; False at the end of the output."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.output += data
        if self.screen:
            self.screen.feed(data)
        return True

    def wait_for(self, done, limit=10.0):
        """Reads until done() holds; the time when it did."""
        deadline = time.perf_counter() + limit
        while not done():
            left = deadline - time.perf_counter()
            if left <= 0 or not self._read(left):
                if done():
                    break
                raise RuntimeError("timed out waiting for the screen; output so far:\n%r"
                                   % bytes(self.output[-2000:]))
        return time.perf_counter()

    def wait_quiet(self, quiet=0.2, limit=5.0):
        """Reads until no output has come for `quiet` seconds."""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            before = len(self.output)
            if not self._read(quiet) or len(self.output) == before:
                return

    def send(self, data):
        os.write(self.fd, data)

    def finish(self, limit=10.0):
        deadline = time.perf_counter() + limit
        while not self.closed and time.perf_counter() < deadline:
            self._read(deadline - time.perf_counter())
        _, self.status, self.rusage = os.wait4(self.pid, 0)
        os.close(self.fd)
        return self.status


def seen_after(child, mark, *needles):
    return lambda: all(n in child.output[mark:] for n in needles)


def run_env():
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if "HOME" in os.environ:
        env["HOME"] = os.environ["HOME"]
    return env


def kalomer_first_screen(kalomer, prefix=()):
    child = Child(list(prefix) + [kalomer], run_env())
    child.wait_for(seen_after(child, 0, NODE_PROMPT))
    mark = len(child.output)
    child.send(b"1" + ENTER)
    shown = child.wait_for(seen_after(child, mark, KEY_HELP, b"1/200"))
    mark = len(child.output)
    child.send(END)
    child.wait_for(seen_after(child, mark, NODE_PROMPT))
    child.send(ENTER)
    status = child.finish()
    if status != 0:
        raise RuntimeError("kalomer ended with status %d" % status)
    return shown - child.start, child.rusage


def baseline_first_screen(baseline, prefix=()):
    child = Child(list(prefix) + [baseline], run_env())
    shown = child.wait_for(seen_after(child, 0, KEY_HELP, b"1/200"))
    child.send(ENTER)
    if child.finish() != 0:
        raise RuntimeError("baseline failed")
    return shown - child.start, child.rusage


def cpu(rusage):
    return rusage.ru_utime + rusage.ru_stime


def measure_first_screen(kalomer, baseline, curses_floor, runs):
    programs = (("kalomer", kalomer, kalomer_first_screen), ("baseline", baseline, baseline_first_screen),
                ("curses", curses_floor, baseline_first_screen))
    for _ in range(2):  # warm the page cache and the dynamic loader
        for _, path, runner in programs:
            runner(path)
    wall = {name: [] for name, _, _ in programs}
    used = {name: [] for name, _, _ in programs}
    for _ in range(runs):  # interleaved, so that a busy moment weighs on every program alike
        for name, path, runner in programs:
            w, ru = runner(path)
            wall[name].append(w)
            used[name].append(cpu(ru))
    med = statistics.median
    result = {"runs": runs}
    for name, _, _ in programs:
        result[name + "_wall_ms"] = med(wall[name]) * 1e3
        result[name + "_cpu_ms"] = med(used[name]) * 1e3
    for name in ("kalomer", "curses"):
        result[name + "_wall_ratio"] = result[name + "_wall_ms"] / result["baseline_wall_ms"]
        result[name + "_cpu_ratio"] = result[name + "_cpu_ms"] / result["baseline_cpu_ms"]
    return result


def measure_keys(kalomer, run_measured, folder, pgups, tabs, dump=False):
    """One session under run-measured: paging, the action editor, a save. Bytes per key and peak memory."""
    screen = Screen()
    report = os.path.join(folder, "usage.txt")
    child = Child([run_measured, report, kalomer], run_env(), screen)
    child.wait_for(lambda: "Which NODE" in screen.row_text(9))
    child.send(b"1" + ENTER)
    child.wait_for(lambda: "[S] = Sort" in screen.row_text(22) and "1/200" in screen.row_text(5))
    child.wait_quiet()

    def one_key(key, done):
        before = screen.snapshot()
        start = len(child.output)
        child.send(key)
        child.wait_for(done)
        child.wait_quiet()
        sent = len(child.output) - start
        least, cells = minimal_bytes(before, screen.snapshot())
        return {"bytes": sent, "minimum": least, "changed_cells": cells,
                "output": bytes(child.output[start:]).decode("utf-8", "replace")}

    paging = []
    for k in range(1, pgups + 1):
        target = "%d/200" % (k + 1)
        paging.append(one_key(PGUP, lambda: target in screen.row_text(5)))
    child.send(HOME)
    child.wait_for(lambda: "Select function:" in screen.row_text(20))
    child.wait_quiet()
    child.send(b"a")
    child.wait_for(lambda: "Select Action:" in screen.row_text(20))
    child.wait_quiet()
    tabbing = []
    for _ in range(tabs):
        shown = screen.row_text(7)
        tabbing.append(one_key(TAB, lambda: screen.row_text(7) != shown))
    child.send(ENTER)
    child.wait_for(lambda: "Select function:" in screen.row_text(20))
    child.wait_quiet()
    child.send(b"q")
    child.wait_for(lambda: "[S] = Sort" in screen.row_text(22))
    child.wait_quiet()
    mark = len(child.output)
    child.send(END)
    child.wait_for(lambda: NODE_PROMPT in child.output[mark:])
    child.send(ENTER)
    if child.finish() != 0:
        raise RuntimeError("kalomer under run-measured failed")
    with open(report) as f:
        maxrss_kib, user_s, system_s, status = f.read().split()
    if int(status) != 0:
        raise RuntimeError("kalomer ended with status %s" % status)

    def summary(rows):
        sent = sum(r["bytes"] for r in rows)
        least = sum(r["minimum"] for r in rows)
        return {
            "keys": len(rows),
            "bytes_per_key": sent / len(rows),
            "minimum_per_key": least / len(rows),
            "ratio": sent / least if least else float("inf"),
            "worst_ratio": max(r["bytes"] / r["minimum"] for r in rows if r["minimum"]),
            "each": rows,
        }

    if dump:
        for name, rows in (("PgUp", paging), ("TAB", tabbing)):
            for r in rows:
                print("%s: %d bytes, minimum %d, %d cells changed: %r"
                      % (name, r["bytes"], r["minimum"], r["changed_cells"], r["output"]))

    return summary(paging), summary(tabbing), int(maxrss_kib)


def peak_of_first_screen(program, run_measured, folder, runner):
    report = os.path.join(folder, "usage.txt")
    runner(program, prefix=(run_measured, report))
    with open(report) as f:
        return int(f.read().split()[0])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build", "bench"),
                        help="the build directory (default: build/bench, the bench preset's)")
    parser.add_argument("--runs", type=int, default=21, help="runs of each program for the first screen")
    parser.add_argument("--pgups", type=int, default=10)
    parser.add_argument("--tabs", type=int, default=5)
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--dump", action="store_true", help="print what was sent for each measured key")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    kalomer = os.path.join(build, "kalomer")
    tools = {name: os.path.join(build, "bench", name)
             for name in ("make-bench-node", "first-screen-baseline", "first-screen-curses", "run-measured")}
    for path in [kalomer] + list(tools.values()):
        if not os.access(path, os.X_OK):
            sys.exit("missing %s: build first (cmake --build %s)" % (path, args.build))

    folder = tempfile.mkdtemp(prefix="kalomer-whole-run-")
    previous = os.getcwd()
    os.chdir(folder)  # every program runs in the node's folder
    try:
        subprocess.run([tools["make-bench-node"], folder], check=True)
        first = measure_first_screen(kalomer, tools["first-screen-baseline"], tools["first-screen-curses"],
                                     args.runs)
        paging, tabbing, session_kib = measure_keys(kalomer, tools["run-measured"], folder, args.pgups, args.tabs,
                                                    args.dump)
        # The file was saved by the session; put the node back as it was for the last figures.
        subprocess.run([tools["make-bench-node"], folder], check=True)
        first_kib = peak_of_first_screen(kalomer, tools["run-measured"], folder, kalomer_first_screen)
        base_kib = peak_of_first_screen(tools["first-screen-baseline"], tools["run-measured"], folder,
                                        baseline_first_screen)
    finally:
        os.chdir(previous)
        shutil.rmtree(folder, ignore_errors=True)

    memory = {"session_maxrss_kib": session_kib, "first_screen_maxrss_kib": first_kib,
              "baseline_maxrss_kib": base_kib}
    print("First complete screen, median of %d runs (200 events, 80x25, xterm-256color):" % first["runs"])
    for label, key in (("wall", "wall"), ("cpu ", "cpu")):
        print("  %s  kalomer %6.2f ms  baseline %6.2f ms  ratio %.2f%s;  curses alone %6.2f ms, ratio %.2f"
              % (label, first["kalomer_%s_ms" % key], first["baseline_%s_ms" % key],
                 first["kalomer_%s_ratio" % key], " (budget 2.00)" if key == "wall" else " (whole run)  ",
                 first["curses_%s_ms" % key], first["curses_%s_ratio" % key]))
    for name, s in (("PgUp", paging), ("TAB in the action editor", tabbing)):
        print("Bytes per %s over %d keys: sent %.1f, minimum %.1f, ratio %.2f (worst key %.2f)%s"
              % (name, s["keys"], s["bytes_per_key"], s["minimum_per_key"], s["ratio"], s["worst_ratio"],
                 "  (budget 1.50)" if name == "PgUp" else ""))
    print("Peak memory (ru_maxrss): whole session %.2f MiB, first screen only %.2f MiB, baseline %.2f MiB"
          "  (budget 8 MiB)" % (session_kib / 1024, first_kib / 1024, base_kib / 1024))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"first_screen": first, "pgup": paging, "tab": tabbing, "memory": memory}, f, indent=2)


if __name__ == "__main__":
    main()
