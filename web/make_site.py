"""Makes the site from its parts: every file but the pages, the manifests,
the worker, the font and the font's texts gets a digest of its content in
its name, and every reference to it is rewritten; the service worker is
stamped with each file's SHA-256, so that it never caches a file of
another build; every text and wasm file gets a .br and a .gz beside it.
The same parts give the same bytes.

    make_site.py PARTS_DIR SITE_DIR SW_TEMPLATE [--zip ZIP]

SITE_DIR ends up holding this site alone. ZIP is the game alone, for a game portal: its
page at the zip's root, without numoji's."""

import gzip
import hashlib
import json
import os
import re
import shutil
import sys
import zipfile

import brotli

WORKER = "sw.js"
# Named as they are: the pages and manifests are the addresses players and
# browsers know, and a host may put the full IPA Mincho in the font's place
# (FONT-README.txt).
KEEP_NAMES = re.compile(r".*\.(html|webmanifest)$|toeizan-mincho\.ttf$|FONT-.*\.txt$")
TEXT = (".html", ".js", ".css", ".webmanifest", ".txt", ".json", ".svg")
COMPRESSED = TEXT + (".wasm", ".bmp", ".ttf")
# A reference to another file of the site, by the kind of file it is in.
REFERENCES = {
    ".html": r'((?:href|src|value)=")({names})(")',
    ".webmanifest": r'("src": ")({names})(")',
    ".js": r"(['\"](?:\./)?)({names})(['\"])",
    ".css": r"(url\()({names})(\))",
}
# A file the page's script fetches itself, whose size it wants to know.
FETCHED = re.compile(r'<data (?:id|class)="[^"]+" value="([^"]+)"')
DIGEST = re.compile(r"^(.*)\.[0-9a-f]{8}(\.[^.]+)$")


def digest_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:8]}{ext}"


def plain_name(name):
    """The part a site file was made from."""
    m = DIGEST.match(name)
    return m.group(1) + m.group(2) if m else name


def rewrite(name, data, renamed):
    """data with its references to renamed parts put right."""
    pattern = REFERENCES.get(os.path.splitext(name)[1])
    if not pattern or not renamed:
        return data
    names = "|".join(re.escape(n) for n in sorted(renamed, key=len, reverse=True))
    def put(m):
        return m.group(1) + renamed[m.group(2)] + m.group(3)
    return re.sub(pattern.format(names=names), put, data.decode()).encode()


def referenced(name, data, parts):
    pattern = REFERENCES.get(os.path.splitext(name)[1])
    if not pattern:
        return set()
    names = "|".join(re.escape(n) for n in sorted(parts, key=len, reverse=True))
    return {m.group(2) for m in re.finditer(pattern.format(names=names), data.decode())} - {name}


def build(parts_dir, template):
    """{site name: bytes} for the parts in parts_dir."""
    parts = {}
    for name in sorted(os.listdir(parts_dir)):
        path = os.path.join(parts_dir, name)
        if os.path.isfile(path) and name != WORKER:
            with open(path, "rb") as f:
                parts[name] = f.read()
    uses = {name: referenced(name, data, parts) for name, data in parts.items()}
    renamed, site = {}, {}
    # A file's name follows its content, and so the names in it: the files
    # it names are named first.
    left = sorted(parts)
    while left:
        ready = [n for n in left if uses[n] <= set(renamed) | {u for u in uses[n] if KEEP_NAMES.match(u)}
                 and not KEEP_NAMES.match(n)]
        if not ready:
            break
        for name in ready:
            data = rewrite(name, parts[name], renamed)
            renamed[name] = digest_name(name, data)
            site[renamed[name]] = data
            left.remove(name)
    stuck = [n for n in left if not KEEP_NAMES.match(n)]
    if stuck:
        sys.exit(f"make_site.py: files that name each other: {', '.join(stuck)}")
    for name in left:
        data = rewrite(name, parts[name], renamed)
        if name.endswith(".html"):
            # The page's script shows the progress against each large
            # file's size as it is, whatever encoding it travels in.
            # Not the font, which a host may replace (FONT-README.txt).
            data = FETCHED.sub(lambda m: m.group(0) if KEEP_NAMES.match(m.group(1))
                               else f'{m.group(0)} data-size="{len(site[m.group(1)])}"', data.decode()).encode()
        site[name] = data
    site[WORKER] = worker(site, template)
    return site


def worker(site, template):
    files = []
    for name in sorted(site):
        # The font and its texts are cached as the host serves them.
        checked = not re.match(r"toeizan-mincho\.ttf$|FONT-.*\.txt$", name)
        files.append([name, hashlib.sha256(site[name]).hexdigest() if checked else None])
        # The site's address itself is its index page.
        if name == "index.html":
            files[-1].append(["./"])
    version = hashlib.sha256(json.dumps(files).encode()).hexdigest()[:16]
    with open(template) as f:
        text = f.read()
    return text.replace("@VERSION@", version).replace("@FILES@", "[\n  " + ",\n  ".join(json.dumps(f) for f in files) + ",\n]").encode()


def write(site, out):
    """Puts the site in out, leaving a file that is already right alone (the
    brotli of the wasm takes seconds)."""
    os.makedirs(out, exist_ok=True)
    wanted = set(site) | {n + z for n in site if n.endswith(COMPRESSED) for z in (".gz", ".br")}
    for name in os.listdir(out):
        if name not in wanted:
            path = os.path.join(out, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    for name, data in sorted(site.items()):
        path = os.path.join(out, name)
        if os.path.exists(path) and os.path.exists(path + ".br") or not name.endswith(COMPRESSED) and os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        with open(path + ".new", "wb") as f:
            f.write(data)
        os.replace(path + ".new", path)
        if name.endswith(COMPRESSED):
            with open(os.path.join(out, name + ".gz"), "wb") as f:
                # No name and no time in the header: the same bytes every build.
                with gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as z:
                    z.write(data)
            with open(os.path.join(out, name + ".br"), "wb") as f:
                f.write(brotli.compress(data, quality=11))


def write_zip(site, path):
    game = sorted(n for n in site if not n.startswith("numoji") and n != WORKER)
    with zipfile.ZipFile(path + ".new", "w", zipfile.ZIP_DEFLATED) as z:
        for name in game:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, site[name])
    os.replace(path + ".new", path)


def main(argv):
    args = list(argv)
    zip_path = None
    if "--zip" in args:
        i = args.index("--zip")
        zip_path = args[i + 1]
        del args[i:i + 2]
    if len(args) != 3:
        sys.exit("usage: make_site.py PARTS_DIR SITE_DIR SW_TEMPLATE [--zip ZIP]")
    parts_dir, out, template = args
    site = build(parts_dir, template)
    write(site, out)
    if zip_path:
        write_zip(site, zip_path)


if __name__ == "__main__":
    main(sys.argv[1:])
