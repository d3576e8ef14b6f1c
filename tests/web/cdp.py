"""Drives Debian's headless Chromium through the DevTools protocol, against
a folder served on loopback, for the browser tests and the web benchmark.

    with cdp.StaticServer(site) as server, cdp.Chromium() as browser:
        browser.navigate(server.url("index.html"))
        browser.wait_for("document.title === '漢数字'")
        browser.press("Enter")

Every wait polls a condition until a deadline; nothing sleeps blindly.
Closing (or the end of the with block, also on an exception) ends the
browser and every process it started, and removes its profile."""

import base64
import ctypes
import functools
import gzip
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import websocket  # Debian's python3-websocket

CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")


class TimeoutError(AssertionError):
    """A condition that never came true; an AssertionError so that a test
    reports it as a failure."""


def poll(condition, timeout, what, interval=0.02):
    """Calls condition() until it returns something true, and returns that.
    Raises TimeoutError naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class _Recording:
    def copyfile(self, source, outputfile):
        # Counted before it is sent: once the browser has it, a test may
        # ask for the count at once.
        data = source.read()
        self.server.record(self.path, data, getattr(self, "encoding", None))
        try:
            outputfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the page went away, or a test cut the connection

    def log_message(self, *args):
        pass


def _host_handler():
    """scripts/serve-web's handler: compressed files, cache lifetimes."""
    import importlib.machinery
    import importlib.util
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "serve-web")
    loader = importlib.machinery.SourceFileLoader("serve_web", path)
    spec = importlib.util.spec_from_loader("serve_web", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return type("HostHandler", (_Recording, module.Handler), {})


class _Handler(_Recording, http.server.SimpleHTTPRequestHandler):
    # Browsers refuse to compile streamed wasm served as anything else.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".css": "text/css",
        ".json": "application/json",
        ".svg": "image/svg+xml",
        ".ttf": "font/ttf",
        ".otf": "font/otf",
        ".woff2": "font/woff2",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        # Each run loads what is on disk now.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class StaticServer:
    """Serves `root` on 127.0.0.1 at a free port, in a thread. Records every
    file sent (path, bytes) in `served`, for measuring a page's transfer.
    Nothing is cached; as_host serves as scripts/serve-web does instead
    (compressed files, cache lifetimes)."""

    def __init__(self, root, as_host=False):
        self.root = os.path.abspath(root)
        handler = functools.partial(_host_handler() if as_host else _Handler, directory=self.root)
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._httpd.daemon_threads = True
        self._lock = threading.Lock()
        self.served = []
        self.encodings = set()  # the Content-Encodings sent (as_host)
        self._httpd.record = self._record
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def _record(self, path, data, encoding=None):
        with self._lock:
            self.served.append((path, len(data), len(gzip.compress(data, 9))))
            if encoding:
                self.encodings.add(encoding)

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path.lstrip('/')}"

    def transfer(self):
        """(files, bytes, gzip-compressed bytes) served so far."""
        with self._lock:
            return (len(self.served), sum(s[1] for s in self.served), sum(s[2] for s in self.served))

    def reset(self):
        with self._lock:
            self.served.clear()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Pixels:
    """RGBA pixels read back from a canvas, row by row."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def at(self, x, y):
        i = 4 * (y * self.width + x)
        return tuple(self.data[i:i + 4])

    def rgb(self, x, y):
        return self.at(x, y)[:3]

    def count(self, test, box=None):
        """How many pixels in box (x0, y0, x1, y1; exclusive; default all)
        have test((r, g, b)) true."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        n = 0
        for y in range(y0, y1):
            row = 4 * y * self.width
            for x in range(x0, x1):
                i = row + 4 * x
                if test((self.data[i], self.data[i + 1], self.data[i + 2])):
                    n += 1
        return n


# Named keys: key, code, Windows virtual key code, text typed.
_KEYS = {
    "Space": (" ", "Space", 32, " "),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Escape": ("Escape", "Escape", 27, None),
    "Tab": ("Tab", "Tab", 9, None),
    "Backspace": ("Backspace", "Backspace", 8, None),
    "Delete": ("Delete", "Delete", 46, None),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, None),
    "ArrowUp": ("ArrowUp", "ArrowUp", 38, None),
    "ArrowRight": ("ArrowRight", "ArrowRight", 39, None),
    "ArrowDown": ("ArrowDown", "ArrowDown", 40, None),
    "Home": ("Home", "Home", 36, None),
    "End": ("End", "End", 35, None),
}
_PUNCTUATION = {
    ".": ("Period", 190), ",": ("Comma", 188), "-": ("Minus", 189),
    "+": ("Equal", 187), "=": ("Equal", 187), "/": ("Slash", 191),
}

