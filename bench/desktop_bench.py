"""What a player feels of the real game, each figure beside a baseline taken
in the same run: start-up to the title on screen and peak memory against a
bare SDL window on the same present path, processor share during an attempt
against that bare window presenting at the game's frame rate, wake-ups while
idle on a screen, and the first font open in a fresh process against a
second one. Run under tests/run-in-xvfb:
    desktop_bench.py BIN_DIR [runs]"""

import glob
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import damage, xtest

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
GAME = os.path.join(BIN, "toeizan")
BARE = os.path.join(BIN, "toeizan-bare-window")
COLD_FONT = os.path.join(BIN, "toeizan-cold-font")

CLIENT_W, CLIENT_H = 275, 227
# The title's column in client pixels: display x 217..251 inside the
# display's drawing area at (10, 10).
TITLE_BOX = (227, 10, 262, 218)


# Byte tables that turn a colour channel into 1 where a pixel passes.
ABOVE_200 = bytes(1 if v > 200 else 0 for v in range(256))
BELOW_60 = bytes(1 if v < 60 else 0 for v in range(256))
ORANGE_GREEN = bytes(1 if 40 <= v <= 110 else 0 for v in range(256))


def channels(win, box, zoom):
    """Blue, green and red bytes of the client box (x0, y0, x1, y1), one
    sample a game pixel. Sliced, not looped over in Python: the look runs at
    every damage while the clock runs, and a slow look would be timed as the
    program's start-up."""
    x0, y0, x1, y1 = box
    w, h = (x1 - x0) * zoom, (y1 - y0) * zoom
    data = win.get_image(x0 * zoom, y0 * zoom, w, h, X.ZPixmap, 0xFFFFFFFF).data
    if zoom == 1:
        return data[0::4], data[1::4], data[2::4]
    stride = w * 4
    rows = range(0, h, zoom)
    return tuple(b"".join(data[y * stride + c:(y + 1) * stride:4 * zoom] for y in rows) for c in range(3))


def title_shown(win, zoom):
    b, g, r = channels(win, TITLE_BOX, zoom)
    yellow = int.from_bytes(r.translate(ABOVE_200), "little") & int.from_bytes(g.translate(ABOVE_200), "little")
    yellow &= int.from_bytes(b.translate(BELOW_60), "little")
    return yellow.bit_count() > 200


def night_shown(win, zoom):
    """The orange 第一夜 in the title's column."""
    b, g, r = channels(win, TITLE_BOX, zoom)
    orange = int.from_bytes(r.translate(ABOVE_200), "little") & int.from_bytes(g.translate(ORANGE_GREEN), "little")
    orange &= int.from_bytes(b.translate(BELOW_60), "little")
    return orange.bit_count() > 100


def black_shown(win, zoom):
    return all(c == bytes(len(c)) for c in channels(win, (0, 100, CLIENT_W, 101), zoom))


class Launch:
    """Starts a program and times it from launch until shown(window, zoom)
    holds for one of its windows, checked on every damage to them."""

    def __init__(self, argv, shown, env=None):
        self.d = display.Display()
        root = self.d.screen().root
        self.d.damage_query_version()
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.windows = {}
        start = time.monotonic()
        self.proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.ms = None
        deadline = start + 20
        while self.ms is None:
            if self.d.pending_events() == 0:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.d.fileno()], [], [], left)[0]:
                    self.stop()
                    raise RuntimeError(f"{argv[0]} showed nothing within 20 s")
            ev = self.d.next_event()
            if ev.type == X.CreateNotify:
                self.windows[ev.window.id] = ev.window
                ev.window.damage_create(damage.DamageReportNonEmpty)
            elif ev.__class__.__name__ == "DamageNotify":
                # Repaired before looking, so that a draw after the look
                # reports again.
                self.d.damage_subtract(ev.damage)
                win = self.windows.get(ev.drawable.id)
                geom = win.get_geometry() if win else None
                zoom = geom.width // CLIENT_W if geom else 0
                if zoom and geom.height == CLIENT_H * zoom and shown(win, zoom):
                    self.ms = 1000 * (time.monotonic() - start)
                    self.window, self.zoom = win, zoom
        self.d.sync()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.d.close()


def tasks(pid, name):
    """The sum of a /proc/PID/task/*/status field over the process's threads."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        with open(path) as f:
            for line in f:
                if line.startswith(name + ":"):
                    total += int(line.split()[1])
    return total


def status(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def cpu_ns(pid):
    """Processor time of all the process's threads, in nanoseconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        with open(path) as f:
            total += int(f.read().split()[0])
    return total


def press_space(d, win):
    win.set_input_focus(X.RevertToParent, X.CurrentTime)
    code = d.keysym_to_keycode(XK.string_to_keysym("space"))
    xtest.fake_input(d, X.KeyPress, code)
    d.sync()
    time.sleep(0.1)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
    time.sleep(0.5)


