"""The documents the package ships: manual pages that man formats without a
warning and whose NAME line whatis finds, and the Debian changelog made
from CHANGELOG.md, compressed the way Debian's policy asks.

    docs_test.py --source DIR --build BUILD --version X.Y.Z --maintainer 'Name <address>' [--cmake CMAKE]
"""

import argparse
import gzip
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

args = None

MAN_PAGES = (("toeizan.6", "toeizan"), ("numoji.1", "numoji"))
LANGUAGES = ("", "ja")


def gzip_header(path):
    with open(path, "rb") as f:
        return f.read(10)


def assert_policy_gzip(test, path):
    """gzip -9n: no file name and no time stamp in the header (so the same
    text gives the same bytes), and the best compression."""
    header = gzip_header(path)
    test.assertEqual(header[:2], b"\x1f\x8b", f"{path} is gzip")
    flags, mtime, xfl = header[3], header[4:8], header[8]
    test.assertEqual(flags & 0x08, 0, f"{path} carries a file name")
    test.assertEqual(mtime, b"\0\0\0\0", f"{path} carries a time stamp")
    test.assertEqual(xfl, 2, f"{path} is not compressed with -9")


class ManualPages(unittest.TestCase):
    def test_each_page_formats_without_warnings_and_names_its_program(self):
        for lang in LANGUAGES:
            for page, program in MAN_PAGES:
                with self.subTest(lang=lang or "en", page=page):
                    path = os.path.join(args.build, "packaging", "man", lang, page + ".gz")
                    assert_policy_gzip(self, path)
                    # As lintian runs it: groff's warnings on, UTF-8 terminal.
                    env = dict(os.environ, MANROFFSEQ="", MANWIDTH="80", LC_ALL="C.UTF-8")
                    run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path],
                                         capture_output=True, text=True, env=env)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(run.stderr.strip(), "", "warnings from man")
                    whatis = subprocess.run(["lexgrog", path], capture_output=True, text=True)
                    self.assertEqual(whatis.returncode, 0, whatis.stdout + whatis.stderr)
                    self.assertIn(f'"{program} - ', whatis.stdout)

    def test_the_translation_has_the_sections_of_the_english_page(self):
        def sections(path):
            with gzip.open(path, "rt", encoding="utf-8") as f:
                return sum(1 for line in f if line.startswith(".SH "))
        for page, _ in MAN_PAGES:
            with self.subTest(page):
                en = sections(os.path.join(args.build, "packaging", "man", page + ".gz"))
                ja = sections(os.path.join(args.build, "packaging", "man", "ja", page + ".gz"))
                self.assertEqual(ja, en)


class DebianChangelog(unittest.TestCase):
    def parse(self, path, *fields):
        return {f: subprocess.run(["dpkg-parsechangelog", "-l", path, "-S", f], check=True,
                                  capture_output=True, text=True).stdout.strip() for f in fields}

    def test_the_built_changelog_is_debians_and_names_this_version(self):
        path = os.path.join(args.build, "packaging", "doc", "changelog.gz")
        assert_policy_gzip(self, path)
        with tempfile.TemporaryDirectory() as tmp:
            plain = os.path.join(tmp, "changelog")
            with gzip.open(path, "rb") as f, open(plain, "wb") as out:
                out.write(f.read())
            got = self.parse(plain, "Source", "Version", "Maintainer", "Distribution")
        self.assertEqual(got, {"Source": "toeizan", "Version": args.version,
                               "Maintainer": args.maintainer, "Distribution": "unstable"})

    def generate(self, markdown, version="1.1.0"):
        """(status, changelog text or cmake's message) for a CHANGELOG.md text."""
        tmp = tempfile.mkdtemp(prefix="changelog-")
        self.addCleanup(subprocess.run, ["rm", "-rf", tmp])
        src = os.path.join(tmp, "CHANGELOG.md")
        with open(src, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(markdown))
        out = os.path.join(tmp, "changelog.gz")
        run = subprocess.run([args.cmake, f"-DIN={src}", f"-DOUT={out}", "-DPACKAGE=toeizan",
                              f"-DVERSION={version}", "-DMAINTAINER=A B <a@example.invalid>",
                              "-P", os.path.join(args.source, "packaging", "debian-changelog.cmake")],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return run.returncode, run.stderr
        with gzip.open(out, "rt", encoding="utf-8") as f:
            return 0, f.read()

    def test_releases_newest_first_unreleased_left_out(self):
        status, text = self.generate("""\
            # Changelog

            Some words.

            ## [Unreleased]

            ### Added

            - Not yet.

            ## [1.1.0] - 2027-03-01

            ### Fixed

            - A `leaf` that fell through the [lamps](https://example.org/x);
              it now stops [sic].

            ### Added

            - Zoom keys.

            ## [1.0.0] - 2026-12-18

            - First.

            [1.1.0]: https://example.org/compare
            """)
        self.assertEqual(status, 0, text)
        self.assertEqual(text, textwrap.dedent("""\
            toeizan (1.1.0) unstable; urgency=medium

              * Fixed:
                - A leaf that fell through the lamps; it now stops [sic].
              * Added:
                - Zoom keys.

             -- A B <a@example.invalid>  Mon, 01 Mar 2027 00:00:00 +0000

            toeizan (1.0.0) unstable; urgency=medium

                - First.

             -- A B <a@example.invalid>  Fri, 18 Dec 2026 00:00:00 +0000
            """))

    def test_long_items_wrap_within_80_columns(self):
        status, text = self.generate("## [1.1.0] - 2027-01-01\n\n- " + "word " * 60 + "\n")
        self.assertEqual(status, 0, text)
        lines = text.splitlines()
        self.assertTrue(all(len(line) <= 80 for line in lines), lines)
        self.assertEqual(sum(line.count("word") for line in lines), 60)

    def test_refuses_a_changelog_that_does_not_fit_the_package(self):
        for name, markdown in (
            ("no entry for this version", "## [1.0.0] - 2026-12-18\n\n- First.\n"),
            ("only unreleased changes", "## [Unreleased]\n\n- Soon.\n"),
            ("a release without a date", "## [1.1.0]\n\n- New.\n"),
            ("a date that is no date", "## [1.1.0] - 2027-13-01\n\n- New.\n"),
            ("a release without changes", "## [1.1.0] - 2027-01-01\n\n## [1.0.0] - 2026-12-18\n\n- First.\n"),
        ):
            with self.subTest(name):
                status, message = self.generate(markdown)
                self.assertNotEqual(status, 0, "made a changelog")
                self.assertIn("CHANGELOG.md", message)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--cmake", default="cmake")
    args, rest = parser.parse_known_args()
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
