"""The game's page in Debian's headless Chromium: the window's picture on a
canvas, Space and Esc, the farewell and the end, touches, 「退陣」, the
phone layout, and the errors a page must show instead of going blank.

    toeizan_page_test.py    (TOEIZAN_SITE: the built site, build-web/site)

Every wait polls the canvas or the page; the runs are seeded (?seed=N)."""

import os
import shutil
import sys
import tempfile
import unittest

import cdp

SITE = os.environ.get("TOEIZAN_SITE", "build-web/site")

# The display's drawing area in the client area (game pixels).
DX, DY = 10, 10

FORM_GREY = (212, 208, 200)
# The display's 2-pixel sunken border: its outer and inner top-left lines,
# and the outer bottom-right line.
SHADOW, DARK_SHADOW, HIGHLIGHT = (128, 128, 128), (64, 64, 64), (255, 255, 255)
# The swordsman's blue, in no tile of the street.
PLAYER_BLUE = (60, 92, 176)
PANEL_GREEN = (0, 136, 0)


def is_yellow(p):
    return p[0] > 200 and p[1] > 200 and p[2] < 60


def is_orange(p):
    return p[0] > 200 and 40 < p[1] < 110 and p[2] < 40


def is_white(p):
    return p[0] > 200 and p[1] > 200 and p[2] > 200


def is_black(p):
    return p == (0, 0, 0)


def is_farewell(s):
    """Its two white columns, and nothing else on the display."""
    return (s.count((243, 0, 255, 208), is_white) > 80 and s.count((225, 0, 237, 208), is_white) > 80
            and s.count((0, 0, 220, 208), lambda p: not is_black(p)) == 0)


class Screen:
    """The canvas read back in game pixels: the centre of each zoomed square."""

    def __init__(self, pixels, zoom):
        self.pixels, self.zoom = pixels, zoom

    def at(self, x, y):
        z = self.zoom
        return self.pixels.rgb(x * z + z // 2, y * z + z // 2)

    def count(self, box, test):
        """Pixels passing test in a box of the display, (x0, y0, x1, y1)
        with x1 and y1 excluded."""
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(self.at(DX + x, DY + y)))

    def square(self, x, y):
        """Whether the zoomed square of game pixel (x, y) is all one colour."""
        z = self.zoom
        first = self.pixels.rgb(x * z, y * z)
        return all(self.pixels.rgb(x * z + i, y * z + j) == first for i in range(z) for j in range(z))


