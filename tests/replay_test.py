"""The replay tool: script errors, exit statuses, the trace's records, that
a seed and a script always give the same bytes, and its pictures: one at
every present, and the whole run as an animated PNG; that its outputs never
cost what was at their paths, and that a failed write stops the run.

    replay_test.py            runs the tests
    replay_test.py --update   writes the recorded trace (fixture/) afresh
                              from the tool, after a change meant to alter it
"""

import fcntl
import filecmp
import gzip
import json
import os
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from fractions import Fraction

from PIL import Image  # Debian's python3-pil

REPLAY = os.path.abspath(os.environ.get("TOEIZAN_REPLAY", "build/bin/toeizan-replay"))
UPDATE = "--update" in sys.argv
if UPDATE:
    sys.argv.remove("--update")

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

FAREWELL = ["実際に刀を振り回してはいけません。", "「では、また会う日まで。」"]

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

    def path(self, *names):
        return os.path.join(self.tmp.name, *names)

    def run_replay(self, script, *extra, seed="7", limits=None, **kw):
        with open(self.path("script"), "wb") as f:
            f.write(script.encode() if isinstance(script, str) else script)
        return self.run_on(self.path("script"), *extra, seed=seed, limits=limits, **kw)

    def run_on(self, script_path, *extra, seed="7", limits=None, text=True, **kw):
        def set_limits():
            for which, value in (limits or {}).items():
                resource.setrlimit(which, (value, value))
            # A file grown past RLIMIT_FSIZE then fails with EFBIG, as on a
            # full disk, instead of the signal ending the tool.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        return subprocess.run([REPLAY, "--seed", seed, "--script", script_path, *extra], capture_output=True,
                              text=text, errors="replace" if text else None, timeout=120,
                              preexec_fn=set_limits if limits else None, **kw)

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
        # UTF-8's, and Notepad's "Unicode": UTF-16 with its mark, either way round.
        for name, script in (("UTF-8", ("\ufeff" + PLAY).encode()),
                             ("UTF-16 little-endian", ("\ufeff" + PLAY.replace("\n", "\r\n")).encode("utf-16-le")),
                             ("UTF-16 big-endian", ("\ufeff" + PLAY).encode("utf-16-be"))):
            with self.subTest(name):
                r = self.run_replay(script, "--trace", self.path("bom.trace"))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(filecmp.cmp(self.path("plain.trace"), self.path("bom.trace"), shallow=False))
        # A stray word still names its line, in UTF-16 as in UTF-8.
        r = self.run_replay("\ufeff10 space-down\n20 jump\n".encode("utf-16-le"))
        self.assertEqual(r.returncode, 2)
        self.assertIn('line 2: unknown event "jump"', r.stderr)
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


    def listing(self):
        """Every name in the temporary folder, with what it is."""
        found = {}
        for root, dirs, files in os.walk(self.tmp.name):
            for name in dirs + files:
                path = os.path.join(root, name)
                st = os.lstat(path)
                found[os.path.relpath(path, self.tmp.name)] = stat.S_IFMT(st.st_mode)
        return found

    def test_outputs_that_are_no_regular_file_are_refused_before_anything_is_touched(self):
        os.mkdir(self.path("a folder"))
        os.mkfifo(self.path("fifo"))
        os.symlink(self.path("nothing here"), self.path("dangling"))
        # As /dev/stdout is, when standard output is a pipe.
        os.symlink("fifo", self.path("link to the fifo"))
        targets = {
            "a directory": (self.path("a folder"), "Is a directory"),
            "a FIFO": (self.path("fifo"), "not a regular file (a pipe or a device)"),
            "a link to a FIFO": (self.path("link to the fifo"), "not a regular file (a pipe or a device)"),
            "a link to nothing": (self.path("dangling"), "a symbolic link to nothing"),
            "a missing folder": (self.path("nowhere", "run.png"), "No such file or directory"),
        }
        if os.geteuid() == 0:
            # Our own node of the full device: writes to it fail with ENOSPC.
            os.mknod(self.path("full"), 0o600 | stat.S_IFCHR, os.makedev(1, 7))
            targets["a device"] = (self.path("full"), "not a regular file (a pipe or a device)")
        before = self.listing()
        for option in ("--trace", "--apng"):
            for name, (path, why) in targets.items():
                with self.subTest(option=option, target=name):
                    r = self.run_replay(PLAY, option, path, "--png", self.path("pictures"))
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertEqual(r.stderr, f"toeizan-replay: cannot write {path}: {why}\n")
                    after = self.listing()
                    del after["script"]
                    self.assertEqual(after, before, "something was made, removed or replaced")

    def test_an_existing_file_is_replaced_and_a_link_written_through(self):
        r = self.run_replay(PLAY, "--trace", self.path("want.trace"), "--apng", self.path("want.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        os.mkdir(self.path("elsewhere"))
        for name in ("old.trace", "old.png", os.path.join("elsewhere", "trace"), os.path.join("elsewhere", "png")):
            with open(self.path(name), "w") as f:
                f.write("what was there before\n")
        os.chmod(self.path("old.trace"), 0o640)
        os.symlink(os.path.join("elsewhere", "trace"), self.path("link.trace"))
        os.symlink(self.path("elsewhere", "png"), self.path("link.png"))
        for trace, apng in (("old.trace", "old.png"), ("link.trace", "link.png")):
            with self.subTest(trace):
                r = self.run_replay(PLAY, "--trace", self.path(trace), "--apng", self.path(apng))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(filecmp.cmp(self.path(trace), self.path("want.trace"), shallow=False))
                self.assertTrue(filecmp.cmp(self.path(apng), self.path("want.png"), shallow=False))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("old.trace")).st_mode), 0o640, "kept its permissions")
        self.assertTrue(os.path.islink(self.path("link.trace")) and os.path.islink(self.path("link.png")))
        self.assertEqual(sorted(os.listdir(self.path("elsewhere"))), ["png", "trace"], "no file left beside")

    def test_a_write_that_fails_during_the_run_stops_it_and_keeps_what_was_there(self):
        # 64 KiB: the title's pictures fit, the first frames of the attempt
        # do not; the trace's first block goes out at 64 KiB.
        cases = {
            "the trace": ("--trace", "run.trace", ["--png", self.path("png"), "--every-frame"], CUT),
            "the animation": ("--apng", "run.png", [], TO_THE_PANEL),
        }
        for name, (option, target, extra, script) in cases.items():
            with self.subTest(name):
                with open(self.path(target), "w") as f:
                    f.write("what was there before\n")
                r = self.run_replay(script, option, self.path(target), *extra,
                                    limits={resource.RLIMIT_FSIZE: 64 << 10})
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr, f"toeizan-replay: cannot write {self.path(target)}: File too large\n")
                with open(self.path(target)) as f:
                    self.assertEqual(f.read(), "what was there before\n")
                self.assertFalse([n for n in os.listdir(self.tmp.name) if n.startswith(".")], "a file left beside")

    def test_a_picture_that_cannot_be_written_stops_the_run_before_the_trace_names_more(self):
        os.mkdir(self.path("png"))
        os.mkfifo(self.path("png", "000005.png"))
        with open(self.path("trace"), "w") as f:
            f.write("what was there before\n")
        r = self.run_replay(PLAY, "--trace", self.path("trace"), "--png", self.path("png"), "--every-frame")
        self.assertEqual(r.returncode, 2, r.stderr)
        picture = self.path("png", "000005.png")
        self.assertEqual(r.stderr, f"toeizan-replay: cannot write {picture}: not a regular file (a pipe or a device)\n")
        # The four finished pictures went with the run.
        self.assertEqual(os.listdir(self.path("png")), ["000005.png"])
        self.assertTrue(stat.S_ISFIFO(os.lstat(picture).st_mode))
        with open(self.path("trace")) as f:
            self.assertEqual(f.read(), "what was there before\n")

    def before(self, *names):
        """Files of the test's own holding "what was there before"."""
        for name in names:
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            with open(self.path(name), "w") as f:
                f.write("what was there before\n")

    def assert_kept(self, *names):
        for name in names:
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(), b"what was there before\n", name)
        hidden = [p for p in self.listing() if os.path.basename(p).startswith(".")]
        self.assertEqual(hidden, [], "a file left beside")

    def test_a_run_the_game_ends_with_a_failure_keeps_every_earlier_output(self):
        # A tool of our own with no sprite sheet beside it; a set-up of
        # fontconfig's that knows no face.
        os.mkdir(self.path("bare"))
        shutil.copy(REPLAY, self.path("bare"))
        with open(self.path("no-fonts.conf"), "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n')
        cases = {
            "no tz-grp.bmp": ([self.path("bare", os.path.basename(REPLAY))], None, "tz-grp.bmp"),
            "no font": ([REPLAY], dict(os.environ, FONTCONFIG_FILE=self.path("no-fonts.conf")), "fonts-ipafont"),
        }
        self.before("old.trace", "old.apng", os.path.join("pics", "0001.png"))
        for name, (tool, env, why) in cases.items():
            for picture_dir in ("pics", "new pics", os.path.join("up", "..", "new pics")):
                with self.subTest(name, pictures=picture_dir):
                    with open(self.path("script"), "w") as f:
                        f.write(PLAY)
                    r = subprocess.run(tool + ["--seed", "7", "--script", self.path("script"), "--trace",
                                               self.path("old.trace"), "--apng", self.path("old.apng"), "--png",
                                               self.path(picture_dir)], capture_output=True, text=True, env=env,
                                       timeout=120)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(why, r.stderr)
                    self.assertIn("the game stopped with status 1; every output keeps what it held", r.stderr)
                    self.assert_kept("old.trace", "old.apng", os.path.join("pics", "0001.png"))
                    self.assertEqual(os.listdir(self.path("pics")), ["0001.png"])
                    self.assertFalse(os.path.exists(self.path("new pics")), "the folder made for the run stayed")
                    self.assertFalse(os.path.exists(self.path("up")), "the folder made on the way stayed")

    def start_long_run(self, *outputs, **kw):
        """A run of a hundred thousand farewells, each a picture: minutes,
        long enough to be stopped halfway."""
        with open(self.path("script"), "w") as f:
            f.write("2350 esc\n" + "".join(f"{t} esc\n" for t in range(2400, 102400)))
        return subprocess.Popen([REPLAY, "--seed", "7", "--script", self.path("script"), *outputs],
                                stderr=subprocess.PIPE, text=True, **kw)

    def wait_for(self, what, condition, proc):
        """Until condition() holds, while proc runs."""
        while not condition():
            self.assertIsNone(proc.poll(), f"the run ended before {what}")
            time.sleep(0.01)

    def test_a_signal_takes_the_unfinished_files_away_and_ends_with_128_and_its_number(self):
        self.before("old.trace", "old.apng", os.path.join("pics", "000001.png"))
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig.name):
                proc = self.start_long_run("--trace", self.path("old.trace"), "--apng", self.path("old.apng"),
                                           "--png", self.path("pics"), "--every-frame")
                try:
                    # The trace's, the animation's and some pictures' new files beside them.
                    self.wait_for("its files were made", lambda: sum(
                        os.path.basename(p).startswith(".") for p in self.listing()) >= 5, proc)
                    proc.send_signal(sig)
                    _, err = proc.communicate(timeout=60)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                self.assertEqual(proc.returncode, 128 + sig, err)
                self.assertIn(f"stopped by signal {int(sig)}", err)
                self.assert_kept("old.trace", "old.apng", os.path.join("pics", "000001.png"))
                self.assertEqual(os.listdir(self.path("pics")), ["000001.png"])

    @unittest.skipUnless(os.uname().machine == "x86_64", "reads the system call's number")
    def test_a_signal_stops_a_write_to_a_pipe_nobody_reads(self):
        self.before("run.png")
        r, w = os.pipe()
        fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, 4096)
        try:
            # A short run, but its trace is far more than the pipe holds.
            with open(self.path("script"), "w") as f:
                f.write(TO_THE_PANEL)
            proc = subprocess.Popen([REPLAY, "--seed", "7", "--script", self.path("script"), "--trace", "-",
                                     "--apng", self.path("run.png")], stdout=w, stderr=subprocess.PIPE, text=True)
            os.close(w)
            w = None
            try:
                def writing():
                    with open(f"/proc/{proc.pid}/syscall") as f:
                        return f.read().split()[0] == "1"  # write(2)
                self.wait_for("it blocked on the pipe", writing, proc)
                proc.send_signal(signal.SIGINT)
                _, err = proc.communicate(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            self.assertEqual(proc.returncode, 130, err)
            # Standard output goes before the files: they are not replaced yet.
            self.assert_kept("run.png")
        finally:
            os.close(r)
            if w is not None:
                os.close(w)

    @unittest.skipUnless(os.geteuid() == 0, "gives files to other users")
    def test_a_replaced_file_keeps_its_owner_group_and_extended_attributes(self):
        self.before("old.trace", "old.apng")
        for name in ("old.trace", "old.apng"):
            os.chown(self.path(name), 1234, 5678)
            os.chmod(self.path(name), 0o640)
            os.setxattr(self.path(name), "user.origin", b"kept")
        r = self.run_replay(PLAY, "--trace", self.path("old.trace"), "--apng", self.path("old.apng"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        for name in ("old.trace", "old.apng"):
            st = os.stat(self.path(name))
            self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (1234, 5678, 0o640), name)
            self.assertEqual(os.getxattr(self.path(name), "user.origin"), b"kept", name)
            self.assertGreater(st.st_size, 100, "replaced")

        # A user who may not give a file away says so, in one line, and
        # still replaces it.
        os.chmod(self.tmp.name, 0o777)
        os.chown(self.path("old.trace"), 4321, 4321)
        os.chmod(self.path("old.trace"), 0o666)
        os.chmod(self.path("script"), 0o644)
        r = self.run_replay(PLAY, "--trace", self.path("old.trace"), user=1234, group=1234, extra_groups=[])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, f"toeizan-replay: {self.path('old.trace')}: could not keep its owner and group: "
                                   "Operation not permitted\n")
        self.assertEqual(os.stat(self.path("old.trace")).st_uid, 1234)

    def test_each_new_file_is_on_the_disk_before_it_is_renamed_into_place(self):
        strace = shutil.which("strace")
        self.assertIsNotNone(strace, "strace (Debian strace) follows the system calls")
        self.before("old.trace", "old.apng")
        with open(self.path("script"), "w") as f:
            f.write(PLAY)
        subprocess.run([strace, "-f", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o",
                        self.path("calls"), REPLAY, "--seed", "7", "--script", self.path("script"), "--trace",
                        self.path("old.trace"), "--apng", self.path("old.apng"), "--png", self.path("pics")],
                       check=True, capture_output=True, timeout=120)
        synced, renamed = set(), []
        with open(self.path("calls")) as f:
            for line in f:
                call = line.split(None, 1)[1]
                if call.startswith(("fsync(", "fdatasync(")):
                    synced.add(call[call.index("<") + 1:call.index(">")])
                elif call.startswith("rename"):
                    temp = call.split('"')[1]
                    self.assertIn(temp, synced, f"renamed before it was on the disk: {call}")
                    renamed.append(temp)
        self.assertEqual(len(renamed), 2 + 3, "the trace, the animation and three pictures")

    def test_outputs_that_land_on_one_file_are_refused_before_the_run(self):
        os.mkdir(self.path("x"))
        cwd = self.path("x")
        with open(self.path("x", "s.txt"), "w") as f:
            f.write(PLAY)
        cases = {
            "./ before a new file": (["--trace", "out.x", "--apng", "./out.x"], "--trace and --apng name the same file"),
            "the full path": (["--trace", "out.x", "--apng", self.path("x", "out.x")], "name the same file"),
            "up and back": (["--apng", "out.x", "--trace", os.path.join("..", "x", "out.x")], "name the same file"),
            "the animation as the first picture": (["--png", "frames", "--apng", "frames/0001.png"],
                                                   "--apng frames/0001.png is where --png puts a picture"),
            "the trace as a picture": (["--png", "frames", "--every-frame", "--trace", "frames/../frames/000002.png"],
                                       "is where --png puts a picture"),
            "a picture past 9999": (["--png", "frames", "--trace", "frames/10000.png"],
                                    "is where --png puts a picture"),
            "a frame past 999999": (["--png", "frames", "--every-frame", "--apng", "frames/1000000.png"],
                                    "is where --png puts a picture"),
            "the trace over the script": (["--trace", "s.txt"], "--script and --trace name the same file, s.txt"),
            "the animation over the script": (["--apng", "./s.txt"], "--script and --apng name the same file"),
        }
        for name, (args, why) in cases.items():
            with self.subTest(name):
                r = self.run_on("s.txt", *args, cwd=cwd)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(why, r.stderr)
                self.assertEqual(sorted(os.listdir(cwd)), ["s.txt"], "something was made")
                with open(self.path("x", "s.txt")) as f:
                    self.assertEqual(f.read(), PLAY)
        # The folder is made before the check: an animation beside the
        # pictures needs no mkdir.
        r = self.run_on("s.txt", "--png", "new/frames", "--apng", "new/frames/run.png", cwd=cwd)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.path("x", "new", "frames"))),
                         ["0001.png", "0002.png", "0003.png", "run.png"])

    def test_a_dash_writes_the_whole_file_to_standard_output_once_the_run_is_over(self):
        r = self.run_replay(PLAY, "--trace", self.path("trace"), "--apng", self.path("run.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        for option, want in (("--trace", "trace"), ("--apng", "run.png")):
            with self.subTest(option):
                r = self.run_on(self.path("script"), option, "-", text=False)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(self.path(want), "rb") as f:
                    self.assertEqual(r.stdout, f.read())
        r = self.run_replay(PLAY, "--trace", "-", "--apng", "-")
        self.assertEqual(r.returncode, 2)
        self.assertIn("cannot both go to standard output", r.stderr)
        # Standard output that fails is a failed run: the files stay as they were.
        self.before("old.apng")
        with open("/dev/full", "w") as full:
            r = subprocess.run([REPLAY, "--seed", "7", "--script", self.path("script"), "--trace", "-", "--apng",
                                self.path("old.apng")], stdout=full, stderr=subprocess.PIPE, text=True, timeout=120)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("cannot write -: No space left on device", r.stderr)
        self.assert_kept("old.apng")

    def test_the_trace_and_the_animation_cannot_share_a_file(self):
        with open(self.path("run"), "w") as f:
            f.write("what was there before\n")
        os.symlink("run", self.path("link"))
        for apng in ("run", "link", os.path.join(".", "run")):
            with self.subTest(apng):
                r = self.run_replay(PLAY, "--trace", self.path("run"), "--apng", self.path(apng))
                self.assertEqual(r.returncode, 2)
                self.assertIn("--trace and --apng name the same file", r.stderr)
                with open(self.path("run")) as f:
                    self.assertEqual(f.read(), "what was there before\n")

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
        self.assertEqual(texts[-2:], FAREWELL)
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
        if UPDATE:
            with open(self.path("trace"), "rb") as f:
                trace = f.read()
            with gzip.open(CUT_TRACE) as f:
                if f.read() == trace:
                    self.skipTest(f"{CUT_TRACE} already holds this trace")
            with open(CUT_TRACE, "wb") as out:
                # No name or time in the header: the same trace gives the same file.
                with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0) as z:
                    z.write(trace)
            self.skipTest(f"wrote {CUT_TRACE} afresh")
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

    def test_a_screen_of_24_days_keeps_its_time_in_frames_of_the_same_picture(self):
        # 2^31 - 1 ms on the title: a frame holds 65,535 s at most.
        r = self.run_replay("2147483647 close\n", "--apng", self.path("run.png"), "--trace", self.path("trace"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_records(self.path("trace"))[-1], {"ev": "end", "t": 2147483647})
        chunks = png_chunks(self.path("run.png"))
        delays = [struct.unpack(">HH", body[20:24]) for kind, body in chunks if kind == "fcTL"]
        self.assertEqual(sum(Fraction(num, den) for num, den in delays), Fraction(2147483647, 1000))
        self.assertEqual(struct.unpack(">I", chunks[1][1][:4])[0], len(delays), "acTL's frame count")
        pictures = [body for kind, body in chunks if kind == "IDAT"] + [body[4:] for kind, body in chunks
                                                                          if kind == "fdAT"]
        self.assertEqual(len(pictures), len(delays))
        self.assertEqual(set(pictures), {pictures[0]}, "the same picture throughout")

    def test_esc_during_the_farewell_shows_it_again_and_starts_its_pause_afresh(self):
        start = "100 space-down\n150 space-up\n300 space-down\n350 space-up\n2350 esc\n"
        cases = {
            "a second Esc": ("3000 esc\n", [2350, 3000], 3000 + 3001),
            "three in one millisecond come a millisecond apart": ("3000 esc\n" * 3, [2350, 3000, 3001, 3002],
                                                                  3002 + 3001),
            "one in the pause's last millisecond": ("5351 esc\n", [2350, 5351], 5351 + 3001),
            "one a millisecond too late": ("5352 esc\n", [2350], 2350 + 3001),
            "a close during the second": ("3000 esc\n4000 close\n", [2350, 3000], 4000),
            "a close in the same millisecond": ("3000 esc\n3000 close\n", [2350, 3000], 3001),
            # Delivered until 61999: the minute without events counts from there.
            "59,000 in one millisecond": ("3000 esc\n" * 59000, [2350] + list(range(3000, 3000 + 59000)),
                                          3000 + 58999 + 3001),
        }
        for name, (more, farewells, end) in cases.items():
            with self.subTest(name):
                r = self.run_replay(start + more, "--trace", self.path("trace"))
                self.assertEqual(r.returncode, 0, r.stderr)
                records = read_records(self.path("trace"))
                shown = [rec["t"] for rec in records if rec["ev"] == "text" and rec["text"] == FAREWELL[0]]
                self.assertEqual(shown, farewells)
                self.assertEqual(records[-1], {"ev": "end", "t": end})

    def test_a_hundred_thousand_escs_during_the_farewell_need_no_more_stack(self):
        escs = range(2400, 102400)
        script = "2350 esc\n" + "".join(f"{t} esc\n" for t in escs)
        r = self.run_replay(script, "--trace", self.path("trace"), limits={resource.RLIMIT_STACK: 1 << 20})
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("trace")) as f:
            lines = f.readlines()
        self.assertEqual(sum(1 for line in lines if FAREWELL[0] in line), 1 + len(escs))
        self.assertEqual(json.loads(lines[-1]), {"ev": "end", "t": escs[-1] + 3001})

    def test_an_animation_that_cannot_be_written_is_an_error(self):
        r = self.run_replay(PLAY, "--apng", self.path("nowhere/run.png"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("nowhere/run.png", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
