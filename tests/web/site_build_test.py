"""The site as make_site.py makes it from its parts: the same parts give the
same bytes (also the font's cut), every file but the pages, manifests,
worker and font is named by its digest and named so wherever it is
referred to, and the worker knows each file's SHA-256.

    site_build_test.py    (TOEIZAN_SITE_PARTS: build-web/site-parts)"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
PARTS = os.environ.get("TOEIZAN_SITE_PARTS", os.path.join(ROOT, "build-web", "site-parts"))
MAKE_SITE = os.path.join(ROOT, "web", "make_site.py")
MAKE_FONT = os.path.join(ROOT, "web", "make_font.py")
TEMPLATE = os.path.join(ROOT, "web", "sw.js.in")
FACE = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"
KEPT = re.compile(r".*\.(html|webmanifest)$|sw\.js$|toeizan-mincho\.ttf$|FONT-.*\.txt$")
DIGEST_NAMED = re.compile(r"^(.*)\.([0-9a-f]{8})(\.[^.]+)$")


def files(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


class SiteBuild(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="site-build-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def make(self, name, parts=PARTS, env=None):
        out = os.path.join(self.tmp, name)
        subprocess.run(["/usr/bin/python3", MAKE_SITE, parts, out, TEMPLATE, "--zip", out + ".zip"],
                       check=True, env=env)
        return out

    def test_the_same_parts_give_the_same_site(self):
        first = self.make("first")
        # Elsewhere, later, in another time zone, from parts with new times.
        parts = os.path.join(self.tmp, "parts")
        shutil.copytree(PARTS, parts)
        for name in os.listdir(parts):
            os.utime(os.path.join(parts, name), (1e9, 1e9))
        second = self.make("second", parts, env=dict(os.environ, TZ="Asia/Tokyo"))
        self.assertEqual(files(first), files(second))
        with open(first + ".zip", "rb") as a, open(second + ".zip", "rb") as b:
            self.assertEqual(a.read(), b.read(), "the portal's zip too")

    def test_the_font_cut_keeps_the_faces_time(self):
        if not os.path.exists(FACE):
            self.skipTest("no IPA Mincho")
        out = os.path.join(self.tmp, "cut.ttf")
        subprocess.run(["/usr/bin/python3", MAKE_FONT, FACE, os.path.join(ROOT, "game", "texts.h"), out],
                       check=True)
        self.assertEqual(TTFont(out)["head"].modified, TTFont(FACE)["head"].modified)

    def test_names_follow_contents_and_every_reference_follows_the_names(self):
        site = self.make("site")
        made = {n: d for n, d in files(site).items() if not n.endswith((".gz", ".br"))}
        for name, data in made.items():
            m = DIGEST_NAMED.match(name)
            if KEPT.match(name):
                self.assertIsNone(m, name)
                continue
            self.assertIsNotNone(m, f"{name} is named by its digest")
            self.assertEqual(m.group(2), hashlib.sha256(data).hexdigest()[:8], name)
        # Every name a page, manifest or script refers to is a file of the
        # site, and no plain name of a renamed part is left.
        renamed = {DIGEST_NAMED.sub(r"\1\3", n) for n in made if DIGEST_NAMED.match(n)}
        for name, data in made.items():
            if not name.endswith((".html", ".js", ".webmanifest", ".css")) or name.startswith(("toeizan-game.", "numoji.")) and name.endswith(".js"):
                continue
            text = data.decode()
            for ref in re.findall(r'(?:href|src)="([^"#?:]+)"|"src": "([^"]+)"|from \'\./([^\']+)\'', text):
                ref = next(r for r in ref if r)
                self.assertIn(ref, made, f"{name} names {ref}")
            for plain in renamed:
                self.assertNotRegex(text, rf'(href|src)="{re.escape(plain)}"|\'\./{re.escape(plain)}\'', name)
        worker = made["sw.js"].decode()
        entries = json.loads(re.search(r"const FILES = (\[.*?\]);", worker, re.S).group(1).replace(",\n]", "\n]"))
        listed = {e[0]: e[1] for e in entries}
        for name, data in made.items():
            if name == "sw.js":
                continue
            want = None if re.match(r"toeizan-mincho\.ttf$|FONT-", name) else hashlib.sha256(data).hexdigest()
            self.assertEqual(listed[name], want, name)
        self.assertEqual([e[2] for e in entries if e[0] == "index.html"], [["./"]], "the site's address is its index")
        for name in made:
            if name.endswith((".html", ".js", ".css", ".wasm", ".webmanifest", ".txt")):
                self.assertIn(name + ".gz", os.listdir(site))
                self.assertIn(name + ".br", os.listdir(site))


if __name__ == "__main__":
    unittest.main(verbosity=2)
