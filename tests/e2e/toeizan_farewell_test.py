"""The real game in a real X window on a 1 MiB stack: a hundred thousand Esc
releases during the farewell each show it again, and the game still ends
after one farewell's pause. Run under tests/run-in-xvfb."""

import os
import resource
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")

# The display's drawing area inside the client area.
LEFT, TOP = 10, 10


def count(img, box, pred):
    """Pixels of the display region box = (x0, y0, x1, y1) for which pred holds."""
    x0, y0, x1, y1 = box
    return xwin.count_pixels(img, (LEFT + x0, TOP + y0, LEFT + x1, TOP + y1), pred)


def is_white(p):
    return min(p) > 200


class FarewellBurst(unittest.TestCase):
    def test_a_hundred_thousand_esc_releases_on_a_1_mib_stack_end_in_one_farewell(self):
        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (1 << 20, 1 << 20))

        proc = subprocess.Popen([GAME], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=small_stack)
        self.addCleanup(lambda: (proc.poll() is None and proc.kill(), proc.wait(), proc.stderr.close()))
        wid = xwin.find_window("toeizan")
        xwin.focus(wid)
        deadline = time.monotonic() + 10
        while count(xwin.screenshot(wid), (217, 0, 251, 208), xwin.is_yellow) < 200:
            self.assertLess(time.monotonic(), deadline, "no title")
        # At xdotool's pace every release reaches the game as a key-up of its
        # own; a burst sent straight from python-xlib did not.
        for _ in range(10):
            subprocess.run(["xdotool", "key", "--delay", "0"] + ["Escape"] * 10_000, check=True)
        self.assertIsNone(proc.poll(), "the farewell of the last release still shows")
        # xdotool is done once the server has the keys, not once the game
        # has drawn what they lead to.
        def farewell_shown():
            img = xwin.screenshot(wid)
            return img if count(img, (243, 0, 255, 208), is_white) > 80 else None
        farewell = xwin.wait_for("the farewell", farewell_shown)
        self.assertEqual(count(farewell, (0, 0, 200, 208), lambda p: p != (0, 0, 0)), 0, "a cleared display")
        xwin.wait_exit(proc, 120)
        self.assertEqual(proc.returncode, 0, proc.stderr.read().decode(errors="replace"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
