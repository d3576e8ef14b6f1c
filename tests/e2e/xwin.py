"""Small helpers for driving real X11 windows in tests: find, inspect,
screenshot, press keys, and send the close request a window manager sends."""

import contextlib
import os
import subprocess
import tempfile
import time

from PIL import Image
from Xlib import X, display, protocol


def wait_for(what, condition, timeout=10.0, interval=0.05):
    """condition()'s first true value within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not within {timeout} s")
        time.sleep(interval)


def find_window(classname, timeout=15.0):
    """The id of the first mapped window of that WM_CLASS name."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname],
                             capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.1)
    raise AssertionError(f"no visible window of class {classname!r} within {timeout} s")


@contextlib.contextmanager
def connection():
    """A connection to the X server that waits, before it closes, until the
    server has handled every request sent on it: a close can otherwise lose
    requests still in flight on a busy machine."""
    d = display.Display()
    try:
        yield d
    finally:
        d.sync()
        d.close()


def visible(classname):
    """Whether a mapped window of that WM_CLASS name exists now."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", classname],
                         capture_output=True, text=True).stdout
    return bool(out.split())


def caption(wid):
    with connection() as d:
        w = d.create_resource_object("window", wid)
        prop = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
    return prop.value.decode("utf-8") if prop else None


def icon_sizes(wid):
    """The (width, height) of each image in the window's _NET_WM_ICON."""
    with connection() as d:
        w = d.create_resource_object("window", wid)
        prop = w.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    sizes, data = [], list(prop.value) if prop else []
    while len(data) >= 2:
        sizes.append((data[0], data[1]))
        data = data[2 + data[0] * data[1]:]
    return sizes


def size(wid):
    with connection() as d:
        g = d.create_resource_object("window", wid).get_geometry()
    return g.width, g.height


def screenshot(wid, path=None):
    """The window's pixels as an RGB image (import gives palette PNGs)."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "shot.png")
        subprocess.run(["import", "-window", str(wid), raw], check=True, capture_output=True)
        img = Image.open(raw).convert("RGB")
        img.load()
    if path:
        img.save(path)
    return img


def count_pixels(img, box, pred):
    """Pixels of img in box = (x0, y0, x1, y1), ends excluded, for which pred holds."""
    x0, y0, x1, y1 = box
    px = img.load()
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pred(px[x, y]))


def is_yellow(p):
    return p[0] > 200 and p[1] > 200 and p[2] < 60


def wm_class(wid):
    """The window's WM_CLASS as (instance, class)."""
    with connection() as d:
        cls = d.create_resource_object("window", wid).get_wm_class()
    return cls


def focus(wid):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], check=True)


def key(action, name):
    """action: keydown, keyup or key."""
    subprocess.run(["xdotool", action, name], check=True)


def press_space(until, timeout=10.0):
    """A press and release of Space, then the wait until until() holds. The
    game takes a press only once it waits for one, so the screen a press
    leads to must be seen whole before the next press."""
    key("key", "space")
    deadline = time.monotonic() + timeout
    while not until():
        if time.monotonic() > deadline:
            raise AssertionError(f"Space did not lead on within {timeout} s")
        time.sleep(0.05)


# The game's screens in its window at zoom 1, the display at (10, 10). Each
# column of text is one present, so a column's ink means it is all there.
def _in_display(img, box, pred):
    x0, y0, x1, y1 = box
    return count_pixels(img, (10 + x0, 10 + y0, 10 + x1, 10 + y1), pred)


def is_white(p):
    return min(p) > 200


def is_orange(p):
    return p[0] > 200 and 30 < p[1] < 120 and p[2] < 60


def night_shown(img):
    """The night screen, its heading and the prompt's last column drawn."""
    return (_in_display(img, (229, 0, 255, 100), is_orange) > 100 and
            _in_display(img, (171, 0, 183, 208), is_white) > 100)


def attempt_shown(img):
    """An attempt's first frame: the player at the street's right end."""
    return _in_display(img, (224, 159, 255, 191), lambda p: p != (0, 0, 0)) > 50


def shows(wid, screen):
    """A condition for press_space: the window shows that screen."""
    return lambda: screen(screenshot(wid))


def type_text(text):
    """Types text key by key. Characters the keyboard map lacks are bound
    to spare keycodes first, all at once: xdotool would otherwise rebind one
    keycode for each in turn, and a client that reads the map only after
    the next rebinding (Qt does, on a busy machine) takes the key for
    another character."""
    _bind_missing(text)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def _bind_missing(text):
    with connection() as d:
        first = d.display.info.min_keycode
        rows = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
        mapped = {keysym for row in rows for keysym in row}
        # Latin-1 keysyms are their code points; others are 0x1000000 above.
        wanted = [k for k in dict.fromkeys(ord(c) if ord(c) < 0x100 else 0x1000000 + ord(c) for c in text)
                  if k not in mapped]
        spare = [first + i for i, row in enumerate(rows) if not any(row)]
        if len(wanted) > len(spare):
            raise AssertionError(f"{len(wanted)} characters to bind, {len(spare)} spare keycodes")
        for keycode, keysym in zip(spare, wanted):
            d.change_keyboard_mapping(keycode, [[keysym]])


def close_request(wid):
    """WM_DELETE_WINDOW, as a window manager sends it for the close box."""
    with connection() as d:
        w = d.create_resource_object("window", wid)
        ev = protocol.event.ClientMessage(
            window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
            data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        w.send_event(ev, event_mask=X.NoEventMask)


def _to_window_manager(d, wid, message, data):
    """A client message about wid to the root window, as pagers send them."""
    root = d.screen().root
    ev = protocol.event.ClientMessage(window=d.create_resource_object("window", wid),
                                      client_type=d.intern_atom(message), data=(32, data + [0] * (5 - len(data))))
    root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)


def minimise(wid):
    """Asks the window manager to iconify the window (WM_CHANGE_STATE)."""
    with connection() as d:
        _to_window_manager(d, wid, "WM_CHANGE_STATE", [3])  # IconicState


def start_openbox():
    """openbox, once it manages windows; the caller kills and waits for it."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("openbox managing windows", _frames_a_probe_window)
    except BaseException:
        wm.kill()
        wm.wait()
        raise
    return wm


def _frames_a_probe_window():
    """Whether the window manager frames a window mapped now. openbox claims
    the screen before it handles map requests, and one sent too early is
    lost."""
    with connection() as d:
        w = d.screen().root.create_window(0, 0, 8, 8, 0, X.CopyFromParent, event_mask=X.StructureNotifyMask)
        w.map()
        d.sync()
        deadline = time.monotonic() + 0.3
        framed = False
        while not framed and time.monotonic() < deadline:
            while d.pending_events() and not framed:
                framed = d.next_event().type == X.ReparentNotify
            time.sleep(0.02)
        w.destroy()
    return framed


def activate(wid):
    """Asks the window manager to show and focus the window, as a taskbar
    does (_NET_ACTIVE_WINDOW from a pager)."""
    with connection() as d:
        _to_window_manager(d, wid, "_NET_ACTIVE_WINDOW", [2, X.CurrentTime])


def viewable(wid):
    with connection() as d:
        return d.create_resource_object("window", wid).get_attributes().map_state == X.IsViewable


def wait_exit(proc, timeout):
    """Seconds until the process ended, or AssertionError."""
    start = time.monotonic()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise AssertionError(f"process still running after {timeout} s")
    return time.monotonic() - start
