"""The Windows build (build-win/) under Wine, each class in a private Wine
prefix against the private X server of tests/run-in-xvfb:

    windows_test.py Units|Replay|Game|Zoom|MissingFace|Numoji|Installer

WIN_BUILD: build-win; TOEIZAN, TOEIZAN_REPLAY: the Linux programs to compare
with; WINE_DIR: where the prefixes go."""

import filecmp
import os
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile
from contextlib import contextmanager

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
import xwin  # noqa: E402
from replay_scripts import SCRIPTS  # noqa: E402
from wine import WINE, Prefix  # noqa: E402

WIN_BUILD = os.path.abspath(os.environ.get("WIN_BUILD", "build-win"))
BIN = os.path.join(WIN_BUILD, "bin")
DIST = os.path.join(WIN_BUILD, "dist")
TOEIZAN = os.environ.get("TOEIZAN", "build/bin/toeizan")
TOEIZAN_REPLAY = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")
WINE_DIR = os.environ.get("WINE_DIR", os.path.join(WIN_BUILD, "wine"))
# A folder as a user's may be: Japanese and a space.
ODD = "灯影 斬"


def poll(what, condition, timeout=20.0):
    """condition()'s first true value within timeout seconds."""
    return xwin.wait_for(what, condition, timeout, interval=0.1)


def tap(name):
    """Down and up as two requests: a key left down when a window closes
    is repeated by Wine into the next program."""
    xwin.key("keydown", name)
    xwin.key("keyup", name)


class WineCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = Prefix(os.path.join(WINE_DIR, cls.__name__))

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)


class Units(WineCase):
    # What the Linux build checks of Linux's own libraries, left out here:
    # fontconfig's choices, IPA Mincho's full glyph set (the programs ship a
    # face cut to the game's characters) and glibc's sin (MinGW's differs
    # in the last bit near 0; the game's swing table is written out).
    LEFT_OUT = {
        "vertical_text_test": "VerticalFontOpen.*:VerticalTextTest.PunctuationBracketsAndBarsTakeTheirVerticalForms:"
                              "VerticalTextTest.HalfWidthCharactersLieOnTheirSideHalfACellEach",
        "leaf_test": "Leaf.TheSwingCircleTableIsTheLibmCircleAtTheStartUpAngleUnit",
    }
    PROGRAMS = ["kanji_tests", "numerals_test", "surface_test", "file_open_test", "glyph_raster_test",
                "column_cache_test", "vertical_text_test", "stage_test", "pacing_test", "lamps_test", "leaf_test", "attempt_test", "flow_test",
                "trace_writer_test", "soak_test"]

    def test_each_program_passes(self):
        for name in self.PROGRAMS:
            with self.subTest(name):
                args = [os.path.join(BIN, name + ".exe")]
                if name in self.LEFT_OUT:
                    args.append("--gtest_filter=-" + self.LEFT_OUT[name])
                # From a temporary folder of the test's own: the programs'
                # own temporary folders go to Windows' %TEMP%.
                r = self.prefix.run(args, timeout=600, cwd=self.tmp.name)
                out = r.stdout.decode("utf-8", "replace")
                self.assertEqual(r.returncode, 0, out[-4000:])
                self.assertIn("[  PASSED  ]", out)


