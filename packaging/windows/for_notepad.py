#!/usr/bin/env python3
"""A text file as Notepad reads it right on every Windows: UTF-8 with a
byte-order mark (older Notepads take a file without one for the ANSI code
page) and CRLF line ends (they show LF alone as one long line).

    for_notepad.py IN.txt OUT.txt"""
import sys


def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = text.lstrip("\ufeff").replace("\r\n", "\n").replace("\n", "\r\n")
    with open(out, "w", encoding="utf-8-sig", newline="") as f:
        f.write(text)


main()
