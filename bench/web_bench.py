"""Figures for the browser site, in headless Chromium on loopback:

- what the game page and the converter page transfer, as served and
  gzip-compressed, against the 1.5 MB budget;
- the time from navigation to the first title screen drawn (the canvas shows
  the title's yellow), against the time an empty page takes to load;
- the main thread's busy time while the title waits for Space, and during
  an attempt (the swordsman standing, the leaf falling, the lamps
  flickering), from the DevTools protocol's TaskDuration over a stretch of
  wall time, against an empty page idling as long.

    web_bench.py SITE_DIR [--runs N] [--idle SECONDS]

Figures, not tests: nothing here fails on a slow machine."""

import argparse
import os
import shutil
import statistics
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()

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


if __name__ == "__main__":
    main()