def ratio(a, b):
    return a / b if b else float("inf")


def main():
    startup = {"game": [], "bare": [], "bare without compose": []}
    # The game skips the X compose table, which it never uses; the bare
    # window without it too shows how much of the difference that is.
    no_compose = dict(os.environ, XCOMPOSEFILE="/dev/null")
    hwm = {"game": [], "bare": []}
    threads = {}
    for _ in range(RUNS):
        run = Launch([BARE], black_shown, no_compose)
        startup["bare without compose"].append(run.ms)
        run.stop()
        for name, argv, shown in (("bare", [BARE], black_shown), ("game", [GAME], title_shown)):
            run = Launch(argv, shown)
            startup[name].append(run.ms)
            time.sleep(0.3)
            hwm[name].append(status(run.proc.pid, "VmHWM") / 1024)
            threads[name] = status(run.proc.pid, "Threads")
            run.stop()

    # Idle: both programs side by side, waiting on their first screen.
    idle = {}
    runs = [("game", Launch([GAME], title_shown)), ("bare", Launch([BARE], black_shown))]
    time.sleep(0.5)
    before = {name: (tasks(r.proc.pid, "voluntary_ctxt_switches"), cpu_ns(r.proc.pid)) for name, r in runs}
    time.sleep(10)
    for name, r in runs:
        idle[name] = (tasks(r.proc.pid, "voluntary_ctxt_switches") - before[name][0],
                      (cpu_ns(r.proc.pid) - before[name][1]) / 1e9 / 10 * 100)
        r.stop()

    # An attempt of the first night: the leaf takes about 12 s to land, and
    # the middle 6 s are measured.
    game = Launch([GAME], title_shown)
    # The title is seen before the game waits for Space, and a press that
    # comes first is waited out as a key already held: pressed again until
    # the screen has moved on.
    for leaves in (lambda: not title_shown(game.window, game.zoom), lambda: not night_shown(game.window, game.zoom)):
        for _ in range(5):
            press_space(game.d, game.window)
            if leaves():
                break
        else:
            game.stop()
            raise RuntimeError("the game did not start an attempt")
    time.sleep(1)
    a = cpu_ns(game.proc.pid)
    time.sleep(6)
    attempt_game = (cpu_ns(game.proc.pid) - a) / 1e9 / 6 * 100
    game.stop()
    bare = Launch([BARE, "--frames"], black_shown)
    time.sleep(1)
    a = cpu_ns(bare.proc.pid)
    time.sleep(6)
    attempt_bare = (cpu_ns(bare.proc.pid) - a) / 1e9 / 6 * 100
    bare.stop()

    cold, warm = [], []
    for _ in range(RUNS):
        out = subprocess.run([COLD_FONT], capture_output=True, text=True, check=True).stdout.split()
        cold.append(float(out[0]))
        warm.append(float(out[1]))

    med = statistics.median
    s_game, s_bare = med(startup["game"]), med(startup["bare"])
    m_game, m_bare = med(hwm["game"]), med(hwm["bare"])

    def verdict(met):
        return "met" if met else "NOT MET"

    print(f"Real window under Xvfb, {RUNS} launches each, medians; baselines from the same run.")
    print(f"  start-up to the title on screen   {s_game:7.1f} ms   bare window {s_bare:7.1f} ms   "
          f"{ratio(s_game, s_bare):5.2f} x   goal at most 1.5 x: {verdict(ratio(s_game, s_bare) <= 1.5)}")
    s_floor = med(startup["bare without compose"])
    print(f"                                               bare window without the compose table "
          f"{s_floor:7.1f} ms   {ratio(s_game, s_floor):5.2f} x")
    print(f"  peak memory (VmHWM) on the title  {m_game:7.1f} MiB  bare window {m_bare:7.1f} MiB  "
          f"{ratio(m_game, m_bare):5.2f} x   goal under 24 MiB: {verdict(m_game < 24)}")
    print(f"  threads on the title              {threads['game']:7d}      bare window {threads['bare']:7d}")
    print(f"  processor during an attempt       {attempt_game:7.2f} %    bare window at 15 fps "
          f"{attempt_bare:5.2f} %   {ratio(attempt_game, attempt_bare):5.2f} x   goal under 1 %: "
          f"{verdict(attempt_game < 1)}")
    print(f"  wake-ups idle on the title, 10 s  {idle['game'][0]:7d}      bare window {idle['bare'][0]:7d}"
          f"           goal 0: {verdict(idle['game'][0] == 0)}")
    print(f"  processor idle on the title       {idle['game'][1]:7.3f} %    bare window {idle['bare'][1]:7.3f} %")
    print(f"  first font open, fresh process    {med(cold):7.2f} ms   second open {med(warm):7.2f} ms   "
          f"{ratio(med(cold), med(warm)):5.1f} x")

if __name__ == "__main__":
    main()
