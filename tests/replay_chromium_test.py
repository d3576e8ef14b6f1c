"""A browser plays the replay tool's animation: headless Chromium shows one
picture after another, each exactly a screen of the run."""

import base64
import io
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image  # Debian's python3-pil

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "web"))
import cdp  # noqa: E402

REPLAY = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")

# Title, night, and an attempt left alone until Esc.
SCRIPT = "100 space-down\n150 space-up\n300 space-down\n350 space-up\n6000 esc\n"
PAGE = '<html><body style="margin:0"><img id="run" src="run.png"></body></html>'


class Chromium(unittest.TestCase):
    def test_the_animation_plays_screen_after_screen(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "script"), "w") as f:
                f.write(SCRIPT)
            with open(os.path.join(d, "index.html"), "w") as f:
                f.write(PAGE)
            subprocess.run([REPLAY, "--seed", "7", "--script", os.path.join(d, "script"), "--apng",
                            os.path.join(d, "run.png"), "--png", os.path.join(d, "every"), "--every-frame"],
                           check=True, capture_output=True, timeout=120)
            screens = {}
            for name in sorted(os.listdir(os.path.join(d, "every"))):
                with Image.open(os.path.join(d, "every", name)) as im:
                    screens.setdefault(im.convert("RGB").tobytes(), name)

            seen, unknown = [], []

            def shows_enough(browser):
                shot = browser.send("Page.captureScreenshot", {"format": "png"})
                with Image.open(io.BytesIO(base64.b64decode(shot["data"]))) as im:
                    picture = im.convert("RGB").crop((0, 0, 256, 208)).tobytes()
                name = screens.get(picture)
                if name is None:
                    unknown.append(len(seen))
                elif not seen or seen[-1] != name:
                    seen.append(name)
                return len(seen) >= 5

            with cdp.StaticServer(d) as server, cdp.Chromium(width=400, height=300) as browser:
                browser.navigate(server.url("index.html"))
                browser.wait_for("document.getElementById('run').complete")
                cdp.poll(lambda: shows_enough(browser), 30, "five screens of the run in turn")
            self.assertEqual(unknown, [], "Chromium showed a picture that is no screen of the run")
            self.assertEqual(seen, sorted(seen), "the screens came out of order")


if __name__ == "__main__":
    unittest.main(verbosity=2)
