"""The replay tool: script errors, exit statuses, the trace's records, that
a seed and a script always give the same bytes, and its pictures: one at
every present, and the whole run as an animated PNG."""

import filecmp
import gzip
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from PIL import Image  # Debian's python3-pil

REPLAY = os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay")

FRAME_KEYS = ["ev", "t", "night", "tries_left", "best_night", "player_x", "player_mode", "player_frame",
              "leaf", "pivot", "fall_speed", "swing_speed", "swing_angle", "swing_count", "edge_flag",
              "lamp_state", "flicker_count", "lamp_spread", "draws"]
TEXT_KEYS = ["ev", "t", "Ix", "Iy", "text", "Cc", "Sz", "Wi"]
PRESENT_KEYS = ["ev", "t", "png"]

# Title, night screen, then an attempt left alone until Esc.
PLAY = """# start, then leave during the first attempt
100 space-down
150 space-up
300 space-down
350 space-up

5000 esc
"""

# The same, but the attempt goes on until the leaf lands (about 12.7 s) and
# the result panel is up.
TO_THE_PANEL = PLAY.replace("5000 esc", "16000 esc")

# Seed 7: the leaf is cut on night 1 and falls in halves; night 2 is lost.
CUT = """100 space-down
150 space-up
300 space-down
350 space-up
9400 space-down
9928 space-up
14000 space-down
14050 space-up
14200 space-down
14250 space-up
30000 esc
"""
# Its trace with --png --every-frame: every record of every kind, each
# number with the digits printf gives it.
CUT_TRACE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture", "cut_and_halves.trace.gz")

# One cell of the light's cross-hatch, as the platform draws it.
HATCH_CELL = [
    "#......#",
    ".#....#.",
    "..#..#..",
    "...##...",
    "...##...",
    "..#..#..",
    ".#....#.",
    "#......#",
]

BLACK = (0, 0, 0)
DARK_GREEN = (0, 68, 0)
GREEN = (0, 136, 0)
WHITE = (255, 255, 255)


def read_records(path):
    with open(path) as f:
        return [json.loads(line) for line in f]


def pixels(path):
    return Image.open(path).convert("RGB").load()


