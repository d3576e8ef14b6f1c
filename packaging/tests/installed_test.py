"""The installed programs: the layout under the prefix, the desktop entries
and AppStream files against what is installed, and both programs started
from another directory in real windows. Run under tests/run-in-xvfb.

    installed_test.py --install-from BUILD [--cmake CMAKE] [--shots DIR]
        cmake --install BUILD --prefix /usr into a temporary DESTDIR, then test
        that; and the menu entries of an install under another prefix
    installed_test.py --root / --prefix /usr [--shots DIR]
        test what is installed there (the Debian package in CI)
"""

import argparse
import configparser
import os
import shlex
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import xwin  # noqa: E402

ICON_SIZES = (32, 48, 64, 128, 256)
DESKTOP_IDS = ("invalid.toeizan.toeizan", "invalid.toeizan.numoji")
# The freedesktop.org menu's main categories.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game", "Graphics",
                   "Network", "Office", "Science", "Settings", "System", "Utility"}

args = None
root = None  # the installed prefix as seen from here: DESTDIR + prefix


def installed(*parts):
    return os.path.join(root, *parts)


def exec_program(entry, prefix_root, prefix):
    """Where the entry's Exec finds its program under a prefix installed at
    prefix_root: an absolute path as it is, a bare name on the PATH
    Debian gives that prefix (games/ and bin/)."""
    program = shlex.split(entry["Exec"])[0]
    if os.path.isabs(program):
        # The tree the prefix was installed into; "" when that is the system's.
        tree = prefix_root[:len(prefix_root) - len(prefix.rstrip("/"))]
        return os.path.join(tree or "/", program.lstrip("/"))
    for d in ("games", "bin"):
        candidate = os.path.join(prefix_root, d, program)
        if os.path.lexists(candidate):
            return candidate
    return os.path.join(prefix_root, "bin", program)


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def is_dark(p):
    return sum(p) < 3 * 110


class Layout(unittest.TestCase):
    def test_game_and_sprite_sheet_share_a_directory_and_games_links_to_it(self):
        link = installed("games", "toeizan")
        self.assertTrue(os.path.islink(link), f"{link} is a symbolic link")
        # Relative, so that it holds under any DESTDIR and in the package.
        self.assertEqual(os.readlink(link), "../lib/games/toeizan/toeizan")
        game = os.path.realpath(link)
        self.assertEqual(game, os.path.realpath(installed("lib", "games", "toeizan", "toeizan")))
        self.assertTrue(os.access(game, os.X_OK), f"{game} is executable")
        with open(os.path.join(os.path.dirname(game), "tz-grp.bmp"), "rb") as got, \
             open(os.path.join(SOURCE, "assets", "tz-grp.bmp"), "rb") as want:
            self.assertEqual(got.read(), want.read(), "installed sprite sheet is the one in assets/")

    def test_numoji_is_on_the_path_and_no_game_is(self):
        numoji = installed("bin", "numoji")
        self.assertFalse(os.path.islink(numoji))
        self.assertTrue(os.access(numoji, os.X_OK), f"{numoji} is executable")
        self.assertFalse(os.path.lexists(installed("bin", "toeizan")), "the game is in games/, not bin/")
        self.assertFalse(os.path.lexists(installed("games", "numoji")), "numoji is no game")

    def test_the_developers_tools_stay_in_the_build(self):
        for name in ("toeizan-art", "toeizan-replay", "toeizan-text-sheet", "toeizan-bench"):
            for where in (installed("bin", name), installed("games", name),
                          installed("lib", "games", "toeizan", name)):
                self.assertFalse(os.path.lexists(where), where)


