"""The game's page in Debian's headless Chromium: the window's picture on a
canvas, Space and Esc, the farewell and the end, touches, the mouse and a
pad, 「退陣」, the phone layout, crisp pixels at every device pixel ratio,
full screen, a hidden tab, loading on a slow link, the errors a page must
show instead of going blank, and playing offline.

    toeizan_page_test.py    (TOEIZAN_SITE: the built site, build-web/site)

Every wait polls the canvas or the page; the runs are seeded (?seed=N)."""

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

import cdp

SITE = os.environ.get("TOEIZAN_SITE", "build-web/site")
# What the site was made from, for making other builds of it.
SITE_PARTS = os.environ.get("TOEIZAN_SITE_PARTS", os.path.join(os.path.dirname(SITE), "site-parts"))
WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web")
MAKE_SITE = os.path.join(WEB, "make_site.py")
SW_TEMPLATE = os.path.join(WEB, "sw.js.in")
DIGEST = re.compile(r"\.[0-9a-f]{8}(?=\.[^.]+$)")


def plain(name):
    """A site file's own name, without its digest."""
    return DIGEST.sub("", name)


def served(site, name):
    """The name the site serves the file `name` under."""
    found = [f for f in os.listdir(site) if plain(f) == name]
    assert len(found) == 1, (name, found)
    return found[0]


def make_site(parts, out):
    subprocess.run(["/usr/bin/python3", MAKE_SITE, parts, out, SW_TEMPLATE], check=True)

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
    """The canvas read back: one pixel a game pixel."""

    def __init__(self, pixels):
        self.pixels = pixels

    def at(self, x, y):
        return self.pixels.rgb(x, y)

    def count(self, box, test):
        """Pixels passing test in a box of the display, (x0, y0, x1, y1)
        with x1 and y1 excluded."""
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(self.at(DX + x, DY + y)))

    def image(self):
        p = self.pixels
        return Image.frombytes("RGBA", (p.width, p.height), bytes(p.data)).convert("RGB")


class EventCodes(unittest.TestCase):
    def test_the_page_and_the_game_number_the_events_alike(self):
        with open(os.path.join(WEB, "toeizan-events.js")) as f:
            page = f.read()
        with open(os.path.join(WEB, "..", "game", "platform", "web", "web_platform.cpp")) as f:
            game = f.read()
        page_codes = {name: int(v) for name, v in re.findall(r"\b([A-Z_]+) = (\d+)\b", page)}
        enum = re.search(r"enum EventKind : int \{(.*?)\};", game, re.S).group(1)
        game_codes = {name.upper(): int(v) for name, v in re.findall(r"(\w+) = (\d+),", enum)}
        names = {"KEY_DOWN": "KEY_DOWN", "KEY_UP": "KEY_UP", "POINTERS": "POINTERS_DOWN", "PAD": "PAD_BUTTONS",
                 "LET_GO": "LET_GO"}
        self.assertEqual({page: page_codes[page] for page in names}, {page: game_codes[g] for page, g in names.items()})
        self.assertIn("REPEAT = 1 << 16", page)
        self.assertIn("repeat_bit = 1 << 16", game)


