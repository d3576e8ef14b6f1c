"""numoji.html in headless Chromium: the window as it opens, scaled by whole
device pixels on a desktop and on phones; numbers typed and converted on
Enter with a beep; kanji numerals converted to digits; refused input; an
input method whose confirming Enter does not convert; a long paste; and a
clear message when the wasm is missing; the 文章 mode, converting running
text both ways as it is typed, and its copy button.

    numoji_page_test.py SITE_DIR   (the site that `make web` builds)"""

import os
import re
import shutil
import sys
import tempfile

import cdp

# What Text2 says of a paste longer than Text1 takes.
LENGTH_REFUSAL = "1000文字までです"

# Counts the sounds the page starts, without changing them.
BEEP_SPY = """
window.beeps = 0;
const start = AudioScheduledSourceNode.prototype.start;
AudioScheduledSourceNode.prototype.start = function (...args) {
  window.beeps += 1;
  return start.apply(this, args);
};
"""

# Viewport (CSS pixels), device pixels per CSS pixel, and the device pixels
# per window pixel expected: the largest whole number at which the 222 x 73
# window (216 x 49 inside its border and caption) fits.
VIEWPORTS = [
    ("desktop", 1280, 800, 1, False, 5),
    ("phone upright", 390, 844, 3, True, 5),
    ("phone sideways", 844, 390, 3, True, 11),
    ("phone at 2.625", 412, 915, 2.625, True, 4),
    ("window smaller than the form", 200, 60, 1, False, 1),
]

# Boxes in window pixels, relative to the client area: twips / 15.
CLIENT = (216, 49)
TEXT1 = (8, 8, 81, 18)
TEXT2 = (96, 8, 113, 33)


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("ok:", what)


def open_page(browser, server):
    browser.navigate(server.url("numoji.html"))
    browser.wait_for("document.getElementById('Form1').classList.contains('ready')", what="the form to be laid out")


def enter(browser):
    browser.press("Enter")


def text2_after_enter(browser, before):
    """Presses Enter and waits for Text2 to change from `before`."""
    enter(browser)
    return browser.wait_for(f"Text2.value !== {before!r} && Text2.value", what="Text2 to change")


def geometry(browser):
    return browser.evaluate("""(() => {
        const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
        return {client: box(client), text1: box(Text1), text2: box(Text2), ratio: devicePixelRatio,
                form: box(Form1), view: [document.documentElement.clientWidth, document.documentElement.clientHeight]};
    })()""")


def test_opening(browser, server):
    browser.set_viewport(1280, 800)
    open_page(browser, server)
    state = browser.evaluate("""[document.title, caption.textContent, document.activeElement.id, Text1.value,
        getComputedStyle(Text1).textAlign, Text1.selectionStart, Text2.value, Text2.wrap,
        getComputedStyle(Text2).overflowX, getComputedStyle(Text2).whiteSpace]""")
    check(state[:3] == ["漢数字", "漢数字", "Text1"], f"title and caption are 漢数字, Text1 has the focus ({state[:3]})")
    check(state[3:6] == ["1", "right", 1], f"Text1 holds a right-aligned 1, typing goes on after it ({state[3:6]})")
    check(state[6:] == ["Text2", "off", "scroll", "pre"],
          f"Text2 holds Text2 on one line that scrolls sideways ({state[6:]})")


def near(a, b):
    """Equal within a tenth of a device pixel: layout keeps lengths in 64ths
    of a CSS pixel."""
    return all(abs(x - y) < 0.1 for x, y in zip(a, b))


def test_scaling(browser, server):
    for name, width, height, ratio, touch, zoom in VIEWPORTS:
        browser.set_viewport(width, height, scale=ratio, mobile=touch, touch=touch)
        open_page(browser, server)
        g = geometry(browser)

        def device(box):
            return [v * ratio for v in box]

        client = device(g["client"])
        want = {"client": [v * zoom for v in CLIENT]}
        got = {"client": client[2:]}
        for key, box in (("text1", TEXT1), ("text2", TEXT2)):
            x, y, w, h = device(g[key])
            got[key] = [x - client[0], y - client[1], w, h]
            want[key] = [v * zoom for v in box]
        placed = all(near(got[k], want[k]) for k in want)
        fits = g["form"][2] <= g["view"][0] + 0.01 and g["form"][3] <= g["view"][1] + 0.01
        whole = near([abs(v - round(v)) for v in device(g["form"][:2])], [0, 0])
        check(placed and (fits or zoom == 1) and whole,
              f"{name}: {zoom} device pixels a window pixel, boxes in place, fitting the view, "
              f"on whole device pixels ({got})")