class DesktopEntries(unittest.TestCase):
    """Each entry starts an installed program, shows an installed icon, names
    the window class the program really has, and has its AppStream file."""

    def test_entries_point_at_installed_files(self):
        for desktop_id in DESKTOP_IDS:
            with self.subTest(desktop_id):
                entry = read_desktop_entry(installed("share", "applications", desktop_id + ".desktop"))
                program = exec_program(entry, root, args.prefix)
                self.assertTrue(os.access(program, os.X_OK), f"Exec {entry['Exec']}: {program} is executable")
                self.assertEqual(entry["StartupWMClass"], os.path.basename(program))
                colours = None
                for n in ICON_SIZES:
                    icon = installed("share", "icons", "hicolor", f"{n}x{n}", "apps", entry["Icon"] + ".png")
                    with Image.open(icon) as img:
                        self.assertEqual(img.size, (n, n), icon)
                        got = set(img.convert("RGBA").getdata())
                    # Enlarged without blur: no colour the 32 x 32 icon lacks.
                    colours = colours or got
                    self.assertLessEqual(got, colours, f"{icon} has blended colours")

    def test_each_entry_is_in_its_menu(self):
        # The first main category picks the menu.
        for desktop_id, menu in (("invalid.toeizan.toeizan", "Game"), ("invalid.toeizan.numoji", "Utility")):
            with self.subTest(desktop_id):
                entry = read_desktop_entry(installed("share", "applications", desktop_id + ".desktop"))
                categories = [c for c in entry["Categories"].split(";") if c]
                main = [c for c in categories if c in MAIN_CATEGORIES]
                self.assertEqual(main[:1], [menu], categories)

    def test_metainfo_names_the_entry_it_describes(self):
        for desktop_id in DESKTOP_IDS:
            with self.subTest(desktop_id):
                meta = ET.parse(installed("share", "metainfo", desktop_id + ".metainfo.xml")).getroot()
                self.assertEqual(meta.findtext("id"), desktop_id)
                self.assertEqual(meta.findtext("launchable[@type='desktop-id']"), desktop_id + ".desktop")
                entry = read_desktop_entry(installed("share", "applications", desktop_id + ".desktop"))
                self.assertEqual(meta.findtext("provides/binary"), os.path.basename(shlex.split(entry["Exec"])[0]))
                self.assertEqual(meta.findtext("project_license"), "MIT")


class EveryPrefix(unittest.TestCase):
    """Under /usr and under any other prefix the layout is the same and the
    menu entries name their programs by absolute path, quoted where the path
    has a space: not even /usr/games is on every PATH a menu starts from."""

    def test_entries_name_the_programs_by_absolute_path(self):
        if not args.install_from:
            self.skipTest("needs --install-from")
        cases = [
            ("/usr", {"invalid.toeizan.toeizan": "/usr/games/toeizan", "invalid.toeizan.numoji": "/usr/bin/numoji"}),
            ("/opt/toe izan", {"invalid.toeizan.toeizan": '"/opt/toe izan/games/toeizan"',
                               "invalid.toeizan.numoji": '"/opt/toe izan/bin/numoji"'}),
        ]
        for prefix, want in cases:
            with tempfile.TemporaryDirectory(prefix="toeizan-destdir-") as destdir:
                subprocess.run([args.cmake, "--install", args.install_from, "--prefix", prefix],
                               env=dict(os.environ, DESTDIR=destdir), check=True, stdout=subprocess.DEVNULL)
                top = os.path.join(destdir, prefix.lstrip("/"))
                for desktop_id, exec_line in want.items():
                    with self.subTest(prefix=prefix, entry=desktop_id):
                        entry = read_desktop_entry(
                            os.path.join(top, "share", "applications", desktop_id + ".desktop"))
                        self.assertEqual(entry["Exec"], exec_line)
                        program = exec_program(entry, top, prefix)
                        self.assertTrue(os.access(program, os.X_OK), program)
                game = os.path.realpath(os.path.join(top, "games", "toeizan"))
                self.assertEqual(game, os.path.join(top, "lib", "games", "toeizan", "toeizan"))
                self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(game), "tz-grp.bmp")))


