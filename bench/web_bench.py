"""Figures for the browser site, in headless Chromium on loopback:

- what the game page and the converter page transfer, as served and
  gzip-compressed, against the 1.5 MB budget;
- the time from navigation to the first title screen drawn (the canvas shows
  the title's yellow), against the time an empty page takes to load;
- the main thread's busy time while the title waits for Space, and during
  an attempt (the swordsman standing, the leaf falling, the lamps
  flickering), from the DevTools protocol's TaskDuration over a stretch of
  wall time, against an empty page idling as long.

And the site's goals, served as a host serves it (scripts/serve-web:
compressed, with cache lifetimes), each printed with met or NOT MET:

- Lighthouse 12's scores, mobile preset (npm's lighthouse@12, installed
  into LIGHTHOUSE_DIR, build-web/lighthouse, on first use);
- the first visit with an empty cache, everything the worker keeps
  included, against the compressed site;
- on a 1.6 Mbit/s, 150 ms link, the title's picture on screen and the game
  playable, against the page's compressed bytes over the bandwidth;
- the main thread's timer wake-ups while the title waits for Space.

    web_bench.py SITE_DIR [--runs N] [--idle SECONDS] [--lighthouse-dir DIR]

Figures, not tests: nothing here fails on a slow machine."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

BUDGET = 1.5e6  # bytes, the game page with its subset font
GAME = "index.html?seed=1"
YELLOW = (255, 255, 0)

# Installed before the page's own scripts: every frame, look for the title's
# yellow on the game's canvas and note when it first shows, in ms from the
# start of navigation (performance.now()'s origin).
TITLE_WATCH = """
(() => {
  window.titleAt = null;
  const copy = document.createElement('canvas');
  function look() {
    const c = document.getElementById('canvas') || document.querySelector('canvas');
    if (c && c.width && c.height) {
      copy.width = c.width; copy.height = c.height;
      const g = copy.getContext('2d', {willReadFrequently: true});
      g.drawImage(c, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 0 && ++n >= 50) {
          titleAt = performance.now();
          return;
        }
    }
    requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})();
"""

EMPTY_PAGE = "<!doctype html><meta charset=utf-8><title>empty</title>"


def kb(n):
    return f"{n / 1000:,.1f} kB"


def has_title(browser):
    pixels = browser.canvas("#canvas") or browser.canvas()
    return pixels is not None and pixels.count(lambda c: c == YELLOW) >= 50


def numoji_ready(browser):
    return browser.evaluate("document.getElementById('Form1').classList.contains('ready')")


def empty_ready(browser):
    return browser.evaluate("document.readyState === 'complete'")


def transfer(site, page, ready):
    """Files, bytes and gzipped bytes served for one fresh load of page,
    counted once ready(browser) holds, and the files themselves."""
    with cdp.StaticServer(site) as server, cdp.Chromium() as browser:
        # The page alone: the offline copy its service worker fetches once
        # the page is up is no part of loading it.
        browser.add_init_script("if (navigator.serviceWorker) navigator.serviceWorker.register ="
                                " () => new Promise(() => {});")
        browser.navigate(server.url(page))
        browser.wait_for(lambda: ready(browser), timeout=30, what=f"{page} to be ready")
        # Anything the page fetched late (the font, say) is counted too.
        browser.wait_for("performance.getEntriesByType('resource').every(r => r.responseEnd > 0)", timeout=30)
        return server.transfer(), sorted(server.served, key=lambda s: -s[1])


def load_times(site, runs):
    """Median and fastest ms from navigation to the title, and to an empty
    page's load event, each in a browser of its own."""
    title, empty = [], []
    for _ in range(runs):
        with cdp.StaticServer(site) as server, cdp.Chromium() as browser:
            browser.add_init_script(TITLE_WATCH)
            browser.navigate(server.url(GAME))
            title.append(browser.wait_for("titleAt", timeout=30, what="the title's yellow"))
        with cdp.StaticServer(site) as server, cdp.Chromium() as browser:
            browser.navigate(server.url("bench-empty.html"))
            empty.append(browser.evaluate("performance.getEntriesByType('navigation')[0].loadEventEnd"))
    return (statistics.median(title), min(title)), (statistics.median(empty), min(empty))


SWORDSMAN_BLUE = (60, 92, 176)


def in_attempt(browser):
    pixels = browser.canvas("#screen")
    return pixels is not None and pixels.count(lambda c: c == SWORDSMAN_BLUE) > 20


def start_attempt(browser):
    """From the title through the first night's screen to its attempt."""
    browser.press("Space")
    browser.wait_for(lambda: not has_title(browser), timeout=10, interval=0.05, what="the first night")
    browser.press("Space")
    browser.wait_for(lambda: in_attempt(browser), timeout=10, interval=0.05, what="the attempt")


def busy(site, page, ready, seconds, then=None, still=None):
    """Main-thread task time as a share of wall time over `seconds`, once
    ready(browser) holds (and then(browser) has run); and whether
    still(browser), by default ready, holds at the end."""
    with cdp.StaticServer(site) as server, cdp.Chromium() as browser:
        browser.navigate(server.url(page))
        browser.wait_for(lambda: ready(browser), timeout=30, interval=0.1, what=f"{page} to be ready")
        if then:
            then(browser)
        ready = still or ready
        before = browser.metrics()
        # The measurement is this stretch of wall time itself.
        time.sleep(seconds)
        after = browser.metrics()
        share = (after["TaskDuration"] - before["TaskDuration"]) / (after["Timestamp"] - before["Timestamp"])
        return share, bool(ready(browser))


# The slow link of the goals: 1.6 Mbit/s down and up, 150 ms each way.
SLOW = {"offline": False, "latency": 150, "downloadThroughput": 200_000, "uploadThroughput": 200_000}

# Installed before the page's scripts: when the title's picture is first on
# screen and when the game itself shows (ms from navigation), and every
# timer or frame callback that runs once `counting` is set.
GOAL_WATCH = """
(() => {
  window.benchTimes = {};
  (function look() {
    const t = document.getElementById('title'), form = document.getElementById('form');
    if (!benchTimes.picture && t && form && !form.hidden && t.complete && t.naturalWidth > 0)
      benchTimes.picture = performance.now();
    if (!benchTimes.playable && document.body && document.body.classList.contains('playing'))
      benchTimes.playable = performance.now();
    if (!benchTimes.playable) requestAnimationFrame(look);
  })();
  window.wakeups = 0;
  window.counting = false;
  const counted = (cb) => function (...a) { if (counting) ++wakeups; return cb.apply(this, a); };
  for (const name of ['setTimeout', 'setInterval']) {
    const timer = window[name];
    window[name] = function (cb, ...rest) { return timer.call(this, typeof cb === 'function' ? counted(cb) : cb, ...rest); };
  }
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (cb) => frame(counted(cb));
})();
"""


def verdict(met):
    return "met" if met else "NOT MET"


def compressed_site(site, encodings):
    """The bytes of the site's files as they travel to a browser that was
    sent `encodings` (brotli if it asked for it, else gzip)."""
    suffix = ".br" if "br" in encodings else ".gz"
    total = 0
    for name in os.listdir(site):
        if name.endswith((".gz", ".br")) or name.startswith("bench-"):
            continue
        path = os.path.join(site, name)
        total += os.path.getsize(path + suffix if os.path.exists(path + suffix) else path)
    return total


def first_visit(site):
    """Bytes sent for a first visit with an empty cache, until the worker
    has kept the whole site."""
    with cdp.StaticServer(site, as_host=True) as server, cdp.Chromium() as browser:
        browser.navigate(server.url(GAME))
        browser.wait_for("document.body.classList.contains('playing')", timeout=60, what="the game")
        browser.wait_for("navigator.serviceWorker.controller !== null", timeout=60, what="the service worker")
        browser.wait_for("navigator.serviceWorker.getRegistration().then(r => window.settled = !!r && !r.installing)"
                         " && window.settled", timeout=60, what="the worker to settle")
        return server.transfer()[1], server.encodings


def slow_link(site):
    """ms from navigation to the title's picture and to the game, and the
    bytes sent by then, over the slow link."""
    with cdp.StaticServer(site, as_host=True) as server, cdp.Chromium() as browser:
        browser.add_init_script(GOAL_WATCH)
        browser.send("Network.enable")
        browser.send("Network.setCacheDisabled", {"cacheDisabled": True})
        browser.send("Network.emulateNetworkConditions", SLOW)
        browser.send("Page.navigate", {"url": server.url(GAME)})
        times = browser.wait_for("benchTimes.playable && benchTimes", timeout=120, what="the game over the slow link")
        return times["picture"], times["playable"], server.transfer()[1]


def wakeups(site, seconds):
    with cdp.StaticServer(site, as_host=True) as server, cdp.Chromium() as browser:
        browser.add_init_script(GOAL_WATCH)
        browser.navigate(server.url(GAME))
        browser.wait_for(lambda: has_title(browser), timeout=60, what="the title")
        # Once the worker has installed, which wakes the page itself.
        browser.wait_for("navigator.serviceWorker.controller !== null", timeout=60, what="the service worker")
        browser.evaluate("counting = true")
        time.sleep(seconds)
        return browser.evaluate("counting = false, wakeups")


def lighthouse(site, folder):
    """{category: score out of 100} from Lighthouse's mobile preset, or a
    reason it could not run."""
    binary = os.path.join(folder, "node_modules", ".bin", "lighthouse")
    if not os.path.exists(binary):
        os.makedirs(folder, exist_ok=True)
        print(f"  (installing lighthouse@12 into {folder})", flush=True)
        done = subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", folder, "lighthouse@12"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0 or not os.path.exists(binary):
            return f"npm could not install lighthouse@12: {done.stderr.strip().splitlines()[-1:]}"
    with cdp.StaticServer(site, as_host=True) as server, tempfile.TemporaryDirectory(prefix="lighthouse-") as tmp:
        report = os.path.join(tmp, "report.json")
        flags = "--headless=new --disable-gpu" + (" --no-sandbox" if os.geteuid() == 0 else "")
        done = subprocess.run([binary, server.url(GAME), "--quiet", "--output=json", f"--output-path={report}",
                               "--only-categories=performance,accessibility,best-practices,seo",
                               f"--chrome-flags={flags}"],
                              env=dict(os.environ, CHROME_PATH=cdp.CHROMIUM, HOME=tmp),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=600)
        if done.returncode != 0 or not os.path.exists(report):
            return f"lighthouse failed: {done.stderr.strip().splitlines()[-1:]}"
        with open(report) as f:
            data = json.load(f)
    scores = {key: round(100 * (c["score"] or 0)) for key, c in data["categories"].items()}
    failing = sorted(f"{key}: {a['title']}" for key, c in data["categories"].items() for ref in c["auditRefs"]
                     if ref["weight"] > 0 for a in [data["audits"][ref["id"]]]
                     if a["score"] is not None and a["score"] < 1)
    return scores, failing


def goals(site, args):
    print()
    print("Goals, the site served as a host serves it (scripts/serve-web):")
    result = lighthouse(site, args.lighthouse_dir)
    if isinstance(result, str):
        print(f"  Lighthouse: {result} (NOT MET)")
    else:
        scores, failing = result
        for key, goal in (("performance", 95), ("accessibility", 100), ("best-practices", 100), ("seo", 100)):
            print(f"  Lighthouse {key}: {scores.get(key)} (goal {goal}) {verdict(scores.get(key, 0) >= goal)}")
        for audit in failing:
            print(f"    below full marks: {audit}")

    sent, encodings = first_visit(site)
    whole = compressed_site(site, encodings)
    how = "brotli" if "br" in encodings else "gzip"
    print(f"  First visit, empty cache, until the worker has the site: {kb(sent)} for a compressed site ({how}) "
          f"of {kb(whole)}, {sent / whole:.2f} times (goal at most 1.05) {verdict(sent <= 1.05 * whole)}")

    picture, playable, page_bytes = slow_link(site)
    allowed = 1.1 * whole / SLOW["downloadThroughput"] * 1000 + 4 * SLOW["latency"]
    print(f"  1.6 Mbit/s, 150 ms: the title's picture at {picture:.0f} ms (goal at most 1500 ms) {verdict(picture <= 1500)}")
    print(f"  1.6 Mbit/s, 150 ms: playable at {playable:.0f} ms (goal at most 1.1 x the compressed site over the "
          f"bandwidth + 4 round trips = {allowed:.0f} ms) {verdict(playable <= allowed)}; the page itself "
          f"{kb(page_bytes)}, whose own bound would be {1.1 * page_bytes / SLOW['downloadThroughput'] * 1000 + 4 * SLOW['latency']:.0f} ms")

    woken = wakeups(site, args.idle)
    print(f"  Main thread while the title waits: {woken} timer wake-ups in {args.idle:g} s (goal 0) {verdict(woken == 0)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--lighthouse-dir", default=os.environ.get("LIGHTHOUSE_DIR", "build-web/lighthouse"))
    args = parser.parse_args()
    args.lighthouse_dir = os.path.abspath(args.lighthouse_dir)

    work = tempfile.mkdtemp(prefix="web-bench-")
    try:
        site = os.path.join(work, "site")
        shutil.copytree(args.site, site)
        with open(os.path.join(site, "bench-empty.html"), "w") as f:
            f.write(EMPTY_PAGE)
        report(site, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def report(site, args):
    game = os.path.exists(os.path.join(site, "index.html"))
    print(f"Browser site {os.path.abspath(args.site)}; {cdp.CHROMIUM} headless")
    print()
    print("Transfer, one fresh load (no cache):")
    for name, page, ready, budget in (("game", GAME, has_title, BUDGET), ("converter", "numoji.html", numoji_ready, None)):
        if not os.path.exists(os.path.join(site, page.split("?")[0])):
            print(f"  {name:9}  {page}: not built")
            continue
        (files, size, packed), served = transfer(site, page, ready)
        line = f"  {name:9}  {files} files, {kb(size)} as served, {kb(packed)} gzip-compressed"
        if budget:
            line += f"; {size / budget:.0%} of the {budget / 1e6:.1f} MB budget"
        print(line)
        for path, n, z in served:
            print(f"             {path.split('?')[0]:30} {kb(n):>10} {kb(z):>10}")
    if not game:
        return

    print()
    (title_median, title_min), (empty_median, _) = load_times(site, args.runs)
    print(f"Navigation to the first title screen drawn ({args.runs} runs): median {title_median:.0f} ms, "
          f"fastest {title_min:.0f} ms")
    print(f"  baseline, an empty page to its load event: median {empty_median:.0f} ms "
          f"(the title takes {title_median / max(empty_median, 1):.1f} times as long)")

    print()
    share, still = busy(site, GAME, has_title, args.idle)
    print(f"Main thread busy while the title waits for Space, over {args.idle:g} s: {share:.2%} of wall time"
          + ("" if still else " (the title did not stay up: this figure is not the title's)"))
    # An attempt lasts until the leaf lands, about ten seconds unplayed.
    seconds = min(args.idle, 5.0)
    attempt, still = busy(site, GAME, has_title, seconds, then=start_attempt, still=in_attempt)
    print(f"Main thread busy during an attempt, over {seconds:g} s: {attempt:.2%} of wall time (goal under 2%)"
          + ("" if still else " (the attempt ended early: this figure is not the attempt's alone)"))
    idle, _ = busy(site, "bench-empty.html", empty_ready, args.idle)
    print(f"  baseline, an empty page over {args.idle:g} s: {idle:.2%}")

    goals(site, args)


if __name__ == "__main__":
    main()
