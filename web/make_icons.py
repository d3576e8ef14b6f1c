"""The site's icons for phones' home screens, from a program's 32-pixel
desktop icon, enlarged without blur: 192 and 512 pixels, and Apple's 180
pixels, which has no transparency, on black.

    make_icons.py ICON_32_PNG OUT_PREFIX    (writes OUT_PREFIX-{192,512,180}.png)"""

import sys

from PIL import Image


def main(source, prefix):
    icon = Image.open(source).convert("RGBA")
    assert icon.size == (32, 32), icon.size
    for size in (192, 512):
        icon.resize((size, size), Image.NEAREST).save(f"{prefix}-{size}.png")
    # 180 is no whole multiple of 32: 5 times, centred.
    apple = Image.new("RGBA", (180, 180), (0, 0, 0, 255))
    big = icon.resize((160, 160), Image.NEAREST)
    apple.alpha_composite(big, (10, 10))
    apple.convert("RGB").save(f"{prefix}-180.png")


if __name__ == "__main__":
    main(*sys.argv[1:3])
