"""numoji in a real X window: caption, size and place, a number typed and
converted on Enter, a refused input, kanji numerals typed and converted
to digits, the window's icon, and the close request a window manager
sends; and, on a machine without a Japanese face, the message box that says
so.

    numoji_window_test.py NUMOJI OUT_DIR   (DISPLAY must be set)

Screenshots are left in OUT_DIR for a look by eye."""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import xwin  # noqa: E402

# Client area 216 x 49; Text2 at (96, 8), 113 x 33 with a horizontal scroll
# bar along its bottom. Its text line lies inside the frame, above the bar.
WIDTH, HEIGHT = 216, 49
TEXT1 = (8 + 2, 8 + 2, 8 + 81 - 2, 8 + 18 - 2)
TEXT2_LINE = (96 + 2, 8 + 2, 96 + 113 - 2, 8 + 18)


def ink(img, box):
    """Columns and count of dark pixels in box (x0, y0, x1, y1), exclusive."""
    x0, y0, x1, y1 = box
    cols = set()
    count = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = img.getpixel((x, y))
            if r + g + b < 3 * 110:
                cols.add(x)
                count += 1
    return (min(cols) - x0, max(cols) - x0, count) if cols else (None, None, 0)


def region(img, box):
    return img.crop(box).tobytes()


def wait_for_change(wid, before, box, path, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        img = xwin.screenshot(wid, path)
        if region(img, box) != region(before, box) or time.monotonic() > deadline:
            return img
        time.sleep(0.1)


def xprop(wid, name):
    return subprocess.run(["xprop", "-id", str(wid), name], check=True,
                          capture_output=True, text=True).stdout


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("ok:", what)


def main():
    numoji, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    proc = subprocess.Popen([numoji])
    try:
        wid = xwin.find_window("numoji")

        name = xprop(wid, "_NET_WM_NAME")
        check('"漢数字"' in name, f"caption is 漢数字 ({name.strip()})")

        check(xwin.size(wid) == (WIDTH, HEIGHT), f"client area is {WIDTH} x {HEIGHT} ({xwin.size(wid)})")
        hints = xprop(wid, "WM_NORMAL_HINTS")
        check(f"minimum size: {WIDTH} by {HEIGHT}" in hints and f"maximum size: {WIDTH} by {HEIGHT}" in hints,
              "window cannot be resized")
        info = subprocess.run(["xwininfo", "-id", str(wid)], check=True, capture_output=True, text=True).stdout
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        root = subprocess.run(["xwininfo", "-root"], check=True, capture_output=True, text=True).stdout
        sw = int(re.search(r"Width:\s+(\d+)", root).group(1))
        sh = int(re.search(r"Height:\s+(\d+)", root).group(1))
        check(abs(2 * x + WIDTH - sw) <= 1 and abs(2 * y + HEIGHT - sh) <= 1,
              f"window is centred on the {sw} x {sh} screen (at {x}, {y})")

        start = xwin.screenshot(wid, os.path.join(out, "1-start.png"))
        _, right, count = ink(start, TEXT2_LINE)
        check(count > 0 and right < 60, f"Text2 shows its short initial text (ink up to column {right})")
        check(ink(start, TEXT1)[2] > 0, "Text1 shows its initial 1")

        xwin.focus(wid)
        xwin.key("key", "ctrl+a")
        xwin.type_text("123456789")
        xwin.key("key", "Return")
        converted = wait_for_change(wid, start, TEXT2_LINE, os.path.join(out, "2-converted.png"))
        # 一億二千三百四十五万六千七百八十九 is 17 full-width characters,
        # wider than the box: the ink runs on to its right edge.
        _, right, count = ink(converted, TEXT2_LINE)
        width = TEXT2_LINE[2] - TEXT2_LINE[0]
        check(count > 200 and right is not None and right > width - 15,
              f"Enter writes the long numeral into Text2 (ink up to column {right} of {width}, {count} pixels)")

        xwin.key("key", "ctrl+a")
        xwin.type_text("12e4")
        xwin.key("key", "Return")
        refused = wait_for_change(wid, converted, TEXT2_LINE, os.path.join(out, "3-refused.png"))
        check(region(refused, TEXT2_LINE) != region(converted, TEXT2_LINE) and ink(refused, TEXT2_LINE)[2] > 100,
              "a refused input shows the message in Text2")
        check(ink(refused, TEXT1)[2] > 0, "the refused input stays in Text1")

        # Kanji typed as a user types them (xdotool types each character
        # through a key it maps to it): 123456789 in digits, nine half-width
        # figures, ends well short of the box's right edge.
        xwin.key("key", "ctrl+a")
        xwin.type_text("一億二千三百四十五万六千七百八十九")
        xwin.key("key", "Return")
        digits = wait_for_change(wid, refused, TEXT2_LINE, os.path.join(out, "4-kanji-to-digits.png"))
        left, right, count = ink(digits, TEXT2_LINE)
        check(count > 100 and right is not None and 40 < right < width - 30,
              f"kanji numerals typed into Text1 give digits in Text2 (ink from column {left} to {right} of {width})")

        check((48, 48) in xwin.icon_sizes(wid), f"window has its own icon ({xwin.icon_sizes(wid)})")

        check(b"WM_DELETE_WINDOW" in xprop(wid, "WM_PROTOCOLS").encode(), "window takes WM_DELETE_WINDOW")
        xwin.close_request(wid)
        took = xwin.wait_exit(proc, 5.0)
        check(proc.returncode == 0, f"close request ends the program with status 0 (status {proc.returncode}, {took:.2f} s)")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


LATIN_ONLY_FONTS = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>{cache}</cachedir></fontconfig>
"""


def without_a_japanese_font(numoji, out):
    with tempfile.TemporaryDirectory() as tmp:
        conf = os.path.join(tmp, "fonts.conf")
        with open(conf, "w") as f:
            f.write(LATIN_ONLY_FONTS.format(cache=os.path.join(tmp, "cache")))
        err_path = os.path.join(tmp, "stderr")
        with open(err_path, "w") as err:
            proc = subprocess.Popen([numoji], env=dict(os.environ, FONTCONFIG_FILE=conf), stderr=err)
        try:
            box = xwin.find_window("numoji")
            check('"漢数字"' in xprop(box, "_NET_WM_NAME"), "a message box captioned 漢数字")
            shot = xwin.screenshot(box, os.path.join(out, "5-no-japanese-font.png"))
            w, h = shot.size
            check(ink(shot, (0, 0, w, h))[2] > 200, "the box has text in it")
            xwin.close_request(box)
            xwin.wait_exit(proc, 10.0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        with open(err_path) as f:
            said = f.read()
        check(proc.returncode == 1, f"numoji ends with status 1 (status {proc.returncode})")
        check("fonts-ipafont-gothic" in said and "日本語" in said,
              f"standard error names the font package in both languages ({said.strip()!r})")


if __name__ == "__main__":
    main()
    without_a_japanese_font(sys.argv[1], sys.argv[2])
