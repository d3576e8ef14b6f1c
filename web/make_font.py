"""Cuts IPA Mincho down to the characters the game writes, for the browser.

    make_font.py FULL_FACE TEXTS_H OUT.ttf [MORE_TEXTS...]

MORE_TEXTS are further files whose string literals the face must show too
(the Windows build's face also serves 漢数字 when the system has no
Japanese face).

The result is a derived font under the IPA Font License: it keeps the
licence and the copyright notices, every table the text engine reads
(vertical metrics, the vertical forms, gasp, hinting) and takes a name
without the original's, as the licence asks of a derived font.
"""

import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Toeizan Mincho"
FAMILY_JA = "灯影斬明朝"


def game_characters(texts_h):
    with open(texts_h, encoding="utf-8") as f:
        literals = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    return sorted(set("".join(literals)))


def main(full_face, texts_h, out, *more_texts):
    chars = sorted(set(c for t in (texts_h,) + more_texts for c in game_characters(t)))
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = True
    options.drop_tables = []
    options.legacy_kern = True
    # The face's own time, not the build's: the same source gives the same
    # bytes, and so the same font for players already holding it.
    font = TTFont(full_face, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(chars))
    subsetter.subset(font)

    # Family, full, PostScript and typographic names; the copyright and
    # licence records keep their words.
    for record in font["name"].names:
        if record.nameID not in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            continue
        text = record.toUnicode()
        ja = record.langID == 0x411
        text = text.replace("IPA明朝", FAMILY_JA).replace("IPAMincho", FAMILY.replace(" ", "") if record.nameID == 6 else FAMILY)
        text = text.replace("IPA Mincho", FAMILY).replace("IPA", "Toeizan " if not ja else FAMILY_JA)
        record.string = text
    font.save(out)
    left = [r.nameID for r in TTFont(out)["name"].names if r.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22) and "IPA" in r.toUnicode()]
    if left:
        sys.exit(f"make_font.py: names {left} still carry the original's name")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: make_font.py FULL_FACE TEXTS_H OUT.ttf [MORE_TEXTS...]")
    main(*sys.argv[1:])