class Page(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.mkdtemp(prefix="toeizan-page-")
        self.addCleanup(shutil.rmtree, tmp, True)
        self.site = os.path.join(tmp, "site")
        shutil.copytree(SITE, self.site)
        self.server = cdp.StaticServer(self.site)
        self.addCleanup(lambda: self.server and self.server.close())

    def open(self, query="?seed=7", width=1280, height=800, phone=False):
        browser = cdp.Chromium(width=width, height=height)
        self.addCleanup(browser.close)
        if phone:
            browser.set_viewport(390, 844, scale=3, mobile=True, touch=True)
        browser.navigate(self.server.url("index.html" + query))
        self.browser = browser
        return browser

    def real_ratio(self, ratio, width=390, height=844, mobile=False, touch=False):
        """A browser at a real device scale: emulating one scales the whole
        page afterwards, and blurs it."""
        b = cdp.Chromium(width=width, height=height, args=[f"--force-device-scale-factor={ratio}"])
        self.addCleanup(b.close)
        self.browser = b
        b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": 0,
                                                      "mobile": mobile})
        if touch:
            b.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        return b

    def screen(self):
        return Screen(self.browser.canvas("#screen"))

    def wait_screen(self, test, what, timeout=10):
        """Polls the canvas until test(screen) holds; returns that screen."""
        found = []

        def ready():
            if not self.browser.evaluate("document.body.classList.contains('playing')"):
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
        self.assertEqual((title.pixels.width, title.pixels.height), (275, 227))
        for (x, y), colour, what in [
            ((2, 2), FORM_GREY, "form grey"), ((270, 224), FORM_GREY, "form grey at the far corner"),
            ((8, 100), SHADOW, "the border's outer shadow"), ((9, 100), DARK_SHADOW, "its inner shadow"),
            ((267, 100), HIGHLIGHT, "the outer highlight on the right"), ((100, 219), HIGHLIGHT, "and below"),
            ((10, 10), (0, 0, 0), "the display's first pixel"),
        ]:
            self.assertEqual(title.at(x, y), colour, what)
        self.assertEqual(b.evaluate("window.scrollY"), 0)
        # A click on the game gives it the focus back.
        b.evaluate("document.activeElement.blur()")
        self.assertNotEqual(b.evaluate("document.activeElement.id"), "screen")
        rect = b.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                          " return [r.x + 40, r.y + 40]; })()")
        # A click on the picture is Space too: the first night.
        b.click(*rect)
        self.assertEqual(b.evaluate("document.activeElement.id"), "screen", "the focus is back")
        night = self.wait_screen(lambda s: s.count((229, 0, 255, 100), is_orange) > 100, "第一夜 in orange")
        self.assertEqual(night.count((217, 0, 251, 100), is_yellow), 0, "the title is gone")

        self.press_space()
        attempt = self.wait_screen(lambda s: s.count((224, 159, 255, 191), lambda p: p == PLAYER_BLUE) > 20,
                                   "the swordsman on the street")
        self.assertEqual(b.evaluate("window.scrollY"), 0, "Space does not scroll the page")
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
        self.assertEqual(b.evaluate("Module.toeizanPage.zoom"), 4)
        self.assertAlmostEqual(b.evaluate("document.getElementById('screen').getBoundingClientRect().width"),
                               1100 / 3, delta=0.05)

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
            name = served(self.site, name)
            for f in (name, name + ".gz", name + ".br"):
                os.remove(os.path.join(self.site, f))

        def damage(name):
            with open(os.path.join(self.site, served(self.site, name)), "r+b") as f:
                f.truncate(40)

        cases = [
            ("no sprite sheet", lambda: remove("tz-grp.bmp"), "", ["スプライト画像を読み込めません", "cannot load the sprite sheet"]),
            ("a broken sprite sheet", lambda: damage("tz-grp.bmp"), "", ["スプライト画像", "sprite sheet"]),
            ("no font", lambda: remove("toeizan-mincho.ttf"), "", ["toeizan-mincho.ttf", "読み込み直して", "reload"]),
            ("a broken font", lambda: damage("toeizan-mincho.ttf"), "", ["toeizan-mincho.ttf", "reload the page"]),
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
                self.assertNotIn("fonts-ipafont", text, "no package to install on the web")
                b.wait_for("Module.toeizanPage.isEnded", what="the end")
                self.assertTrue(b.evaluate("(() => { const a = document.getElementById('again');"
                                           " return a.offsetParent !== null && a.textContent === 'もう一度'; })()"),
                                "もう一度 shown under the message")
                # もう一度 after a bad seed leads to the page without one.
                again = b.evaluate("document.getElementById('again').href")
                self.assertEqual(again, self.server.url("index.html" + ("" if query == "?seed=seven" else query)))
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

    # Helpers for the tests below.

    def go(self, url):
        """Starts loading url without waiting for its load event (which a
        held-back request would hold back too)."""
        self.browser.send("Page.navigate", {"url": url})

    def rect(self, element):
        return self.browser.evaluate(f"document.getElementById('{element}').getBoundingClientRect().toJSON()")

    def centre(self, element):
        r = self.rect(element)
        return r["x"] + r["width"] / 2, r["y"] + r["height"] / 2

    def wait_message(self, timeout=10):
        return self.browser.wait_for("(() => { const m = document.getElementById('message');"
                                     " return !m.hidden && m.textContent; })()", timeout=timeout, what="a message")

    def answer_requests(self, answer, answered):
        """Answers every request held back by Fetch.enable that has not been
        answered yet: answer(request id, url)."""
        for event in self.browser.events:
            if event["method"] == "Fetch.requestPaused":
                params = event["params"]
                if params["requestId"] not in answered:
                    answered.add(params["requestId"])
                    answer(params["requestId"], params["request"]["url"])

    def wait_night(self):
        return self.wait_screen(lambda s: s.count((229, 0, 255, 100), is_orange) > 100, "第一夜 in orange")

    def wait_attempt(self):
        return self.wait_screen(lambda s: s.count((224, 159, 255, 191), lambda p: p == PLAYER_BLUE) > 20,
                                "the swordsman on the street")

    def wait_dashing(self):
        return self.wait_screen(lambda s: s.count((0, 159, 200, 191), lambda p: p == PLAYER_BLUE) > 20,
                                "the swordsman dashing left")

    def player_left(self):
        """The leftmost column of the swordsman's blue on the display."""
        s = self.screen()
        columns = [x for x in range(256) for y in range(159, 191) if s.at(DX + x, DY + y) == PLAYER_BLUE]
        return min(columns) if columns else None

    # Loading.

    def test_a_slow_link_shows_the_progress_and_loads_everything_at_once(self):
        b = cdp.Chromium()
        self.addCleanup(b.close)
        self.browser = b
        b.add_init_script("window.streamed = 0; const compile = WebAssembly.instantiateStreaming;"
                          "WebAssembly.instantiateStreaming = (...a) => (++streamed, compile(...a));")
        b.send("Network.enable")
        # 1.6 Mbit/s with 150 ms latency: the game takes seconds to come.
        b.send("Network.emulateNetworkConditions", {"offline": False, "latency": 150,
                                                    "downloadThroughput": 200_000, "uploadThroughput": 200_000})
        self.go(self.server.url("index.html?seed=7"))
        text = b.wait_for("(() => { const l = document.getElementById('loading');"
                          " return l && !l.hidden && l.offsetParent !== null && l.textContent; })()",
                          timeout=5, what="the loading form")
        self.assertIn("読み込み中", text)
        self.assertIn("Loading", text)
        seen = set()

        def progressed():
            value = b.evaluate("document.getElementById('progress').value")
            seen.add(round(value, 2))
            return 0.1 < value < 0.9
        b.wait_for(progressed, timeout=20, what="the bar part-way")
        self.wait_title()
        self.assertTrue(b.evaluate("document.getElementById('loading').hidden"), "the form goes with the title")
        timings = b.evaluate("Object.fromEntries(performance.getEntriesByType('resource')"
                             ".map(r => [r.name.split('/').pop(), [r.startTime, r.responseEnd]]))")
        timings = {plain(name): t for name, t in timings.items()}
        wasm_end = timings["toeizan-game.wasm"][1]
        for name in ("toeizan-game.js", "tz-grp.bmp", "toeizan-mincho.ttf"):
            self.assertLess(timings[name][0], wasm_end, f"{name} is asked for before the wasm has arrived")
        self.assertLess(timings["toeizan-game.wasm"][0], timings["toeizan-game.js"][1],
                        "the wasm is asked for before the game's script has arrived")
        self.assertGreater(len(seen), 2, f"the bar moves ({sorted(seen)})")
        self.assertEqual(b.evaluate("streamed"), 1, "the wasm is compiled as it arrives")

    def test_load_failures_and_a_crash_say_so(self):
        # Stalls fail after a second and a half instead of half a minute.
        index = os.path.join(self.site, "index.html")
        with open(index) as f:
            code = f.read()
        self.assertIn("var STALL_MS = 30000;", code)
        with open(index, "w") as f:
            f.write(code.replace("var STALL_MS = 30000;", "var STALL_MS = 1500;"))

        def answer(status, body, kind="text/javascript"):
            def send(b, request, url):
                b.send("Fetch.fulfillRequest", {"requestId": request, "responseCode": status,
                                                "body": base64.b64encode(body).decode(),
                                                "responseHeaders": [{"name": "Content-Type", "value": kind}]})
            return send

        def reset(b, request, url):
            b.send("Fetch.failRequest", {"requestId": request, "errorReason": "ConnectionReset"})

        def hold(b, request, url):
            pass

        error_page = answer(200, b"<!DOCTYPE html><title>502</title><h1>Bad gateway</h1>", "text/html")
        # The page's own script, whatever way it fails, and a module it imports.
        main = "*/" + served(self.site, "toeizan.js")
        cases = [
            ("the wasm's connection reset", "*toeizan-game.*.wasm", reset, ["読み込めませんでした", "could not be loaded"]),
            ("an error page as the game's script", "*toeizan-game.*.js", error_page, ["toeizan-game.js", "damaged"]),
            ("a load that never ends", "*toeizan-game.*.wasm", hold, ["止まった", "stalled"]),
            ("the page's script missing", main, answer(404, b"not found", "text/html"), ["スクリプト", "could not be loaded"]),
            ("the page's script reset", main, reset, ["スクリプト", "could not be loaded"]),
            ("the page's script broken", main, answer(200, b"export const = ;"), ["止まった", "stalled"]),
            ("the page's script never coming", main, hold, ["止まった", "stalled"]),
            ("a module it imports missing", "*/toeizan-input.*.js", answer(404, b""), ["スクリプト", "could not be loaded"]),
        ]
        for name, pattern, answer, words in cases:
            with self.subTest(name):
                b = cdp.Chromium()
                self.addCleanup(b.close)
                self.browser = b
                b.send("Fetch.enable", {"patterns": [{"urlPattern": pattern}]})
                self.go(self.server.url("index.html"))
                answered = set()
                text = b.wait_for(lambda: (self.answer_requests(lambda r, u: answer(b, r, u), answered),
                                           b.evaluate("(() => { const m = document.getElementById('message');"
                                                      " return m && !m.hidden && m.textContent; })()"))[1],
                                  timeout=15, what="a message")
                for w in words:
                    self.assertIn(w, text)
                self.assertTrue(b.evaluate("(() => { const a = document.getElementById('again');"
                                           " return a.offsetParent !== null && a.textContent === 'もう一度'"
                                           " && getComputedStyle(a).visibility === 'visible'; })()"),
                                "もう一度 offered")
                self.assertTrue(b.evaluate("document.getElementById('loading').hidden"), "the loading form goes")
                b.close()

        with self.subTest("opened as a file"):
            b = cdp.Chromium(width=800, height=600)
            self.addCleanup(b.close)
            self.browser = b
            b.navigate("file://" + os.path.join(self.site, "index.html"))
            text = self.wait_message()
            self.assertIn("http.server", text)
            self.assertIn("served", text)
            b.close()

        with self.subTest("a crash while playing"):
            b = self.open()
            self.wait_title()
            # The game's next look at its input throws, as a fault would.
            b.evaluate("Module.toeizanPage.nextEvent = () => { throw new Error('a fault'); }")
            self.press_space()
            text = self.wait_message()
            self.assertIn("ゲームが止まりました", text)
            self.assertIn("The game stopped", text)
            self.assertNotIn("読み込めません", text)
            self.assertTrue(b.evaluate("(() => { const r = document.getElementById('message').getBoundingClientRect();"
                                       " return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)"
                                       ".closest('#message') !== null; })()"), "the message is in sight")
            self.assertEqual(b.evaluate("document.getElementById('again').textContent"), "もう一度")
            self.assertTrue(b.evaluate("!document.getElementById('again').hidden"))

    def test_the_title_is_shown_at_once_and_the_game_takes_over_unseen(self):
        for ratio in (2, 3):
            with self.subTest(ratio=ratio):
                b = self.real_ratio(ratio, mobile=True)
                # Every present the page is handed, from the first.
                b.add_init_script("window.draws = 0; addEventListener('DOMContentLoaded', () => {"
                                  " const t = setInterval(() => { if (!window.Module || !Module.toeizanPage) return;"
                                  " clearInterval(t); const p = Module.toeizanPage, draw = p.draw;"
                                  " p.draw = (...a) => (++draws, draw.apply(p, a)); }, 0); });")
                b.send("Fetch.enable", {"patterns": [{"urlPattern": "*toeizan-game.*.wasm"}]})
                self.go(self.server.url("index.html?seed=7"))
                request = b.wait_event("Fetch.requestPaused")["requestId"]
                b.wait_for("(() => { const t = document.getElementById('title');"
                           " return t.complete && t.naturalWidth === 275 && t.offsetParent !== null; })()",
                           what="the title's picture")
                self.assertFalse(b.evaluate("document.body.classList.contains('playing')"))
                self.assertTrue(b.evaluate("document.getElementById('screen').hidden"))
                self.assertTrue(b.evaluate("!document.getElementById('loading').hidden"), "the progress under it")
                picture = self.rect("title")
                loading = self.rect("loading")
                self.assertGreaterEqual(loading["y"], picture["bottom"])
                b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
                           await_promise=True)
                before = Image.open(io.BytesIO(b.screenshot())).convert("RGB")
                b.send("Fetch.continueRequest", {"requestId": request})
                self.wait_title()
                self.assertEqual(self.rect("screen"), picture, "the canvas where the picture was, as large")
                self.assertTrue(b.evaluate("document.getElementById('title').hidden"))
                self.assertEqual(b.evaluate("draws"), 1, "no partial picture before the complete title")
                b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
                           await_promise=True)
                after = Image.open(io.BytesIO(b.screenshot())).convert("RGB")
                box = tuple(round(v * ratio) for v in (picture["x"], picture["y"], picture["right"], picture["bottom"]))
                self.assertTrue(before.crop(box).tobytes() == after.crop(box).tobytes(),
                                "the handover changes no pixel")
                b.close()

    def test_the_compile_is_a_step_of_its_own(self):
        b = cdp.Chromium()
        self.addCleanup(b.close)
        self.browser = b
        # The compile is held until the test lets it go.
        b.add_init_script("window.compiled = false; const compile = WebAssembly.instantiateStreaming;"
                          "WebAssembly.instantiateStreaming = (...a) => compile(...a).then((r) =>"
                          " new Promise((done) => { const t = setInterval(() => {"
                          " if (compiled) { clearInterval(t); done(r); } }, 20); }));")
        b.navigate(self.server.url("index.html?seed=7"))
        step = b.wait_for("(() => { const s = document.getElementById('step');"
                          " return s.textContent.includes('準備中') && s.textContent; })()", what="準備中")
        self.assertIn("Preparing", step)
        self.assertFalse(b.evaluate("document.getElementById('progress').hasAttribute('value')"),
                         "a bar that moves by itself, not a full one")
        b.evaluate("compiled = true")
        self.wait_title()

    def test_pinch_zoom_is_allowed_and_the_picture_keeps_its_touches(self):
        b = self.open(phone=True)
        self.wait_title()
        viewport = b.evaluate("document.querySelector('meta[name=viewport]').content")
        self.assertNotIn("user-scalable", viewport)
        self.assertNotIn("maximum-scale", viewport)
        actions = b.evaluate("['html', 'body', '#page', '#screen', '#hint']"
                             ".map(s => getComputedStyle(document.querySelector(s)).touchAction)")
        self.assertEqual(actions, ["auto", "auto", "auto", "none", "auto"])
        description = b.evaluate("document.querySelector('meta[name=description]').content")
        self.assertIn("灯影斬", description)
        manifest = b.evaluate("fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json())",
                              await_promise=True)
        maskable = [i for i in manifest["icons"] if i.get("purpose") == "maskable"]
        self.assertEqual([i["sizes"] for i in maskable], ["512x512"])

    def open_with_the_wasm_held(self):
        """A page whose script runs while its game's wasm is held back; gives
        the browser and the held request."""
        b = cdp.Chromium()
        self.addCleanup(b.close)
        self.browser = b
        b.send("Fetch.enable", {"patterns": [{"urlPattern": "*toeizan-game.*.wasm"}]})
        self.go(self.server.url("index.html?seed=7"))
        request = b.wait_event("Fetch.requestPaused")["requestId"]
        b.wait_for("!!window.Module", what="the page's script")
        return b, request

    def test_keys_while_loading_are_dropped(self):
        b, request = self.open_with_the_wasm_held()
        # Esc and Space while the game is not there yet.
        b.press("Escape")
        self.press_space()
        b.send("Fetch.continueRequest", {"requestId": request})
        answered = {request}
        b.wait_for(lambda: (self.answer_requests(
            lambda r, u: b.send("Fetch.continueRequest", {"requestId": r}), answered),
            b.evaluate("document.body.classList.contains('playing')"))[1], timeout=15, what="the title")
        self.wait_title()
        self.press_space()
        self.wait_night()
        self.assertFalse(b.evaluate("Module.toeizanPage.isEnded"), "no farewell from the Esc while loading")

    def test_a_key_held_through_the_load_is_not_heard_when_let_go(self):
        for key in ("Escape", " "):
            with self.subTest(key=key):
                b, request = self.open_with_the_wasm_held()
                b.key_down(key)
                b.send("Fetch.continueRequest", {"requestId": request})
                self.wait_title()
                b.key_up(key)
                # Had the release been heard, Esc would start the farewell,
                # and Space the first night.
                b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
                           await_promise=True)
                self.press_space()
                self.wait_night()
                self.assertFalse(b.evaluate("Module.toeizanPage.isEnded"))
                b.close()

    def test_the_title_waits_with_no_timer(self):
        b = self.open()
        self.wait_title()
        b.evaluate("(() => { const p = Module.toeizanPage, wait = p.wait; window.waits = [];"
                   " p.wait = (ms) => (waits.push(ms), wait(ms)); })()")
        # Any input ends a wait; a pointer moving over the page is input
        # the game ignores.
        b.evaluate("window.dispatchEvent(new Event('blur'))")
        self.assertEqual(b.wait_for("waits.length > 0 && waits", what="the game's next wait"), [-1],
                         "a wait for input alone")

    # Playing.

    def test_a_hidden_page_stops_the_game_and_lets_go_of_space(self):
        b = self.open()
        self.wait_title()
        self.press_space()
        self.wait_night()
        self.press_space()
        self.wait_attempt()
        b.key_down(" ")
        self.wait_dashing()
        # What the game reads, from here on.
        b.evaluate("(() => { const p = Module.toeizanPage, next = p.nextEvent; window.read = [];"
                   " p.nextEvent = () => { const e = next(); if (e >= 0) read.push(e); return e; }; })()")
        # Hidden while Space is held.
        b.evaluate("Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});"
                   "document.dispatchEvent(new Event('visibilitychange'))")
        clock = b.evaluate("Module.toeizanPage.now()")
        before = self.screen().pixels.data
        # A second and a half of the page's own time, hidden.
        b.evaluate("new Promise(r => setTimeout(r, 1500))", await_promise=True)
        self.assertLess(b.evaluate("Module.toeizanPage.now()") - clock, 1, "the game's clock stands still")
        self.assertEqual(self.screen().pixels.data, before, "nothing moves while hidden")
        b.evaluate("Object.defineProperty(document, 'visibilityState', {value: 'visible', configurable: true});"
                   "document.dispatchEvent(new Event('visibilitychange'))")
        cdp.poll(lambda: self.screen().pixels.data != before, 5, "the game to go on")
        # The game was told that nothing is held any more: 5 is a let-go.
        self.assertIn(5 << 24, b.evaluate("read"), "Space let go while hidden")
        b.key_up(" ")
        self.assertFalse(b.evaluate("Module.toeizanPage.isEnded"))

    def test_a_burst_of_esc_in_the_farewell_ends_it_once(self):
        b = self.open()
        self.wait_title()
        b.press("Escape")
        self.wait_screen(is_farewell, "the farewell")
        # Ten thousand releases at once, as a stuck key or a script might
        # send: each starts the pause afresh, none nests in the one before.
        b.evaluate("for (let i = 0; i < 10000; ++i) for (const type of ['keydown', 'keyup'])"
                   " dispatchEvent(new KeyboardEvent(type, {key: 'Escape', code: 'Escape', keyCode: 27}))")
        b.wait_for("Module.toeizanPage.isEnded", timeout=20, what="the end of the game")
        self.assertTrue(b.evaluate("document.getElementById('message').hidden"), "no crash, no message")
        self.assertTrue(is_farewell(self.screen()), "the farewell stays")
        self.assertEqual([c for c in b.console if "exception" in c or "error" in c.lower()], [])

    def test_touch_hint_whole_page_touch_and_quit_slid_off(self):
        b = self.open(phone=True)
        self.wait_title()
        hint, screen, quit_ = self.rect("hint"), self.rect("screen"), self.rect("quit")
        self.assertIn("長押しで走り、離して斬る", b.evaluate("document.getElementById('hint').textContent"))
        self.assertGreaterEqual(hint["y"], screen["bottom"], "the hint is under the picture, outside it")
        self.assertGreaterEqual(quit_["y"] - screen["bottom"], 16, "退陣 clear of the picture's corner")
        # The black page below the picture is the game's too.
        below = (screen["x"] + 40, (screen["bottom"] + b.evaluate("innerHeight")) / 2 + 40)
        b.tap(*below)
        self.wait_night()
        b.tap(*below)
        self.wait_attempt()
        # A finger that slides off 退陣 before lifting does nothing.
        x, y = self.centre("quit")
        b.touch("touchStart", [(x, y)])
        b.touch("touchMove", [(x, y - 60)])
        b.touch("touchMove", [(x - 150, y - 200)])
        b.touch("touchEnd")
        b.touch_start(*below)
        self.wait_dashing()
        b.touch_end()
        self.assertFalse(is_farewell(self.screen()), "no farewell from a slide off 退陣")
        b.send("Input.synthesizeTapGesture", {"x": x, "y": y, "gestureSourceType": "touch"})
        self.wait_screen(is_farewell, "the farewell from 退陣")

    def test_the_mouse_held_on_the_picture_is_space(self):
        b = self.open()
        self.wait_title()
        self.assertTrue(b.evaluate("document.getElementById('hint').hidden"), "no touch hint without touch")
        x, y = self.centre("screen")
        b.click(x, y)
        self.wait_night()
        b.click(x, y)
        self.wait_attempt()
        b.mouse("mousePressed", x, y)
        self.wait_dashing()
        b.mouse("mouseReleased", x, y)
        # Pressed beside the picture, the mouse does nothing.
        b.click(5, 5)
        self.assertFalse(b.evaluate("Module.toeizanPage.isEnded"))

    def test_every_game_pixel_is_the_same_square_of_device_pixels(self):
        for ratio in (1, 1.5, 2, 2.625, 3):
            with self.subTest(ratio=ratio):
                b = self.real_ratio(ratio)
                b.navigate(self.server.url("index.html?seed=7"))
                title = self.wait_title()
                self.assertEqual(b.evaluate("devicePixelRatio"), ratio)
                zoom = b.evaluate("Module.toeizanPage.zoom")
                self.assertEqual(zoom, int(374 * ratio // 275), "the largest whole zoom that fits")
                b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
                           await_promise=True)
                shot = Image.open(io.BytesIO(b.screenshot())).convert("RGB")
                r = self.rect("screen")
                x0, y0 = round(r["x"] * ratio), round(r["y"] * ratio)
                want = self.screen().image().resize((275 * zoom, 227 * zoom), Image.NEAREST)
                got = shot.crop((x0, y0, x0 + want.width, y0 + want.height))
                self.assertTrue(got.tobytes() == want.tobytes(),
                                f"at {ratio}, every game pixel {zoom} x {zoom} device pixels of one colour")
                b.close()

    def test_phones_narrow_and_sideways_keep_everything_on_the_screen(self):
        for ratio in (2, 3):
            for width, height in ((320, 568), (360, 740), (375, 667), (390, 844), (844, 390)):
                with self.subTest(size=f"{width} x {height}", ratio=ratio):
                    b = self.real_ratio(ratio, width, height, mobile=True, touch=True)
                    b.navigate(self.server.url("index.html?seed=7"))
                    self.wait_title()
                    vw = b.evaluate("document.documentElement.clientWidth")
                    screen = self.rect("screen")
                    self.assertAlmostEqual(screen["x"], vw - screen["right"], delta=1 / ratio + 0.01,
                                           msg="the picture is centred")
                    for element in ("hint", "full", "quit"):
                        r = self.rect(element)
                        self.assertGreater(r["width"], 0, f"{element} shown")
                        self.assertGreaterEqual(r["x"], 0, f"{element} inside the screen")
                        self.assertLessEqual(r["right"], vw, f"{element} inside the screen")
                        if r["y"] >= screen["bottom"]:
                            self.assertGreaterEqual(r["x"], screen["x"] - 0.01, f"{element} under the picture")
                            self.assertLessEqual(r["right"], screen["right"] + 0.01, f"{element} under the picture")
                    b.close()

    def test_full_screen_f11_and_a_tiny_window(self):
        b = self.open()
        self.wait_title()
        b.evaluate("window.prevented = {}; addEventListener('keydown', e => prevented[e.key] = e.defaultPrevented)")
        b.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "F11", "code": "F11",
                                          "windowsVirtualKeyCode": 122})
        b.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "F11", "code": "F11",
                                          "windowsVirtualKeyCode": 122})
        b.key_down(" ")
        b.key_up(" ")
        self.assertEqual(b.evaluate("prevented"), {"F11": False, " ": True}, "F11 stays the browser's")
        self.wait_night()
        full, quit_ = self.rect("full"), self.rect("quit")
        self.assertLess(full["right"], quit_["x"], "全画面 beside 退陣")
        self.assertAlmostEqual(full["y"], quit_["y"], delta=1)
        b.click(*self.centre("full"))
        b.wait_for("!!document.fullscreenElement", what="full screen")
        b.wait_for("document.body.classList.contains('full')")
        vw, vh = b.evaluate("[document.documentElement.clientWidth, document.documentElement.clientHeight]")
        zoom = b.evaluate("Module.toeizanPage.zoom")
        self.assertEqual(zoom, max(1, min(vw // 275, vh // 227)), "the largest whole zoom of the screen")
        r = self.rect("screen")
        self.assertAlmostEqual(r["x"] + r["width"] / 2, vw / 2, delta=1, msg="centred across")
        self.assertAlmostEqual(r["y"] + r["height"] / 2, vh / 2, delta=1, msg="and down")
        self.assertEqual(b.evaluate("getComputedStyle(document.body).backgroundColor"), "rgb(0, 0, 0)")
        self.assertEqual(b.evaluate("document.activeElement.id"), "screen", "Space still goes to the game")
        b.click(*self.centre("full"))
        b.wait_for("!document.fullscreenElement", what="the window again")
        self.press_space()
        self.wait_attempt()

        # 300 x 200: zoom 1, and the page scrolls instead of cutting the top off.
        b.set_viewport(300, 200)
        b.wait_for("Module.toeizanPage.zoom === 1 && document.documentElement.classList.contains('scrolls')")
        r = self.rect("screen")
        self.assertGreaterEqual(r["y"], 0, "the top is on the page")
        self.assertGreater(b.evaluate("document.scrollingElement.scrollHeight"), 227)
        self.assertLessEqual(r["right"], b.evaluate("document.documentElement.clientWidth"),
                             "and no wider than the window beside its scroll bar")
        b.evaluate("document.scrollingElement.scrollTop = 1000")
        self.assertGreater(b.evaluate("document.scrollingElement.scrollTop"), 0, "and it scrolls")

    def test_a_pad_face_button_is_space_and_start_is_esc(self):
        b = cdp.Chromium()
        self.addCleanup(b.close)
        self.browser = b
        # Headless Chromium has no pads: a stand-in, pressed from the test.
        b.add_init_script("""
            window.pad = { index: 0, id: 'stand-in', connected: true, mapping: 'standard',
                           buttons: Array.from({length: 17}, () => ({ pressed: false, value: 0 })), axes: [0, 0, 0, 0] };
            window.pressPad = (i, down) => { pad.buttons[i] = { pressed: down, value: down ? 1 : 0 }; };
            navigator.getGamepads = () => [pad, null, null, null];
        """)
        b.navigate(self.server.url("index.html?seed=7"))
        self.wait_title()
        b.evaluate("dispatchEvent(new Event('gamepadconnected'))")

        def press(i):
            b.evaluate(f"pressPad({i}, true)")
            b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))", await_promise=True)
            b.evaluate(f"pressPad({i}, false)")

        press(0)
        self.wait_night()
        press(3)
        self.wait_attempt()
        # Held with a key down too: one latch, let go only when both are up.
        b.evaluate("pressPad(1, true)")
        self.wait_dashing()
        b.key_down(" ")
        b.evaluate("pressPad(1, false)")
        b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))", await_promise=True)
        b.key_up(" ")
        press(9)
        self.wait_screen(is_farewell, "the farewell from Start")
        b.wait_for("Module.toeizanPage.isEnded", timeout=10, what="the end")

    # Installed.

    def test_offline_after_the_first_visit_and_a_clean_update(self):
        b = self.open()
        self.wait_title()
        b.wait_for("navigator.serviceWorker.controller !== null", timeout=20, what="the service worker")
        manifest = b.evaluate("fetch('toeizan.webmanifest').then(r => r.json())", await_promise=True)
        sizes = {i["sizes"] for i in manifest["icons"]}
        self.assertEqual(sizes, {"192x192", "512x512"})
        self.assertEqual(b.evaluate("document.querySelector('link[rel=apple-touch-icon]').sizes.value"), "180x180")
        first = b.evaluate("caches.keys()", await_promise=True)
        self.assertEqual(len(first), 1)

        # A changed build: new style, a newly stamped worker.
        parts = os.path.join(os.path.dirname(self.site), "parts")
        shutil.copytree(SITE_PARTS, parts)
        with open(os.path.join(parts, "toeizan.css"), "a") as f:
            f.write("\n#hint { letter-spacing: 0.01em; }\n")
        make_site(parts, self.site)
        b.navigate(self.server.url("index.html?seed=7"))
        b.wait_for("caches.keys().then(k => window.keys = k) && window.keys && window.keys.length === 1"
                   f" && window.keys[0] !== {first[0]!r}", timeout=20, what="the new cache alone")
        b.navigate(self.server.url("index.html?seed=7"))
        css = b.evaluate("fetch(document.querySelector('link[rel=stylesheet]').href).then(r => r.text())",
                         await_promise=True)
        self.assertIn("letter-spacing", css, "the new build is served")

        # Offline: the server is gone, and the game still plays.
        self.server.close()
        self.server = None
        b.navigate(b.evaluate("location.href"))
        self.wait_title()
        self.press_space()
        self.wait_night()


