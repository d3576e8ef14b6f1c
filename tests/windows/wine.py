"""A private Wine prefix for one test class: Windows programs run inside it
and never touch the user's own prefix, menus or desktop files.

The prefix lies under the build folder, made afresh for each run; Wine's
menu builder is switched off so that nothing is written outside it."""

import os
import shutil
import subprocess

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


class Prefix:
    def __init__(self, path, env=None):
        """env: further variables for every program of the prefix."""
        self.path = os.path.abspath(path)
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all",
                        # No .NET or HTML engine: a fresh prefix would offer to download them.
                        WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=",
                        # Native controls and boxes draw Japanese only in a
                        # Japanese locale; Wine reads command lines in the
                        # character set of one the C library has, which
                        # ja_JP.UTF-8 need not be.
                        LANG="ja_JP.UTF-8", LC_CTYPE="C.UTF-8")
        self.env.pop("LC_ALL", None)
        self.env.update(env or {})
        self.run(["wineboot", "--init"], timeout=180)

    def run(self, args, timeout=120, output=True, **kw):
        """A Windows program to its end; its CompletedProcess. Without
        output, nothing waits for the end of its output, which a service
        Wine starts on the way may hold open long after."""
        if output:
            return subprocess.run([WINE] + args, env=self.env, capture_output=True, timeout=timeout, **kw)
        return subprocess.run([WINE] + args, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout, **kw)

    def start(self, args, **kw):
        return subprocess.Popen([WINE] + args, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **kw)

    def wait_idle(self, timeout=120):
        """Until every Windows process of the prefix has ended."""
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=timeout, check=True)

    def close(self):
        """Ends every process of the prefix and removes it: a prefix is
        about 700 MB."""
        subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True, timeout=60)
        subprocess.run([WINESERVER, "-w"], env=self.env, capture_output=True, timeout=60)
        shutil.rmtree(self.path, ignore_errors=True)

    def user_dir(self):
        """The Windows user's folder, drive_c/users/NAME."""
        users = os.path.join(self.path, "drive_c", "users")
        names = [n for n in os.listdir(users) if n != "Public"]
        assert len(names) == 1, names
        return os.path.join(users, names[0])
