"""Runs in the replay tool: a key script's run (--record) played by its
queries and waits shows the same pictures as the script did, its digest is
SHA-256 over every picture as the game presented it, and a run that is
tampered with, cut short or from another build is told apart."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image  # Debian's python3-pil

sys.path.insert(0, os.path.dirname(__file__))
from replay_scripts import SCRIPTS  # noqa: E402

REPLAY = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")


class Runs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.path(name)

    def replay(self, *args):
        return subprocess.run([REPLAY, *args], capture_output=True, text=True, timeout=120)

    def record(self, seed, script):
        """The run of a key script, and the digest the script's own replay printed."""
        r = self.replay("--seed", str(seed), "--script", self.write("keys", script), "--digest",
                        "--record", self.path("run"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("run"), encoding="utf-8") as f:
            return f.read(), r.stdout.strip()

    def test_each_usual_run_plays_as_recorded(self):
        for name, (seed, script) in SCRIPTS.items():
            with self.subTest(name):
                run, digest = self.record(seed, script)
                self.assertIn(f"\nseed {seed}\n", run)
                self.assertIn(f"\ndigest {digest}\n", run)
                r = self.replay("--script", self.path("run"), "--digest")
                self.assertEqual((r.returncode, r.stdout), (0, f"{digest}\nas recorded\n"), r.stderr)

    def test_keys_at_awkward_moments_play_as_recorded(self):
        # Where the frames fall, from a run left alone.
        start = "100 space-down\n150 space-up\n300 space-down\n350 space-up\n"
        r = self.replay("--seed", "11", "--script", self.write("alone", start + "16000 esc\n"), "--trace",
                        self.path("trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("trace")) as f:
            frames = [json.loads(line) for line in f if '"frame"' in line]
        flicker = next(f["t"] for f in frames if f["lamp_state"] != 7)
        times = [frames[3]["t"] + 65, frames[3]["t"] + 66]                      # within a millisecond of its end
        times += [frames[5]["t"] + 10 + i for i in range(6)]                   # many in one frame
        times += [flicker + 1, flicker + 30]                                   # during a flicker
        times += [frames[-20]["t"] + 33, frames[-20]["t"] + 33 + 66 * 4 + 1]   # held across frames
        keys = start + "".join(f"{t} {'space-down' if i % 2 == 0 else 'space-up'}\n" for i, t in enumerate(times))
        run, digest = self.record(11, keys + "16000 esc\n16001 esc\n16002 close\n")
        self.assertIn(" close\n", run)
        r = self.replay("--script", self.path("run"), "--digest")
        self.assertEqual((r.returncode, r.stdout), (0, f"{digest}\nas recorded\n"), r.stderr)

    def test_the_digest_is_sha256_of_every_presented_picture(self):
        seed, script = SCRIPTS["Esc again during the farewell"]
        run, digest = self.record(seed, script)
        r = self.replay("--seed", str(seed), "--script", self.path("keys"), "--png", self.path("png"),
                        "--every-frame")
        self.assertEqual(r.returncode, 0, r.stderr)
        names = sorted(os.listdir(self.path("png")))
        self.assertIn(f"\nend {len(names)}\n", run)

        def digest_of(pictures):
            sha = hashlib.sha256()
            for name in pictures:
                img = Image.open(os.path.join(self.path("png"), name)).convert("RGB")
                self.assertEqual(img.size, (256, 208))
                # 0x00BBGGRR, little-endian: R, G, B, 0.
                sha.update(b"".join(bytes((r, g, b, 0)) for r, g, b in img.getdata()))
            return sha.hexdigest()

        self.assertEqual(digest_of(names), digest)
        # A run shared before the game ended stops at its last picture.
        lines = [line for line in run.splitlines() if not line.startswith(("end ", "digest "))]
        cut = "\n".join(lines) + f"\nend 20\ndigest {digest_of(names[:20])}\n"
        r = self.replay("--script", self.write("cut", cut), "--digest")
        self.assertEqual((r.returncode, r.stdout.split("\n")[1]), (0, "as recorded"), r.stderr)

    def test_a_run_changed_after_it_was_made_ends_with_status_4(self):
        run, _ = self.record(*SCRIPTS["a cut and the halves falling"])
        # The press that cuts the leaf, a query later: a miss.
        query = [line for line in run.splitlines() if line.startswith("query ")][4]
        _, q, change = query.split()
        moved = run.replace(query, f"query {int(q) + 1} {change}")
        other = run.replace("\nversion ", "\nversion 0.", 1)
        for name, text, says in (("a Space moved", moved, "not as recorded"),
                                 ("another version, changed", moved.replace("\nversion ", "\nversion 0.", 1),
                                  "made by version 0."),
                                 ("another digest", run.replace(run.split("digest ")[1], "0" * 64 + "\n"),
                                  "not as recorded")):
            with self.subTest(name):
                r = self.replay("--script", self.write("run2", text))
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertIn(says, r.stderr)
        # Another version that shows the same pictures is as recorded.
        r = self.replay("--script", self.write("run3", other), "--digest")
        self.assertEqual((r.returncode, r.stdout.split("\n")[1]), (0, "as recorded"), r.stderr)

    def test_the_seed_comes_from_the_run_and_a_contradicting_one_is_refused(self):
        self.record(7, "100 space-down\n150 space-up\n2000 esc\n")
        self.assertEqual(self.replay("--seed", "7", "--script", self.path("run")).returncode, 0)
        r = self.replay("--seed", "8", "--script", self.path("run"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("--seed 8 is not the seed of the run", r.stderr)
        r = self.replay("--script", self.path("keys"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("needs --seed", r.stderr)
        r = self.replay("--script", self.path("run"), "--record", self.path("again"))
        self.assertEqual(r.returncode, 2)
        self.assertFalse(os.path.exists(self.path("again")))

    def test_a_fresh_game_on_the_runs_seed_starts_the_same_night(self):
        # 「自分で遊ぶ」 is the run's seed with the player's own keys: pressed
        # later, the first night's lamps and leaf are still the run's.
        seed, script = SCRIPTS["a cut and the halves falling"]
        self.record(seed, script)
        pictures = {}
        for name, args in (("run", ["--script", self.path("run")]),
                           ("challenge", ["--seed", str(seed), "--script",
                                          self.write("own", "900 space-down\n960 space-up\n4000 space-down\n"
                                                            "4100 space-up\n9000 esc\n")])):
            r = self.replay(*args, "--png", self.path(name + "-png"), "--every-frame")
            self.assertEqual(r.returncode, 0, r.stderr)
            pictures[name] = sorted(os.listdir(self.path(name + "-png")))
        # The title's and the night's columns, then the attempt left alone
        # in both for its first seventy frames.
        for picture in pictures["run"][:80]:
            with open(os.path.join(self.path("run-png"), picture), "rb") as a, \
                    open(os.path.join(self.path("challenge-png"), picture), "rb") as b:
                self.assertEqual(a.read(), b.read(), picture)

    def test_malformed_runs_name_the_line_and_run_nothing(self):
        head = "toeizan-run 1\nversion 1.0.0\nseed 7\n"
        cases = {
            "cut before its end": (head + "query 4 space-down\n", "cut short"),
            "another format": ("toeizan-run 2\n", "line 1"),
            "no seed": ("toeizan-run 1\nversion 1\nend 3\n", "no seed"),
            "Space down twice": (head + "query 4 space-down\nquery 8 space-down\nend 9\n", "line 5"),
            "queries out of order": (head + "query 8 space-down\nquery 8 space-up\nend 9\n", "line 5"),
            "waits out of order": (head + "wait 9 esc\nwait 8 close\nend 9\n", "line 5"),
            "a digest cut short": (head + "end 9\ndigest 12ab\n", "line 5"),
            "a line after the end": (head + "end 9\nwait 10 esc\n", "line 5"),
            "an unknown line": (head + "jump 3\nend 9\n", "line 4"),
        }
        for name, (text, says) in cases.items():
            with self.subTest(name):
                r = self.replay("--script", self.write("bad", text))
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(says, r.stderr)
                self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
