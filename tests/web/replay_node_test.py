"""The replay tool built for node against the native one: the same command
line, exit statuses, trace bytes and picture files, every frame of them,
for the same seed and script.

    replay_node_test.py   (TOEIZAN_REPLAY: native tool; TOEIZAN_NODE_REPLAY:
                           build-web/bin/toeizan-replay.js)

The traces hold every frame's state and every random draw, so equal bytes
mean the browser's build plays the same game; equal pictures mean it draws
it the same, anti-aliased glyphs included."""

import filecmp
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from replay_scripts import SCRIPTS  # noqa: E402

NATIVE = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")
NODE_TOOL = os.environ.get("TOEIZAN_NODE_REPLAY", "build-web/bin/toeizan-replay.js")
NODE = os.environ.get("NODE", "node")


class NodeReplay(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, *names):
        return os.path.join(self.tmp.name, *names)

    def both(self, args, script=None):
        if script is not None:
            with open(self.path("script"), "w") as f:
                f.write(script)
        runs = []
        for name, command in (("native", [NATIVE]), ("node", [NODE, NODE_TOOL])):
            os.makedirs(self.path(name), exist_ok=True)
            a = [x.replace("{out}", self.path(name)) for x in args]
            runs.append(subprocess.run(command + a, capture_output=True, text=True, timeout=300))
        return runs

    def test_traces_are_the_same_bytes_and_pictures_the_same(self):
        for name, (seed, script) in SCRIPTS.items():
            with self.subTest(name):
                native, node = self.both(["--seed", str(seed), "--script", self.path("script"),
                                          "--trace", "{out}/trace", "--png", "{out}/png", "--every-frame"], script)
                self.assertEqual(native.returncode, 0, native.stderr)
                self.assertEqual(node.returncode, 0, node.stderr)
                with open(self.path("native", "trace"), "rb") as f:
                    want = f.read()
                with open(self.path("node", "trace"), "rb") as f:
                    got = f.read()
                self.assertGreater(len(want), 1000)
                self.assertEqual(got, want, "the traces differ")

                pictures = sorted(os.listdir(self.path("native", "png")))
                self.assertGreater(len(pictures), 100)
                self.assertEqual(sorted(os.listdir(self.path("node", "png"))), pictures)
                _, differ, errors = filecmp.cmpfiles(self.path("native", "png"), self.path("node", "png"),
                                                     pictures, shallow=False)
                self.assertEqual(differ + errors, [], "pictures differ")

    def test_the_same_refusals_and_statuses(self):
        cases = {
            "no arguments": ([], None),
            "a seed that is no number": (["--seed", "x", "--script", "{out}/s"], None),
            "a malformed script": (["--seed", "1", "--script", self.path("script"), "--trace", "{out}/t"],
                                   "10 space-down\n20 jump\n"),
            "a script that does not exist": (["--seed", "1", "--script", self.path("nothing")], None),
            "a trace that cannot be written": (["--seed", "1", "--script", self.path("script"),
                                                "--trace", self.path("no", "such", "dir", "t")], "10 esc\n"),
        }
        for name, (args, script) in cases.items():
            with self.subTest(name):
                native, node = self.both(args, script)
                self.assertNotEqual(native.returncode, 0)
                self.assertEqual(node.returncode, native.returncode, node.stderr)
                self.assertEqual(node.stdout, native.stdout)
                self.assertEqual(node.stderr, native.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
