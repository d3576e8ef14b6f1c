"""The real game when something it needs is missing: a clear message on
standard error and in a message box, and status 1, never a hang.
Run under tests/run-in-xvfb."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")

NO_FONTS = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>{dir}</dir><cachedir>{dir}/cache</cachedir></fontconfig>
"""


class MissingResources(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        # The game alone, without its sprite sheet beside it.
        self.game = os.path.join(self.tmp, "toeizan")
        shutil.copy(GAME, self.game)

    def start(self, env):
        return subprocess.Popen([self.game], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env, cwd="/")

    def finish(self, proc, timeout):
        out, err = proc.communicate(timeout=timeout)
        return proc.returncode, err

    def test_without_a_display_the_message_goes_to_standard_error(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        status, err = self.finish(self.start(env), 10)
        self.assertEqual(status, 1)
        self.assertIn(os.path.join(self.tmp, "tz-grp.bmp"), err)
        self.assertIn("file not found", err)

    def test_with_a_display_a_message_box_waits_for_the_user(self):
        proc = self.start(dict(os.environ))
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        box = xwin.find_window("zenity", timeout=15)
        self.assertEqual(xwin.caption(box), "「灯影斬」")
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "the game should wait until the message is read")
        xwin.close_request(box)
        status, err = self.finish(proc, 10)
        self.assertEqual(status, 1)
        self.assertIn("tz-grp.bmp", err)

    def test_without_a_japanese_font_the_game_names_the_package(self):
        shutil.copy(os.path.join(os.path.dirname(GAME), "tz-grp.bmp"), self.tmp)
        conf = os.path.join(self.tmp, "fonts.conf")
        os.makedirs(os.path.join(self.tmp, "nofonts"))
        with open(conf, "w") as f:
            f.write(NO_FONTS.format(dir=os.path.join(self.tmp, "nofonts")))
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["FONTCONFIG_FILE"] = conf
        status, err = self.finish(self.start(env), 10)
        self.assertEqual(status, 1)
        self.assertIn("fonts-ipafont-mincho", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
