"""numoji on the command line, as a shell user or a script runs it: numbers
as arguments or lines of standard input, refusals on standard error with
an empty line in their place, the statuses, and no display anywhere (Qt
must not start).

    numoji_command_line_test.py NUMOJI
"""

import os
import pty
import select
import subprocess
import sys
import tempfile
import unittest

NUMOJI = None

# No display of any kind, and Qt saying on standard error whenever it loads
# a plugin: a run that starts Qt shows it there.
NO_DISPLAY = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
NO_DISPLAY["QT_DEBUG_PLUGINS"] = "1"


def run(args, stdin=b"", env=None, **kw):
    return subprocess.run([NUMOJI, *args], input=stdin, capture_output=True, env=env or NO_DISPLAY,
                          timeout=30, **kw)


class Arguments(unittest.TestCase):
    CASES = [
        # name, arguments, standard output, parts of standard error, status
        ("digits to kanji", ["123456789"], "一億二千三百四十五万六千七百八十九\n", [], 0),
        ("kanji to digits", ["一億二千三百四十五万六千七百八十九"], "123456789\n", [], 0),
        ("one line per argument, in order", ["10001", "二〇二〇", "2億3千430万", "0"],
         "一万一\n2020\n234300000\n零\n", [], 0),
        ("a refused argument in the middle", ["5", "一万二億", "七"], "五\n\n7\n",
         ["引数 2 / argument 2: ", "億 after 万"], 1),
        ("every argument refused", ["", "12ab"], "\n\n",
         ["argument 1: ", "no number", "argument 2: ", "「a」"], 1),
        ("10^15 is refused either way", ["1000000000000000", "千兆"], "\n\n", ["10^15 or more"], 1),
        ("a number after -- may start with a dash", ["--", "-5"], "\n", ["argument 2: ", "「-」"], 1),
        ("an argument too long for the window is still converted", ["0" * 5000 + "9"], "九\n", [], 0),
        ("Unicode white space is trimmed as ASCII spaces are",
         ["\u00a0123\u3000", "\u2003一万\u202f", "\t\u205f7\u0085"], "百二十三\n10000\n七\n", [], 0),
        ("white space of any kind inside a number is refused", ["1\u00a02"], "\n", ["white space inside"], 1),
        ("a zero-width space is named by its code point", ["1\u200b2"], "\n",
         ["an invisible character U+200B"], 1),
        ("a byte-order mark in an argument is no mark of the input's", ["\ufeff5"], "\n", ["U+FEFF"], 1),
        ("a bidirectional override", ["\u202e12"], "\n", ["U+202E"], 1),
        ("a C1 control", ["1\u009b2"], "\n", ["a control character U+009B"], 1),
        ("a combining mark would sit on the quotation mark", ["1\u0301"], "\n", ["a combining character U+0301"], 1),
    ]

    def test_cases(self):
        for name, args, out, err_parts, status in self.CASES:
            with self.subTest(name):
                r = run(args)
                self.assertEqual(r.stdout.decode(), out)
                err = r.stderr.decode()
                for part in err_parts:
                    self.assertIn(part, err)
                if not err_parts:
                    self.assertEqual(err, "")
                # One line of standard error per refusal, each naming numoji.
                lines = err.splitlines()
                self.assertEqual(len(lines), out.count("\n") - len([l for l in out.splitlines() if l]))
                self.assertTrue(all(l.startswith("numoji: ") for l in lines), err)
                # The message names what it refuses and shows none of it.
                for c in "".join(args):
                    if not c.isprintable():
                        self.assertNotIn(c, err)
                self.assertEqual(r.returncode, status)


