"""A run recorded in the real window (toeizan --record) and played back in
it (toeizan --play) shows the same pictures as the replay tool gives for
the run: the three digests are one. The keys come at odd moments, some
while the machine is kept busy. Run under tests/run-in-xvfb."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")
REPLAY = os.environ.get("TOEIZAN_REPLAY", os.path.join(os.path.dirname(GAME), "toeizan-replay"))


def title_shown(img):
    return xwin.count_pixels(img, (10 + 217, 10, 10 + 251, 10 + 208), xwin.is_yellow) > 200


def busy(seconds):
    """Processes that keep every core busy for a while, loading the machine
    the game runs on."""
    code = f"import time\nend = time.monotonic() + {seconds}\nwhile time.monotonic() < end: pass\n"
    return [subprocess.Popen([sys.executable, "-c", code]) for _ in range(os.cpu_count() or 2)]


class RecordAndPlay(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.run_file = os.path.join(self.tmp.name, "run.txt")

    def start(self, *args, env=None):
        proc = subprocess.Popen([GAME, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.communicate()))
        return proc

    def finish(self, proc, timeout=120):
        out, err = proc.communicate(timeout=timeout)
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
        return out.decode()

    def test_recorded_played_and_replayed_runs_show_the_same_pictures(self):
        proc = self.start("--record", self.run_file)
        wid = xwin.find_window("toeizan")
        xwin.focus(wid)
        xwin.wait_for("the title", lambda: title_shown(xwin.screenshot(wid)))
        xwin.press_space(xwin.shows(wid, xwin.night_shown))
        xwin.press_space(xwin.shows(wid, xwin.attempt_shown))
        # In the attempt: many presses and releases in one frame, a press
        # held across frames, taps as fast as xdotool sends them while every
        # core is busy.
        subprocess.run(["xdotool", "key", "--delay", "0"] + ["space"] * 6, check=True)
        time.sleep(0.2)
        loaders = busy(1.5)
        try:
            xwin.key("keydown", "space")
            time.sleep(0.13)
            xwin.key("keyup", "space")
            subprocess.run(["xdotool", "key", "--delay", "1"] + ["space"] * 4, check=True)
        finally:
            for p in loaders:
                p.wait()
        xwin.key("key", "Escape")
        self.finish(proc)

        with open(self.run_file, encoding="utf-8") as f:
            run = f.read()
        self.assertIn("wait ", run, "the Esc")
        digest = run.split("digest ")[1].split()[0]

        replay = subprocess.run([REPLAY, "--script", self.run_file, "--digest"], capture_output=True, text=True)
        self.assertEqual(replay.returncode, 0, replay.stderr)
        self.assertEqual(replay.stdout.split("\n")[:2], [digest, "as recorded"])

        play = self.start("--play", self.run_file)
        lines = self.finish(play).splitlines()
        self.assertEqual(lines, [digest, "記録どおり / as recorded"])

    def test_esc_ends_a_playback(self):
        with open(self.run_file, "w", encoding="utf-8") as f:
            # The title, then the first night's screen; the playback would
            # wait there for the run's next Space.
            f.write("toeizan-run 1\nversion 0\nseed 3\nquery 0 space-down\nquery 2 space-up\nend 1000\n")
        proc = self.start("--play", self.run_file)
        wid = xwin.find_window("toeizan")
        xwin.focus(wid)
        xwin.wait_for("the title", lambda: title_shown(xwin.screenshot(wid)))
        xwin.key("key", "Escape")
        self.assertEqual(self.finish(proc).splitlines()[1], "途中で止めました / stopped")

    def test_a_path_that_cannot_take_the_run_is_refused_before_the_game_starts(self):
        # No display: the message goes to standard error alone, with no box
        # waiting to be read.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        proc = self.start("--record", self.tmp.name, env=env)
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("cannot write the run", err.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