class Replay(WineCase):
    def test_traces_and_every_frame_are_the_linux_tools_bytes(self):
        for name, (seed, script) in SCRIPTS.items():
            with self.subTest(name):
                root = os.path.join(self.tmp.name, name.replace(" ", "-"))
                os.makedirs(os.path.join(root, ODD))
                with open(os.path.join(root, ODD, "script.txt"), "w") as f:
                    f.write(script)
                runs = {}
                for tool, command, run in (
                        ("linux", [TOEIZAN_REPLAY], lambda a: subprocess.run(a, capture_output=True, timeout=300)),
                        ("windows", [os.path.join(BIN, "toeizan-replay.exe")], self.prefix.run)):
                    out = os.path.join(root, ODD, tool)
                    os.makedirs(out)
                    runs[tool] = run(command + ["--seed", str(seed), "--script", os.path.join(root, ODD, "script.txt"),
                                                "--trace", os.path.join(out, "trace"), "--png",
                                                os.path.join(out, "png"), "--every-frame"])
                    self.assertEqual(runs[tool].returncode, 0, runs[tool].stderr)
                linux, windows = (os.path.join(root, ODD, t) for t in ("linux", "windows"))
                with open(os.path.join(linux, "trace"), "rb") as f:
                    want = f.read()
                with open(os.path.join(windows, "trace"), "rb") as f:
                    got = f.read()
                self.assertGreater(len(want), 1000)
                self.assertEqual(got, want, "the traces differ")
                pictures = sorted(os.listdir(os.path.join(linux, "png")))
                self.assertGreater(len(pictures), 20)
                self.assertEqual(sorted(os.listdir(os.path.join(windows, "png"))), pictures)
                _, differ, errors = filecmp.cmpfiles(os.path.join(linux, "png"), os.path.join(windows, "png"),
                                                     pictures, shallow=False)
                self.assertEqual(differ + errors, [], "pictures differ")


    def replay(self, *args, cwd=None):
        return self.prefix.run([os.path.join(BIN, "toeizan-replay.exe"), "--seed", "7", *args], cwd=cwd or self.tmp.name)

    def attributes(self, path):
        """The letters attrib shows for a file (A, H, S, R)."""
        r = self.prefix.run(["cmd", "/c", "attrib", path])
        return set(r.stdout.decode("utf-8", "replace").split(":")[0][:-1].split())

    def test_scripts_as_notepad_saves_them_and_a_folder_in_a_scripts_place(self):
        script = "100 space-down\r\n150 space-up\r\n700 close\r\n"
        for name, data in (("plain", script.encode()), ("utf-8", b"\xef\xbb\xbf" + script.encode()),
                           ("unicode", ("\ufeff" + script).encode("utf-16-le")),
                           ("unicode big endian", ("\ufeff" + script).encode("utf-16-be"))):
            with open(os.path.join(self.tmp.name, name + ".txt"), "wb") as f:
                f.write(data)
            r = self.replay("--script", name + ".txt", "--trace", name + ".trace")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(filecmp.cmp(os.path.join(self.tmp.name, name + ".trace"),
                                        os.path.join(self.tmp.name, "plain.trace"), shallow=False), name)
        os.mkdir(os.path.join(self.tmp.name, "folder"))
        r = self.replay("--script", "folder")
        self.assertEqual(r.returncode, 2)
        self.assertIn("toeizan-replay: cannot read folder: is a directory", r.stderr.decode())

    def test_outputs_keep_the_old_files_attributes_and_clash_without_case(self):
        with open(os.path.join(self.tmp.name, "s.txt"), "w") as f:
            f.write("100 space-down\n150 space-up\n700 close\n")
        with open(os.path.join(self.tmp.name, "old.trace"), "w") as f:
            f.write("what was there before\n")
        self.prefix.run(["cmd", "/c", "attrib", "+h", "old.trace"], cwd=self.tmp.name)
        self.assertIn("H", self.attributes(os.path.join(self.tmp.name, "old.trace")))
        r = self.replay("--script", "s.txt", "--trace", "old.trace")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreater(os.path.getsize(os.path.join(self.tmp.name, "old.trace")), 100, "replaced")
        self.assertIn("H", self.attributes(os.path.join(self.tmp.name, "old.trace")), "kept hidden")
        for args, why in ((["--trace", "OUT.x", "--apng", "out.X"], "--trace and --apng name the same file"),
                          (["--png", "frames", "--apng", "FRAMES/0001.PNG"], "is where --png puts a picture"),
                          (["--trace", "S.TXT"], "--script and --trace name the same file")):
            with self.subTest(args=args):
                r = self.replay("--script", "s.txt", *args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(why, r.stderr.decode())
                self.assertEqual(sorted(os.listdir(self.tmp.name)), ["old.trace", "s.txt"])

    def test_ctrl_c_takes_the_unfinished_files_away_and_ends_with_130(self):
        # Wine hands the process's SIGINT to its console handlers as Ctrl+C.
        with open(os.path.join(self.tmp.name, "long.txt"), "w") as f:
            f.write("2350 esc\n" + "".join(f"{t} esc\n" for t in range(2400, 102400)))
        with open(os.path.join(self.tmp.name, "old.trace"), "w") as f:
            f.write("what was there before\n")
        proc = subprocess.Popen([WINE, os.path.join(BIN, "toeizan-replay.exe"), "--seed", "7", "--script",
                                 "long.txt", "--trace", "old.trace", "--png", "pics", "--every-frame"],
                                env=self.prefix.env, cwd=self.tmp.name, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        with reaped(proc):
            pics = os.path.join(self.tmp.name, "pics")
            poll("pictures under way", lambda: os.path.isdir(pics) and len(os.listdir(pics)) > 3, timeout=120)
            proc.send_signal(signal.SIGINT)
            _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, err)
        self.assertEqual(sorted(os.listdir(self.tmp.name)), ["long.txt", "old.trace"])
        with open(os.path.join(self.tmp.name, "old.trace")) as f:
            self.assertEqual(f.read(), "what was there before\n")

def unpack(zip_path, into):
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(into)
    return os.path.join(into, "toeizan")


def window_of(classname, timeout=30.0):
    return xwin.find_window(classname, timeout=timeout)


@contextmanager
def reaped(proc):
    """proc for a with block, killed if the block leaves it running, and
    always waited for."""
    try:
        yield proc
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


class Game(WineCase):
    def linux_title(self):
        proc = subprocess.Popen([TOEIZAN], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wid = window_of("toeizan")
            # The title is whole once its column of yellow is drawn; then
            # two shots alike.
            return poll("the Linux title", lambda: self.settled(wid))
        finally:
            proc.kill()
            proc.wait()

    @staticmethod
    def settled(wid):
        a = xwin.screenshot(wid)
        b = xwin.screenshot(wid)
        if list(a.getdata()) == list(b.getdata()) and xwin.count_pixels(a, (0, 0) + a.size, xwin.is_yellow) > 500:
            return a
        return None

    def test_the_unpacked_zip_plays_as_on_linux(self):
        want = self.linux_title()
        game_dir = unpack(os.path.join(DIST, "toeizan-win64.zip"), os.path.join(self.tmp.name, ODD))
        with reaped(self.prefix.start([os.path.join(game_dir, "toeizan.exe")], cwd=self.tmp.name)) as proc:
            wid = window_of("toeizan.exe")
            # Looked at until it is whole: a shot may catch it half drawn.
            last = {}

            def same_as_linux():
                last["shot"] = xwin.screenshot(wid)
                return last["shot"].size == want.size and last["shot"].tobytes() == want.tobytes()
            try:
                poll("the title as on Linux", same_as_linux)
            except AssertionError:
                shot = last["shot"]
                differ = sum(1 for a, b in zip(shot.getdata(), want.getdata()) if a != b)
                keep = os.environ.get("SHOTS_DIR")
                if keep:
                    os.makedirs(keep, exist_ok=True)
                    shot.save(os.path.join(keep, "wine-title.png"))
                    want.save(os.path.join(keep, "linux-title.png"))
                self.fail(f"{shot.size} against {want.size}, {differ} pixels differ from Linux's title")

            xwin.focus(wid)
            tap("space")
            # The night's heading in red.
            poll("the first night", lambda: xwin.count_pixels(
                xwin.screenshot(wid), (0, 0) + want.size, lambda p: p[0] > 180 and p[1] < 80 and p[2] < 80) > 50)
            tap("Escape")
            self.assertEqual(proc.wait(timeout=30), 0)


class Zoom(WineCase):
    """On a 3840 x 2160 screen (run-in-xvfb --screen): zoom 3, as on Linux,
    and full screen and back."""

    def test_opens_at_the_largest_whole_zoom_and_goes_full_screen(self):
        game_dir = unpack(os.path.join(DIST, "toeizan-win64.zip"), os.path.join(self.tmp.name, ODD))
        with reaped(self.prefix.start([os.path.join(game_dir, "toeizan.exe")])) as proc:
            wid = window_of("toeizan.exe")
            poll("the title", lambda: Game.settled(wid))
            self.assertEqual(xwin.size(wid), (275 * 3, 227 * 3))
            xwin.focus(wid)
            tap("F11")
            poll("full screen", lambda: xwin.size(wid) == (3840, 2160))
            tap("F11")
            poll("the window again", lambda: xwin.size(wid) == (275 * 3, 227 * 3))
            tap("Escape")
            self.assertEqual(proc.wait(timeout=30), 0)


class MissingFace(WineCase):
    def test_says_what_a_windows_user_can_do(self):
        game_dir = unpack(os.path.join(DIST, "toeizan-win64.zip"), os.path.join(self.tmp.name, ODD))
        os.remove(os.path.join(game_dir, "toeizan-mincho.ttf"))
        with reaped(self.prefix.start([os.path.join(game_dir, "toeizan.exe")])) as proc:
            out = os.path.join(self.tmp.name, "box.txt")

            def box_text():
                r = self.prefix.run([os.path.join(BIN, "window_probe.exe"), "#32770", out], output=False)
                if r.returncode != 0:
                    return None
                with open(out, encoding="utf-8") as f:
                    return f.read()
            text = poll("the error box", box_text)
            self.assertIn("toeizan-mincho.ttf", text)
            self.assertIn("日本語の文字を持つフォントが見つかりません", text)
            self.assertNotIn("fonts-ipafont", text, "a Debian package named on Windows")
            wid = window_of("toeizan.exe")
            xwin.focus(wid)
            tap("Return")
            self.assertEqual(proc.wait(timeout=30), 1)
        # The replay tool beside the game names itself.
        with open(os.path.join(self.tmp.name, "s.txt"), "w") as f:
            f.write("700 close\n")
        r = self.prefix.run([os.path.join(game_dir, "toeizan-replay.exe"), "--seed", "1", "--script",
                             os.path.join(self.tmp.name, "s.txt")])
        self.assertEqual(r.returncode, 1)
        err = r.stderr.decode("utf-8", "replace")
        self.assertIn("toeizan-mincho.ttf を toeizan-replay.exe と同じフォルダーに置いてください", err)
        self.assertIn("in the folder of toeizan-replay.exe", err)


class Numoji(WineCase):
    def probe(self):
        out = os.path.join(self.tmp.name, "probe.txt")
        r = self.prefix.run([os.path.join(BIN, "window_probe.exe"), "numoji", out], output=False)
        if r.returncode != 0:
            return None
        with open(out, encoding="utf-8") as f:
            lines = f.read().splitlines()
        form = lines[0]
        boxes = {}
        for line in lines[1:]:
            fields = dict(f.split("=", 1) for f in line.split(" text=")[0].split()[2:])
            fields["text"] = line.split(" text=", 1)[1]
            boxes[int(fields["id"])] = fields
        return form, boxes

    def test_converts_through_its_edit_boxes(self):
        proc = self.prefix.start([os.path.join(BIN, "numoji.exe")])
        try:
            wid = window_of("numoji.exe")
            form, boxes = poll("the window's boxes", self.probe)
            # 216 x 49 pixels at 96 dots per inch, the boxes where the form
            # has them, Text1 holding the focus.
            self.assertIn("client=216,49", form)
            self.assertIn("caption=漢数字", form)
            self.assertEqual(boxes[1]["rect"], "8,8,81,18")
            self.assertEqual(boxes[2]["rect"], "96,8,113,33")
            self.assertEqual((boxes[1]["text"], boxes[2]["text"]), ("1", "Text2"))
            self.assertEqual(boxes[1]["focus"], "1")
            # Text2 is multi-line with a horizontal scroll bar.
            style2 = int(boxes[2]["style"], 16)
            self.assertTrue(style2 & 0x4 and style2 & 0x00100000, hex(style2))

            xwin.focus(wid)
            cases = [("123456789", "一億二千三百四十五万六千七百八十九"), ("1e8", "15桁までの数字"),
                     ("10001", "一万一")]
            for typed, shown in cases:
                with self.subTest(typed):
                    # Ctrl+A selects the old number, which typing replaces.
                    xwin.key("key", "ctrl+a")
                    xwin.type_text(typed)
                    poll("the typed number", lambda: self.probe()[1][1]["text"] == typed)
                    tap("Return")
                    poll(f"{shown} in Text2", lambda: self.probe()[1][2]["text"] == shown)
                    # Enter goes no further: Text1 keeps the number.
                    self.assertEqual(self.probe()[1][1]["text"], typed)

            # A paste that would make Text1 longer than 1,000 characters is
            # refused whole, never cut to a wrong number; one that fits goes in.
            for pasted, text1, text2, enter in (("1" * 1001, "10001", "15桁までの数字", False),
                                                ("0" * 999 + "7", "0" * 999 + "7", "七", True)):
                with self.subTest(len(pasted)):
                    clip = os.path.join(self.tmp.name, "clip.txt")
                    with open(clip, "w") as f:
                        f.write(pasted)
                    self.assertEqual(self.prefix.run([os.path.join(BIN, "window_probe.exe"), "--clipboard", clip],
                                                     output=False).returncode, 0)
                    xwin.key("key", "ctrl+a")
                    xwin.key("key", "ctrl+v")
                    if enter:
                        tap("Return")
                    poll(f"{text2} in Text2", lambda: self.probe()[1][2]["text"] == text2)
                    self.assertEqual(self.probe()[1][1]["text"], text1)

            # Tab goes on to Text2; Esc closes nothing, in either box.
            tap("Escape")
            tap("Tab")
            poll("the focus in Text2", lambda: self.probe()[1][2]["focus"] == "1")
            tap("Escape")
            tap("Tab")
            poll("the focus back in Text1", lambda: self.probe()[1][1]["focus"] == "1")
            self.assertIsNone(proc.poll(), "Esc ended 漢数字")
        finally:
            proc.kill()
            proc.wait()


class Installer(WineCase):
    def test_installs_starts_from_the_start_menu_and_uninstalls(self):
        r = self.prefix.run([os.path.join(DIST, "toeizan-setup.exe"), "/S"], timeout=300, output=False)
        self.assertEqual(r.returncode, 0)
        self.prefix.wait_idle()
        user = self.prefix.user_dir()
        home = os.path.join(user, "AppData", "Local", "Programs", "toeizan")
        menu = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
        for name in ("toeizan.exe", "numoji.exe", "toeizan-replay.exe", "tz-grp.bmp", "toeizan-mincho.ttf",
                     "uninstall.exe", "LICENSE.txt"):
            self.assertTrue(os.path.isfile(os.path.join(home, name)), name)
        for name in ("灯影斬.lnk", "漢数字.lnk"):
            self.assertTrue(os.path.isfile(os.path.join(menu, name)), name)

        game = self.prefix.start(["start", "/unix", os.path.join(menu, "灯影斬.lnk")])
        wid = window_of("toeizan.exe")
        poll("the title", lambda: Game.settled(wid))
        xwin.focus(wid)
        # Esc on the title bids farewell and ends the game.
        tap("Escape")
        game.wait(timeout=60)
        self.prefix.wait_idle()
        self.assertFalse(xwin.visible("toeizan.exe"))

        r = self.prefix.run([os.path.join(home, "uninstall.exe"), "/S"], timeout=300, output=False)
        self.assertEqual(r.returncode, 0)
        # The uninstaller runs on from a copy of itself.
        self.prefix.wait_idle()
        self.assertFalse(os.path.exists(home), os.listdir(home) if os.path.exists(home) else None)
        self.assertFalse(os.path.exists(os.path.join(menu, "灯影斬.lnk")))
        self.assertFalse(os.path.exists(os.path.join(menu, "漢数字.lnk")))
        r = self.prefix.run(["reg", "query", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\toeizan"],
                            output=False)
        self.assertNotEqual(r.returncode, 0, "the uninstall key is left behind")


if __name__ == "__main__":
    unittest.main(verbosity=2)
