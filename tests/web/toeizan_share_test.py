"""A run shared from the game's page: 「共有」 after the first attempt, the
link (#run=…) played back in watch mode with the same pictures (the page's
digest, the link's playback digest, the desktop window's --play and
toeizan-replay --digest are one), paused and resumed, 「自分で遊ぶ」 on the
same seed; damaged, cut and other builds' links; the packing's round trip
and its size.

    toeizan_share_test.py   (TOEIZAN_SITE: the built site; TOEIZAN_REPLAY,
                             TOEIZAN: the native replay tool and game)"""

import base64
import json
import os
import random
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import cdp
import toeizan_page_test as page_test  # its helpers; a module, so that its tests do not run here

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, "..", "..", "web")
REPLAY = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")
GAME = os.environ.get("TOEIZAN", os.path.join(os.path.dirname(REPLAY), "toeizan"))
RUN_IN_XVFB = os.path.join(HERE, "..", "run-in-xvfb")


def node_run(code):
    """The packing module's functions in node, on the page's own file."""
    script = (f"import('{os.path.join(WEB, 'toeizan-run.js')}').then(async (m) => {{ {code} }})"
              ".catch((e) => { console.error(e); process.exit(1); });")
    r = subprocess.run(["node", "-"], input=script, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError(r.stderr)
    return json.loads(r.stdout)


def run_text(seed, changes, waits, presents, digest=None, version="1.0.0"):
    lines = ["toeizan-run 1", f"version {version}", f"seed {seed}"]
    lines += [f"query {q} {'space-down' if i % 2 == 0 else 'space-up'}" for i, q in enumerate(changes)]
    lines += [f"wait {w} {'close' if c else 'esc'}" for w, c in waits]
    lines.append(f"end {presents}")
    if digest:
        lines.append(f"digest {digest}")
    return "\n".join(lines) + "\n"


def this_build():
    """The version this build's runs carry: the newest release."""
    with open(os.path.join(HERE, "..", "..", "CHANGELOG.md"), encoding="utf-8") as f:
        return re.search(r"^## \[(\d+\.\d+\.\d+)\]", f.read(), re.M).group(1)


class Packing(unittest.TestCase):
    def test_random_runs_come_back_as_they_went(self):
        rng = random.Random(30)
        runs = []
        for n in range(40):
            changes, q = [], 0
            for _ in range(rng.randrange(0, 60)):
                q += rng.randrange(1, 5000)
                changes.append(q)
            waits, w = [], 0
            for _ in range(rng.randrange(0, 4)):
                w += rng.randrange(0, 9000)
                waits.append((w, rng.random() < 0.5))
            digest = "".join(rng.choice("0123456789abcdef") for _ in range(64)) if n % 3 else None
            runs.append(run_text(rng.randrange(0, 1 << 64), changes, waits, rng.randrange(0, 10 ** 7), digest))
        back = node_run(f"const runs = {json.dumps(runs)};"
                        "console.log(JSON.stringify(runs.map((t) => m.runText(m.unpack(m.pack(m.parseRunText(t)))))));")
        for sent, got in zip(runs, back):
            self.assertEqual(got.split("\n", 1)[1], sent)

    def test_damaged_and_cut_links_are_told_apart_from_runs(self):
        text = run_text(12345, [4, 8, 14, 18, 292, 306], [(387, False)], 400, "ab" * 32)
        got = node_run(f"const link = m.pack(m.parseRunText({json.dumps(text)}));"
                       "const out = {};"
                       "const tryIt = (name, t) => { try { m.unpack(t); out[name] = 'played'; }"
                       " catch (e) { out[name] = [e.message, e.seed === undefined ? null : String(e.seed)]; } };"
                       "tryIt('cut', link.slice(0, link.length - 6));"
                       "tryIt('empty', '');"
                       "const c = link[12] === 'A' ? 'B' : 'A';"
                       "tryIt('a character changed', link.slice(0, 12) + c + link.slice(13));"
                       "tryIt('not base64url', link.slice(0, 10) + '!' + link.slice(11));"
                       "tryIt('another packing', 'Ag' + link.slice(2));"
                       "console.log(JSON.stringify(out));")
        self.assertEqual(got["cut"], ["cut", "12345"])
        self.assertEqual(got["empty"][0], "cut")
        self.assertEqual(got["a character changed"][0], "damaged")
        self.assertEqual(got["not base64url"][0], "damaged")
        self.assertEqual(got["another packing"][0], "other packing")

    def test_a_ten_night_run_is_a_short_link_and_a_thousand_nights_are_not(self):
        def nights(n):
            # Each night as the usual runs play it: a title's or panel's
            # press, the night's press, a dash and a cut, a miss every
            # other night; queries about two a frame.
            changes, q = [], 0
            for night in range(n):
                for _ in range(1 + night % 2):
                    for step in (40, 6, 30, 6, 250, 14):
                        q += step
                        changes.append(q)
            return run_text(1767225600123456789, changes, [(q + 500, False)], q * 3, "0f" * 32)

        lengths = node_run(f"console.log(JSON.stringify([{json.dumps(nights(10))}, {json.dumps(nights(1000))}]"
                           ".map((t) => ('https://example.org/toeizan/#run=' + m.pack(m.parseRunText(t))).length)));")
        self.assertLess(lengths[0], 600)
        self.assertGreater(lengths[1], 8000)


class Share(unittest.TestCase):
    # The page tests' own way of serving the site and reading the screen.
    setUp = page_test.Page.setUp
    open = page_test.Page.open
    screen = page_test.Page.screen
    wait_screen = page_test.Page.wait_screen
    wait_title = page_test.Page.wait_title
    press_space = page_test.Page.press_space
    real_ratio = page_test.Page.real_ratio
    rect = page_test.Page.rect

    def wait_run_started(self):
        self.browser.wait_for("!document.getElementById('share').hidden", timeout=20, what="「共有」 shown")

    def test_a_played_run_plays_back_from_its_link_as_recorded_everywhere(self):
        b = self.open()
        self.wait_title()
        self.assertTrue(b.evaluate("document.getElementById('share').hidden"), "no 「共有」 before an attempt")
        self.press_space()
        self.wait_screen(lambda s: s.count((229, 0, 255, 100), page_test.is_orange) > 100, "the night")
        self.press_space()
        self.wait_run_started()
        # Keys at odd moments: many in one frame, a hold, a hidden tab in the
        # middle of the dash.
        for _ in range(3):
            self.press_space()
        time.sleep(0.05)
        b.key_down(" ")
        for state in ("hidden", "visible"):
            b.evaluate(f"Object.defineProperty(document, 'visibilityState', {{value: '{state}', configurable: true}});"
                       "document.dispatchEvent(new Event('visibilitychange'))")
            time.sleep(0.3)
        b.key_up(" ")
        self.press_space()
        panel = lambda s: s.count((199, 0, 252, 204), lambda p: p == (0, 136, 0)) > 500  # noqa: E731
        self.wait_screen(panel, "the result panel", timeout=40)
        text = b.evaluate("Module.toeizanPage.runText()")
        link = b.evaluate("Module.toeizanPage.runLink()")
        self.assertIn("#run=", link)
        digest = text.split("digest ")[1].split()[0]
        presents = int(text.split("\nend ")[1].split()[0])

        tmp = tempfile.mkdtemp(prefix="toeizan-share-")
        self.addCleanup(shutil.rmtree, tmp, True)
        path = os.path.join(tmp, "run.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        r = subprocess.run([REPLAY, "--script", path, "--digest"], capture_output=True, text=True, timeout=120)
        self.assertEqual((r.returncode, r.stdout), (0, f"{digest}\nas recorded\n"), r.stderr)
        if os.path.exists(GAME):
            r = subprocess.run([RUN_IN_XVFB, GAME, "--play", path], capture_output=True, text=True, timeout=300)
            self.assertEqual((r.returncode, r.stdout), (0, f"{digest}\n記録どおり / as recorded\n"), r.stderr)

        # The link, in a page of its own; pausing on the way.
        watcher = cdp.Chromium(width=1280, height=800)
        self.addCleanup(watcher.close)
        watcher.navigate(link.replace("?seed=7", ""))
        # The line shows with the game, after its buttons.
        watcher.wait_for("!document.getElementById('runline').hidden"
                         " && document.getElementById('runline').textContent.startsWith('再生中')", timeout=20)
        self.assertFalse(watcher.evaluate("document.getElementById('challenge').hidden"))
        self.assertTrue(watcher.evaluate("document.getElementById('share').hidden"))
        watcher.evaluate("document.getElementById('pause').click()")
        self.assertEqual(watcher.evaluate("document.getElementById('pause').textContent"), "再生")
        time.sleep(1.5)
        self.assertIsNone(watcher.evaluate("Module.toeizanPage.runOutcome"))
        watcher.evaluate("document.getElementById('pause').click()")
        # The watcher's keys do not steer the run.
        for _ in range(3):
            watcher.key_down(" ")
            time.sleep(0.1)
            watcher.key_up(" ")
        watcher.wait_for("Module.toeizanPage.runOutcome", timeout=120, what="the end of the playback")
        outcome = watcher.evaluate("Module.toeizanPage.runOutcome")
        self.assertEqual((outcome["digest"], outcome["presents"], outcome["verdict"]), (digest, presents, "記録どおり"))
        self.assertEqual(watcher.evaluate("document.getElementById('runline').textContent"),
                         "記録どおり / As recorded")
        self.assertTrue(watcher.evaluate("document.getElementById('again').offsetParent === null"),
                        "no 「もう一度」 beside 「最初から」")

        # 「アニメーションを保存」: the replay tool's own animation, from a worker.
        watcher.evaluate("document.getElementById('save').click()")
        watcher.wait_for("Module.toeizanPage.runAnimation", timeout=120, what="the animation")
        png = base64.b64decode(watcher.evaluate(
            "(() => { let s = ''; for (const b of Module.toeizanPage.runAnimation) s += String.fromCharCode(b);"
            " return btoa(s); })()"))
        r = subprocess.run([REPLAY, "--script", path, "--apng", os.path.join(tmp, "run.png")], capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(tmp, "run.png"), "rb") as f:
            self.assertEqual(png, f.read(), "the page's animation is the tool's")

        # 「自分で遊ぶ」: the same seed, a fresh game.
        href = watcher.evaluate("document.getElementById('challenge').href")
        self.assertTrue(href.endswith("index.html?seed=" + text.split("\nseed ")[1].split()[0]), href)

    def test_links_that_cannot_be_played_say_so_and_offer_the_seed(self):
        for name, fragment, says in (("cut", "AQUxLjAuMAc", "途中で切れて"), ("damaged", "AQUx!!", "壊れて"),
                                     ("another packing", "AgUxLjAuMAc", "別の版の形式")):
            with self.subTest(name):
                b = self.open("#run=" + fragment)
                b.wait_for("!document.getElementById('message').hidden", timeout=20)
                self.assertIn(says, b.evaluate("document.getElementById('message').textContent"))
                self.assertTrue(b.evaluate("(() => { const a = document.getElementById('challenge');"
                                           " return a.offsetParent !== null"
                                           " && getComputedStyle(a).visibility === 'visible'; })()"),
                                "自分で遊ぶ shown")
                if name == "cut":
                    self.assertTrue(b.evaluate("document.getElementById('challenge').href").endswith("?seed=7"))
                self.assertFalse(b.evaluate("typeof Module === 'object' && !!Module.FS"), "no game started")

    def test_watch_mode_keeps_its_buttons_on_the_screen_of_a_phone(self):
        # Of this build, so that the line above the buttons stays one line.
        text = run_text(7, [4, 8, 14, 18], [], 400, "00" * 32, version=this_build())
        link = node_run(f"console.log(JSON.stringify(m.pack(m.parseRunText({json.dumps(text)}))))")
        watching = ("full", "pause", "restart", "challenge", "save", "runfile")
        for ratio in (2, 3):
            for width, height in ((320, 568), (375, 667), (390, 844), (844, 390)):
                with self.subTest(size=f"{width} x {height}", ratio=ratio):
                    b = self.real_ratio(ratio, width, height, mobile=True, touch=True)
                    b.navigate(self.server.url("index.html#run=" + link))
                    b.wait_for("!document.getElementById('runline').hidden", timeout=20)
                    vw = b.evaluate("document.documentElement.clientWidth")
                    screen = self.rect("screen")
                    pause = self.rect("pause")
                    for element in watching:
                        r = self.rect(element)
                        self.assertGreater(r["width"], 0, f"{element} shown")
                        self.assertGreaterEqual(r["x"], 0, f"{element} inside the screen")
                        self.assertLessEqual(r["right"], vw, f"{element} inside the screen")
                        self.assertLess(r["height"], 40, f"{element} on one line")
                        if r["y"] >= screen["bottom"]:
                            self.assertGreaterEqual(r["x"], screen["x"] - 0.01, f"{element} under the picture")
                            self.assertLessEqual(r["right"], screen["right"] + 0.01, f"{element} under the picture")
                    self.assertEqual(self.rect("hint")["width"], 0, "no hint to play while watching")
                    b.evaluate("document.getElementById('pause').click()")
                    self.assertEqual(b.evaluate("document.getElementById('pause').textContent"), "再生")
                    self.assertEqual(self.rect("pause"), pause, "再生 where 一時停止 was, for the next tap")
                    b.close()

    def test_the_animation_made_while_paused_leaves_the_line_saying_paused(self):
        text = run_text(7, [4, 8, 14, 18], [], 400, "00" * 32, version=this_build())
        link = node_run(f"console.log(JSON.stringify(m.pack(m.parseRunText({json.dumps(text)}))))")
        b = self.open("#run=" + link)
        b.wait_for("!document.getElementById('runline').hidden", timeout=20)
        # Paused before the worker says anything.
        b.evaluate("document.getElementById('save').click(); document.getElementById('pause').click()")
        b.wait_for("Module.toeizanPage.runAnimation", timeout=120, what="the animation")
        self.assertEqual(b.evaluate("document.getElementById('runline').textContent"), "一時停止中 / Paused")

    def test_a_run_of_another_build_is_played_and_judged_by_its_digest(self):
        text = run_text(7, [4, 8], [], 12, "00" * 32, version="0.1.0")
        link = node_run(f"console.log(JSON.stringify(m.pack(m.parseRunText({json.dumps(text)}))))")
        b = self.open("#run=" + link)
        b.wait_for("!document.getElementById('runline').hidden"
                   " && document.getElementById('runline').textContent.startsWith('別の版')", timeout=20)
        # Paused and played again, it still says so.
        b.evaluate("document.getElementById('pause').click(); document.getElementById('pause').click()")
        self.assertTrue(b.evaluate("document.getElementById('runline').textContent").startswith("別の版"))
        b.wait_for("Module.toeizanPage.runOutcome", timeout=60)
        self.assertEqual(b.evaluate("Module.toeizanPage.runOutcome.verdict"), "別の版で作られた記録です")


if __name__ == "__main__":
    unittest.main(verbosity=2)