class StandardInput(unittest.TestCase):
    # Refused lines in the middle, an empty line, CRLF, white space, and a
    # last line without its newline.
    LINES = b"123\n\xe4\xb8\x87\xe4\xb8\x87\n  \xe5\x8d\x83\xe7\x99\xbe\xe5\x8d\x81\xe4\xb8\x80 \r\n\n1e5\n\xe4\xba\x8c\xe3\x80\x87\xe4\xba\x8c\xe3\x80\x87"
    OUT = "百二十三\n\n1111\n\n\n2020\n"

    def check(self, r):
        self.assertEqual(r.stdout.decode(), self.OUT)
        err = r.stderr.decode().splitlines()
        self.assertEqual(len(err), 3, err)
        self.assertIn("2 行目 / line 2: ", err[0])
        self.assertIn("nothing before 万", err[0])
        self.assertIn("4 行目 / line 4: ", err[1])
        self.assertIn("no number", err[1])
        self.assertIn("5 行目 / line 5: ", err[2])
        self.assertIn("「e」", err[2])
        self.assertEqual(r.returncode, 1)

    def test_dash_converts_each_line(self):
        self.check(run(["-"], self.LINES))

    def test_a_pipe_without_arguments_or_display_converts_each_line(self):
        self.check(run([], self.LINES))

    def test_all_lines_converted_is_status_zero(self):
        r = run(["-"], "零\n一\n十\n".encode())
        self.assertEqual((r.stdout.decode(), r.stderr, r.returncode), ("0\n1\n10\n", b"", 0))

    def test_no_lines_give_no_output(self):
        r = run(["-"])
        self.assertEqual((r.stdout, r.stderr, r.returncode), (b"", b"", 0))

    def test_dash_among_arguments_takes_its_place(self):
        r = run(["1", "-", "三"], b"2\n")
        self.assertEqual((r.stdout.decode(), r.returncode), ("一\n二\n3\n", 0))

    def test_a_byte_order_mark_at_the_start_of_input_is_skipped(self):
        for stdin in (b"\xef\xbb\xbf12\n3\n", b"\xef\xbb\xbf12"):
            with self.subTest(stdin):
                r = run(["-"], stdin)
                self.assertEqual((r.stdout.decode()[:3], r.stderr, r.returncode), ("十二\n", b"", 0))
        # Only at the start: later it is an invisible character.
        r = run(["-"], b"1\n\xef\xbb\xbf2\n")
        self.assertEqual((r.stdout.decode(), r.returncode), ("一\n\n", 1))
        self.assertIn("2 行目 / line 2: ", r.stderr.decode())
        self.assertIn("U+FEFF", r.stderr.decode())

    def test_a_file_on_standard_input(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "numbers.txt")
            with open(path, "wb") as f:
                f.write("九十九\n100000000\n".encode())
            with open(path, "rb") as f:
                r = subprocess.run([NUMOJI], stdin=f, capture_output=True, env=NO_DISPLAY, timeout=30)
        self.assertEqual((r.stdout.decode(), r.returncode), ("99\n一億\n", 0))


