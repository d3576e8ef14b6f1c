"""Writes the site's service worker: its file list is every file of the
site, and its cache is named by a digest of their contents, so that any
change to the site makes a new worker.

    stamp_service_worker.py SITE_DIR TEMPLATE    (writes SITE_DIR/sw.js)"""

import hashlib
import json
import os
import sys

SKIP = {"sw.js"}


def main(site, template):
    files = sorted(f for f in os.listdir(site)
                   if os.path.isfile(os.path.join(site, f)) and f not in SKIP and not f.endswith(".zip"))
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(site, name), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    with open(template) as f:
        text = f.read()
    # The site's address itself is its index page.
    listed = ["./"] + files if "index.html" in files else files
    text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(listed))
    out = os.path.join(site, "sw.js")
    old = None
    if os.path.exists(out):
        with open(out) as f:
            old = f.read()
    if old != text:
        with open(out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:3])
