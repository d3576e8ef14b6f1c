"""The game on Wayland, where Debian 12's SDL gives a window no framebuffer
and the game draws through SDL's renderer: weston's X11 back-end on the
private X server is the compositor. The title must come out pixel for pixel
as on X11, and the game must play. Run under tests/run-in-xvfb."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402

GAME = os.environ.get("TOEIZAN", "build/bin/toeizan")
SHOTS = os.environ.get("SHOTS_DIR")

CLIENT = (275, 227)
# The title's column in client pixels: display x 217..251 inside the
# display's drawing area at (10, 10).
TITLE = (227, 10, 262, 218)


def wait_for(what, condition, timeout=15.0):
    return xwin.wait_for(what, condition, timeout)


def title_shown(img):
    return xwin.count_pixels(img, TITLE, xwin.is_yellow) > 200


def find_picture(img, picture):
    """The top-left corner of picture inside img, or None."""
    w, h = picture.size
    rows = [picture.crop((0, y, w, y + 1)).tobytes() for y in (0, h // 2)]
    width = img.size[0]
    data = img.tobytes()
    for y in range(img.size[1] - h + 1):
        line = data[y * width * 3:(y + 1) * width * 3]
        at = line.find(rows[0])
        while at >= 0:
            if at % 3 == 0:
                x = at // 3
                if img.crop((x, y + h // 2, x + w, y + h // 2 + 1)).tobytes() == rows[1] and \
                        img.crop((x, y, x + w, y + h)).tobytes() == picture.tobytes():
                    return x, y
            at = line.find(rows[0], at + 1)
    return None


class Wayland(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def start(self, argv, env, log):
        with open(os.path.join(self.tmp, log), "w") as err:
            proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(self.stop, proc)
        return proc

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()

    def log(self, name):
        with open(os.path.join(self.tmp, name)) as f:
            return f.read()

    def weston(self):
        """Starts weston; the environment for its clients and its output
        window."""
        # A private runtime folder, as Wayland wants.
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "XCOMPOSEFILE")}
        env.update(XDG_RUNTIME_DIR=runtime)
        # Pixman: the output is the compositor's own pixels, no GL in
        # between.
        self.start(["weston", "--backend=x11-backend.so", "--socket=toeizan-test", "--width=800", "--height=600",
                    "--use-pixman", "--idle-time=0"], env, "weston.log")
        wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, "toeizan-test")))
        return dict(env, WAYLAND_DISPLAY="toeizan-test", SDL_VIDEODRIVER="wayland"), xwin.find_window("weston")

    def x11_title(self):
        """The client area with the title on X11, the reference."""
        game = subprocess.Popen([GAME], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wid = xwin.find_window("toeizan")
            return wait_for("the title on X11", lambda: (img := xwin.screenshot(wid)).size == CLIENT
                            and title_shown(img) and img)
        finally:
            game.kill()
            game.wait()

    def test_the_title_is_the_same_as_on_x11_and_the_game_plays(self):
        reference = self.x11_title()

        env, output = self.weston()
        game = self.start([GAME], env, "game.log")
        # Checked on each look, so that a game that ends says why.
        def shown():
            self.assertIsNone(game.poll(), self.log("game.log"))
            img = xwin.screenshot(output)
            return (at := find_picture(img, reference)) and (img, at)
        img, at = wait_for("the title on Wayland, as on X11", shown)
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            img.save(os.path.join(SHOTS, "wayland_title.png"))
        box = at + (at[0] + CLIENT[0], at[1] + CLIENT[1])

        # Space leads on to the night screen, Esc to the farewell and the end.
        xwin.focus(output)
        xwin.press_space(lambda: not title_shown(xwin.screenshot(output).crop(box)), timeout=15)
        xwin.key("key", "Escape")
        xwin.wait_exit(game, 10)
        self.assertEqual(game.returncode, 0, self.log("game.log"))
        # The compose-table trick is X11's alone: xkbcommon would complain.
        self.assertNotIn("Compose", self.log("game.log"))

    def test_without_a_way_to_draw_the_game_says_so_and_ends_with_status_1(self):
        env, _ = self.weston()
        # No EGL: SDL has no renderer for a window on Wayland, and no
        # framebuffer either. No zenity: the message goes to standard error.
        os.mkdir(os.path.join(self.tmp, "bin"))
        env.update(__EGL_VENDOR_LIBRARY_FILENAMES="/nonexistent.json", PATH=os.path.join(self.tmp, "bin"))
        game = self.start([GAME], env, "game.log")
        xwin.wait_exit(game, 15)
        self.assertEqual(game.returncode, 1, self.log("game.log"))
        self.assertRegex(self.log("game.log"), r"ウィンドウ.*/ cannot (open|draw) (a|the) window: \S")


if __name__ == "__main__":
    unittest.main(verbosity=2)
