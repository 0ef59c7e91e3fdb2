#!/usr/bin/env python3
"""Makes the demo server's promotion assets: the icons of three promoted games
(the more-games button and the banner use them), their scrolling banner strips,
the end card of the full-screen promotion (pictures drawn with plain Python, as
make_images.py does) and its short video (ffmpeg's test sources, H.264 and AAC
in MP4). Run from the repository root: python3 demo/tools/make_promotion.py"""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_images import Canvas, star  # noqa: E402

OUT = "demo/promotion/assets/"

# Each game's colours: icon background, banner strip background, and an accent.
# tests/host/demo_promotion_test.cpp checks the strip backgrounds on screen.
GAMES = {
    "castle": {"icon": (150, 90, 200, 255), "strip": (255, 226, 120, 255), "accent": (120, 70, 170, 255)},
    "ocean": {"icon": (30, 150, 200, 255), "strip": (150, 225, 240, 255), "accent": (250, 130, 60, 255)},
    "rocket": {"icon": (240, 110, 40, 255), "strip": (40, 40, 90, 255), "accent": (255, 240, 150, 255)},
}


def fill_rect(c, x0, y0, x1, y1, col):
    """A hard-edged rectangle, fast enough for backgrounds."""
    for y in range(max(0, y0), min(c.h, y1)):
        for x in range(max(0, x0), min(c.w, x1)):
            c.px[y * c.w + x] = list(col)


def rounded(c, x0, y0, x1, y1, r, col):
    def inside(x, y):
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return x0 <= x <= x1 and y0 <= y <= y1 and dx * dx + dy * dy <= r * r
    c.shape(inside, col, (int(x0), int(y0), int(x1) + 2, int(y1) + 2))


def castle(c, cx, base, s, col, window):
    """A castle of three towers standing on `base`, `s` wide."""
    w = s / 5
    c.rect(cx - 2.5 * w, base - 1.6 * w, cx + 2.5 * w, base, col)
    for tx in (cx - 2.5 * w, cx - 0.6 * w, cx + 1.3 * w):
        c.rect(tx, base - 2.8 * w, tx + 1.2 * w, base, col)
        c.polygon([(tx - 0.15 * w, base - 2.8 * w), (tx + 0.6 * w, base - 3.8 * w), (tx + 1.35 * w, base - 2.8 * w)],
                  col)
    c.rect(cx - 0.4 * w, base - 1.1 * w, cx + 0.4 * w, base, window)


def fish(c, cx, cy, s, col, eye):
    c.shape(lambda x, y: ((x - cx) / s) ** 2 + ((y - cy) / (0.55 * s)) ** 2 <= 1, col,
            (int(cx - s) - 1, int(cy - s) - 1, int(cx + s) + 2, int(cy + s) + 2))
    c.polygon([(cx + 0.8 * s, cy), (cx + 1.5 * s, cy - 0.6 * s), (cx + 1.5 * s, cy + 0.6 * s)], col)
    c.circle(cx - 0.5 * s, cy - 0.1 * s, 0.14 * s, eye)


def rocket(c, cx, cy, s, col, window):
    c.shape(lambda x, y: abs(x - cx) <= 0.32 * s * math.sqrt(max(0, 1 - ((y - cy) / s) ** 2)) and y <= cy + 0.7 * s,
            col, (int(cx - s) - 1, int(cy - s) - 1, int(cx + s) + 2, int(cy + s) + 2))
    c.polygon([(cx - 0.3 * s, cy + 0.3 * s), (cx - 0.6 * s, cy + 0.9 * s), (cx - 0.25 * s, cy + 0.7 * s)], col)
    c.polygon([(cx + 0.3 * s, cy + 0.3 * s), (cx + 0.6 * s, cy + 0.9 * s), (cx + 0.25 * s, cy + 0.7 * s)], col)
    c.circle(cx, cy - 0.25 * s, 0.15 * s, window)


def emblem(name, c, cx, cy, s, g):
    if name == "castle":
        castle(c, cx, cy + 0.55 * s, 1.4 * s, (255, 255, 255, 255), g["accent"])
    elif name == "ocean":
        fish(c, cx - 0.15 * s, cy, 0.7 * s, g["accent"], (255, 255, 255, 255))
    else:
        rocket(c, cx, cy, 0.85 * s, (255, 255, 255, 255), g["icon"])


def icon(name, g):
    c = Canvas(120, 120)
    rounded(c, 2, 2, 118, 118, 24, g["icon"])
    emblem(name, c, 60, 60, 40, g)
    c.save(OUT + "moregame_%s.png" % name)


def strip(name, g):
    """720 x 112, repeating every 360 pixels (the banner scrolls it in a loop);
    rows 0-23 and 89-111 are the plain background."""
    c = Canvas(720, 112, g["strip"])
    for x0 in (0, 360):
        if name == "castle":
            for i, x in enumerate((40, 160, 280)):
                castle(c, x0 + x, 86, 70 + 10 * (i % 2), g["accent"], g["strip"])
        elif name == "ocean":
            for i, x in enumerate((60, 180, 300)):
                fish(c, x0 + x, 56 + (12 if i % 2 else -12), 26, g["accent"] if i != 1 else g["icon"],
                     (255, 255, 255, 255))
        else:
            for x, y in ((30, 40), (120, 70), (210, 34), (300, 66)):
                c.polygon(star(x0 + x, y, 12), g["accent"])
            rocket(c, x0 + 170, 58, 30, (255, 255, 255, 255), g["icon"])
    c.save(OUT + "banner_%s.png" % name)


def end_card(name, g):
    c = Canvas(540, 960, (255, 255, 255, 255))
    for y in range(960):  # a sky darkening towards the top
        t = y / 960
        fill_rect(c, 0, y, 540, y + 1, (int(110 + 120 * t), int(90 + 110 * t), int(200 + 40 * t), 255))
    fill_rect(c, 0, 700, 540, 960, (90, 180, 80, 255))
    castle(c, 270, 720, 380, g["icon"], (255, 226, 120, 255))
    for x, y in ((80, 120), (200, 80), (420, 140), (480, 60)):
        c.polygon(star(x, y, 18), (255, 240, 150, 255))
    rounded(c, 120, 800, 420, 900, 40, (255, 200, 30, 255))  # the "get it" button
    c.polygon([(250, 825), (250, 875), (300, 850)], (255, 255, 255, 255))
    c.save(OUT + "%s_card.png" % name)


def video(name):
    """4 s at 480 x 270, 15 frames a second: the moving test pattern and a tone."""
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error",
                    "-f", "lavfi", "-i", "testsrc2=s=480x270:r=15:d=4",
                    "-f", "lavfi", "-i", "sine=frequency=523:duration=4",
                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "32", "-g", "15",
                    "-c:a", "aac", "-b:a", "48k", "-shortest", "-map_metadata", "-1",
                    "-fflags", "+bitexact", OUT + name + ".mp4"], check=True)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for n, g in GAMES.items():
        icon(n, g)
        strip(n, g)
    end_card("castle", GAMES["castle"])
    video("castle")