class InstalledPrograms(unittest.TestCase):
    """Started from an empty directory elsewhere, as a menu would, each shows
    its first screen and ends with status 0 on the close request."""

    def start(self, name):
        """Starts the program as its menu entry does."""
        desktop_id = DESKTOP_IDS[("toeizan", "numoji").index(name)]
        entry = read_desktop_entry(installed("share", "applications", desktop_id + ".desktop"))
        program = exec_program(entry, root, args.prefix)
        cwd = tempfile.mkdtemp(prefix=f"run-{name}-")
        self.addCleanup(os.rmdir, cwd)
        # A file, not a pipe: an error dialog the program starts may outlive
        # it and would hold a pipe open.
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(self.stderr.close)
        proc = subprocess.Popen([program], cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.addCleanup(self.stop, proc)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            try:
                return proc, xwin.find_window(name, timeout=0.5)
            except AssertionError:
                pass
            if proc.poll() is not None:
                self.fail(f"{name} ended with status {proc.returncode} before showing a window; "
                          f"stderr: {self.errors()}")
        self.fail(f"no window of {name} within 15 s; stderr: {self.errors()}")

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read().strip()

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()

    def wait_for(self, wid, name, seen, timeout=10.0):
        """The first screenshot for which seen(img) holds, else the last."""
        deadline = time.monotonic() + timeout
        while True:
            img = xwin.screenshot(wid)
            if seen(img) or time.monotonic() > deadline:
                if args.shots:
                    os.makedirs(args.shots, exist_ok=True)
                    img.save(os.path.join(args.shots, name + ".png"))
                return img
            time.sleep(0.2)

    def close(self, proc, wid, name):
        xwin.close_request(wid)
        xwin.wait_exit(proc, 10)
        self.assertEqual(proc.returncode, 0, f"{name} status after the close request; stderr: {self.errors()}")

    def test_game_finds_its_sprite_sheet_and_shows_the_title(self):
        proc, wid = self.start("toeizan")
        self.assertEqual(xwin.wm_class(wid)[1], "toeizan")
        self.assertEqual(xwin.caption(wid), "「灯影斬」")
        self.assertEqual(xwin.size(wid), (275, 227))
        # The title is written in yellow in the right part of the display,
        # which lies at (10, 10)..(266, 218) of the window.
        title_box = (10 + 217, 10, 10 + 251, 218)
        title = self.wait_for(wid, "toeizan-title", lambda img: xwin.count_pixels(img, title_box, xwin.is_yellow) > 200)
        self.assertGreater(xwin.count_pixels(title, title_box, xwin.is_yellow), 200, "yellow title ink")
        self.close(proc, wid, "toeizan")

    def test_numoji_shows_its_two_boxes(self):
        proc, wid = self.start("numoji")
        self.assertEqual(xwin.wm_class(wid)[1], "numoji")
        self.assertEqual(xwin.caption(wid), "漢数字")
        self.assertEqual(xwin.size(wid), (216, 49))
        # "1" right-aligned in the input box, "Text2" in the output box.
        input_right = (8 + 40, 8 + 2, 8 + 81 - 2, 8 + 18 - 2)
        output_line = (96 + 2, 8 + 2, 96 + 113 - 2, 8 + 18)
        first = self.wait_for(wid, "numoji", lambda img: xwin.count_pixels(img, input_right, is_dark) > 5
                              and xwin.count_pixels(img, output_line, is_dark) > 20)
        self.assertGreater(xwin.count_pixels(first, input_right, is_dark), 5, "the 1 in the input box")
        self.assertGreater(xwin.count_pixels(first, output_line, is_dark), 20, "Text2 in the output box")
        self.close(proc, wid, "numoji")


def main():
    global args, root
    parser = argparse.ArgumentParser()
    parser.add_argument("--install-from", metavar="BUILD")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--root", default="/")
    parser.add_argument("--prefix", default="/usr")
    parser.add_argument("--shots", metavar="DIR")
    args, rest = parser.parse_known_args()

    with tempfile.TemporaryDirectory(prefix="toeizan-destdir-") as destdir:
        if args.install_from:
            args.root = destdir
            subprocess.run([args.cmake, "--install", args.install_from, "--prefix", args.prefix],
                           env=dict(os.environ, DESTDIR=destdir), check=True, stdout=subprocess.DEVNULL)
        root = os.path.join(args.root, args.prefix.lstrip("/"))
        print("testing the programs installed in", root)
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
