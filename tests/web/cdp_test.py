"""The browser driver against a small page of its own: serving (wasm's MIME
type), keys, an input method, touches, clicks, canvas pixels, an emulated
phone screen, screenshots, metrics, waits that time out, and a shutdown that
leaves no process behind, also when a test fails inside it.

    cdp_test.py   (needs Debian's chromium and python3-websocket)"""

import os
import shutil
import struct
import sys
import tempfile

import cdp

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")

# The smallest valid module: magic and version.
EMPTY_WASM = b"\0asm\1\0\0\0"


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("ok:", what)


def png_size(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "a screenshot is a PNG")
    return struct.unpack(">II", data[16:24])


def events(browser, type_):
    return browser.evaluate(f"seen.filter(e => e.type === '{type_}')")


def main():
    work = tempfile.mkdtemp(prefix="cdp-test-")
    try:
        site = os.path.join(work, "site")
        shutil.copytree(FIXTURE, site)
        with open(os.path.join(site, "empty.wasm"), "wb") as f:
            f.write(EMPTY_WASM)
        with cdp.StaticServer(site) as server:
            run(server, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(server, work):
    with cdp.Chromium(width=640, height=480) as browser:
        browser.navigate(server.url("index.html"))
        check(browser.evaluate("document.title") == "ドライバ試験", "the page loads, its Japanese title intact")
        state = browser.wait_for("wasm !== 'loading' && wasm", what="the wasm fetch")
        check(state == "ok", f"wasm is served with its MIME type and compiles ({state})")
        files, size, packed = server.transfer()
        check(files == 2 and size > len(EMPTY_WASM) and 0 < packed < size,
              f"the server counts what it sent ({files} files, {size} bytes, {packed} gzipped)")

        pixels = browser.canvas()
        check((pixels.width, pixels.height) == (20, 10), "the canvas reads back at its own size")
        check((pixels.rgb(0, 0), pixels.rgb(19, 9), pixels.rgb(3, 2)) == ((255, 0, 0), (0, 0, 255), (0, 255, 0)),
              "canvas pixels come back in place, row by row")
        check(pixels.count(lambda c: c == (255, 0, 0)) == 99 and pixels.count(lambda c: c[2] == 255, (10, 0, 20, 10)) == 100,
              "counting pixels by colour in a box")
        check(browser.canvas("#missing") is None, "a missing canvas reads as None")

        browser.evaluate("box.focus()")
        browser.type_text("12e8")
        browser.press("Enter")
        check(browser.evaluate("box.value") == "12e8", "typed keys reach the focused box as text")
        downs = [(e["key"], e["code"], e["keyCode"]) for e in events(browser, "keydown")]
        check(downs == [("1", "Digit1", 49), ("2", "Digit2", 50), ("e", "KeyE", 69), ("8", "Digit8", 56),
                        ("Enter", "Enter", 13)], f"key events carry key, code and key code ({downs})")
        browser.select_all()
        browser.type_text("3")
        check(browser.evaluate("box.value") == "3", "Ctrl+A selects the box's text, and typing replaces it")

        browser.evaluate("seen.length = 0")
        browser.ime_compose("さん")
        check(browser.evaluate("box.value") == "3さん", "a composition shows in the box before it is committed")
        # As a real input method does: Enter confirms the composition with
        # key code 229, and the committed text replaces it.
        browser.dispatch_key(type="rawKeyDown", key="Enter", code="Enter", windowsVirtualKeyCode=229)
        browser.insert_text("三")
        browser.key_up("Enter")
        enter = events(browser, "keydown")
        check(enter == [{"type": "keydown", "key": "Enter", "code": "Enter", "keyCode": 229, "composing": True}],
              f"Enter during a composition is seen as composing, key code 229 ({enter})")
        check(events(browser, "compositionend")[0]["data"] == "三" and browser.evaluate("box.value") == "3三",
              "the committed text ends the composition and stays")

        browser.tap(15, 7)
        browser.click(30, 40)
        touch, mouse = events(browser, "touchstart"), events(browser, "mousedown")
        check(touch[0]["x"] == 15 and touch[0]["y"] == 7 and events(browser, "touchend")[0]["left"] == 0,
              f"a tap touches down at its place and lifts ({touch})")
        check({"type": "mousedown", "x": 30, "y": 40} in mouse, f"a click presses the mouse at its place ({mouse})")

        check(png_size(browser.screenshot()) == (640, 480), "a desktop screenshot has the window's size")
        browser.set_viewport(390, 844, scale=3, mobile=True, touch=True)
        view = browser.evaluate("[innerWidth, innerHeight, devicePixelRatio, navigator.maxTouchPoints > 0]")
        check(view == [390, 844, 3, True], f"a phone is emulated: 390 x 844 at 3 device pixels, touch ({view})")
        shot = os.path.join(work, "phone.png")
        size = png_size(browser.screenshot(shot))
        check(size == (1170, 2532) and os.path.getsize(shot) > 0, f"a phone screenshot counts device pixels {size}")

        metrics = browser.metrics()
        check(metrics.get("TaskDuration", -1) >= 0 and metrics.get("Timestamp", 0) > 0,
              "metrics give the main thread's task time and a timestamp")

        try:
            browser.wait_for("false", timeout=0.2, what="something that never comes")
            raise AssertionError("a condition that never comes true did not time out")
        except cdp.TimeoutError as e:
            check("something that never comes" in str(e), "a wait that never comes true times out and says what for")
        try:
            browser.evaluate("no_such_name + 1")
            raise AssertionError("an exception in the page went unnoticed")
        except RuntimeError as e:
            check("no_such_name" in str(e), "an exception in the page raises, with its message")

        profile = browser._profile
        pids = browser._strays()
        check(len(pids) > 1, f"the browser runs as several processes ({len(pids)})")
    check(not browser._strays() and all(not alive(p) for p in pids) and not os.path.exists(profile),
          "closing ends every browser process and removes the profile")

    try:
        with cdp.Chromium() as browser:
            pids = browser._strays()
            raise KeyError("a failing test")
    except KeyError:
        pass
    check(all(not alive(p) for p in pids), "a test failing inside the with block still ends the browser")


def alive(pid):
    """True for a process that runs (a zombie awaiting its reaper does not)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            return f.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except OSError:
        return False


if __name__ == "__main__":
    sys.exit(main())