class FailedInputAndOutput(unittest.TestCase):
    def full_device(self, tmp):
        full = os.path.join(tmp, "full")
        try:
            os.mknod(full, 0o600 | 0o020000, os.makedev(1, 7))
        except PermissionError:
            self.skipTest("making a full device needs root")
        return full

    def assert_said_once(self, r, what):
        self.assertEqual(r.returncode, 1)
        err = r.stderr.decode().splitlines()
        self.assertEqual(len(err), 1, err)
        self.assertIn(what, err[0])

    def test_a_failed_write_is_said_once_and_is_status_one(self):
        with tempfile.TemporaryDirectory() as tmp:
            full = self.full_device(tmp)
            for args in (["123"], ["1", "2", "一万二億", "3"], ["--help"], ["--version"]):
                with self.subTest(args), open(full, "wb") as out:
                    r = subprocess.run([NUMOJI, *args], stdout=out, stderr=subprocess.PIPE, env=NO_DISPLAY,
                                       timeout=30)
                    self.assert_said_once(r, "cannot write standard output: No space left on device")

    def test_standard_input_stops_at_the_first_failed_write(self):
        # The input never ends: numoji has to stop of its own accord.
        with tempfile.TemporaryDirectory() as tmp:
            full = self.full_device(tmp)
            for args in (["-"], []):
                with self.subTest(args), open(full, "wb") as out:
                    proc = subprocess.Popen([NUMOJI, *args], stdin=subprocess.PIPE, stdout=out,
                                            stderr=subprocess.PIPE, env=NO_DISPLAY)
                    try:
                        proc.stdin.write(b"123\n" * 1000)
                        proc.stdin.flush()
                        proc.wait(timeout=30)
                    finally:
                        proc.kill()
                        proc.stdin.close()
                        err = proc.stderr.read()
                        proc.stderr.close()
                        proc.wait()
                    self.assert_said_once(subprocess.CompletedProcess(args, proc.returncode, b"", err),
                                          "cannot write standard output")

    def test_a_failed_read_is_status_one_with_the_reason(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name, shell, reason in [
                ("a folder", '"$0" - < "$1"', "Is a directory"),
                ("a folder without arguments", '"$0" < "$1"', "Is a directory"),
                ("a closed standard input", '"$0" - <&-', "Bad file descriptor"),
                ("after lines converted", '"$0" 1 - < "$1"', "Is a directory"),
                ("UTF-16 text", 'printf "\\377\\3761\\0\\n\\0" | "$0" --text', "it is UTF-16, not UTF-8"),
            ]:
                with self.subTest(name):
                    r = subprocess.run(["sh", "-c", shell, NUMOJI, tmp], capture_output=True, env=NO_DISPLAY,
                                       timeout=30)
                    self.assert_said_once(r, "cannot read standard input: " + reason)
                    self.assertIn(r.stdout, (b"", "一\n".encode()))


class Options(unittest.TestCase):
    def test_help_and_version(self):
        for option in ("--help", "-h"):
            with self.subTest(option):
                r = run([option])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertIn("Usage: numoji", r.stdout.decode())
                self.assertIn("使い方", r.stdout.decode())
        r = run(["--version"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertRegex(r.stdout.decode(), r"^numoji \d+\.\d+\.\d+\n$")

    def test_wrong_usage_is_status_two(self):
        for name, args, said in [
            ("unknown option", ["-x"], "unknown option -x"),
            ("unknown long option", ["--frobnicate", "5"], "unknown option --frobnicate"),
            ("a negative number reads as an option", ["-5"], "unknown option -5"),
            ("Qt's options with a number", ["-platform", "offscreen", "5"], "Qt's options are for the window"),
            ("a Qt option without its value", ["-platform"], "-platform needs a value"),
            ("a long Qt option without its value", ["5", "--display"], "--display needs a value"),
            # Named, never copied raw: it would change the terminal's colours.
            ("an option with a control character", ["-\x1b[31mx"], "unknown option -<U+001B>[31mx"),
        ]:
            with self.subTest(name):
                r = run(args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(said, r.stderr.decode())
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)


class Forms(unittest.TestCase):
    def test_each_form_and_its_way_back(self):
        for form, written in [("kanji", "二千二十七\n十二万\n"), ("daiji", "弐千弐拾七\n壱拾弐萬\n"),
                              ("digits", "二〇二七\n一二〇〇〇〇\n"), ("grouped", "2027\n12万\n")]:
            with self.subTest(form):
                for args in (["--form", form], [f"--form={form}"]):
                    r = run([*args, "2027", "120000"])
                    self.assertEqual((r.stdout.decode(), r.stderr, r.returncode), (written, b"", 0))
                back = run(["--to-digits", *written.split()])
                self.assertEqual((back.stdout.decode(), back.returncode), ("2027\n120000\n", 0))

    def test_digits_keep_leading_zeros_both_ways(self):
        r = run(["--form", "digits", "03", "007", "0", "０９０"])
        self.assertEqual((r.stdout.decode(), r.returncode), ("〇三\n〇〇七\n〇\n〇九〇\n", 0))
        back = run(["--to-digits", *r.stdout.decode().split()])
        self.assertEqual(back.stdout.decode(), "03\n007\n0\n090\n")

    def test_to_digits_keeps_leading_zeros_and_writes_full_width(self):
        r = run(["--to-digits", "〇三", "二○二○", "廿五", "\u00a0〇三\u00a0", "〇三\u2003"])
        self.assertEqual((r.stdout.decode(), r.returncode), ("03\n2020\n25\n03\n03\n", 0))
        r = run(["--to-digits", "--full-width", "十二"])
        self.assertEqual((r.stdout.decode(), r.returncode), ("１２\n", 0))

    def test_wrong_pairings_are_status_two(self):
        for name, args, said in [
            ("an unknown form", ["--form", "roman", "5"], "no form roman"),
            ("--form without its value", ["--form"], "--form needs a form"),
            ("--form with --to-digits", ["--form", "daiji", "--to-digits", "五"], "not with --to-digits"),
            ("--full-width with digits to kanji", ["--text", "--full-width", "5"], "--full-width is for kanji"),
            ("--full-width with a form", ["--full-width", "--form", "digits", "5"], "--full-width is for kanji"),
            ("--full-width without --to-digits", ["--full-width", "五十"], "--full-width is for kanji"),
        ]:
            with self.subTest(name):
                r = run(args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(said, r.stderr.decode())


class Text(unittest.TestCase):
    def test_arguments_are_sentences(self):
        r = run(["--text", "2027年に1,234円", "iPhone 15"])
        self.assertEqual((r.stdout.decode(), r.stderr, r.returncode), ("二千二十七年に一千二百三十四円\niPhone 15\n", b"", 0))
        r = run(["--text", "--to-digits", "十二月に三十人、千葉の八百屋"])
        self.assertEqual((r.stdout.decode(), r.returncode), ("12月に30人、千葉の八百屋\n", 0))

    def test_standard_input_is_copied_byte_for_byte_but_its_numbers(self):
        # A byte-order mark, CRLF, a byte that is not UTF-8, no last newline.
        text = "\ufeff第1章\r\n".encode() + b"\xff\n" + "価格は3.14ドル\n改行なしの12".encode()
        r = run(["--text"], text)
        kanji = "\ufeff第一章\r\n".encode() + b"\xff\n" + "価格は三・一四ドル\n改行なしの十二".encode()
        self.assertEqual((r.stdout, r.stderr, r.returncode), (kanji, b"", 0))
        # Back: single numerals stay (第一章, 三・一四), 十二 is a number.
        back = run(["--text", "--to-digits", "-"], r.stdout)
        self.assertEqual(back.stdout, kanji.replace("十二".encode(), b"12"))

    def test_a_number_of_16_digits_is_left_and_named_by_its_line(self):
        r = run(["--text", "--form", "digits"], "1\n1234567890123456 と 2\n".encode())
        self.assertEqual(r.stdout.decode(), "一\n1234567890123456 と 二\n")
        self.assertIn("2 行目 / line 2: ", r.stderr.decode())
        self.assertIn("16 digits or more", r.stderr.decode())
        self.assertEqual(len(r.stderr.splitlines()), 1)
        self.assertEqual(r.returncode, 1)

    def test_each_line_of_a_pipe_is_answered_as_it_comes(self):
        proc = subprocess.Popen([NUMOJI, "--text"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=NO_DISPLAY)
        try:
            proc.stdin.write("今日は12人\n".encode())
            proc.stdin.flush()
            ready, _, _ = select.select([proc.stdout], [], [], 30)
            self.assertTrue(ready, "no answer while the pipe stays open")
            self.assertEqual(os.read(proc.stdout.fileno(), 100).decode(), "今日は十二人\n")
        finally:
            proc.stdin.close()
            proc.wait(timeout=30)
            proc.stdout.close()

    def test_a_long_line_streams_through(self):
        line = "今日は12人が来た。" * 200000
        r = run(["--text"], line.encode())
        self.assertEqual(r.stdout.decode(), line.replace("12", "十二"))


class Display(unittest.TestCase):
    def test_arguments_convert_with_a_display_that_cannot_be_opened(self):
        # Qt would end the program here; converting never starts it.
        env = dict(NO_DISPLAY, DISPLAY=":64999", WAYLAND_DISPLAY="nowhere-64999")
        r = run(["一万", "10000"], env=env)
        self.assertEqual((r.stdout.decode(), r.stderr, r.returncode), ("10000\n一万\n", b"", 0))

    def test_no_arguments_no_display_and_a_terminal_says_what_to_do(self):
        leader, follower = pty.openpty()
        try:
            r = subprocess.run([NUMOJI], stdin=follower, capture_output=True, env=NO_DISPLAY, timeout=30)
        finally:
            os.close(leader)
            os.close(follower)
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        err = r.stderr.decode()
        self.assertIn("no display to open the window on", err)
        self.assertEqual(len(err.splitlines()), 1, err)



if __name__ == "__main__":
    NUMOJI = sys.argv.pop(1)
    unittest.main()
