"""The real game when something it needs is missing: a clear message on
standard error and in a message box, and status 1, never a hang.
Run under tests/run-in-xvfb; screenshots of the boxes go to SHOTS_DIR when
it is set."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")
SHOTS = os.environ.get("SHOTS_DIR")

NO_FONTS = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>{dir}</dir><cachedir>{cache}</cachedir></fontconfig>
"""


def without(env, *names):
    return {k: v for k, v in env.items() if k not in names}


def gone(pid):
    """True once pid has ended (a zombie waiting for its reaper counts)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def wait_until(cond, timeout, what):
    deadline = time.monotonic() + timeout
    while not cond():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} within {timeout} s")
        time.sleep(0.05)


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def dark(p):
    return sum(p) < 3 * 100


class GameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        # The game alone, without its sprite sheet beside it.
        self.game = os.path.join(self.tmp, "toeizan")
        shutil.copy(GAME, self.game)
        # A PATH on which there is no zenity.
        self.no_zenity = os.path.join(self.tmp, "bin")
        os.makedirs(self.no_zenity)

    def with_sprite_sheet(self):
        shutil.copy(os.path.join(os.path.dirname(GAME), "tz-grp.bmp"), self.tmp)

    def start(self, env):
        proc = subprocess.Popen([self.game], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env, cwd="/")
        self.addCleanup(self.stop, proc)
        return proc

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.kill()
        proc.communicate()

    def finish(self, proc, timeout):
        out, err = proc.communicate(timeout=timeout)
        return proc.returncode, err

    def shot(self, wid, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
        return xwin.screenshot(wid, os.path.join(SHOTS, name + ".png") if SHOTS else None)

    def fonts_conf(self, font_dir):
        """A fontconfig set-up that knows only font_dir."""
        os.makedirs(font_dir, exist_ok=True)
        conf = os.path.join(self.tmp, "fonts.conf")
        with open(conf, "w") as f:
            f.write(NO_FONTS.format(dir=font_dir, cache=os.path.join(self.tmp, "fontcache")))
        return conf


class MissingResources(GameTest):

    def test_without_a_display_the_message_goes_to_standard_error(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        status, err = self.finish(self.start(env), 10)
        self.assertEqual(status, 1)
        self.assertIn(os.path.join(self.tmp, "tz-grp.bmp"), err)
        self.assertIn("file not found", err)

    def test_with_a_display_a_message_box_waits_for_the_user(self):
        proc = self.start(dict(os.environ))
        box = xwin.find_window("zenity", timeout=15)
        self.assertEqual(xwin.caption(box), "「灯影斬」")
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "the game should wait until the message is read")
        xwin.close_request(box)
        status, err = self.finish(proc, 10)
        self.assertEqual(status, 1)
        self.assertIn("tz-grp.bmp", err)

    def test_without_a_japanese_font_the_game_names_the_package(self):
        self.with_sprite_sheet()
        env = without(os.environ, "DISPLAY")
        env["FONTCONFIG_FILE"] = self.fonts_conf(os.path.join(self.tmp, "nofonts"))
        status, err = self.finish(self.start(env), 10)
        self.assertEqual(status, 1)
        self.assertIn("fonts-ipafont-mincho", err)


class ErrorBox(GameTest):
    """The box the user sees, with zenity and without, and its end."""

    def test_sigterm_while_zenity_shows_the_box_ends_the_box_too(self):
        proc = self.start(dict(os.environ))
        xwin.find_window("zenity", timeout=15)
        boxes = children(proc.pid)
        self.assertTrue(boxes, "zenity runs as the game's child")
        proc.send_signal(signal.SIGTERM)
        xwin.wait_exit(proc, 10)
        for pid in boxes:
            wait_until(lambda: gone(pid), 10, f"the box's process {pid} should end with the game")

    def test_without_zenity_the_game_draws_a_box_of_its_own(self):
        env = dict(os.environ, PATH=self.no_zenity)
        proc = self.start(env)
        box = xwin.find_window("toeizan", timeout=15)
        self.assertEqual(xwin.caption(box), "「灯影斬」")

        def inked_rows():
            img = xwin.screenshot(box)
            w, h = img.size
            return [y for y in range(h) if any(dark(img.getpixel((x, y))) for x in range(w))]
        # Two lines of text and an OK button on the grey face, once the box
        # has painted itself: it is mapped before it is drawn.
        xwin.wait_for("text in the box", lambda: len(inked_rows()) > 25)
        self.assertGreater(self.shot(box, "own-box").size[0], 300)
        xwin.close_request(box)
        status, err = self.finish(proc, 10)
        self.assertEqual(status, 1)
        self.assertIn("cannot load the sprite sheet", err)

    def test_without_zenity_sigterm_ends_the_box_with_the_game(self):
        proc = self.start(dict(os.environ, PATH=self.no_zenity))
        box = xwin.find_window("toeizan", timeout=15)
        proc.send_signal(signal.SIGTERM)
        xwin.wait_exit(proc, 10)
        wait_until(lambda: not xwin.visible("toeizan"), 10, f"the box {box} should close with the game")

    def test_without_zenity_or_a_japanese_face_the_box_says_the_english_half(self):
        self.with_sprite_sheet()
        conf = self.fonts_conf("/usr/share/fonts/truetype/dejavu")
        proc = self.start(dict(os.environ, PATH=self.no_zenity, FONTCONFIG_FILE=conf))
        box = xwin.find_window("toeizan", timeout=15)
        xwin.wait_for("text in the box", lambda: (img := xwin.screenshot(box)) and
                      xwin.count_pixels(img, (0, 0) + img.size, dark) > 200)
        self.shot(box, "own-box-english")
        xwin.close_request(box)
        status, err = self.finish(proc, 10)
        self.assertEqual(status, 1)
        self.assertIn("fonts-ipafont-mincho", err)


class NoDisplay(GameTest):
    """Without a display the game says so and ends, whatever SDL could fall
    back to."""

    def test_no_display_or_no_server_ends_with_status_1_and_the_reason_alone(self):
        self.with_sprite_sheet()
        free = next(n for n in range(2000, 3000) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        # Nothing of Wayland's either: no compositor, no XDG_RUNTIME_DIR.
        quiet = without(os.environ, "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")
        cases = [
            ("DISPLAY unset", without(quiet, "DISPLAY"), "DISPLAY is not set"),
            (f"DISPLAY=:{free}, no server there", dict(quiet, DISPLAY=f":{free}"), f"cannot open X display :{free}"),
        ]
        for name, env, reason in cases:
            with self.subTest(name):
                status, err = self.finish(self.start(env), 10)
                self.assertEqual(status, 1, err)
                m = re.search(r"ウィンドウを開けません / cannot open a window: (.*)$", err, re.M)
                self.assertIsNotNone(m, err)
                self.assertIn(reason, m.group(1))
                # The message is all there is: no library's noise before it.
                self.assertEqual(err.strip(), m.group(0), err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
