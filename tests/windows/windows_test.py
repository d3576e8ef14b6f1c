"""The Windows build (build-win/) under Wine, each class in a private Wine
prefix against the private X server of tests/run-in-xvfb:

    windows_test.py Units|Replay|Game|Zoom|Minimised|MissingFace|Numoji|NumojiFace|NumojiCommandLine|Installer


    windows_test.py Units|Replay|Game|Runs|Zoom|MissingFace|Numoji|NumojiFace|NumojiCommandLine|Installer

WIN_BUILD: build-win; TOEIZAN, TOEIZAN_REPLAY, NUMOJI: the Linux programs to
compare with; WINE_DIR: where the prefixes go."""

import codecs
import fcntl
import filecmp
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import termios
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
NUMOJI = os.environ.get("NUMOJI", "build/bin/numoji")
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

    def attributes(self, name):
        """The letters attrib shows for a file of the test's folder (A, H,
        S, R); a path would start with a slash, which attrib reads as a
        switch."""
        r = self.prefix.run(["cmd", "/c", "attrib", name], cwd=self.tmp.name)
        # "AS           Z:\\...": the letters, then the drive.
        return set(r.stdout.decode("utf-8", "replace").split(":")[0][:-1].replace(" ", ""))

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
        self.prefix.run(["cmd", "/c", "attrib", "+s", "old.trace"], cwd=self.tmp.name)
        self.assertIn("S", self.attributes("old.trace"))
        r = self.replay("--script", "s.txt", "--trace", "old.trace")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreater(os.path.getsize(os.path.join(self.tmp.name, "old.trace")), 100, "replaced")
        self.assertIn("S", self.attributes("old.trace"), "kept its system attribute")
        # Windows will not replace a read-only file: refused before the run.
        self.prefix.run(["cmd", "/c", "attrib", "+r", "old.trace"], cwd=self.tmp.name)
        self.assertIn("R", self.attributes("old.trace"))
        with open(os.path.join(self.tmp.name, "old.trace"), "rb") as f:
            replaced = f.read()
        r = self.replay("--script", "s.txt", "--trace", "old.trace")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("toeizan-replay: cannot write old.trace: the file is read-only", r.stderr.decode())
        with open(os.path.join(self.tmp.name, "old.trace"), "rb") as f:
            self.assertEqual(f.read(), replaced)
        self.assertEqual(self.attributes("old.trace") & {"R", "S"}, {"R", "S"})
        for args, why in ((["--trace", "OUT.x", "--apng", "out.X"], "--trace and --apng name the same file"),
                          # Windows folds every letter's case, not only A to Z's.
                          (["--trace", "Ä.x", "--apng", "ä.x"], "--trace and --apng name the same file"),
                          (["--trace", "Ａ.x", "--apng", "ａ.x"], "--trace and --apng name the same file"),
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


    def test_the_zip_has_a_readme_that_notepad_shows_right(self):
        with zipfile.ZipFile(os.path.join(DIST, "toeizan-win64.zip")) as z:
            texts = {n: z.read(n) for n in z.namelist() if n.endswith(".txt")}
            names = z.namelist()
        # UTF-8 with its byte-order mark, every line ended by CRLF: the
        # readme and the licences alike.
        self.assertGreater(len(texts), 5)
        for name, raw in texts.items():
            with self.subTest(name):
                self.assertTrue(raw.startswith(codecs.BOM_UTF8))
                alone = raw.replace(b"\r\n", b"")
                self.assertNotIn(b"\n", alone, "a line ended by LF alone")
                self.assertNotIn(b"\r", alone, "a CR alone")
                raw[len(codecs.BOM_UTF8):].decode("utf-8")
        text = texts["toeizan/README.txt"][len(codecs.BOM_UTF8):].decode("utf-8").replace("\r\n", "\n")
        # Each language's half is whole by itself.
        japanese, english = text.split("\ntoeizan and numoji for Windows\n")
        usage = subprocess.run([TOEIZAN_REPLAY, "--help"], capture_output=True, timeout=30).stdout.decode()
        options = set(re.findall(r"--[a-z-]+", usage))
        self.assertLessEqual({"--seed", "--script", "--trace", "--png", "--every-frame", "--apng"}, options)
        for half, headings in ((japanese, ("遊び方", "キー", "全画面", "リプレイ", "漢数字", "ライセンス")),
                               (english, ("How to play", "Keys", "Full screen and zoom", "The replay tool",
                                          "numoji", "licences"))):
            for word in headings + ("Space", "Esc", "F11", "Alt+Enter", "Ctrl", "numoji.com", "numoji -",
                                    "--help", "100 space-down", "16000 esc") + tuple(options):
                self.assertIn(word, half)
        # Where the licences are, and that they are there.
        for name in ("LICENSE.txt", "FONT-LICENSE.txt", "FONT-README.txt", "toeizan.exe", "numoji.exe", "numoji.com",
                     "toeizan-replay.exe", "tz-grp.bmp", "toeizan-mincho.ttf"):
            with self.subTest(name):
                self.assertIn(name, text)
                self.assertIn("toeizan/" + name, names)
        self.assertIn("licences\\", text)
        self.assertTrue([n for n in names if n.startswith("toeizan/licences/")])


class Runs(WineCase):
    """A run recorded in the Windows window, played there and by the Linux
    replay tool, and a Linux run played by the Windows tool: one digest."""

    def digest_of(self, path):
        with open(path, encoding="utf-8") as f:
            return f.read().split("digest ")[1].split()[0]

    def test_a_run_recorded_and_played_under_wine_is_the_linux_tools_run(self):
        game_dir = unpack(os.path.join(DIST, "toeizan-win64.zip"), os.path.join(self.tmp.name, ODD))
        game = os.path.join(game_dir, "toeizan.exe")
        run = os.path.join(self.tmp.name, ODD, "記録.txt")
        with reaped(self.prefix.start([game, "--record", run], cwd=self.tmp.name)) as proc:
            wid = window_of("toeizan.exe")
            poll("the title", lambda: Game.settled(wid))
            xwin.focus(wid)
            tap("space")
            poll("the first night", lambda: xwin.count_pixels(
                xwin.screenshot(wid), (0, 0) + xwin.size(wid), lambda p: p[0] > 180 and p[1] < 80 and p[2] < 80) > 50)
            tap("space")
            # Into the attempt, then taps as fast as they come.
            subprocess.run(["xdotool", "key", "--delay", "30"] + ["space"] * 5, check=True)
            tap("Escape")
            self.assertEqual(proc.wait(timeout=60), 0)
        digest = self.digest_of(run)
        r = subprocess.run([TOEIZAN_REPLAY, "--script", run, "--digest"], capture_output=True, text=True, timeout=120)
        self.assertEqual((r.returncode, r.stdout), (0, f"{digest}\nas recorded\n"), r.stderr)
        r = self.prefix.run([game, "--play", run], timeout=300, cwd=self.tmp.name)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), [digest, "記録どおり / as recorded"])

    def test_the_windows_tool_plays_a_linux_run_as_recorded(self):
        seed, script = SCRIPTS["a cut and the halves falling"]
        keys, run = (os.path.join(self.tmp.name, n) for n in ("keys.txt", "run.txt"))
        with open(keys, "w") as f:
            f.write(script)
        r = subprocess.run([TOEIZAN_REPLAY, "--seed", str(seed), "--script", keys, "--record", run],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.prefix.run([os.path.join(BIN, "toeizan-replay.exe"), "--script", run, "--digest"])
        self.assertEqual((r.returncode, r.stdout.decode().replace("\r", "")),
                         (0, f"{self.digest_of(run)}\nas recorded\n"), r.stderr)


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


# The leaf's maple red, which only the player's sash shares.
LEAF_RED = (0xC8, 0x30, 0x2C)


def leaf_at(img):
    """The middle (x, y) of the leaf's red in the display at zoom 1, the
    player's box left out; None where none shows."""
    px = img.load()
    found = [(x, y) for y in range(10, 218) for x in range(10, 266)
             if px[x, y] == LEAF_RED and not (x >= 10 + 224 and y >= 10 + 159)]
    if not found:
        return None
    return sum(x for x, _ in found) / len(found), sum(y for _, y in found) / len(found)


class Minimised(WineCase):
    """Under openbox, which minimises the Linux build's window the same way."""

    # Longer than a whole attempt: the leaf falls a pixel a frame and lands
    # some 12 s after it sets off.
    AWAY = 20

    def setUp(self):
        super().setUp()
        wm = xwin.start_openbox()
        self.addCleanup(wm.wait)
        self.addCleanup(wm.kill)

    @staticmethod
    def showing(wid, *conditions):
        """A condition for poll: the window's picture once every condition
        holds of it; a window away or just mapped has none to read."""
        def look():
            try:
                img = xwin.screenshot(wid)
            except subprocess.CalledProcessError:
                return None
            return img if img.size == (275, 227) and all(c(img) for c in conditions) else None
        return look

    def test_an_attempt_stands_still_while_the_window_is_minimised(self):
        game_dir = unpack(os.path.join(DIST, "toeizan-win64.zip"), os.path.join(self.tmp.name, ODD))
        with reaped(self.prefix.start([os.path.join(game_dir, "toeizan.exe")])) as proc:
            wid = window_of("toeizan.exe")
            poll("the title", lambda: Game.settled(wid))
            xwin.focus(wid)
            tap("space")
            poll("the night screen", lambda: xwin.night_shown(xwin.screenshot(wid)))
            tap("space")
            before = leaf_at(poll("the leaf setting off", self.showing(wid, xwin.attempt_shown, leaf_at)))
            xwin.minimise(wid)
            poll("the window minimised", lambda: not xwin.viewable(wid))
            time.sleep(self.AWAY)
            xwin.activate(wid)
            # Back, the attempt goes on: the leaf has not landed, and has
            # fallen only in the frames around the time away (a pixel a
            # frame, its swing 16 pixels either way): 64 pixels are four
            # seconds of them, a fifth of the time away.
            after = leaf_at(poll("the leaf still falling on the window back", self.showing(wid, leaf_at)))
            self.assertLess(after[1] - before[1], 64, f"the leaf went from {before} to {after}")
            self.assertIsNone(proc.poll())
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
            cases = [("123456789", "一億二千三百四十五万六千七百八十九"), ("1e8", "「e」は数字でも位でもありません"),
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
                    # The reason, to look at: it scrolls in Text2.
                    if os.environ.get("SHOTS_DIR") and typed == "1e8":
                        os.makedirs(os.environ["SHOTS_DIR"], exist_ok=True)
                        xwin.screenshot(wid).save(os.path.join(os.environ["SHOTS_DIR"], "wine-numoji-refused.png"))

            # A paste that would make Text1 longer than 1,000 characters is
            # refused whole, never cut to a wrong number; one that fits goes in.
            for pasted, text1, text2, enter in (("1" * 1001, "10001", "1000文字までです", False),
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


def without_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def console_text(raw):
    """What a console shows of Wine's terminal output: its control
    sequences and carriage returns taken out."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\r", b"", raw).decode()


class NumojiCommandLine(WineCase):
    """numoji.com, the command line beside the window's numoji.exe."""

    CASES = [
        # name, arguments, standard input
        ("arguments both ways, refusals among them",
         ["123456789", "二〇二〇", "一万二億", "", "1\u200b2", "\u3000七\u00a0"], b""),
        ("standard input line by line", ["-"], b"\xef\xbb\xbf123\r\n\xe4\xb8\x87\xe4\xb8\x87\n\n1e5\n\xe5\x8d\x83"),
        ("a pipe with no argument", [], "九十九\n100000000\n".encode()),
        ("a dash among arguments", ["1", "-", "三"], b"2\n"),
        ("a form", ["--form", "daiji", "120000"], b""),
        ("running text from a pipe", ["--text", "--to-digits", "-"], "十二月に三十人、八百屋で\r\n二〇二〇年".encode()),
        ("help", ["--help"], b""),
        ("version", ["--version"], b""),
        ("an unknown option", ["-x", "5"], b""),
        ("a Qt option without its value", ["-platform"], b""),
    ]

    def com(self):
        return os.path.join(BIN, "numoji.com")

    def test_writes_what_linux_writes(self):
        for name, args, stdin in self.CASES:
            with self.subTest(name):
                linux = subprocess.run([NUMOJI, *args], input=stdin, capture_output=True, env=without_display(),
                                       timeout=30)
                windows = self.prefix.run([self.com(), *args], input=stdin)
                self.assertEqual((windows.stdout.decode(), windows.stderr.decode(), windows.returncode),
                                 (linux.stdout.decode(), linux.stderr.decode(), linux.returncode))
                self.assertTrue(linux.stdout or linux.stderr)

    def test_the_prompt_finds_it_and_waits_for_it(self):
        game_dir = unpack(os.path.join(DIST, "toeizan-win64.zip"), os.path.join(self.tmp.name, ODD))
        self.assertTrue(os.path.isfile(os.path.join(game_dir, "numoji.com")))
        # cmd ends only when numoji has: the redirect holds the whole output.
        r = self.prefix.run(["cmd", "/c", "numoji 123456789 x > out.txt"], cwd=game_dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        with open(os.path.join(game_dir, "out.txt"), "rb") as f:
            self.assertEqual(f.read(), "一億二千三百四十五万六千七百八十九\n\n".encode())
        self.assertIn("「x」 is neither a numeral nor a unit", r.stderr.decode())

    def on_console(self, args):
        """numoji.com's exit status and what its console showed, run with a
        terminal for its console."""
        leader, follower = pty.openpty()
        # Wide enough that no line wraps.
        fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
        proc = subprocess.Popen([WINE, self.com(), *args], stdin=follower, stdout=follower, stderr=follower,
                                env=self.prefix.env)
        os.close(follower)
        shown = b""
        try:
            # To the end of the terminal's output, which comes when the last
            # program on it has gone: a window numoji.com opened may keep
            # it, so past numoji.com's end only what is already there.
            while True:
                ready, _, _ = select.select([leader], [], [], 0.5)
                if not ready:
                    if proc.poll() is not None:
                        break
                    continue
                try:
                    chunk = os.read(leader, 4096)
                except OSError:  # the terminal closed
                    break
                if not chunk:
                    break
                shown += chunk
            return proc.wait(timeout=60), console_text(shown)
        finally:
            os.close(leader)
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_writes_on_the_console_it_was_started_from(self):
        status, shown = self.on_console(["123456789", "x"])
        self.assertEqual(status, 1)
        self.assertIn("一億二千三百四十五万六千七百八十九\n", shown)
        self.assertIn("numoji: 引数 2 / argument 2: 「x」は数字でも位でもありません", shown)

    def test_with_nothing_to_convert_on_a_console_it_opens_the_window(self):
        status, _ = self.on_console([])
        self.assertEqual(status, 0)
        wid = window_of("numoji.exe")
        self.assertEqual(xwin.caption(wid), "漢数字")
        xwin.close_request(wid)
        self.prefix.wait_idle()

    def test_a_failed_read_is_status_one_with_the_reason(self):
        for shell in ('"$0" "$1" - < "$2"', '"$0" "$1" - <&-'):
            with self.subTest(shell):
                r = subprocess.run(["sh", "-c", shell, WINE, self.com(), self.tmp.name], capture_output=True,
                                   env=self.prefix.env, timeout=60)
                self.assertEqual(r.returncode, 1)
                self.assertRegex(r.stderr.decode(), r"^numoji: .*cannot read standard input: \S.*\n$")

    def test_a_failed_write_ends_it_with_one_message(self):
        full = os.path.join(self.tmp.name, "full")
        try:
            os.mknod(full, 0o600 | 0o020000, os.makedev(1, 7))
        except PermissionError:
            self.skipTest("making a full device needs root")
        for args in (["123"], ["--version"]):
            with self.subTest(args), open(full, "wb") as out:
                r = subprocess.run([WINE, self.com(), *args], stdout=out, stderr=subprocess.PIPE,
                                   env=self.prefix.env, timeout=60)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("cannot write standard output", r.stderr.decode())


def face_named(source, out, family, without=""):
    """A copy of the face file source under the family name family, every
    language's, with the characters of without taken out of its map."""
    from fontTools.ttLib import TTFont
    font = TTFont(source)
    for table in font["cmap"].tables:
        for c in without:
            table.cmap.pop(ord(c), None)
    for record in font["name"].names:
        if record.nameID in (1, 4, 16, 17):
            record.string = family if record.nameID != 17 else "Regular"
        elif record.nameID == 6:
            record.string = family.replace(" ", "")
    font.save(out)


class NumojiFace(WineCase):
    """The face of 漢数字's boxes, with no face of the Linux system's in
    sight: Wine sees only the faces put into the prefix's Fonts folder."""

    @classmethod
    def setUpClass(cls):
        cls.fonts_conf = tempfile.NamedTemporaryFile("w", suffix=".conf")
        cls.fonts_conf.write("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n")
        cls.fonts_conf.flush()
        cls.prefix = Prefix(os.path.join(WINE_DIR, cls.__name__), env={"FONTCONFIG_FILE": cls.fonts_conf.name})

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.fonts_conf.close()

    def text1(self, program):
        """The pixels inside Text1's edge, in the window of program."""
        shot = xwin.screenshot(window_of(program))
        # The client area is 216 x 49 at the bottom of the frame, centred.
        border = (shot.size[0] - 216) // 2
        top = shot.size[1] - 49 - border
        return shot.crop((border + 11, top + 11, border + 86, top + 23)).tobytes()

    def twin(self, face, file=None):
        """Text1 as it looks in face."""
        args = [os.path.join(BIN, "window_probe.exe"), "--twin", face, "1"] + ([file] if file else [])
        with reaped(self.prefix.start(args)):
            return poll(f"the twin in {face}", lambda: self.settled("window_probe.exe"))

    def settled(self, program):
        a = self.text1(program)
        return a if a == self.text1(program) and len(set(a)) > 1 else None

    def chosen(self):
        with reaped(self.prefix.start([os.path.join(BIN, "numoji.exe")])):
            wid = window_of("numoji.exe")
            # The caret away from Text1.
            xwin.focus(wid)
            tap("Tab")
            return poll("漢数字's Text1", lambda: self.settled("numoji.exe"))

    def test_a_gothic_face_before_the_shipped_mincho(self):
        fonts = os.path.join(self.prefix.path, "drive_c", "windows", "Fonts")
        bundled = os.path.join(BIN, "toeizan-mincho.ttf")
        mincho = self.twin("Toeizan Mincho", bundled)
        self.assertEqual(self.chosen(), mincho, "not the shipped face with no Japanese face installed")

        # IPAGothic, and a Gothic whose name comes first but that lacks 兆.
        shutil.copy("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", fonts)
        face_named(bundled, os.path.join(fonts, "cut.ttf"), "Cut Gothic", without="兆")
        gothic = self.twin("IPAGothic")
        self.assertNotEqual(gothic, mincho)
        self.assertEqual(self.chosen(), gothic, "not IPAGothic")

        # Windows' own Gothic faces come before any other.
        face_named(bundled, os.path.join(fonts, "meiryo.ttf"), "Meiryo")
        self.assertEqual(self.chosen(), self.twin("Meiryo"), "not Meiryo")


class Installer(WineCase):
    KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\toeizan"
    ICON_SIZES = {"16x16", "24x24", "32x32", "48x48", "256x256"}

    def resources(self, program):
        """(icon sizes, version strings) of a program, as Windows reads them."""
        out = os.path.join(self.tmp.name, "resources.txt")
        r = self.prefix.run([os.path.join(BIN, "window_probe.exe"), "--resources", program, out], output=False)
        self.assertEqual(r.returncode, 0, program)
        sizes, strings = set(), {}
        with open(out, encoding="utf-8") as f:
            for line in f.read().splitlines():
                kind, value = line.split(" ", 1)
                if kind == "icon":
                    sizes.add(value)
                else:
                    strings.update([value.split("=", 1)])
        return sizes, strings

    def uninstall_entry(self):
        """The uninstall key's values by name (text unquoted, numbers as
        ints), or None when there is none. Exported as a file: reg's own
        output is in the console's code page, which has no 灯影斬."""
        out = os.path.join(self.tmp.name, "entry.reg")
        if self.prefix.run(["reg", "export", self.KEY, out, "/y"], output=False).returncode != 0:
            return None
        with open(out, encoding="utf-16") as f:
            lines = f.read().splitlines()
        values = {}
        for line in lines:
            name, sep, value = line.partition("=")
            if not sep or not name.startswith('"'):
                continue
            if value.startswith("dword:"):
                values[name.strip('"')] = int(value[6:], 16)
            else:
                values[name.strip('"')] = value.strip('"').replace("\\\\", "\\")
        return values

    def install(self, *args):
        r = self.prefix.run([os.path.join(DIST, "toeizan-setup.exe"), "/S", *args], timeout=300, output=False)
        self.assertEqual(r.returncode, 0)
        self.prefix.wait_idle()

    def uninstall(self, home):
        r = self.prefix.run([os.path.join(home, "uninstall.exe"), "/S"], timeout=300, output=False)
        self.assertEqual(r.returncode, 0)
        # The uninstaller runs on from a copy of itself.
        self.prefix.wait_idle()
        self.assertIsNone(self.uninstall_entry(), "the uninstall key is left behind")

    def test_installs_starts_from_the_start_menu_and_uninstalls(self):
        user = self.prefix.user_dir()
        programs = os.path.join(user, "AppData", "Local", "Programs")
        home = os.path.join(programs, "toeizan")
        menu = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
        self.assertFalse(os.path.exists(programs), "a fresh prefix has no Programs folder for the installer to make")
        self.install()
        for name in ("toeizan.exe", "numoji.exe", "numoji.com", "toeizan-replay.exe", "tz-grp.bmp",
                     "toeizan-mincho.ttf", "uninstall.exe", "LICENSE.txt", "README.txt"):
            self.assertTrue(os.path.isfile(os.path.join(home, name)), name)
        for name in ("灯影斬.lnk", "漢数字.lnk"):
            self.assertTrue(os.path.isfile(os.path.join(menu, name)), name)

        # Every program and the installer itself show the icon at each
        # size Windows asks for, and say what they are and which version.
        versions = set()
        for program in [os.path.join(home, name) for name in ("toeizan.exe", "numoji.exe", "numoji.com",
                                                              "toeizan-replay.exe")] + [
                os.path.join(DIST, "toeizan-setup.exe")]:
            with self.subTest(os.path.basename(program)):
                sizes, strings = self.resources(program)
                self.assertLessEqual(self.ICON_SIZES, sizes)
                self.assertEqual(strings.get("ProductName"), "灯影斬")
                self.assertEqual(strings.get("ProductVersion"), strings.get("FileVersion"))
                self.assertTrue(strings.get("FileDescription"))
                versions.add(strings.get("ProductVersion"))
        self.assertEqual(len(versions), 1, versions)

        # The entry in Apps & features: who made it, which version, how
        # much room it takes and its icon.
        entry = self.uninstall_entry()
        self.assertEqual(entry.get("DisplayName"), "灯影斬")
        self.assertEqual(entry.get("DisplayVersion"), versions.pop())
        self.assertEqual(entry.get("Publisher"), "the toeizan developers")
        installed = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(home) for f in fs)
        self.assertLess(abs(entry["EstimatedSize"] * 1024 - installed), installed / 10,
                        f"EstimatedSize {entry['EstimatedSize']} KiB for {installed} bytes")
        # The game's own icon, whose sizes are checked above.
        self.assertTrue(entry.get("DisplayIcon", "").lower().endswith("\\toeizan\\toeizan.exe,0"), entry)

        game = self.prefix.start(["start", "/unix", os.path.join(menu, "灯影斬.lnk")])
        wid = window_of("toeizan.exe")
        poll("the title", lambda: Game.settled(wid))
        xwin.focus(wid)
        # Esc on the title bids farewell and ends the game.
        tap("Escape")
        game.wait(timeout=60)
        self.prefix.wait_idle()
        self.assertFalse(xwin.visible("toeizan.exe"))

        self.uninstall(home)
        # The folders it made go with it, the Programs folder too.
        self.assertFalse(os.path.exists(programs), os.listdir(programs) if os.path.exists(programs) else None)
        self.assertFalse(os.path.exists(os.path.join(menu, "灯影斬.lnk")))
        self.assertFalse(os.path.exists(os.path.join(menu, "漢数字.lnk")))

    def test_speaks_japanese_on_a_japanese_system_and_english_elsewhere(self):
        # Wine takes the user's language from the C library's locale, which
        # the machine need not have: the test makes its own.
        locales = os.path.join(self.tmp.name, "locales")
        os.mkdir(locales)
        subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", os.path.join(locales, "ja_JP.UTF-8")],
                       check=True, capture_output=True, timeout=60)
        for language, caption in ((dict(LOCPATH=locales, LC_MESSAGES="ja_JP.UTF-8"), "灯影斬 セットアップ"),
                                  (dict(LC_MESSAGES="C.UTF-8"), "灯影斬 Setup")):
            with self.subTest(caption):
                proc = subprocess.Popen([WINE, os.path.join(DIST, "toeizan-setup.exe")],
                                        env=dict(self.prefix.env, **language), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                with reaped(proc):
                    wid = window_of("toeizan-setup.exe")
                    poll(caption, lambda: xwin.caption(wid).startswith(caption))
                    # Closed on its first page: nothing installed.
                    xwin.close_request(wid)
                    proc.wait(timeout=60)
                self.prefix.wait_idle()
        self.assertIsNone(self.uninstall_entry())

    def test_a_folder_that_was_there_before_stays(self):
        # C:\既存 is the user's, empty; the installer makes 灯影斬 inside it.
        mine = os.path.join(self.prefix.path, "drive_c", "既存")
        os.makedirs(mine)
        self.addCleanup(shutil.rmtree, mine, True)
        self.install("/D=C:\\既存\\灯影斬")
        home = os.path.join(mine, "灯影斬")
        self.assertTrue(os.path.isfile(os.path.join(home, "toeizan.exe")))
        self.uninstall(home)
        self.assertEqual(os.listdir(mine), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
