#!/usr/bin/env python3
"""Draws the pictures of the demo sub-app "balloons" (plain Python, the drawing
of make_images.py): the sky behind the balloons, a white balloon that the scene
tints, the back button and the pack's common picture.
Run from the repository root: python3 demo/tools/make_subapp_images.py"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_images import Canvas  # noqa: E402

OUT = "demo/subapp/bundles/balloons/"


def sky():
    # Stretched over the whole 1080 x 1920 screen: 12 screen pixels a picture pixel.
    c = Canvas(90, 160)
    for y in range(120):
        t = y / 120
        c.rect(0, y, 90, y + 1, (int(120 + 80 * t), int(190 + 40 * t), 250, 255))
    c.rect(0, 120, 90, 160, (110, 190, 80, 255))
    for x, y, r in ((18, 22, 7), (27, 20, 9), (36, 23, 6), (62, 40, 6), (70, 37, 8)):
        c.circle(x, y, r, (255, 255, 255, 230))
    c.save(OUT + "balloons_main.bndl/sky.png")


def balloon():
    c = Canvas(160, 220)
    c.shape(lambda x, y: (x - 80) ** 2 / 70 ** 2 + (y - 85) ** 2 / 82 ** 2 <= 1, (255, 255, 255, 255))
    c.polygon([(70, 165), (90, 165), (80, 178)], (255, 255, 255, 255))  # the knot
    c.rect(79, 178, 81, 218, (90, 90, 90, 255))  # the string
    c.circle(55, 55, 12, (255, 255, 255, 255))
    c.save(OUT + "balloons_main.bndl/balloon.png")


def back():
    c = Canvas(160, 160)
    c.circle(80, 80, 76, (255, 140, 40, 255))
    c.polygon([(38, 80), (82, 40), (82, 120)], (255, 255, 255, 255))
    c.rect(78, 66, 122, 94, (255, 255, 255, 255))
    c.save(OUT + "balloons_main.bndl/back.png")


def common():
    Canvas(4, 4, (255, 255, 255, 255)).save(OUT + "comm.bndl/balloons_white.png")


if __name__ == "__main__":
    sky()
    balloon()
    back()
    common()
