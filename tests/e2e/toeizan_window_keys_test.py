"""The window in a real X window: its own keys, full screen (F11,
Alt+Enter) under a window manager that honours full-screen requests and the
zoom steps (Ctrl and + or -), and the game's clock while the window is
minimised. Run under tests/run-in-xvfb; the cases with a window manager
start openbox themselves."""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")
SHOTS = os.environ.get("SHOTS_DIR")

CLIENT = (275, 227)
GREY = (212, 208, 200)


def geometry(wid):
    """(x, y, width, height) of the window's client area on the screen."""
    with xwin.connection() as d:
        w = d.create_resource_object("window", wid)
        g = w.get_geometry()
        pos = w.translate_coords(d.screen().root, 0, 0)
    return -pos.x, -pos.y, g.width, g.height


def screen_size():
    with xwin.connection() as d:
        s = d.screen()
        return s.width_in_pixels, s.height_in_pixels


def pointer_shown():
    """Whether the pointer's current image has any visible pixel."""
    with xwin.connection() as d:
        d.xfixes_query_version()
        image = d.xfixes_get_cursor_image(None)
        return any(argb >> 24 for argb in image.cursor_image)


def shot(wid, name):
    return xwin.screenshot(wid, os.path.join(SHOTS, name + ".png") if SHOTS else None)


def painted(wid, what, looks_right):
    """The window's picture once looks_right(img) holds: the server changes
    the window's geometry before the game has painted it at its new size,
    and a picture read in between shows the desktop."""
    def look():
        img = xwin.screenshot(wid)
        return img if looks_right(img) else None
    return xwin.wait_for(what, look)


