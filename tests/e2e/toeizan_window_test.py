"""The real game in a real X window: start, title, night screen, attempt,
farewell on Esc, and the close request. Run under tests/run-in-xvfb."""

import os
import subprocess
import sys
import time
import unittest

from PIL import ImageChops

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")
SHOTS = os.environ.get("SHOTS_DIR")

# The display's drawing area inside the client area.
LEFT, TOP = 10, 10


def shot(wid, name):
    path = os.path.join(SHOTS, name + ".png") if SHOTS else None
    return xwin.screenshot(wid, path)


def count(img, box, pred):
    """Pixels of the display region box = (x0, y0, x1, y1) for which pred holds."""
    x0, y0, x1, y1 = box
    return xwin.count_pixels(img, (LEFT + x0, TOP + y0, LEFT + x1, TOP + y1), pred)


is_yellow = xwin.is_yellow


is_orange = xwin.is_orange


def is_black(p):
    return p == (0, 0, 0)


is_white = xwin.is_white


class Game(unittest.TestCase):
    def setUp(self):
        self.proc = subprocess.Popen([GAME], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self._stop)
        self.wid = xwin.find_window("toeizan")
        xwin.focus(self.wid)
        xwin.wait_for("the title", lambda: count(xwin.screenshot(self.wid), (183, 60, 207, 208), is_white) > 100)

    def _stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()

    def test_title_night_attempt_and_farewell(self):
        self.assertEqual(xwin.caption(self.wid), "「灯影斬」")
        self.assertEqual(xwin.size(self.wid), (275, 227))
        self.assertIn((32, 32), xwin.icon_sizes(self.wid))

        title = shot(self.wid, "title")
        self.assertEqual(title.getpixel((2, 2)), (212, 208, 200), "form background")
        self.assertGreater(count(title, (217, 0, 251, 208), is_yellow), 200, "the title in yellow")
        self.assertGreater(count(title, (183, 60, 207, 208), is_white), 100, "the menu lines")

        xwin.press_space(xwin.shows(self.wid, xwin.night_shown))
        night = shot(self.wid, "night")
        self.assertGreater(count(night, (229, 0, 255, 100), is_orange), 100, "第一夜 in orange")
        self.assertEqual(count(night, (217, 0, 251, 208), is_yellow), 0, "the title is gone")

        xwin.press_space(xwin.shows(self.wid, xwin.attempt_shown))
        attempt = shot(self.wid, "attempt")
        # At the top the cones are just wider than the posts: light above the
        # posts, darkness between them.
        self.assertGreater(count(attempt, (104, 0, 128, 4), lambda p: not is_black(p)), 20, "the middle lamp")
        self.assertEqual(count(attempt, (72, 0, 96, 4), lambda p: not is_black(p)), 0, "dark between lamps")
        self.assertGreater(count(attempt, (224, 159, 255, 191), lambda p: not is_black(p)), 50, "the player")

        esc_at = time.monotonic()
        xwin.key("key", "Escape")
        xwin.wait_for("the farewell", lambda: count(xwin.screenshot(self.wid), (243, 0, 255, 208), is_white) > 80)
        farewell = shot(self.wid, "farewell")
        self.assertGreater(count(farewell, (243, 0, 255, 208), is_white), 80, "the farewell's first column")
        self.assertEqual(count(farewell, (0, 0, 200, 208), lambda p: not is_black(p)), 0, "a cleared display")
        xwin.wait_exit(self.proc, 10)
        stayed = time.monotonic() - esc_at
        self.assertEqual(self.proc.returncode, 0)
        self.assertTrue(2.9 < stayed < 6, f"the farewell stayed {stayed:.1f} s, not about 3")

    def test_what_each_present_repaints_adds_up_to_the_whole_picture(self):
        # The night screen is drawn over the title by presents that repaint
        # only what changed; mapping the window again repaints it whole.
        xwin.press_space(xwin.shows(self.wid, xwin.night_shown))
        night = shot(self.wid, "night_in_parts")
        subprocess.run(["xdotool", "windowunmap", "--sync", str(self.wid)], check=True)
        subprocess.run(["xdotool", "windowmap", "--sync", str(self.wid)], check=True)
        xwin.focus(self.wid)
        deadline = time.monotonic() + 10
        while (whole := xwin.screenshot(self.wid)).tobytes() != night.tobytes() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(whole.tobytes(), night.tobytes(), "the night screen repainted whole differs")
        self.assertIsNone(self.proc.poll())

    def test_close_request_ends_at_once(self):
        xwin.press_space(xwin.shows(self.wid, xwin.night_shown))
        xwin.press_space(xwin.shows(self.wid, xwin.attempt_shown))
        xwin.close_request(self.wid)
        took = xwin.wait_exit(self.proc, 5)
        self.assertEqual(self.proc.returncode, 0)
        self.assertLess(took, 1.5)

    def test_other_keys_do_nothing(self):
        # On the title, where Space and Esc would each change the screen.
        before = shot(self.wid, "before_other_keys")
        for k in ("a", "Return", "Left", "BackSpace", "Tab"):
            xwin.key("key", k)
        time.sleep(0.5)
        after = shot(self.wid, "after_other_keys")
        self.assertIsNone(self.proc.poll(), "the game should still run")
        changed = ImageChops.difference(before, after).getbbox()
        self.assertIsNone(changed, f"the screen changed within {changed}")
        # The keys went by in order before this one, which the game answers.
        xwin.press_space(xwin.shows(self.wid, xwin.night_shown))
        night = shot(self.wid, "after_other_keys_space")
        self.assertGreater(count(night, (229, 0, 255, 100), is_orange), 100, "第一夜 after Space")


class Zoom(unittest.TestCase):
    """On a large screen (run with a 3840 x 2160 server and ZOOM=3) the whole
    window is drawn at a whole zoom, every game pixel a crisp square."""

    def test_window_is_zoomed_with_square_pixels(self):
        zoom = int(os.environ.get("ZOOM", "1"))
        proc = subprocess.Popen([GAME], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        wid = xwin.find_window("toeizan")
        self.assertEqual(xwin.size(wid), (275 * zoom, 227 * zoom))
        # The title's menu is the last of it drawn.
        xwin.wait_for("the title", lambda: count(xwin.screenshot(wid).resize((275, 227), resample=0),
                                            (183, 60, 207, 208), is_white) > 100)
        img = shot(wid, f"zoom{zoom}")
        px = img.load()
        for gy in range(0, 227):
            for gx in range(0, 275):
                block = {px[gx * zoom + i, gy * zoom + j] for i in range(zoom) for j in range(zoom)}
                self.assertEqual(len(block), 1, f"game pixel ({gx}, {gy}) is not one colour")
        small = img.resize((275, 227), resample=0)
        self.assertEqual(small.getpixel((2, 2)), (212, 208, 200))


if __name__ == "__main__":
    unittest.main(verbosity=2)
