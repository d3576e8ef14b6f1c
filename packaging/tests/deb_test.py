"""The Debian package: cpack builds it from the build tree, it holds exactly
what cmake --install lays out under /usr (the symbolic link included), and
its dependencies name the shared libraries and the fonts.

    deb_test.py --build BUILD --work DIR --maintainer 'Name <address>' [--cpack CPACK] [--cmake CMAKE]
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import unittest

args = None
deb = None
destdir = None
extracted = None


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def deb_entries():
    """{path: link target or None} of the package's files and links."""
    entries = {}
    for line in run("dpkg-deb", "--contents", deb).splitlines():
        # -rwxr-xr-x root/root 35840 2024-01-01 12:00 ./usr/bin/numoji
        # lrwxrwxrwx root/root     0 2024-01-01 12:00 ./usr/games/toeizan -> ../lib/games/toeizan/toeizan
        mode, _, _, _, _, rest = line.split(None, 5)
        if mode.startswith("d"):
            continue
        path, _, target = rest.partition(" -> ")
        entries[path.removeprefix(".")] = target if mode.startswith("l") else None
    return entries


def installed_entries():
    entries = {}
    for dirpath, _, files in os.walk(destdir):
        for f in files:
            full = os.path.join(dirpath, f)
            entries["/" + os.path.relpath(full, destdir)] = os.readlink(full) if os.path.islink(full) else None
    return entries


def depends():
    """Package names in Depends, version constraints dropped."""
    field = run("dpkg-deb", "--field", deb, "Depends")
    return {d.split("(")[0].strip() for d in field.split(",")}


class Package(unittest.TestCase):
    def test_holds_what_cmake_install_lays_out(self):
        got, want = deb_entries(), installed_entries()
        self.assertEqual(sorted(set(want) - set(got)), [], "installed but missing from the package")
        self.assertEqual(sorted(set(got) - set(want)), [], "in the package but not installed")
        self.assertEqual(got, want, "link targets")
        self.assertEqual(got["/usr/games/toeizan"], "../lib/games/toeizan/toeizan")

    def test_holds_the_documents_debian_asks_for(self):
        got = deb_entries()
        for path in ("/usr/share/doc/toeizan/copyright", "/usr/share/doc/toeizan/changelog.gz",
                     "/usr/share/man/man6/toeizan.6.gz", "/usr/share/man/man1/numoji.1.gz"):
            with self.subTest(path):
                self.assertIn(path, got)

    def test_depends_on_libraries_and_fonts(self):
        deps = depends()
        for name in ("fonts-ipafont-mincho", "fonts-ipafont-gothic", "zenity",  # fonts, message boxes
                     "libc6", "libstdc++6",
                     "libsdl2-2.0-0", "libfreetype6", "libharfbuzz0b", "libfontconfig1", "libx11-6",  # the game
                     "libqt6widgets6"):  # numoji
            with self.subTest(name):
                self.assertIn(name, deps)

    def test_control_fields(self):
        arch = run("dpkg", "--print-architecture").strip()
        # Not "games": numoji in /usr/bin is no game.
        for field, want in (("Package", "toeizan"), ("Architecture", arch), ("Section", "misc"),
                            ("Maintainer", args.maintainer)):
            with self.subTest(field):
                self.assertEqual(run("dpkg-deb", "--field", deb, field).strip(), want)
        self.assertEqual(os.path.basename(deb).split("_")[0], "toeizan", "apt-get install ./toeizan_*.deb finds it")

    def test_programs_are_stripped(self):
        for path in ("/usr/lib/games/toeizan/toeizan", "/usr/bin/numoji"):
            with self.subTest(path):
                self.assertIn(", stripped", run("file", "--brief", os.path.join(extracted, path.lstrip("/"))))


def main():
    global args, deb, destdir, extracted
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--maintainer", required=True)
    args, rest = parser.parse_known_args()

    shutil.rmtree(args.work, ignore_errors=True)
    pkgdir = os.path.join(args.work, "package")
    run(args.cpack, "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", pkgdir)
    debs = glob.glob(os.path.join(pkgdir, "*.deb"))
    if len(debs) != 1:
        sys.exit(f"cpack made {debs}, not one .deb")
    deb = debs[0]
    print(run("dpkg-deb", "--info", deb))

    extracted = os.path.join(args.work, "extracted")
    run("dpkg-deb", "--extract", deb, extracted)
    destdir = os.path.join(args.work, "destdir")
    run(args.cmake, "--install", args.build, "--prefix", "/usr", env=dict(os.environ, DESTDIR=destdir))

    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
