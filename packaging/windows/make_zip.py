#!/usr/bin/env python3
"""A zip whose bytes depend on the files alone: every entry dated the same,
no access or creation times, the order given.

    make_zip.py OUT.zip BASE_DIR NAME...   (NAMEs relative to BASE_DIR)"""
import os
import sys
import zipfile

DATE = (2000, 1, 1, 0, 0, 0)


def main():
    out, base, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in names:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(base, name), "rb") as f:
                z.writestr(info, f.read())
    os.replace(out + ".part", out)


main()