class Page(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.mkdtemp(prefix="toeizan-page-")
        self.addCleanup(shutil.rmtree, tmp, True)
        self.site = os.path.join(tmp, "site")
        shutil.copytree(SITE, self.site)
        self.server = cdp.StaticServer(self.site)
        self.addCleanup(self.server.close)

    def open(self, query="?seed=7", width=1280, height=800, phone=False):
        browser = cdp.Chromium(width=width, height=height)
        self.addCleanup(browser.close)
        if phone:
            browser.set_viewport(390, 844, scale=3, mobile=True, touch=True)
        browser.navigate(self.server.url("index.html" + query))
        self.browser = browser
        return browser

    def screen(self):
        zoom = self.browser.evaluate("Module.toeizanPage.zoom")
        return Screen(self.browser.canvas("#screen"), zoom)

    def wait_screen(self, test, what, timeout=10):
        """Polls the canvas until test(screen) holds; returns that screen."""
        found = []

        def ready():
            if not self.browser.evaluate("!!(window.Module && Module.toeizanPage && Module.toeizanPage.zoom)"):
                return False
            s = self.screen()
            if s.pixels is not None and test(s):
                found.append(s)
                return True
            return False

        cdp.poll(ready, timeout, what, interval=0.05)
        return found[0]

    def wait_title(self):
        return self.wait_screen(lambda s: s.count((217, 0, 251, 100), is_yellow) > 200, "the title")

    def press_space(self):
        self.browser.key_down(" ")
        self.browser.key_up(" ")

    def test_title_nights_attempt_result_and_farewell(self):
        b = self.open()
        title = self.wait_title()
        self.assertEqual(b.evaluate("document.title"), "灯影斬")
        self.assertEqual(b.evaluate("document.activeElement.id"), "screen", "the game has the focus")
        z = title.zoom
        self.assertEqual((title.pixels.width, title.pixels.height), (275 * z, 227 * z))
        for (x, y), colour, what in [
            ((2, 2), FORM_GREY, "form grey"), ((270, 224), FORM_GREY, "form grey at the far corner"),
            ((8, 100), SHADOW, "the border's outer shadow"), ((9, 100), DARK_SHADOW, "its inner shadow"),
            ((267, 100), HIGHLIGHT, "the outer highlight on the right"), ((100, 219), HIGHLIGHT, "and below"),
            ((10, 10), (0, 0, 0), "the display's first pixel"),
        ]:
            self.assertEqual(title.at(x, y), colour, what)
        self.assertTrue(all(title.square(x, y) for x, y in [(2, 2), (8, 8), (9, 9), (240, 30), (250, 20)]),
                        "every game pixel a square of one colour")
        self.assertEqual(b.evaluate("window.scrollY"), 0)
        # A click on the game gives it the focus back.
        b.evaluate("document.activeElement.blur()")
        self.assertNotEqual(b.evaluate("document.activeElement.id"), "screen")
        rect = b.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                          " return [r.x + 40, r.y + 40]; })()")
        b.click(*rect)
        self.assertEqual(b.evaluate("document.activeElement.id"), "screen", "the focus is back")

        self.press_space()
        night = self.wait_screen(lambda s: s.count((229, 0, 255, 100), is_orange) > 100, "第一夜 in orange")
        self.assertEqual(night.count((217, 0, 251, 100), is_yellow), 0, "the title is gone")
        self.assertEqual(b.evaluate("window.scrollY"), 0, "Space does not scroll the page")

        self.press_space()
        attempt = self.wait_screen(lambda s: s.count((224, 159, 255, 191), lambda p: p == PLAYER_BLUE) > 20,
                                   "the swordsman on the street")
        # Light above the middle post, darkness between the lamps at the top.
        self.assertGreater(attempt.count((104, 0, 128, 4), lambda p: not is_black(p)), 20, "the middle lamp")
        self.assertEqual(attempt.count((72, 0, 96, 4), lambda p: not is_black(p)), 0, "dark between lamps")
        self.assertGreater(attempt.count((0, 160, 224, 208), lambda p: not is_black(p)), 1000, "the lit street")

        # Left alone, the leaf lands and the result panel comes.
        panel = self.wait_screen(lambda s: s.count((199, 0, 252, 204), lambda p: p == PANEL_GREEN) > 500,
                                 "the result panel", timeout=40)
        self.assertGreater(panel.count((203, 8, 248, 197), is_white), 500, "its white card")

        # The page answers while the game waits out the farewell: a timer of
        # the page's own keeps firing until the game has ended. Counted in the
        # page, so that a slow machine's slow screenshots cannot miss it.
        b.evaluate("window.answered = 0; window.escaped = false;"
                   "addEventListener('keyup', e => { if (e.key === 'Escape') window.escaped = true; }, true);"
                   "window.ticker = setInterval(() => {"
                   " if (window.escaped && !Module.toeizanPage.isEnded) window.answered++; }, 20)")
        b.key_down("Escape")
        b.key_up("Escape")
        self.wait_screen(is_farewell, "the farewell on a cleared display")
        self.assertEqual(b.evaluate("new Promise(r => setTimeout(() => r(42), 0))", await_promise=True), 42)

        b.wait_for("Module.toeizanPage.isEnded", timeout=10, what="the end of the game")
        # 3 s of farewell at one tick each 20 ms; a page frozen for them would
        # count only the few ticks between the key and the game's next frame.
        self.assertGreater(b.evaluate("clearInterval(window.ticker), window.answered"), 50)
        self.assertTrue(b.evaluate("!document.getElementById('again').hidden"), "もう一度 shown")
        self.assertEqual(b.evaluate("document.getElementById('again').textContent"), "もう一度")
        self.assertTrue(b.evaluate("document.getElementById('quit').hidden"), "退陣 gone")
        self.assertTrue(is_farewell(self.screen()), "the last picture stays")
        # Keys do nothing once it has ended.
        self.press_space()
        self.assertTrue(is_farewell(self.screen()))

    def test_phone_touch_held_dashes_and_the_quit_button_says_farewell(self):
        b = self.open(phone=True)
        title = self.wait_title()
        # 1170 device pixels across: 4 per game pixel, 1100 in all.
        self.assertEqual(title.zoom, 4)
        self.assertAlmostEqual(b.evaluate("document.getElementById('screen').getBoundingClientRect().width"),
                               1100 / 3, delta=0.05)
        self.assertTrue(title.square(240, 30))

        def centre(element):
            return b.evaluate(f"(() => {{ const r = document.getElementById('{element}').getBoundingClientRect();"
                              " return [r.x + r.width / 2, r.y + r.height / 2]; })()")

        x, y = centre("screen")

        def tap_display():
            b.touch_start(x, y)
            b.touch_end()

        tap_display()
        self.wait_screen(lambda s: s.count((229, 0, 255, 100), is_orange) > 100, "第一夜 after a tap")
        tap_display()
        self.wait_screen(lambda s: s.count((224, 159, 255, 191), lambda p: p == PLAYER_BLUE) > 20, "the attempt")

        # Held: the swordsman runs left, away from x 224.
        b.touch_start(x, y)
        self.wait_screen(lambda s: s.count((0, 159, 200, 191), lambda p: p == PLAYER_BLUE) > 20,
                         "the swordsman dashing left")
        b.touch_end()
        self.assertEqual(b.evaluate("window.scrollY"), 0)

        rect = centre("quit")
        b.send("Input.synthesizeTapGesture", {"x": rect[0], "y": rect[1], "gestureSourceType": "touch"})
        self.wait_screen(is_farewell, "the farewell from 退陣")
        b.wait_for("Module.toeizanPage.isEnded", timeout=10, what="the end of the game")

    def test_frames_that_overrun_still_hand_the_page_its_thread(self):
        b = self.open()
        self.wait_title()
        self.press_space()
        self.wait_screen(lambda s: s.count((229, 0, 255, 100), is_orange) > 100, "第一夜")
        self.press_space()
        self.wait_screen(lambda s: s.count((224, 159, 255, 191), lambda p: p == PLAYER_BLUE) > 20, "the attempt")
        # A slow machine: every picture takes 100 ms to draw, longer than a
        # frame, so the frame's own wait never waits.
        b.evaluate("(() => { const p = Module.toeizanPage, draw = p.draw; window.draws = 0;"
                   " p.draw = (...a) => { const end = performance.now() + 100;"
                   " while (performance.now() < end); ++draws; draw.apply(p, a); }; })()")
        seen = []
        for _ in range(3):
            # Answers only when the game gives the page back its thread.
            reply = b.send("Runtime.evaluate", {
                "expression": "new Promise(r => setTimeout(() => r(draws), 0))",
                "awaitPromise": True, "returnByValue": True}, timeout=5)
            seen.append(reply["result"]["value"])
            cdp.poll(lambda: b.evaluate("draws") > seen[-1], 5, "another frame")
        self.assertEqual(seen, sorted(set(seen)), "the game goes on between the answers")

    def test_errors_are_shown_on_the_page(self):
        def remove(name):
            os.remove(os.path.join(self.site, name))

        def damage(name):
            with open(os.path.join(self.site, name), "r+b") as f:
                f.truncate(40)

        cases = [
            ("no sprite sheet", lambda: remove("tz-grp.bmp"), "", ["スプライト画像を読み込めません", "cannot load the sprite sheet"]),
            ("a broken sprite sheet", lambda: damage("tz-grp.bmp"), "", ["スプライト画像", "sprite sheet"]),
            ("no font", lambda: remove("toeizan-mincho.ttf"), "", ["明朝体フォント", "No Mincho font"]),
            ("a broken font", lambda: damage("toeizan-mincho.ttf"), "", ["明朝体フォント", "No Mincho font"]),
            ("no game code", lambda: remove("toeizan-game.wasm"), "", ["読み込めませんでした", "could not be loaded"]),
            ("a seed that is no number", lambda: None, "?seed=seven", ["seed", "whole number"]),
        ]
        pristine = os.path.join(os.path.dirname(self.site), "pristine")
        shutil.copytree(self.site, pristine)
        for name, spoil, query, words in cases:
            with self.subTest(name):
                shutil.rmtree(self.site)
                shutil.copytree(pristine, self.site)
                spoil()
                b = self.open(query)
                text = b.wait_for("(() => { const m = document.getElementById('message');"
                                  " return !m.hidden && m.textContent; })()", what="an error message")
                for w in words:
                    self.assertIn(w, text)
                b.wait_for("Module.toeizanPage.isEnded", what="the end")
                self.assertTrue(b.evaluate("(() => { const a = document.getElementById('again');"
                                           " return a.offsetParent !== null && a.textContent === 'もう一度'; })()"),
                                "もう一度 shown under the message")
                b.close()

    def test_a_browser_without_webassembly_is_told_so(self):
        b = cdp.Chromium()
        self.addCleanup(b.close)
        b.send("Page.enable")
        b.send("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.WebAssembly;"})
        b.navigate(self.server.url("index.html"))
        text = b.wait_for("(() => { const m = document.getElementById('message');"
                          " return !m.hidden && m.textContent; })()", what="the message")
        self.assertIn("WebAssembly", text)
        self.assertIn("このブラウザ", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
