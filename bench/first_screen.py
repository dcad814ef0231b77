#!/usr/bin/env python3
"""Whole-run measures of KALOMER on a pseudo-terminal (80x25, TERM=xterm-256color).

  python3 bench/first_screen.py [--build build] [--runs 21] [--json FILE] [--dump]

1. First screen: start build/kalomer in a fresh folder holding a 200-event EVENT.1, type 1 and
   Enter at the node prompt, stop the clock when the detail screen of event 1 is complete (the
   key help "[S] = Sort" and the value "1/200" have been written after the Enter), then leave
   with End and Enter. The yardstick is bench/first-screen-baseline: a process that reads the
   same file and writes one screenful of the same layout to the same kind of terminal, then
   waits for a key; "linked" is the same with the C++ runtime linked in, as the program is
   built, and "curses" the same screenful through the curses screen. Every program is started by
   posix_spawn, the programs take turns run by run.
   Reported: the median, least and greatest wall time to the complete screen, the median CPU
   time of the whole run (user + system, from wait4 of the child), and the ratios of the medians.
2. Bytes per key: in one session, the bytes written to the terminal for each PgUp and PgDn, each
   TAB in the action and the method chooser, each character typed into the file-name field, S
   (its notice, then the sorted screen) and R, beside the least bytes that bring the terminal
   from the screen before to the screen after (through the notice, for S). Both screens come
   from feeding every byte of output to the small terminal emulator below. The least is found
   row by row over every way through the row: the shortest cursor move (CUP, CHA, VPA, CUF, CUB,
   CUD, CUU, CR, LF, BS and their pairs) or the rewrite of the cells in between, erasing n cells
   (ECH) or the rest of the line (EL) with the background of the pen, and the shortest SGR from
   the pen the terminal really has (xterm's own, 22 and 27 included), where a blank whose look
   does not change (its background, or under reverse video its colours) needs none; then the move
   to the final cursor and any change of its visibility.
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
PGUP, PGDN, HOME, END = b"\x1b[5~", b"\x1b[6~", b"\x1bOH", b"\x1bOF"
TAB, ENTER, BACKSPACE = b"\t", b"\r", b"\x7f"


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


def move_cost(frm, to, known=True):
    """Bytes of the shortest cursor move from `frm` to `to` (0-based); only CUP when unknown."""
    (r0, c0), (r1, c1) = frm, to
    if known and frm == to:
        return 0
    best = 3 if (r1, c1) == (0, 0) else len("\x1b[%d;%dH" % (r1 + 1, c1 + 1))
    if not known:
        return best

    def csi(n, final):
        return 3 if n == 1 else len("\x1b[%d%s" % (n, final))  # a parameter of 1 goes without saying

    def vertical(ra, rb):
        if ra == rb:
            return 0
        n = abs(rb - ra)
        options = [csi(rb + 1, "d"), csi(n, "B" if rb > ra else "A")]
        if rb > ra:
            options.append(n)  # LF n times
        return min(options)

    def across(ca, cb):
        if ca == cb:
            return 0
        n = abs(cb - ca)
        options = [csi(cb + 1, "G"), csi(n, "C" if cb > ca else "D")]
        if cb < ca:
            options.append(n)  # BS n times
        return min(options)

    best = min(best, vertical(r0, r1) + across(c0, c1), 1 + vertical(r0, r1) + across(0, c1))
    return best


def blank_key(cell):
    """How a cell looks: a blank only by its background, or under reverse video by its colours."""
    ch, (fg, bg, bold, blink, rev, und) = cell
    if ch == " " and not und:
        return (" ", bg, rev, fg if rev else None, bold if rev else None)
    return cell


def same_look(a, b):
    return blank_key(a) == blank_key(b)


def minimal_bytes(before, after):
    """The least bytes found to bring the terminal from `before` to `after` (snapshots of Screen),
    and the number of cells that look different."""
    cells, shown = after["cells"], before["cells"]
    changed = [[not same_look(shown[r][c], cells[r][c]) for c in range(COLS)] for r in range(ROWS)]
    rows = [r for r in range(ROWS) if any(changed[r])]
    total = 0
    pos, known, pen = before["cursor"], True, before["pen"]
    for index, r in enumerate(rows):
        if index + 1 < len(rows):
            nxt = (rows[index + 1], changed[rows[index + 1]].index(True))
        else:
            nxt = after["cursor"] if after["visible"] else None
        cost, pos, known, pen = least_for_row(cells[r], changed[r], r, pos, known, pen, nxt)
        total += cost
    if after["visible"]:
        total += move_cost(pos, after["cursor"], known)
    if after["visible"] != before["visible"]:
        total += len("\x1b[?25h")
    return total, sum(row.count(True) for row in changed)


def least_for_row(row, changed, r, pos, known, pen, nxt):
    """The cheapest way through one row: every way of writing, skipping, erasing by count and
    erasing to the end, over the pens the row can leave. Gives (bytes, cursor, known, pen) with
    the move on to `nxt` weighed but not counted."""
    first = changed.index(True)
    nexts = [0] * (COLS + 1)  # the first changed column after each column
    following = None
    for c in range(COLS - 1, -1, -1):
        nexts[c] = following
        if changed[c]:
            following = c
    blank = [ch == " " and not attrs[5] for ch, attrs in row]
    tail = COLS  # from here to the edge all blanks of one look
    while tail > 0 and blank[tail - 1] and blank_key(row[tail - 1]) == blank_key(row[COLS - 1]):
        tail -= 1

    def with_bg(p, bg):
        return (p[0], bg, p[2], p[3], False, p[5])

    def bg_cost(p, bg):
        # An erase fills with the pen's background and no reverse video.
        params = (["27"] if p[4] else []) + ([] if p[1] == bg else ["49" if bg is None else colour_param(bg, 40)])
        return 3 + len(";".join(params)) if params else 0

    states = [dict() for _ in range(COLS)]
    ends = {}

    def relax(table, key, value):
        if key not in table or value < table[key]:
            table[key] = value

    for e in range(first + 1):
        if e == 0 or e >= first - 10:
            relax(states[e], pen, move_cost(pos, (r, e), known))
    for c in range(COLS):
        for p, cost in states[c].items():
            ch, attrs = row[c]
            # Write the cell.
            if blank[c] and same_look((" ", p), row[c]):
                q, add = p, 0
            else:
                q, add = attrs, sgr_cost(p, attrs)
            add += len(ch.encode())
            if c == COLS - 1:
                relax(ends, (c, q), cost + add)  # the cursor stays at the edge, waiting to wrap
            else:
                relax(states[c + 1], q, cost + add)
            # Move on to the next change.
            if not changed[c]:
                j = nexts[c]
                if j is None:
                    relax(ends, (c, p), cost)
                else:
                    relax(states[j], p, cost + move_cost((r, c), (r, j)))
            if not blank[c] or attrs[4]:
                continue
            bg = attrs[1]
            q, add = with_bg(p, bg), bg_cost(p, bg)
            # Erase the blanks from here as far as the last change among them.
            k, last = c, None
            while k < COLS and blank[k] and blank_key(row[k]) == blank_key(row[c]):
                if changed[k]:
                    last = k
                k += 1
            if last is not None:
                ech = 3 if last == c else len("\x1b[%dX" % (last - c + 1))
                j = nexts[last]
                if j is None:
                    relax(ends, (c, q), cost + add + ech)
                else:
                    relax(states[j], q, cost + add + ech + move_cost((r, c), (r, j)))
            # Erase to the end of the line.
            if c >= tail:
                relax(ends, (c, q), cost + add + 3)
    best = None
    for (c, p), cost in ends.items():
        weighed = cost + (move_cost((r, c), nxt) if nxt else 0)
        if best is None or weighed < best[0]:
            best = (weighed, cost, c, p)
    _, cost, c, p = best
    return cost, (r, c), True, p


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


def measure_first_screen(programs, runs):
    """`programs`: (name, path, runner) of each program. Wall times to the complete screen and CPU
    times of the whole run, the programs taking turns run by run."""
    for _ in range(2):  # warm the page cache and the dynamic loader
        for _, path, runner in programs:
            runner(path)
    wall = {name: [] for name, _, _ in programs}
    used = {name: [] for name, _, _ in programs}
    for _ in range(runs):  # interleaved, so that a busy moment weighs on every program alike
        for name, path, runner in programs:
            w, ru = runner(path)
            wall[name].append(w * 1e3)
            used[name].append(cpu(ru) * 1e3)
    med = statistics.median
    result = {"runs": runs}
    for name, _, _ in programs:
        result[name] = {"wall_ms": med(wall[name]), "wall_min_ms": min(wall[name]), "wall_max_ms": max(wall[name]),
                        "cpu_ms": med(used[name]), "cpu_min_ms": min(used[name]), "cpu_max_ms": max(used[name])}
    base = result["baseline"]
    for name, _, _ in programs:
        result[name]["wall_ratio"] = result[name]["wall_ms"] / base["wall_ms"]
        result[name]["cpu_ratio"] = result[name]["cpu_ms"] / base["cpu_ms"]
    return result


def measure_keys(kalomer, run_measured, folder, pgups, tabs, typed, dump=False):
    """One session under run-measured: paging both ways, both choosers, the file-name field, S
    and R, and a save. Bytes per key beside the least, and the peak memory."""
    screen = Screen()
    report = os.path.join(folder, "usage.txt")
    child = Child([run_measured, report, kalomer], run_env(), screen)
    child.wait_for(lambda: "Which NODE" in screen.row_text(9))
    child.send(b"1" + ENTER)
    child.wait_for(lambda: "[S] = Sort" in screen.row_text(22) and "1/200" in screen.row_text(5))
    child.wait_quiet()

    def step(key, done, limit=10.0):
        """A key not measured: sent, and its screen waited for."""
        child.send(key)
        child.wait_for(done, limit)
        child.wait_quiet()

    def one_key(key, done, through=None):
        """A measured key; `through`: a screen shown on the way (a notice), waited for and counted
        in the least as a screen of its own."""
        screens = [screen.snapshot()]
        start = len(child.output)
        child.send(key)
        if through:
            child.wait_for(through)
            child.wait_quiet(0.1)
            screens.append(screen.snapshot())
        child.wait_for(done)
        child.wait_quiet()
        screens.append(screen.snapshot())
        sent = len(child.output) - start
        least, cells = 0, 0
        for a, b in zip(screens, screens[1:]):
            n, k = minimal_bytes(a, b)
            least += n
            cells += k
        return {"bytes": sent, "minimum": least, "changed_cells": cells,
                "output": bytes(child.output[start:]).decode("utf-8", "replace")}

    measured = {}
    def shows_event(n):
        return lambda: screen.row_text(5)[18:].startswith("%d/200 " % n)

    measured["PgUp"] = [one_key(PGUP, shows_event(k + 1)) for k in range(1, pgups + 1)]
    measured["PgDn"] = [one_key(PGDN, shows_event(k - 1)) for k in range(pgups + 1, 1, -1)]
    # Event 3 runs a batch file: its file-name field.
    for k in (2, 3):
        step(PGUP, shows_event(k))
    step(HOME, lambda: "Select function:" in screen.row_text(20))
    step(b"f", lambda: "Enter complete path" in screen.row_text(21))
    measured["typed character"] = [one_key(c.encode(), lambda n=n: c in screen.row_text(23)[9:9 + n + 1])
                                   for n, c in enumerate("ABCDE"[:typed])]
    for n in range(typed):
        step(BACKSPACE, lambda n=n: screen.row_text(23)[9 + typed - 1 - n] != "ABCDE"[typed - 1 - n])
    step(ENTER, lambda: "Select function:" in screen.row_text(20))
    for name, letter, prompt, row in (("TAB, action chooser", b"a", "Select Action:", 7),
                                      ("TAB, method chooser", b"m", "Event Method:", 9)):
        step(letter, lambda prompt=prompt: prompt in screen.row_text(20))
        rows = []
        for _ in range(tabs):
            shown = screen.row_text(row)
            rows.append(one_key(TAB, lambda shown=shown, row=row: screen.row_text(row) != shown))
        measured[name] = rows
        step(ENTER, lambda: "Select function:" in screen.row_text(20))
    step(b"q", lambda: "[S] = Sort" in screen.row_text(22))
    measured["S"] = [one_key(b"s", lambda: shows_event(1)() and "[S] = Sort" in screen.row_text(22),
                             through=lambda: "Sorting events" in screen.row_text(21))]
    measured["R"] = [one_key(b"r", lambda: "[HOME] = return" in screen.row_text(21))]
    step(b"q", lambda: "[S] = Sort" in screen.row_text(22))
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
        for name, rows in measured.items():
            for r in rows:
                print("%s: %d bytes, minimum %d, %d cells changed: %r"
                      % (name, r["bytes"], r["minimum"], r["changed_cells"], r["output"]))

    return {name: summary(rows) for name, rows in measured.items()}, int(maxrss_kib)


def peak_of_first_screen(program, run_measured, folder, runner):
    report = os.path.join(folder, "usage.txt")
    runner(program, prefix=(run_measured, report))
    with open(report) as f:
        return int(f.read().split()[0])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"),
                        help="the build directory (default: build)")
    parser.add_argument("--runs", type=int, default=21, help="runs of each program for the first screen")
    parser.add_argument("--pgups", type=int, default=10)
    parser.add_argument("--tabs", type=int, default=5)
    parser.add_argument("--typed", type=int, default=5, help="characters typed into the file-name field (at most 5)")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--dump", action="store_true", help="print what was sent for each measured key")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    kalomer = os.path.join(build, "kalomer")
    tools = {name: os.path.join(build, "bench", name)
             for name in ("make-bench-node", "first-screen-baseline", "run-measured")}
    for path in [kalomer] + list(tools.values()):
        if not os.access(path, os.X_OK):
            sys.exit("missing %s: build first (cmake --build %s)" % (path, args.build))
    # The same screenful through curses, where it was built: what the curses screen alone costs;
    # and the baseline with the C++ runtime linked in, as the program links it.
    curses_floor = os.path.join(build, "bench", "first-screen-curses")
    linked_in = os.path.join(build, "bench", "first-screen-baseline-linked-in")
    programs = [("kalomer", kalomer, kalomer_first_screen),
                ("baseline", tools["first-screen-baseline"], baseline_first_screen)]
    if os.access(linked_in, os.X_OK):
        programs.append(("linked", linked_in, baseline_first_screen))
    if os.access(curses_floor, os.X_OK):
        programs.append(("curses", curses_floor, baseline_first_screen))

    folder = tempfile.mkdtemp(prefix="kalomer-whole-run-")
    previous = os.getcwd()
    os.chdir(folder)  # every program runs in the node's folder
    try:
        subprocess.run([tools["make-bench-node"], folder], check=True)
        first = measure_first_screen(programs, args.runs)
        keys, session_kib = measure_keys(kalomer, tools["run-measured"], folder, args.pgups, args.tabs,
                                         min(5, args.typed), args.dump)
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
    print("First complete screen, %d runs each, interleaved (200 events, 80x25, xterm-256color):" % first["runs"])
    for name, _, _ in programs:
        f = first[name]
        print("  %-8s wall median %6.2f ms (least %6.2f, greatest %6.2f), ratio %.2f%s;  CPU median %6.2f ms, ratio %.2f"
              % (name, f["wall_ms"], f["wall_min_ms"], f["wall_max_ms"], f["wall_ratio"],
                 " (budget 1.30)" if name == "kalomer" else "              ", f["cpu_ms"], f["cpu_ratio"]))
    for name, k in keys.items():
        print("Bytes per key, %-20s over %2d keys: sent %6.1f, least %6.1f, ratio %.2f (worst key %.2f)  (budget 1.10)"
              % (name, k["keys"], k["bytes_per_key"], k["minimum_per_key"], k["ratio"], k["worst_ratio"]))
    print("Peak memory (ru_maxrss): whole session %.2f MiB, first screen only %.2f MiB, baseline %.2f MiB"
          "  (budget 8 MiB)" % (session_kib / 1024, first_kib / 1024, base_kib / 1024))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"first_screen": first, "keys": keys, "memory": memory}, f, indent=2)


if __name__ == "__main__":
    main()