def png_chunks(path):
    """(type, data) of every chunk, checking each CRC."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + body), f"bad CRC in {kind}"
        chunks.append((kind.decode(), body))
        at += 12 + length
    return chunks


def shown_pictures(records):
    """(time, picture) of each picture that stayed on screen: of several
    presents in one millisecond only the last is ever seen."""
    shown = []
    for rec in records:
        if "png" not in rec:
            continue
        if shown and shown[-1][0] == rec["t"]:
            shown[-1] = (rec["t"], rec["png"])
        else:
            shown.append((rec["t"], rec["png"]))
    return shown


class Replay(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def run_replay(self, script, *extra, seed="7"):
        with open(self.path("script"), "wb") as f:
            f.write(script.encode() if isinstance(script, str) else script)
        return self.run_on(self.path("script"), *extra, seed=seed)

    def run_on(self, script_path, *extra, seed="7"):
        return subprocess.run([REPLAY, "--seed", seed, "--script", script_path, *extra],
                              capture_output=True, text=True, errors="replace", timeout=120)

    def test_malformed_scripts_name_the_line_and_run_nothing(self):
        cases = {
            "unknown event": ("10 space-down\n20 jump\n", "line 2"),
            "negative time": ("-5 esc\n", "line 1"),
            "fractional time": ("\n\n1.5 esc\n", "line 3"),
            "no event": ("10\n", "line 1"),
            "time going back": ("10 space-down\n# a comment\n5 space-up\n", "line 3"),
            "trailing words": ("10 esc now\n", "line 1"),
            # The game's ticks are signed 32-bit differences: 2^31 ms and up wrap.
            "time of 2^31 ms": ("2147483648 esc\n", "line 1: time \"2147483648\" is too large"),
            "time of 2^32 - 1 ms": ("100 space-down\n4294967295 esc\n", "line 2: time \"4294967295\" is too large"),
            "time past 64 bits": ("99999999999999999999999 esc\n", "line 1: time \"99999999999999999999999\" is too large"),
            "a line too long": ("10 space-down\n" + "#" * 5000 + "\n", "line 2: longer than 4096 bytes"),
        }
        for name, (script, where) in cases.items():
            with self.subTest(name):
                r = self.run_replay(script, "--trace", self.path("trace"))
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(where, r.stderr)
                self.assertFalse(os.path.exists(self.path("trace")), "ran something")

    def test_control_characters_in_the_script_are_shown_escaped(self):
        cases = {
            "NUL after the event": (b"10 esc\x00\n", 'unknown event "esc\\x00"'),
            "terminal escape in the time": (b"\x1b[2J5 esc\n", '"\\x1b[2J5" is not a time'),
            "carriage return inside a word": (b"10 space\rdown\n", 'unknown event "space\\x0ddown"'),
        }
        for name, (script, shown) in cases.items():
            with self.subTest(name):
                r = self.run_replay(script)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(shown, r.stderr)
                self.assertFalse(any(ord(c) < 0x20 and c != "\n" for c in r.stderr), repr(r.stderr))

    def test_a_byte_order_mark_at_the_start_is_skipped(self):
        r = self.run_replay(PLAY, "--trace", self.path("plain.trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_replay("\ufeff" + PLAY, "--trace", self.path("bom.trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(filecmp.cmp(self.path("plain.trace"), self.path("bom.trace"), shallow=False))
        # Only at the start: elsewhere it is a stray character.
        r = self.run_replay("10 space-down\n\ufeff20 space-up\n")
        self.assertEqual(r.returncode, 2)
        self.assertIn("line 2", r.stderr)

    def test_scripts_that_are_no_regular_file_are_refused_before_reading(self):
        os.mkdir(self.path("a directory"))
        os.mkfifo(self.path("fifo"))
        cases = {
            "a directory": (self.path("a directory"), "is a directory"),
            "an endless device": ("/dev/zero", "not a regular file"),
            "a pipe nobody writes to": (self.path("fifo"), "not a regular file"),
            "a missing file": (self.path("missing"), "No such file or directory"),
        }
        for name, (path, why) in cases.items():
            with self.subTest(name):
                r = self.run_on(path)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(f"cannot read {path}: {why}", r.stderr)

    def test_a_trace_that_cannot_be_written_is_an_error(self):
        r = self.run_replay(PLAY, "--trace", "/dev/full")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("cannot write /dev/full", r.stderr)

    def test_help_and_unknown_options(self):
        r = subprocess.run([REPLAY, "--help"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertIn("usage: toeizan-replay", r.stdout)
        for args in (["--bogus"], ["--seed", "1", "--script", "s", "--bogus"], ["--bogus", "x"]):
            with self.subTest(args=args):
                r = subprocess.run([REPLAY, *args], capture_output=True, text=True)
                self.assertEqual(r.returncode, 2)
                self.assertIn("unknown option --bogus", r.stderr)
                self.assertNotIn("needs a value", r.stderr)

    def test_bad_arguments(self):
        for args in ([], ["--seed", "x", "--script", "s"], ["--script"], ["--seed", "1"], ["--frames", "3"],
                     ["--seed", "1", "--script", "s", "--every-frame"]):
            with self.subTest(args=args):
                r = subprocess.run([REPLAY, *args], capture_output=True, text=True)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr)

    def test_a_run_ends_with_the_process_and_traces_every_record(self):
        r = self.run_replay(PLAY, "--trace", self.path("trace"), "--png", self.path("png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("trace")) as f:
            records = [json.loads(line) for line in f]
        kinds = [rec["ev"] for rec in records]
        self.assertEqual(kinds[0], "clear")
        self.assertEqual(records[-1], {"ev": "end", "t": 5000 + 3001})
        for rec in records:
            if rec["ev"] == "frame":
                self.assertEqual(list(rec), FRAME_KEYS)
            elif rec["ev"] == "text":
                self.assertEqual(list(rec), TEXT_KEYS)
        frames = [rec for rec in records if rec["ev"] == "frame"]
        # Frames of 67 virtual ms from 350 to the Esc at 5000.
        self.assertGreater(len(frames), 60)
        self.assertEqual(frames[1]["t"] - frames[0]["t"], 67)
        # The first frame chose a swing: two random numbers drawn.
        self.assertEqual(len(frames[0]["draws"]), 2)
        texts = [rec["text"] for rec in records if rec["ev"] == "text"]
        self.assertEqual(texts[0], "=灯影斬=")
        self.assertEqual(texts[-2:], ["実際に刀を振り回してはいけません。", "「では、また会う日まで。」"])
        # A picture at each wait for Space (title, night) and at the end.
        self.assertEqual(sorted(os.listdir(self.path("png"))), ["0001.png", "0002.png", "0003.png"])

    def test_the_same_seed_and_script_give_the_same_bytes(self):
        for run in ("a", "b"):
            r = self.run_replay(PLAY, "--trace", self.path(run + ".trace"), "--png", self.path(run))
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(filecmp.cmp(self.path("a.trace"), self.path("b.trace"), shallow=False))
        pictures = sorted(os.listdir(self.path("a")))
        self.assertTrue(pictures, "the runs should write pictures")
        self.assertEqual(sorted(os.listdir(self.path("b"))), pictures)
        match, mismatch, errors = filecmp.cmpfiles(self.path("a"), self.path("b"), pictures, shallow=False)
        self.assertEqual((sorted(match), mismatch, errors), (pictures, [], []))
        r = self.run_replay(PLAY, "--trace", self.path("c.trace"), seed="8")
        self.assertFalse(filecmp.cmp(self.path("a.trace"), self.path("c.trace"), shallow=False),
                         "another seed should give another game")

    def test_a_run_writes_the_recorded_trace_byte_for_byte(self):
        r = self.run_replay(CUT, "--trace", self.path("trace"), "--png", self.path("png"), "--every-frame")
        self.assertEqual(r.returncode, 0, r.stderr)
        with gzip.open(CUT_TRACE) as f:
            want = f.read().splitlines(keepends=True)
        with open(self.path("trace"), "rb") as f:
            got = f.read().splitlines(keepends=True)
        for n, (a, b) in enumerate(zip(got, want), 1):
            self.assertEqual(a, b, f"line {n} differs")
        self.assertEqual(len(got), len(want), "the trace has another number of lines")

    def test_an_exhausted_script_ends_with_status_3(self):
        r = self.run_replay("100 space-down\n150 space-up\n", "--trace", self.path("trace"))
        self.assertEqual(r.returncode, 3)
        self.assertIn("60", r.stderr)
        with open(self.path("trace")) as f:
            records = [json.loads(line) for line in f]
        self.assertNotEqual(records[-1]["ev"], "end")

    def test_close_ends_at_once(self):
        r = self.run_replay("100 space-down\n150 space-up\n700 close\n", "--trace", self.path("trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("trace")) as f:
            last = json.loads(f.readlines()[-1])
        self.assertEqual(last, {"ev": "end", "t": 700})

    def run_every_frame(self, script, *extra):
        r = self.run_replay(script, "--trace", self.path("trace"), "--png", self.path("png"), "--every-frame",
                            *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        return read_records(self.path("trace"))

    def test_every_frame_gives_every_present_a_numbered_picture(self):
        records = self.run_every_frame(TO_THE_PANEL)
        names = [rec["png"] for rec in records if "png" in rec]
        self.assertEqual(names, [f"{n:06d}.png" for n in range(1, len(names) + 1)], "numbered in trace order")
        self.assertEqual(sorted(os.listdir(self.path("png"))), names)
        for rec in records:
            if rec["ev"] == "frame":
                self.assertEqual(list(rec), FRAME_KEYS + ["png"])
            elif rec["ev"] == "present":
                self.assertEqual(list(rec), PRESENT_KEYS)
        # The game presents only its frames and, after each, its texts.
        presents = [rec for rec in records if rec["ev"] == "present"]
        texts = [rec for rec in records if rec["ev"] == "text"]
        self.assertEqual([p["t"] for p in presents], [t["t"] for t in texts])
        kinds = [rec["ev"] for rec in records]
        for i, kind in enumerate(kinds):
            if kind == "text":
                self.assertEqual(kinds[i + 1], "present", f"record {i}: a text's picture follows it")

    def test_the_pictures_at_each_wait_are_the_screens_every_frame_shows(self):
        self.run_every_frame(TO_THE_PANEL)
        r = self.run_replay(TO_THE_PANEL, "--png", self.path("waits"))
        self.assertEqual(r.returncode, 0, r.stderr)
        every = sorted(os.listdir(self.path("png")))
        contents = []
        for name in every:
            with open(os.path.join(self.path("png"), name), "rb") as f:
                contents.append(f.read())
        at = 0
        # Title, night, result panel, and the farewell at the end.
        waits = sorted(os.listdir(self.path("waits")))
        self.assertEqual(len(waits), 4)
        for name in waits:
            with open(os.path.join(self.path("waits"), name), "rb") as f:
                picture = f.read()
            self.assertIn(picture, contents[at:], f"{name} is no screen of the run, or out of order")
            at = contents.index(picture, at)

    def test_a_flicker_frame_shows_the_hatch_and_a_dark_phase(self):
        records = self.run_every_frame(TO_THE_PANEL)
        # Night 1's cones widen by 255: near the top, right of the left post
        # (x 64 on) and short of the middle cone lies the left cone alone,
        # over the empty street.
        left_lamp_flickering = [rec for rec in records if rec["ev"] == "frame" and not rec["lamp_state"] & 4
                                and rec["lamp_state"] != 7]
        lit = [rec for rec in left_lamp_flickering if rec["flicker_count"] % 2 == 1]
        dark = [rec for rec in left_lamp_flickering if rec["flicker_count"] % 2 == 0]
        self.assertTrue(lit and dark, "the run has no flicker of the left lamp")
        for rec in lit + dark:
            px = pixels(os.path.join(self.path("png"), rec["png"]))
            lx, ly = rec["leaf"][0]
            for y in range(2, 34):
                # Two pixels clear of the left cone's outline on the right
                # and of the middle cone on the left.
                right = min(63 + 255 * y / 207, 104 - 255 * y / 207) - 2
                for x in range(64, int(right)):
                    if lx - 1 <= x <= lx + 9 and ly - 1 <= y <= ly + 9:
                        continue
                    inked = rec["flicker_count"] % 2 == 1 and HATCH_CELL[y % 8][x % 8] == "#"
                    self.assertEqual(px[x, y] != BLACK, inked,
                                     f"{rec['png']} (flicker_count {rec['flicker_count']}) at ({x}, {y})")

    def test_the_result_panel_reaches_the_displays_edges(self):
        records = self.run_every_frame(TO_THE_PANEL)
        prompt = [i for i, rec in enumerate(records) if rec["ev"] == "text" and rec["text"] == "空白鍵を押すがよい。"]
        self.assertEqual(len(prompt), 1)
        px = pixels(os.path.join(self.path("png"), records[prompt[0] + 1]["png"]))
        for x in range(203, 256):
            self.assertEqual(px[x, 207], DARK_GREEN, f"shadow at ({x}, 207)")
        for y in range(4, 208):
            self.assertEqual(px[255, y], DARK_GREEN, f"shadow at (255, {y})")
        self.assertEqual((px[251, 0], px[199, 203], px[248, 100]), (GREEN, GREEN, GREEN))
        self.assertEqual((px[203, 8], px[247, 8], px[203, 196], px[247, 196]), (WHITE,) * 4)

    def test_the_animation_shows_each_screen_for_as_long_as_it_stayed(self):
        records = self.run_every_frame(TO_THE_PANEL, "--apng", self.path("run.png"))
        shown = shown_pictures(records)
        end = records[-1]["t"]
        self.assertEqual(records[-1]["ev"], "end")

        chunks = png_chunks(self.path("run.png"))
        kinds = [k for k, _ in chunks]
        self.assertEqual(kinds[:3], ["IHDR", "acTL", "fcTL"])
        self.assertEqual(kinds[-1], "IEND")
        frames, plays = struct.unpack(">II", chunks[1][1])
        controls = [body for kind, body in chunks if kind == "fcTL"]
        self.assertEqual((frames, len(controls)), (len(shown), len(shown)))
        # Sequence numbers run through fcTL and fdAT alike, without a gap.
        sequence = [struct.unpack(">I", body[:4])[0] for kind, body in chunks if kind in ("fcTL", "fdAT")]
        self.assertEqual(sequence, list(range(len(sequence))))
        delays = []
        for body in controls:
            _, w, h, x, y, num, den, dispose, blend = struct.unpack(">IIIIIHHBB", body)
            self.assertEqual((w, h, x, y), (256, 208, 0, 0))
            delays.append(num * 1000 / den)
        times = [t for t, _ in shown]
        self.assertEqual(delays, [b - a for a, b in zip(times, times[1:] + [end])])
        self.assertIn(67, delays, "an attempt's frames")

        # Pillow decodes every frame to the picture of its present.
        with Image.open(self.path("run.png")) as anim:
            self.assertEqual(anim.n_frames, len(shown))
            for i in (0, 1, len(shown) // 2, len(shown) - 1):
                anim.seek(i)
                with Image.open(os.path.join(self.path("png"), shown[i][1])) as want:
                    self.assertEqual(anim.convert("RGB").tobytes(), want.convert("RGB").tobytes(), f"frame {i}")
                self.assertEqual(anim.info["duration"], delays[i])

        ffprobe = shutil.which("ffprobe")
        self.assertIsNotNone(ffprobe, "ffprobe (Debian ffmpeg) reads the animation back")
        r = subprocess.run([ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,nb_read_frames", "-of", "json", self.path("run.png")],
                           capture_output=True, text=True, check=True)
        stream = json.loads(r.stdout)["streams"][0]
        self.assertEqual((stream["codec_name"], int(stream["nb_read_frames"])), ("apng", len(shown)))

    def test_a_screen_longer_than_a_minute_keeps_its_time(self):
        # Key-ups that change nothing keep the run going on the title.
        r = self.run_replay("50000 space-up\n100000 space-up\n100100 close\n", "--apng", self.path("run.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        controls = [body for kind, body in png_chunks(self.path("run.png")) if kind == "fcTL"]
        self.assertEqual(len(controls), 1)
        num, den = struct.unpack(">HH", controls[0][20:24])
        self.assertEqual(num * 1000 / den, 100100)

    def test_an_animation_that_cannot_be_written_is_an_error(self):
        r = self.run_replay(PLAY, "--apng", self.path("nowhere/run.png"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("nowhere/run.png", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