def full_screen_painted(img):
    """Black bands at the corners, the form's grey at the picture's corner."""
    sw, sh = img.size
    zoom = min(sw // CLIENT[0], sh // CLIENT[1])
    ox, oy = (sw - CLIENT[0] * zoom) // 2, (sh - CLIENT[1] * zoom) // 2
    px = img.load()
    return px[0, 0] == px[sw - 1, sh - 1] == (0, 0, 0) and px[ox + zoom, oy + zoom] == GREY


def window_painted(img):
    return img.getpixel((2, 2)) == GREY


class GameWindow(unittest.TestCase):
    def start_game(self):
        self.proc = subprocess.Popen([GAME], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self._stop, self.proc)
        self.wid = xwin.find_window("toeizan")
        xwin.wait_for("the window shown at its size", lambda: geometry(self.wid)[2:] == CLIENT)
        xwin.focus(self.wid)

    @staticmethod
    def _stop(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()

    def centre(self):
        x, y, w, h = geometry(self.wid)
        return x + w / 2, y + h / 2


class UnderOpenbox(GameWindow):
    @classmethod
    def setUpClass(cls):
        cls.wm = xwin.start_openbox()

    @classmethod
    def tearDownClass(cls):
        cls.wm.kill()
        cls.wm.wait()


class FullScreen(UnderOpenbox):
    def assert_whole_zoom_centred(self, img):
        sw, sh = img.size
        zoom = min(sw // CLIENT[0], sh // CLIENT[1])
        ox, oy = (sw - CLIENT[0] * zoom) // 2, (sh - CLIENT[1] * zoom) // 2
        px = img.load()
        # Black around the picture, the form's grey just inside it.
        for p in ((0, 0), (ox - 1, sh // 2), (sw - 1, sh - 1), (sw // 2, oy - 1)):
            self.assertEqual(px[p], (0, 0, 0), f"the band at {p}")
        self.assertEqual(px[ox + zoom, oy + zoom], GREY)
        for gy in range(CLIENT[1]):
            for gx in range(CLIENT[0]):
                x, y = ox + gx * zoom, oy + gy * zoom
                block = {px[x + i, y + j] for i in range(zoom) for j in range(zoom)}
                self.assertEqual(len(block), 1, f"game pixel ({gx}, {gy}) is not one square of {zoom}")
        return zoom, ox, oy

    def display(self, img, zoom, ox, oy):
        """The 256 x 208 display, one sample a game pixel."""
        return img.crop((ox + 10 * zoom, oy + 10 * zoom, ox + 266 * zoom, oy + 218 * zoom)).resize(
            (256, 208), resample=0)

    def test_f11_covers_the_screen_and_gives_the_window_back_during_an_attempt(self):
        self.start_game()
        xwin.press_space(xwin.shows(self.wid, xwin.night_shown))
        xwin.press_space(xwin.shows(self.wid, xwin.attempt_shown))
        before = geometry(self.wid)

        xwin.key("key", "F11")
        xwin.wait_for("the window covering the screen", lambda: geometry(self.wid) == (0, 0) + screen_size())
        first = painted(self.wid, "the full-screen picture", full_screen_painted)
        shot(self.wid, "full_screen")
        zoom, ox, oy = self.assert_whole_zoom_centred(first)
        self.assertEqual(zoom, 4)
        # The attempt runs on: the leaf falls and the lamps flicker.
        xwin.wait_for("the attempt going on in full screen",
                 lambda: self.display(xwin.screenshot(self.wid), zoom, ox, oy) != self.display(first, zoom, ox, oy))

        xwin.key("key", "F11")
        xwin.wait_for("the window back at its size and place", lambda: geometry(self.wid) == before)
        painted(self.wid, "the window's picture again", window_painted)
        self.assertIsNone(self.proc.poll())

    def test_the_pointer_hides_when_it_rests_in_full_screen(self):
        self.start_game()
        xwin.key("key", "F11")
        xwin.wait_for("the window covering the screen", lambda: geometry(self.wid) == (0, 0) + screen_size())
        for i in range(2):
            moved_at = time.monotonic()
            subprocess.run(["xdotool", "mousemove", str(300 + 40 * i), "300"], check=True)
            xwin.wait_for("the pointer shown after a move", pointer_shown)
            xwin.wait_for("the pointer hidden once it rests", lambda: not pointer_shown(), timeout=6)
            self.assertGreater(time.monotonic() - moved_at, 1.5, "hidden while it had just moved")
        # Back in the window, it shows again.
        xwin.key("key", "F11")
        xwin.wait_for("the window back", lambda: geometry(self.wid)[2:] == CLIENT)
        subprocess.run(["xdotool", "mousemove", "640", "512"], check=True)
        xwin.wait_for("the pointer shown in the window", pointer_shown)

    def test_alt_enter_toggles_and_esc_still_says_farewell(self):
        self.start_game()
        xwin.key("key", "alt+Return")
        xwin.wait_for("the window covering the screen", lambda: geometry(self.wid) == (0, 0) + screen_size())
        xwin.key("key", "Escape")
        sw, sh = screen_size()

        def farewell():
            img = xwin.screenshot(self.wid)
            zoom = min(sw // CLIENT[0], sh // CLIENT[1])
            ox, oy = (sw - CLIENT[0] * zoom) // 2, (sh - CLIENT[1] * zoom) // 2
            first_column = self.display(img, zoom, ox, oy).crop((243, 0, 256, 208))
            title = self.display(img, zoom, ox, oy).crop((217, 0, 243, 208))
            return (sum(1 for p in first_column.getdata() if min(p) > 200) > 80 and
                    not any(xwin.is_yellow(p) for p in title.getdata()))
        xwin.wait_for("the farewell in full screen", farewell, timeout=2.5)
        xwin.wait_exit(self.proc, 10)
        self.assertEqual(self.proc.returncode, 0)


def display(img):
    """The 256 x 208 display of a window-sized screenshot."""
    return img.crop((10, 10, 266, 218))


def title_shown(img):
    return xwin.count_pixels(display(img), (217, 0, 251, 208), xwin.is_yellow) > 200


def farewell_shown(img):
    d = display(img)
    return (xwin.count_pixels(d, (243, 0, 256, 208), lambda p: min(p) > 200) > 80 and
            xwin.count_pixels(d, (217, 0, 243, 208), xwin.is_yellow) == 0)


class Minimised(UnderOpenbox):
    def look(self, condition):
        """Whether the window shows what condition looks for; a window just
        mapped cannot be read yet."""
        try:
            img = xwin.screenshot(self.wid)
        except subprocess.CalledProcessError:
            return False
        return img.size == CLIENT and condition(img)

    def test_the_clock_stands_still_while_minimised_and_goes_on_where_it_stood(self):
        # The farewell's 3 s pause, begun as the window goes away, must last
        # out a longer time away and end only once the window is back. The
        # game is stopped while Esc and the minimising reach it, so that it
        # finds both in its queue together and its clock cannot move between
        # them, however slow the machine.
        self.start_game()
        xwin.wait_for("the title", lambda: self.look(title_shown))
        self.proc.send_signal(signal.SIGSTOP)
        try:
            xwin.key("key", "Escape")
            xwin.minimise(self.wid)
            xwin.wait_for("the window minimised", lambda: not xwin.viewable(self.wid))
        finally:
            self.proc.send_signal(signal.SIGCONT)
        with self.assertRaises(subprocess.TimeoutExpired, msg="the farewell ended while minimised"):
            self.proc.wait(timeout=4)  # time away, longer than the farewell
        xwin.activate(self.wid)
        xwin.wait_for("the farewell on the window back", lambda: self.look(farewell_shown))
        shot(self.wid, "restored")
        xwin.wait_exit(self.proc, 10)
        self.assertEqual(self.proc.returncode, 0)


class WithoutWindowManager(GameWindow):
    """No window manager: the usable screen is the whole 1280 x 1024 one,
    where zoom 4 (1100 x 908) is the largest that fits, and nobody answers a
    full-screen request but the game itself."""

    def test_f11_still_covers_the_screen_and_gives_the_window_back(self):
        self.start_game()
        before = geometry(self.wid)
        xwin.key("key", "F11")
        xwin.wait_for("the window covering the screen", lambda: geometry(self.wid) == (0, 0) + screen_size())
        img = painted(self.wid, "the full-screen picture", full_screen_painted)
        self.assertEqual(img.getpixel((90 + 4, 58 + 4)), GREY, "the form at zoom 4, centred")
        xwin.key("key", "F11")
        xwin.wait_for("the window back at its size and place", lambda: geometry(self.wid) == before)

    def test_steps_stop_at_both_ends_and_keep_the_centre(self):
        self.start_game()
        centre = self.centre()
        cases = [
            ("ctrl+minus", 1), ("ctrl+equal", 2), ("ctrl+plus", 3), ("ctrl+equal", 4), ("ctrl+equal", 4),
            ("ctrl+KP_Add", 4), ("ctrl+KP_Subtract", 3), ("ctrl+minus", 2), ("ctrl+minus", 1), ("ctrl+minus", 1),
        ]
        for keys, zoom in cases:
            with self.subTest(keys=keys, zoom=zoom):
                xwin.key("key", keys)
                size = (CLIENT[0] * zoom, CLIENT[1] * zoom)
                xwin.wait_for(f"zoom {zoom} after {keys}", lambda: geometry(self.wid)[2:] == size)
                cx, cy = self.centre()
                self.assertLessEqual(abs(cx - centre[0]), 1)
                self.assertLessEqual(abs(cy - centre[1]), 1)
        painted(self.wid, "the window's picture at zoom 1", window_painted)
        shot(self.wid, "zoom_keys")
        self.assertIsNone(self.proc.poll())

    def test_a_japanese_keyboards_plus_key_zooms_in(self):
        # There + is Shift and the ; key, and = is Shift and -.
        subprocess.run(["setxkbmap", "-layout", "jp"], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["setxkbmap", "-layout", "us"], check=True, timeout=30)
        self.start_game()
        for keys, zoom in (("ctrl+plus", 2), ("ctrl+semicolon", 3), ("ctrl+equal", 2), ("ctrl+minus", 1)):
            with self.subTest(keys=keys, zoom=zoom):
                xwin.key("key", keys)
                size = (CLIENT[0] * zoom, CLIENT[1] * zoom)
                xwin.wait_for(f"zoom {zoom} after {keys}", lambda: geometry(self.wid)[2:] == size)


if __name__ == "__main__":
    unittest.main(verbosity=2)