def test_converting(browser, server):
    browser.set_viewport(1280, 800)
    open_page(browser, server)
    browser.select_all()
    browser.type_text("123456789")
    result = text2_after_enter(browser, "Text2")
    check(result == "一億二千三百四十五万六千七百八十九", f"123456789 and Enter writes the numerals ({result})")
    check(browser.evaluate("beeps") == 1, "Enter beeps once")

    browser.select_all()
    browser.type_text("1e8")
    result = text2_after_enter(browser, result)
    check(result == "「e」は数字でも位でもありません" and browser.evaluate("Text1.value") == "1e8",
          f"1e8 is refused with the reason in Japanese, and the typed text stays ({result})")
    check(browser.evaluate("beeps") == 2, "a refused number beeps too")

    # Full-width digits, committed by an input method, reach the C++ code as
    # UTF-8.
    browser.select_all()
    browser.insert_text("１２３４５")
    result = text2_after_enter(browser, result)
    check(result == "一万二千三百四十五", f"full-width digits from an input method convert ({result})")

    # Kanji numerals, as an input method commits them, give digits; a unit
    # with nothing before it is refused.
    browser.select_all()
    browser.insert_text("二億三千四百三十万")
    result = text2_after_enter(browser, result)
    check(result == "234300000", f"kanji numerals give digits ({result})")
    browser.select_all()
    browser.insert_text("万")
    result = text2_after_enter(browser, result)
    check(result == "「万」の前に数がありません", f"万 alone is refused with its reason ({result})")
    browser.select_all()
    browser.insert_text("1" * 16)
    result = text2_after_enter(browser, result)
    check(result == "10^15 以上です（15桁まで）", f"16 digits are refused with their reason ({result})")
    # A NUL pasted is a character like any other, not the text's end.
    browser.select_all()
    browser.insert_text("12\u00003")
    result = text2_after_enter(browser, result)
    check("U+0000" in result, f"12, a NUL and 3 are refused, naming the NUL ({result})")

    # A paste up to the window's limit converts whole; one past it is
    # refused whole, with a beep and the reason, and Text1 keeps its text.
    browser.select_all()
    browser.insert_text("0" * 999 + "7")
    result = text2_after_enter(browser, result)
    check(result == "七", f"a pasted 7 behind 999 zeros converts whole ({result})")
    beeps = browser.evaluate("beeps")
    for name, paste in (("one character", "0" * 1000 + "7"), ("200000 characters", "0" * 200000 + "7")):
        browser.select_all()
        browser.insert_text(paste)
        result = browser.wait_for(f"Text2.value === {LENGTH_REFUSAL!r} && Text2.value", what="the refusal")
        state = browser.evaluate("[Text1.value.length, beeps]")
        check(state == [1000, beeps + 1], f"a paste {name} too long is refused whole with a beep ({state})")
        beeps += 1
        browser.evaluate("Text2.value = ''")


def test_input_method(browser, server):
    browser.set_viewport(1280, 800)
    open_page(browser, server)
    browser.select_all()
    browser.ime_compose("いちまん")
    # The Enter that confirms the composition comes as a real input method
    # sends it: composing, with key code 229; the committed text follows.
    browser.dispatch_key(type="rawKeyDown", key="Enter", code="Enter", windowsVirtualKeyCode=229,
                         nativeVirtualKeyCode=229)
    browser.insert_text("１００００")
    browser.key_up("Enter")
    # A Space pressed and released after it: its events come after any
    # conversion the Enter could have started, so waiting for them is
    # waiting long enough.
    browser.evaluate("window.after = 0; Text1.addEventListener('keyup', () => after++)")
    browser.press("End")
    browser.wait_for("after > 0", what="the next key")
    state = browser.evaluate("[Text1.value, Text2.value, beeps]")
    check(state == ["１００００", "Text2", 0], f"the Enter that confirms a composition neither converts nor beeps ({state})")
    fonts = browser.platform_fonts("#Text1")
    check(fonts and all(any(n in family for n in ("Gothic", "ゴシック", "Sans CJK", "Sans JP")) for family, _ in fonts),
          f"the input box draws in a Japanese Gothic face ({fonts})")
    result = text2_after_enter(browser, "Text2")
    check(result == "一万", f"the next Enter converts the committed text ({result})")


def converted_after(browser, before):
    return browser.wait_for(f"converted.value !== {before!r} && converted.value", what="the converted text")


