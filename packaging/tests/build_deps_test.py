"""A packager's targets install nothing: with a build dependency missing,
make build, make install and make package name it and stop before
configuring, and never reach apt-get or sudo. And a changed CMAKE_FLAGS
configures the build directory afresh, a removed flag included.

    build_deps_test.py --source DIR
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

args = None

# dpkg-query that reports two build dependencies as not installed and every
# other package as installed; apt-get and sudo that only leave a mark.
FAKE_DPKG_QUERY = """#!/bin/sh
for a in "$@"; do
  case "$a" in libsdl2-dev|qt6-base-dev) exit 1 ;; esac
done
printf 'install ok installed'
"""
FAKE_INSTALLER = """#!/bin/sh
echo "$0 $*" >> "{marks}"
exit 1
"""


class PackagerTargets(unittest.TestCase):
    def test_missing_build_dependencies_are_named_and_nothing_is_installed(self):
        for target in ("build", "install", "package"):
            with self.subTest(target), tempfile.TemporaryDirectory() as tmp:
                bin_dir = os.path.join(tmp, "bin")
                os.mkdir(bin_dir)
                marks = os.path.join(tmp, "installer-calls")
                for name, text in (("dpkg-query", FAKE_DPKG_QUERY), ("apt-get", FAKE_INSTALLER),
                                   ("sudo", FAKE_INSTALLER)):
                    path = os.path.join(bin_dir, name)
                    with open(path, "w") as f:
                        f.write(text.format(marks=marks))
                    os.chmod(path, 0o755)
                build = os.path.join(tmp, "build")
                env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                           DESTDIR=os.path.join(tmp, "stage"))
                got = subprocess.run(["make", "-C", args.source, target, f"BUILD={build}"],
                                     capture_output=True, text=True, env=env)
                self.assertNotEqual(got.returncode, 0, got.stdout)
                self.assertIn("Missing build dependencies: libsdl2-dev qt6-base-dev", got.stderr)
                self.assertFalse(os.path.exists(marks), "apt-get or sudo was called")
                self.assertFalse(os.path.exists(build), "configured despite the missing dependencies")
                self.assertFalse(os.path.exists(os.path.join(tmp, "stage")), "installed something")


class ChangedFlags(unittest.TestCase):
    def cached(self, build, name):
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].rstrip("\n")
        return None

    def test_each_configure_takes_the_flags_given_now(self):
        with tempfile.TemporaryDirectory() as tmp:
            build = os.path.join(tmp, "build")
            url = "TOEIZAN_SCREENSHOT_URL"
            for flags, want in (("-DTOEIZAN_SCREENSHOT_URL=https://example.org/a", "https://example.org/a"),
                                ("-DTOEIZAN_SCREENSHOT_URL=https://example.org/b", "https://example.org/b"),
                                ("", "")):
                with self.subTest(flags=flags):
                    got = subprocess.run(["make", "-C", args.source, "configure", f"BUILD={build}",
                                          f"CMAKE_FLAGS={flags}"], capture_output=True, text=True)
                    self.assertEqual(got.returncode, 0, got.stderr)
                    self.assertEqual(self.cached(build, url), want)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
