"""The replay tool: script errors, exit statuses, the trace's records and
that a seed and a script always give the same bytes."""

import filecmp
import json
import os
import subprocess
import tempfile
import unittest

REPLAY = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")

FRAME_KEYS = ["ev", "t", "night", "tries_left", "best_night", "player_x", "player_mode", "player_frame",
              "leaf", "pivot", "fall_speed", "swing_speed", "swing_angle", "swing_count", "edge_flag",
              "lamp_state", "flicker_count", "lamp_spread", "draws"]
TEXT_KEYS = ["ev", "t", "Ix", "Iy", "text", "Cc", "Sz", "Wi"]

# Title, night screen, then an attempt left alone until Esc.
PLAY = """# start, then leave during the first attempt
100 space-down
150 space-up
300 space-down
350 space-up

5000 esc
"""


class Replay(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def run_replay(self, script, *extra, seed="7"):
        with open(self.path("script"), "wb") as f:
            f.write(script.encode() if isinstance(script, str) else script)
        return self.run_on(self.path("script"), *extra, seed=seed)

    def run_on(self, script_path, *extra, seed="7"):
        return subprocess.run([REPLAY, "--seed", seed, "--script", script_path, *extra],
                              capture_output=True, text=True, errors="replace", timeout=120)

    def test_malformed_scripts_name_the_line_and_run_nothing(self):
        cases = {
            "unknown event": ("10 space-down\n20 jump\n", "line 2"),
            "negative time": ("-5 esc\n", "line 1"),
            "fractional time": ("\n\n1.5 esc\n", "line 3"),
            "no event": ("10\n", "line 1"),
            "time going back": ("10 space-down\n# a comment\n5 space-up\n", "line 3"),
            "trailing words": ("10 esc now\n", "line 1"),
            # The game's ticks are signed 32-bit differences: 2^31 ms and up wrap.
            "time of 2^31 ms": ("2147483648 esc\n", "line 1: time \"2147483648\" is too large"),
            "time of 2^32 - 1 ms": ("100 space-down\n4294967295 esc\n", "line 2: time \"4294967295\" is too large"),
            "time past 64 bits": ("99999999999999999999999 esc\n", "line 1: time \"99999999999999999999999\" is too large"),
            "a line too long": ("10 space-down\n" + "#" * 5000 + "\n", "line 2: longer than 4096 bytes"),
        }
        for name, (script, where) in cases.items():
            with self.subTest(name):
                r = self.run_replay(script, "--trace", self.path("trace"))
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(where, r.stderr)
                self.assertFalse(os.path.exists(self.path("trace")), "ran something")

    def test_control_characters_in_the_script_are_shown_escaped(self):
        cases = {
            "NUL after the event": (b"10 esc\x00\n", 'unknown event "esc\\x00"'),
            "terminal escape in the time": (b"\x1b[2J5 esc\n", '"\\x1b[2J5" is not a time'),
            "carriage return inside a word": (b"10 space\rdown\n", 'unknown event "space\\x0ddown"'),
        }
        for name, (script, shown) in cases.items():
            with self.subTest(name):
                r = self.run_replay(script)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(shown, r.stderr)
                self.assertFalse(any(ord(c) < 0x20 and c != "\n" for c in r.stderr), repr(r.stderr))

    def test_a_byte_order_mark_at_the_start_is_skipped(self):
        r = self.run_replay(PLAY, "--trace", self.path("plain.trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_replay("\ufeff" + PLAY, "--trace", self.path("bom.trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(filecmp.cmp(self.path("plain.trace"), self.path("bom.trace"), shallow=False))
        # Only at the start: elsewhere it is a stray character.
        r = self.run_replay("10 space-down\n\ufeff20 space-up\n")
        self.assertEqual(r.returncode, 2)
        self.assertIn("line 2", r.stderr)

    def test_scripts_that_are_no_regular_file_are_refused_before_reading(self):
        os.mkdir(self.path("a directory"))
        os.mkfifo(self.path("fifo"))
        cases = {
            "a directory": (self.path("a directory"), "is a directory"),
            "an endless device": ("/dev/zero", "not a regular file"),
            "a pipe nobody writes to": (self.path("fifo"), "not a regular file"),
            "a missing file": (self.path("missing"), "No such file or directory"),
        }
        for name, (path, why) in cases.items():
            with self.subTest(name):
                r = self.run_on(path)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(f"cannot read {path}: {why}", r.stderr)

    def test_a_trace_that_cannot_be_written_is_an_error(self):
        r = self.run_replay(PLAY, "--trace", "/dev/full")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("cannot write /dev/full", r.stderr)

    def test_help_and_unknown_options(self):
        r = subprocess.run([REPLAY, "--help"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertIn("usage: toeizan-replay", r.stdout)
        for args in (["--bogus"], ["--seed", "1", "--script", "s", "--bogus"], ["--bogus", "x"]):
            with self.subTest(args=args):
                r = subprocess.run([REPLAY, *args], capture_output=True, text=True)
                self.assertEqual(r.returncode, 2)
                self.assertIn("unknown option --bogus", r.stderr)
                self.assertNotIn("needs a value", r.stderr)

    def test_bad_arguments(self):
        for args in ([], ["--seed", "x", "--script", "s"], ["--script"], ["--seed", "1"], ["--frames", "3"]):
            with self.subTest(args=args):
                r = subprocess.run([REPLAY, *args], capture_output=True, text=True)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr)

    def test_a_run_ends_with_the_process_and_traces_every_record(self):
        r = self.run_replay(PLAY, "--trace", self.path("trace"), "--png", self.path("png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("trace")) as f:
            records = [json.loads(line) for line in f]
        kinds = [rec["ev"] for rec in records]
        self.assertEqual(kinds[0], "clear")
        self.assertEqual(records[-1], {"ev": "end", "t": 5000 + 3001})
        for rec in records:
            if rec["ev"] == "frame":
                self.assertEqual(list(rec), FRAME_KEYS)
            elif rec["ev"] == "text":
                self.assertEqual(list(rec), TEXT_KEYS)
        frames = [rec for rec in records if rec["ev"] == "frame"]
        # Frames of 67 virtual ms from 350 to the Esc at 5000.
        self.assertGreater(len(frames), 60)
        self.assertEqual(frames[1]["t"] - frames[0]["t"], 67)
        # The first frame chose a swing: two random numbers drawn.
        self.assertEqual(len(frames[0]["draws"]), 2)
        texts = [rec["text"] for rec in records if rec["ev"] == "text"]
        self.assertEqual(texts[0], "=灯影斬=")
        self.assertEqual(texts[-2:], ["実際に刀を振り回してはいけません。", "「では、また会う日まで。」"])
        # A picture at each wait for Space (title, night) and at the end.
        self.assertEqual(sorted(os.listdir(self.path("png"))), ["0001.png", "0002.png", "0003.png"])

    def test_the_same_seed_and_script_give_the_same_bytes(self):
        for run in ("a", "b"):
            r = self.run_replay(PLAY, "--trace", self.path(run + ".trace"), "--png", self.path(run))
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(filecmp.cmp(self.path("a.trace"), self.path("b.trace"), shallow=False))
        pictures = sorted(os.listdir(self.path("a")))
        self.assertTrue(pictures, "the runs should write pictures")
        self.assertEqual(sorted(os.listdir(self.path("b"))), pictures)
        match, mismatch, errors = filecmp.cmpfiles(self.path("a"), self.path("b"), pictures, shallow=False)
        self.assertEqual((sorted(match), mismatch, errors), (pictures, [], []))
        r = self.run_replay(PLAY, "--trace", self.path("c.trace"), seed="8")
        self.assertFalse(filecmp.cmp(self.path("a.trace"), self.path("c.trace"), shallow=False),
                         "another seed should give another game")

    def test_an_exhausted_script_ends_with_status_3(self):
        r = self.run_replay("100 space-down\n150 space-up\n", "--trace", self.path("trace"))
        self.assertEqual(r.returncode, 3)
        self.assertIn("60", r.stderr)
        with open(self.path("trace")) as f:
            records = [json.loads(line) for line in f]
        self.assertNotEqual(records[-1]["ev"], "end")

    def test_close_ends_at_once(self):
        r = self.run_replay("100 space-down\n150 space-up\n700 close\n", "--trace", self.path("trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("trace")) as f:
            last = json.loads(f.readlines()[-1])
        self.assertEqual(last, {"ev": "end", "t": 700})


if __name__ == "__main__":
    unittest.main(verbosity=2)