# Every file in every cache of the page, as {cache: {file: SHA-256}}.
CACHED = """(async () => {
  const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, '0')).join('');
  const out = {};
  for (const key of await caches.keys()) {
    const cache = await caches.open(key), files = {};
    for (const request of await cache.keys()) {
      const body = await (await cache.match(request)).arrayBuffer();
      files[new URL(request.url).pathname.split('/').pop() || 'index.html'] =
        hex(await crypto.subtle.digest('SHA-256', body));
    }
    out[key] = files;
  }
  return out;
})()"""


def digests(site):
    out = {}
    for name in os.listdir(site):
        if not name.endswith((".gz", ".br")):
            with open(os.path.join(site, name), "rb") as f:
                out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def add_wasm_section(path, text):
    """Another wasm that runs the same: a custom section at its end."""
    name = b"build"
    payload = bytes([len(name)]) + name + text.encode()
    with open(path, "ab") as f:
        f.write(b"\0" + bytes([len(payload)]) + payload)


class Hosted(unittest.TestCase):
    """The site served as a host serves it (scripts/serve-web): compressed,
    with cache lifetimes, and updated by copying a new build over the old."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="toeizan-hosted-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.live = os.path.join(self.tmp, "live")
        shutil.copytree(SITE, self.live)
        self.server = cdp.StaticServer(self.live, as_host=True)
        self.addCleanup(self.server.close)

    def build(self, name, change):
        """Another build of the site: its parts changed by change(parts)."""
        parts = os.path.join(self.tmp, name + "-parts")
        shutil.copytree(SITE_PARTS, parts)
        change(parts)
        out = os.path.join(self.tmp, name)
        make_site(parts, out)
        return out

    def browser(self):
        b = cdp.Chromium()
        self.addCleanup(b.close)
        return b

    def plays(self, b):
        b.navigate(self.server.url("index.html?seed=7"))
        b.wait_for("document.body.classList.contains('playing') && !Module.toeizanPage.isEnded", timeout=20,
                   what="the game")
        title = b.wait_for("(() => { const c = document.getElementById('screen');"
                           " const d = c.getContext('2d').getImageData(10, 10, 256, 100).data; let n = 0;"
                           " for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i+1] > 200 && d[i+2] < 60) ++n;"
                           " return n > 200; })()", timeout=20, what="the title")
        self.assertTrue(title)
        self.assertTrue(b.evaluate("document.getElementById('message').hidden"),
                        b.evaluate("document.getElementById('message').textContent"))

    def settled(self, b):
        """Waits until no worker is installing."""
        b.wait_for("navigator.serviceWorker.getRegistration().then(r => window.settled = !!r && !r.installing)"
                   " && window.settled", timeout=20, what="the worker to settle")

    def test_the_first_visit_costs_the_site_once(self):
        b = self.browser()
        self.plays(b)
        b.wait_for("navigator.serviceWorker.controller !== null", timeout=20, what="the service worker")
        self.settled(b)
        caches = b.evaluate(CACHED, await_promise=True)
        self.assertEqual(len(caches), 1)
        self.assertEqual(len(next(iter(caches.values()))), len(digests(self.live)) - 1, "every file but sw.js")
        # What the browser was sent against the site as it travels, in the
        # encoding it asked for.
        suffix = ".br" if "br" in self.server.encodings else ".gz"

        def travels(name):
            path = os.path.join(self.live, name)
            return os.path.getsize(path + suffix if os.path.exists(path + suffix) else path)
        site = sum(travels(n) for n in digests(self.live))
        sent = self.server.transfer()[1]
        self.assertLessEqual(sent, 1.05 * site, f"{sent} bytes sent for a site of {site}")
        served_paths = {path for path, _, _ in self.server.served}
        self.assertIn("/" + served(self.live, "toeizan-game.wasm"), served_paths)

    def test_an_upload_in_any_order_never_mixes_builds(self):
        a = digests(self.live)

        def change(parts):
            with open(os.path.join(parts, "toeizan.css"), "a") as f:
                f.write("\n#hint { letter-spacing: 0.01em; }\n")
            add_wasm_section(os.path.join(parts, "toeizan-game.wasm"), "B")
        site_b = self.build("b", change)
        b_files = digests(site_b)
        self.assertNotEqual(served(site_b, "toeizan-game.wasm"), served(self.live, "toeizan-game.wasm"))
        names = sorted(b_files)
        wasm = served(site_b, "toeizan-game.wasm")
        orders = {
            "name order": names,
            "reverse order": names[::-1],
            "all but the wasm first": [n for n in names if n != wasm] + [wasm],
        }
        for order, files in orders.items():
            with self.subTest(order):
                shutil.rmtree(self.live)
                shutil.copytree(SITE, self.live)
                b = cdp.Chromium()
                self.plays(b)
                b.wait_for("navigator.serviceWorker.controller !== null", timeout=20, what="the service worker")
                for name in files:
                    # A file and its compressed copies, as one upload step.
                    for f in (name, name + ".gz", name + ".br"):
                        if os.path.exists(os.path.join(site_b, f)):
                            shutil.copyfile(os.path.join(site_b, f), os.path.join(self.live, f))
                    self.plays(b)
                    self.settled(b)
                    for cache, cached in b.evaluate(CACHED, await_promise=True).items():
                        build = [n for n, d in (("A", a), ("B", b_files))
                                 if all(d.get(f) == h for f, h in cached.items())]
                        self.assertTrue(build, f"{cache} after {name}: files of two builds")
                # A few visits later, the new build.
                for _ in range(4):
                    self.plays(b)
                    self.settled(b)
                    script = b.evaluate("document.querySelector('script[type=module]').getAttribute('src')")
                    if script == served(site_b, "toeizan.js"):
                        break
                self.assertEqual(script, served(site_b, "toeizan.js"), "the new build runs")
                b.close()

    def test_a_tampered_file_is_refused_and_the_old_build_kept(self):
        b = self.browser()
        self.plays(b)
        b.wait_for("navigator.serviceWorker.controller !== null", timeout=20, what="the service worker")
        self.settled(b)
        before = b.evaluate(CACHED, await_promise=True)

        def change(parts):
            add_wasm_section(os.path.join(parts, "toeizan-game.wasm"), "C")
        site_c = self.build("c", change)
        shutil.rmtree(self.live)
        shutil.copytree(site_c, self.live)
        # One file changed on the server after its build was made.
        tampered = served(self.live, "toeizan-game.wasm")
        add_wasm_section(os.path.join(self.live, tampered), "tampered")
        for f in (tampered + ".gz", tampered + ".br"):
            os.remove(os.path.join(self.live, f))
        for _ in range(3):
            self.plays(b)
            self.settled(b)
        self.assertEqual(b.evaluate(CACHED, await_promise=True), before, "the old build, whole")

    def test_compressed_files_for_a_browser_that_asks(self):
        import urllib.error
        import urllib.request
        wasm = served(self.live, "toeizan-game.wasm")
        cases = [
            (wasm, "gzip, deflate, br", "br", "public, max-age=31536000, immutable"),
            (wasm, "gzip", "gzip", "public, max-age=31536000, immutable"),
            (wasm, "", None, "public, max-age=31536000, immutable"),
            ("index.html", "gzip", "gzip", "no-cache"),
            ("sw.js", "br", "br", "no-cache"),
            (served(self.live, "toeizan-48.png"), "gzip", None, "public, max-age=31536000, immutable"),
        ]
        for name, accept, encoding, cache in cases:
            with self.subTest(name=name, accept=accept):
                request = urllib.request.Request(self.server.url(name), headers={"Accept-Encoding": accept})
                with urllib.request.urlopen(request) as r:
                    body = r.read()
                    self.assertEqual(r.headers.get("Content-Encoding"), encoding)
                    self.assertEqual(r.headers.get("Cache-Control"), cache)
                    if encoding:
                        self.assertEqual(r.headers.get("Vary"), "Accept-Encoding")
                    self.assertEqual(r.headers.get("Content-Type").split(";")[0],
                                     {"wasm": "application/wasm", "html": "text/html", "js": "text/javascript",
                                      "png": "image/png"}[name.rsplit(".", 1)[1]])
                with open(os.path.join(self.live, name + {"br": ".br", "gzip": ".gz", None: ""}[encoding]), "rb") as f:
                    self.assertEqual(body, f.read())
        # Asked again with the time it had, a page that stays as it was is
        # not sent again, compressed or not; the site's address is its index.
        for accept in ("br", ""):
            with self.subTest(again=accept):
                with urllib.request.urlopen(urllib.request.Request(
                        self.server.url("index.html"), headers={"Accept-Encoding": accept})) as r:
                    modified = r.headers["Last-Modified"]
                request = urllib.request.Request(self.server.url("index.html"), headers={
                    "Accept-Encoding": accept, "If-Modified-Since": modified})
                with self.assertRaises(urllib.error.HTTPError) as answer:
                    urllib.request.urlopen(request)
                self.assertEqual(answer.exception.code, 304)
        with urllib.request.urlopen(urllib.request.Request(self.server.url(""), headers={"Accept-Encoding": "br"})) as r:
            self.assertEqual(r.headers.get("Content-Encoding"), "br")


if __name__ == "__main__":
    unittest.main(verbosity=2)
