"""make install and make uninstall (packaging/install-tree) under a DESTDIR:
uninstall takes away every file and link install put there and the
directories install made, and nothing that was there before or came since.

    uninstall_test.py --build BUILD
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
INSTALL_TREE = os.path.join(HERE, "..", "install-tree")

args = None


def tree(root):
    """Every path under root, directories marked with a trailing slash."""
    found = set()
    for dirpath, dirs, files in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        for d in dirs:
            found.add(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in files:
            found.add(os.path.normpath(os.path.join(rel, f)))
    return found


class InstallTree(unittest.TestCase):
    def run_tree(self, action, destdir, prefix, check=True):
        return subprocess.run([INSTALL_TREE, action, args.build, prefix], env=dict(os.environ, DESTDIR=destdir),
                              capture_output=True, text=True, check=check)

    def setUp(self):
        self.destdir = tempfile.mkdtemp(prefix="toeizan-uninstall-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.destdir])
        # What a machine has before: shared directories, one holding a file.
        for d in ("usr/bin", "usr/share/man/man1", "usr/share/applications"):
            os.makedirs(os.path.join(self.destdir, d))
        with open(os.path.join(self.destdir, "usr/bin/other"), "w") as f:
            f.write("not ours\n")
        self.before = tree(self.destdir)

    def test_uninstall_leaves_the_tree_as_it_was(self):
        self.run_tree("install", self.destdir, "/usr")
        installed = tree(self.destdir) - self.before
        for path in ("usr/games/toeizan", "usr/lib/games/toeizan/tz-grp.bmp", "usr/bin/numoji"):
            self.assertIn(path, installed)
        # Twice, as an upgrade does: the first install's directories stay ours.
        self.run_tree("install", self.destdir, "/usr")
        self.run_tree("uninstall", self.destdir, "/usr")
        self.assertEqual(sorted(tree(self.destdir) ^ self.before), [])

    def test_a_directory_that_gained_other_files_stays_with_them(self):
        self.run_tree("install", self.destdir, "/usr")
        keep = os.path.join(self.destdir, "usr/lib/games/toeizan/saved")
        with open(keep, "w") as f:
            f.write("someone else's\n")
        self.run_tree("uninstall", self.destdir, "/usr")
        self.assertEqual(sorted(tree(self.destdir) - self.before),
                         ["usr/lib/", "usr/lib/games/", "usr/lib/games/toeizan/", "usr/lib/games/toeizan/saved"])

    def test_uninstall_of_what_was_not_installed_says_so(self):
        for name, prefix in (("never installed", "/usr"), ("another prefix", "/opt/toeizan")):
            with self.subTest(name):
                if name == "another prefix":
                    self.run_tree("install", self.destdir, "/usr")
                got = self.run_tree("uninstall", self.destdir, prefix, check=False)
                self.assertEqual(got.returncode, 1)
                self.assertIn("nothing was installed", got.stderr)
        # The /usr install is still there, and still removable.
        self.run_tree("uninstall", self.destdir, "/usr")
        self.assertEqual(sorted(tree(self.destdir) ^ self.before), [])


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
