#!/usr/bin/python3
"""Pixel comparisons for the desktop journeys, decoded with Pillow.

  journey_images.py diff CAPTURE REFERENCE [X Y W H]
      Prints "WxH N": the capture's size and how many of its pixels differ from the
      reference (cropped to the rectangle first, when given).
  journey_images.py other REFERENCE X Y W H R G B
      Prints how many pixels of the rectangle are not of colour (R, G, B).
"""
import sys

from PIL import Image, ImageChops


def rgb(path):
    return Image.open(path).convert("RGB")


def main(argv):
    if argv[1] == "diff":
        capture = rgb(argv[2])
        reference = rgb(argv[3])
        if len(argv) == 8:
            x, y, w, h = (int(v) for v in argv[4:8])
            reference = reference.crop((x, y, x + w, y + h))
        if capture.size != reference.size:
            print(f"{capture.size[0]}x{capture.size[1]} size-differs")
            return 0
        # A pixel differs when any channel does: each channel's difference becomes 0 or 255,
        # the three are merged with "lighter", and the 255s are counted.
        bands = ImageChops.difference(capture, reference).split()
        marks = [band.point(lambda v: 255 if v else 0) for band in bands]
        merged = ImageChops.lighter(ImageChops.lighter(marks[0], marks[1]), marks[2])
        differing = merged.histogram()[255]
        print(f"{capture.size[0]}x{capture.size[1]} {differing}")
        return 0
    if argv[1] == "other":
        image = rgb(argv[2])
        x, y, w, h, r, g, b = (int(v) for v in argv[3:10])
        px = image.load()
        print(sum(1 for j in range(y, y + h) for i in range(x, x + w) if px[i, j] != (r, g, b)))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