def test_text_mode(browser, server):
    browser.set_viewport(1280, 800)
    open_page(browser, server)
    check(browser.evaluate("[writer.hidden, Form1.hidden]") == [True, False], "the page opens on the window")
    browser.evaluate("document.getElementById('mode-text').click()")
    state = browser.evaluate("[writer.hidden, Form1.hidden, document.activeElement.id]")
    check(state == [False, True, "source"], f"文章 shows the text area with the focus ({state})")
    result = browser.wait_for("converted.value", what="the example converted")
    check(result == "二千二十七年三月、一千二百三十四円を払った。", f"the example is converted at once ({result})")

    # Typed: converted as it comes, no Enter needed; no length limit here.
    browser.select_all()
    long_text = "iPhone 15 は12万円。" * 200
    browser.insert_text(long_text)
    result = converted_after(browser, result)
    check(result == "iPhone 15 は十二万円。" * 200, f"text typed is converted as it comes ({result[:30]}…)")
    browser.type_text("3")
    result = converted_after(browser, result)
    check(result.endswith("十二万円。三"), f"each key converts again ({result[-10:]})")
    browser.select_all()
    browser.insert_text("12\u0000 34\u0000")
    result = converted_after(browser, result)
    check(result == "十二\u0000 三十四\u0000", f"a NUL is copied and the text after it converted ({result!r})")
    browser.select_all()
    browser.insert_text(long_text + "3")
    result = converted_after(browser, result)

    browser.evaluate("form.value = '1'; form.dispatchEvent(new Event('change'))")
    result = converted_after(browser, result)
    check(result.startswith("iPhone 15 は壱拾弐万円。"), f"the form chosen applies ({result[:20]})")

    browser.select_all()
    browser.insert_text("十二月に三十人、千葉の八百屋で1234567890123456")
    browser.evaluate("direction.value = 'digits'; direction.dispatchEvent(new Event('change'))")
    result = browser.wait_for("converted.value.startsWith('12月') && converted.value", what="digits")
    state = browser.evaluate("[form.disabled, document.getElementById('writer-status').textContent]")
    check(result == "12月に30人、千葉の八百屋で1234567890123456" and state[0],
          f"kanji to digits, the words left alone, the form not asked for ({result}, {state})")

    browser.evaluate("direction.value = 'kanji'; direction.dispatchEvent(new Event('change'))")
    browser.wait_for("document.getElementById('writer-status').textContent.includes('16桁')", what="the note")
    browser.send("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"],
                                              "origin": server.url("")[:-1]})
    browser.evaluate("document.getElementById('copy').click()")
    browser.wait_for("document.getElementById('writer-status').textContent === '写しました'", what="the copy")
    copied = browser.evaluate("navigator.clipboard.readText()", await_promise=True)
    check(copied == browser.evaluate("converted.value"), f"写す puts the converted text on the clipboard ({copied})")

    for name, width, height, ratio in (("phone", 390, 844, 3), ("desktop", 1280, 800, 1)):
        browser.set_viewport(width, height, scale=ratio, mobile=ratio > 1, touch=ratio > 1)
        fits = browser.evaluate("""(() => {
            const r = e => e.getBoundingClientRect();
            const w = document.documentElement.clientWidth;
            return [source, converted, document.getElementById('copy'), direction, form]
                .every(e => r(e).left >= 0 && r(e).right <= w + 0.5);
        })()""")
        check(fits, f"{name}: the text areas, choices and button fit the width")
        if os.environ.get("NUMOJI_PAGE_SHOTS"):
            browser.screenshot(os.path.join(os.environ["NUMOJI_PAGE_SHOTS"], f"text-{name}.png"))

    browser.evaluate("document.getElementById('mode-number').click()")
    check(browser.evaluate("[writer.hidden, Form1.hidden]") == [True, False], "一つの数 brings the window back")


def test_missing_wasm(server, site):
    # Named by its digest, with its compressed copies beside it.
    for name in os.listdir(site):
        if re.fullmatch(r"numoji\.[0-9a-f]{8}\.wasm(\.gz|\.br)?", name):
            os.remove(os.path.join(site, name))
    # A browser of its own: the one before keeps the site offline.
    with cdp.Chromium() as browser:
        missing_wasm(browser, server)


def missing_wasm(browser, server):
    browser.navigate(server.url("numoji.html"))
    text = browser.wait_for("!message.hidden && message.textContent", what="the error message")
    check("numoji.wasm" in text and "読み込めません" in text and "could not be loaded" in text
          and browser.evaluate("Form1.hidden"),
          f"without its wasm the page says so, in Japanese and English ({text})")


def test_from_a_file(site):
    with cdp.Chromium() as browser:
        browser.navigate("file://" + os.path.join(site, "numoji.html"))
        text = browser.wait_for("!message.hidden && message.textContent", what="the message")
        check("http.server" in text and "served" in text and "reload" not in text,
              f"opened as a file, the page says to serve it ({text})")


def test_page_details(browser, server):
    open_page(browser, server)
    description = browser.evaluate("document.querySelector('meta[name=description]').content")
    check("漢数字" in description, f"a description for search engines ({description})")
    manifest = browser.evaluate("fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json())",
                                await_promise=True)
    check(any(i.get("purpose") == "maskable" for i in manifest["icons"]), "a maskable icon in the manifest")


def main():
    source = os.path.abspath(sys.argv[1])
    if not os.path.exists(os.path.join(source, "numoji.html")):
        raise SystemExit(f"no numoji.html in {source}: build the site first (make web)")
    work = tempfile.mkdtemp(prefix="numoji-page-")
    try:
        site = os.path.join(work, "site")
        shutil.copytree(source, site)
        with cdp.StaticServer(site) as server, cdp.Chromium() as browser:
            browser.add_init_script(BEEP_SPY)
            try:
                test_opening(browser, server)
                test_scaling(browser, server)
                test_converting(browser, server)
                test_input_method(browser, server)
                test_text_mode(browser, server)
                test_page_details(browser, server)
            except BaseException:
                print("page console:", *browser.console, sep="\n  ")
                raise
        with cdp.StaticServer(site) as server:
            test_missing_wasm(server, site)
        test_from_a_file(site)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
