"""The site's icons for phones' home screens, from a program's 32-pixel
desktop icon, enlarged without blur: 192 and 512 pixels, and Apple's 180
pixels, which has no transparency, on black; and a maskable one, which a
phone may cut to any shape within its middle 80%.

    make_icons.py ICON_32_PNG OUT_PREFIX BACKGROUND
        (writes OUT_PREFIX-{192,512,180,maskable}.png; BACKGROUND as #rrggbb)"""

import sys

from PIL import Image


def main(source, prefix, background):
    rgb = tuple(int(background[i:i + 2], 16) for i in (1, 3, 5))
    icon = Image.open(source).convert("RGBA")
    assert icon.size == (32, 32), icon.size
    for size in (192, 512):
        icon.resize((size, size), Image.NEAREST).save(f"{prefix}-{size}.png")
    # 180 is no whole multiple of 32: 5 times, centred.
    apple = Image.new("RGBA", (180, 180), (0, 0, 0, 255))
    big = icon.resize((160, 160), Image.NEAREST)
    apple.alpha_composite(big, (10, 10))
    apple.convert("RGB").save(f"{prefix}-180.png")
    # 9 times, 288 pixels: even its corners inside the circle of the safe
    # zone (a diameter of 410 of the 512).
    mask = Image.new("RGBA", (512, 512), rgb + (255,))
    mask.alpha_composite(icon.resize((288, 288), Image.NEAREST), (112, 112))
    mask.convert("RGB").save(f"{prefix}-maskable.png")


if __name__ == "__main__":
    main(*sys.argv[1:4])
