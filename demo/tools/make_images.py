#!/usr/bin/env python3
"""Draws the demo main page's pictures (plain Python, no libraries): the picture
to reveal, the pieces and their targets, and the frames of the animated sprite.
Run from the repository root: python3 demo/tools/make_images.py"""
import math
import struct
import zlib

OUT = "demo/bundles/mainapp/mainapp_mainpage.bndl/"


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, c, cover):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        a = c[3] / 255.0 * cover
        p = self.px[y * self.w + x]
        out_a = a + p[3] / 255.0 * (1 - a)
        for i in range(3):
            if out_a > 0:
                p[i] = int(round((c[i] * a + p[i] * (p[3] / 255.0) * (1 - a)) / out_a))
        p[3] = int(round(out_a * 255))

    def shape(self, inside, c, box=None):
        """Fills where inside(x, y) holds, 4 x 4 samples a pixel for soft edges."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                n = sum(inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
                if n:
                    self.blend(x, y, c, n / 16.0)

    def circle(self, cx, cy, r, c):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c,
                   (int(cx - r - 1), int(cy - r - 1), int(cx + r + 2), int(cy + r + 2)))

    def ring(self, cx, cy, r, width, c):
        self.shape(lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c)

    def rect(self, x0, y0, x1, y1, c):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, c, (int(x0), int(y0), int(x1) + 2, int(y1) + 2))

    def polygon(self, pts, c):
        def inside(x, y):
            hit = False
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
            return hit
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.shape(inside, c, (int(min(xs)) - 1, int(min(ys)) - 1, int(max(xs)) + 2, int(max(ys)) + 2))

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def star(cx, cy, r, inner=0.45, n=5):
    return [(cx + (r if i % 2 == 0 else r * inner) * math.sin(math.pi * i / n),
             cy - (r if i % 2 == 0 else r * inner) * math.cos(math.pi * i / n)) for i in range(2 * n)]


def reveal():
    c = Canvas(480, 480)
    for y in range(300):  # sky
        t = y / 300
        c.rect(0, y, 480, y + 1, (int(90 + 80 * t), int(170 + 50 * t), 255, 255))
    c.circle(380, 90, 55, (255, 214, 40, 255))
    c.shape(lambda x, y: y > 300 + 30 * math.sin(x / 60.0), (80, 190, 70, 255))
    c.shape(lambda x, y: y > 360 + 25 * math.sin(x / 45.0 + 2), (50, 160, 60, 255))
    c.rect(110, 250, 250, 380, (220, 70, 60, 255))
    c.polygon([(95, 255), (180, 170), (265, 255)], (140, 60, 40, 255))
    c.rect(160, 310, 200, 380, (120, 70, 30, 255))
    c.rect(210, 275, 240, 305, (200, 235, 255, 255))
    for i, x in enumerate(range(300, 470, 34)):
        c.circle(x, 420 + (i % 2) * 14, 11, (255, 120 + 20 * i, 180, 255))
        c.circle(x, 420 + (i % 2) * 14, 4, (255, 240, 90, 255))
    c.save(OUT + "reveal.png")


def pieces():
    shapes = {
        "star": lambda c, col: c.polygon(star(80, 84, 76), col),
        "circle": lambda c, col: c.circle(80, 80, 70, col),
        "square": lambda c, col: c.rect(14, 14, 146, 146, col),
    }
    colours = {"star": (255, 200, 30, 255), "circle": (60, 140, 240, 255), "square": (90, 200, 90, 255)}
    for name, draw in shapes.items():
        piece = Canvas(160, 160)
        draw(piece, colours[name])
        piece.save(OUT + "piece_" + name + ".png")
        target = Canvas(160, 160)
        draw(target, (40, 40, 60, 90))
        target.save(OUT + "target_" + name + ".png")


def frames():
    for i, mouth in enumerate([0, 1, 2]):
        c = Canvas(128, 128)
        c.circle(64, 64, 58, (255, 190, 60, 255))
        c.circle(44, 50, 8, (40, 30, 30, 255))
        c.circle(84, 50, 8, (40, 30, 30, 255))
        h = 6 + 10 * mouth
        c.shape(lambda x, y: (x - 64) ** 2 / 28 ** 2 + (y - 84) ** 2 / max(h, 1) ** 2 <= 1 and y >= 84,
                (150, 40, 40, 255))
        c.save(OUT + "face_%d.png" % i)


def panel():
    c = Canvas(64, 64, (255, 255, 255, 255))
    c.save(OUT + "panel.png")


if __name__ == "__main__":
    reveal()
    pieces()
    frames()
    panel()