ALT, CTRL, META, SHIFT = 1, 2, 4, 8


def key_fields(name):
    """The protocol's fields for a named key or one printable character."""
    if name in _KEYS:
        key, code, vk, text = _KEYS[name]
    elif len(name) == 1 and name.isascii():
        key, text = name, name
        if name.isdigit():
            code, vk = "Digit" + name, ord(name)
        elif name.isalpha():
            code, vk = "Key" + name.upper(), ord(name.upper())
        elif name == " ":
            code, vk = "Space", 32
        elif name in _PUNCTUATION:
            code, vk = _PUNCTUATION[name]
        else:
            raise ValueError(f"no key for {name!r}")
    else:
        raise ValueError(f"no key named {name!r}")
    fields = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk}
    if text is not None:
        fields["text"] = fields["unmodifiedText"] = text
    return fields


def _set_parent_death_signal():
    # If this process dies without closing (killed by a test runner's
    # timeout), the kernel kills the browser too.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _group_members(group):
    """Running processes (not zombies) of a process group."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # After the command: state, parent, process group.
        if fields[0] != b"Z" and int(fields[2]) == group:
            found.append(int(entry))
    return found


class Chromium:
    """One headless Chromium with one page, in its own process group and
    temporary profile. Methods act on that page."""

    def __init__(self, width=1280, height=800, args=(), timeout=30):
        self.timeout = timeout
        self.events = []
        self.console = []
        self._next_id = 0
        self._ws = None
        self._proc = None
        self._profile = tempfile.mkdtemp(prefix="cdp-profile-")
        self._log_path = os.path.join(self._profile, "chromium.log")
        try:
            self._launch(width, height, args)
        except BaseException:
            self.close()
            raise

    def _launch(self, width, height, args):
        flags = [
            "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions",
            "--disable-default-apps", "--password-store=basic", "--use-mock-keychain",
            "--mute-audio", "--autoplay-policy=no-user-gesture-required",
            # Timers of a hidden or unfocused headless page must run as in a
            # foreground tab, or waits and measurements drift.
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            # A container's /dev/shm is small; shared memory goes to /tmp.
            "--disable-dev-shm-usage",
            f"--user-data-dir={self._profile}", "--remote-debugging-port=0",
            f"--window-size={width},{height}",
        ]
        if os.geteuid() == 0:
            # The sandbox refuses to run as root.
            flags.append("--no-sandbox")
        flags += list(args)
        self._log = open(self._log_path, "wb")
        # The crash handler keeps its database under the configuration
        # folder: this one is the profile's, so nothing lands in $HOME.
        env = dict(os.environ, XDG_CONFIG_HOME=self._profile, XDG_CACHE_HOME=self._profile)
        self._proc = subprocess.Popen([CHROMIUM, *flags, "about:blank"], env=env, stdin=subprocess.DEVNULL,
                                      stdout=self._log, stderr=self._log, start_new_session=True,
                                      preexec_fn=_set_parent_death_signal)

        port_file = os.path.join(self._profile, "DevToolsActivePort")

        def ready():
            if self._proc.poll() is not None:
                raise RuntimeError(f"chromium exited with status {self._proc.returncode}:\n{self.log_tail()}")
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
            except FileNotFoundError:
                return None
            return lines if len(lines) >= 2 and lines[1] else None

        port, path = poll(ready, self.timeout, "chromium's DevTools port")[:2]
        self._ws = websocket.create_connection(f"ws://127.0.0.1:{port}{path}", suppress_origin=True,
                                               timeout=self.timeout)
        target = self._call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self._session = self._call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Performance"):
            self.send(f"{domain}.enable")
        # The window's size is only a hint to headless Chromium; the
        # viewport is fixed here.
        self.set_viewport(width, height)

    def log_tail(self, lines=30):
        try:
            with open(self._log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    # The protocol.

    def _receive(self, timeout):
        self._ws.settimeout(max(timeout, 0.001))
        try:
            message = json.loads(self._ws.recv())
        except websocket.WebSocketTimeoutException:
            return None
        if "method" in message:
            self._note_event(message)
        return message

    def _note_event(self, message):
        method, params = message["method"], message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append(f"console.{params.get('type')}: {text}")
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.console.append("exception: " + details.get("exception", {}).get("description",
                                                                                   details.get("text", "")))
        self.events.append(message)

    def _call(self, method, params=None, session=None, timeout=None):
        self._next_id += 1
        call_id = self._next_id
        message = {"id": call_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._ws.send(json.dumps(message))
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"no answer to {method} within {timeout or self.timeout} s")
            reply = self._receive(remaining)
            if reply and reply.get("id") == call_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error'].get('message')} {reply['error'].get('data', '')}")
                return reply.get("result", {})

    def send(self, method, params=None, timeout=None):
        """One protocol command to the page; returns its result."""
        return self._call(method, params, self._session, timeout)

    def wait_event(self, method, timeout=None, since=0):
        """The first event named `method` at or after index `since` of
        `events`, waiting for it to come."""
        timeout = timeout or self.timeout
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events[since:]:
                if event["method"] == method:
                    return event.get("params", {})
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"no {method} within {timeout} s")
            self._receive(remaining)

    def _drain(self):
        while self._receive(0.001):
            pass

    # The page.

    def navigate(self, url, timeout=None):
        """Loads url and waits for its load event."""
        mark = len(self.events)
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise RuntimeError(f"cannot load {url}: {result['errorText']}")
        self.wait_event("Page.loadEventFired", timeout, since=mark)

    def add_init_script(self, source):
        """Runs source in every document this page loads from now on, before
        the document's own scripts (for spies on browser APIs)."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def platform_fonts(self, selector):
        """The fonts that drew the text of the first element matching
        selector: a list of (family, glyph count)."""
        self.send("DOM.enable")
        self.send("CSS.enable")
        root = self.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        fonts = self.send("CSS.getPlatformFontsForNode", {"nodeId": node})["fonts"]
        return [(f["familyName"], f["glyphCount"]) for f in fonts]

    def evaluate(self, expression, await_promise=False):
        """The value of a JavaScript expression (JSON-able values only).
        An exception in the page raises RuntimeError with its message."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise, "userGesture": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise RuntimeError(f"{expression!r} threw: "
                               + details.get("exception", {}).get("description", details.get("text", "")))
        return result["result"].get("value")

    def wait_for(self, condition, timeout=10, what=None, interval=0.02):
        """Polls until condition is true and returns its value: a JavaScript
        expression, or a Python callable taking no arguments."""
        if isinstance(condition, str):
            expression = condition

            def condition():
                try:
                    return self.evaluate(expression)
                except RuntimeError as e:
                    # The page is between two documents (a reload): ask the
                    # next one.
                    if "context" in str(e).lower() or "navigated" in str(e).lower():
                        return None
                    raise
            what = what or expression
        value = poll(lambda: (self._drain(), condition())[1], timeout, what or "condition", interval)
        return value

    # Input.

    def key_down(self, name, modifiers=0, commands=None):
        fields = key_fields(name)
        params = {"type": "keyDown" if "text" in fields else "rawKeyDown", "modifiers": modifiers, **fields}
        if modifiers & (CTRL | ALT | META):
            # A shortcut types nothing.
            params.pop("text", None)
            params.pop("unmodifiedText", None)
            params["type"] = "rawKeyDown"
        if commands:
            params["commands"] = commands
        self.send("Input.dispatchKeyEvent", params)

    def key_up(self, name, modifiers=0):
        fields = key_fields(name)
        fields.pop("text", None)
        fields.pop("unmodifiedText", None)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "modifiers": modifiers, **fields})

    def press(self, name, modifiers=0, commands=None):
        self.key_down(name, modifiers, commands)
        self.key_up(name, modifiers)

    def select_all(self):
        """Ctrl+A, as a user selects the text of a focused box."""
        self.press("a", CTRL, commands=["selectAll"])

    def type_text(self, text):
        """Types each character as its own key press."""
        for ch in text:
            self.press(ch)

    def dispatch_key(self, **params):
        """A raw Input.dispatchKeyEvent, for what the named keys do not cover
        (an input method's key code 229, for instance)."""
        self.send("Input.dispatchKeyEvent", params)

    def ime_compose(self, text, selection=None):
        """Sets the input method's composition (uncommitted) text."""
        start, end = selection if selection else (len(text), len(text))
        self.send("Input.imeSetComposition", {"text": text, "selectionStart": start, "selectionEnd": end})

    def insert_text(self, text):
        """Commits text as an input method does, ending any composition."""
        self.send("Input.insertText", {"text": text})

    def touch(self, kind, points=()):
        """kind is touchStart, touchMove, touchEnd or touchCancel; points
        (x, y) in CSS pixels of the viewport."""
        self.send("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

    def touch_start(self, x, y):
        self.touch("touchStart", [(x, y)])

    def touch_end(self):
        self.touch("touchEnd")

    def tap(self, x, y):
        self.touch_start(x, y)
        self.touch_end()

    def mouse(self, kind, x, y, button="left", clicks=1):
        """kind is mousePressed, mouseReleased or mouseMoved."""
        self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                               "buttons": 1 if kind == "mousePressed" else 0,
                                               "clickCount": clicks})

    def click(self, x, y):
        self.mouse("mouseMoved", x, y, button="none")
        self.mouse("mousePressed", x, y)
        self.mouse("mouseReleased", x, y)

    # The view.

    def set_viewport(self, width, height, scale=1, mobile=False, touch=False):
        """Emulates a screen of width x height CSS pixels at `scale` device
        pixels each; touch adds a touch screen."""
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile,
            "screenWidth": width, "screenHeight": height})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})

    def screenshot(self, path=None):
        """PNG bytes of the viewport in device pixels, also written to path."""
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        if path:
            with open(path, "wb") as f:
                f.write(data)
        return data

    def canvas(self, selector="canvas"):
        """The pixels of a canvas (2D, or WebGL keeping its drawing buffer)."""
        value = self.evaluate(f"""(() => {{
            const c = document.querySelector({json.dumps(selector)});
            if (!c || !c.width || !c.height) return null;
            const copy = document.createElement('canvas');
            copy.width = c.width; copy.height = c.height;
            const g = copy.getContext('2d');
            g.imageSmoothingEnabled = false;
            g.drawImage(c, 0, 0);
            const d = g.getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000)
                s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s)];
        }})()""")
        if value is None:
            return None
        return Pixels(value[0], value[1], base64.b64decode(value[2]))

    def metrics(self):
        """Performance.getMetrics as a dict (TaskDuration, Timestamp in s...)."""
        return {m["name"]: m["value"] for m in self.send("Performance.getMetrics")["metrics"]}

    # Ending.

    def close(self):
        if self._ws is not None:
            try:
                self._call("Browser.close", timeout=5)
            except Exception:
                pass
            try:
                self._ws.close()
            except Exception:
                pass
            self._ws = None
        if self._proc is not None:
            self._end_processes()
            self._proc = None
        if getattr(self, "_log", None):
            self._log.close()
            self._log = None
        shutil.rmtree(self._profile, ignore_errors=True)

    def _end_processes(self):
        # The browser's helpers (zygote, renderers, utility processes) share
        # its process group, and none may outlive it. The browser is left
        # unreaped until the group is killed, so that its id, which names the
        # group, cannot pass to another process in between.
        pid = self._proc.pid

        def exited():
            try:
                return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
            except ChildProcessError:
                return True
        try:
            poll(exited, 5, "chromium to exit")
        except TimeoutError:
            pass
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self._proc.wait()
        # Its helpers are not our children: they are gone once no live
        # process is left in the group.
        poll(lambda: not _group_members(pid), 10, "chromium's helpers to exit")
        # The crash handlers leave the group and the session; they end once
        # the browser has gone, and are known by the profile in their
        # command line.
        try:
            poll(lambda: not self._strays(), 5, "chromium's crash handlers to exit")
        except TimeoutError:
            for stray in self._strays():
                try:
                    os.kill(stray, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def _strays(self):
        """Running processes (not zombies) whose command line names the
        profile."""
        found = []
        needle = self._profile.encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if needle not in f.read():
                        continue
                with open(f"/proc/{entry}/stat", "rb") as f:
                    if f.read().rsplit(b")", 1)[1].split()[0] == b"Z":
                        continue
            except OSError:
                continue
            found.append(int(entry))
        return found

    @property
    def pid(self):
        return self._proc.pid if self._proc else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
