#!/usr/bin/python3
"""Pixel comparisons for the desktop journeys, decoded with Pillow.

  journey_images.py diff CAPTURE REFERENCE [X Y W H]
      Prints "WxH N": the capture's size and how many of its pixels differ from the
      reference (cropped to the rectangle first, when given).
  journey_images.py other REFERENCE X Y W H R G B
      Prints how many pixels of the rectangle are not of colour (R, G, B).
  journey_images.py find GRAB PATCH X Y W H SX SY SW SH
      Prints "X Y", where in GRAB the W x H pixels at X,Y of PATCH first appear with their
      top-left corner in the rectangle SX,SY,SWxSH; "none" when they do not.
  journey_images.py within CAPTURE REFERENCE X Y W H
      Prints how many pixels of the rectangle differ between the two pictures.
  journey_images.py outside CAPTURE REFERENCE X,Y,W,H...
      Prints how many pixels differ between the two pictures (of one size) outside all the
      rectangles given.
"""
import sys

from PIL import Image, ImageChops


def rgb(path, last=False):
    image = Image.open(path)
    if last:
        image.seek(getattr(image, "n_frames", 1) - 1)
    return image.convert("RGB")


def differences(capture, reference):
    """255 where a pixel differs, 0 elsewhere."""
    # A pixel differs when any channel does: each channel's difference becomes 0 or 255, and
    # the three are merged with "lighter".
    bands = ImageChops.difference(capture, reference).split()
    marks = [band.point(lambda v: 255 if v else 0) for band in bands]
    return ImageChops.lighter(ImageChops.lighter(marks[0], marks[1]), marks[2])


def main(argv):
    if argv[1] in ("diff", "diff-last"):
        capture = rgb(argv[2], argv[1] == "diff-last")
        reference = rgb(argv[3])
        if len(argv) == 8:
            x, y, w, h = (int(v) for v in argv[4:8])
            reference = reference.crop((x, y, x + w, y + h))
        if capture.size != reference.size:
            print(f"{capture.size[0]}x{capture.size[1]} size-differs")
            return 0
        differing = differences(capture, reference).histogram()[255]
        print(f"{capture.size[0]}x{capture.size[1]} {differing}")
        return 0
    if argv[1] == "other":
        image = rgb(argv[2])
        x, y, w, h, r, g, b = (int(v) for v in argv[3:10])
        px = image.load()
        print(sum(1 for j in range(y, y + h) for i in range(x, x + w) if px[i, j] != (r, g, b)))
        return 0
    if argv[1] == "find":
        grab = rgb(argv[2])
        x, y, w, h, sx, sy, sw, sh = (int(v) for v in argv[4:12])
        patch = rgb(argv[3]).crop((x, y, x + w, y + h)).tobytes()
        first = rgb(argv[3]).crop((x, y, x + w, y + 1)).tobytes()
        for j in range(sy, sy + sh):
            row = grab.crop((sx, j, sx + sw + w, j + 1)).tobytes()
            at = row.find(first)
            while at != -1:
                if at % 3 == 0 and grab.crop((sx + at // 3, j, sx + at // 3 + w, j + h)).tobytes() == patch:
                    print(sx + at // 3, j)
                    return 0
                at = row.find(first, at + 1)
        print("none")
        return 0
    if argv[1] == "within":
        x, y, w, h = (int(v) for v in argv[4:8])
        box = (x, y, x + w, y + h)
        print(differences(rgb(argv[2]).crop(box), rgb(argv[3]).crop(box)).histogram()[255])
        return 0
    if argv[1] == "outside":
        capture = rgb(argv[2])
        reference = rgb(argv[3])
        if capture.size != reference.size:
            print("size-differs")
            return 0
        merged = differences(capture, reference)
        for arg in argv[4:]:
            x, y, w, h = (int(v) for v in arg.split(","))
            merged.paste(0, (x, y, x + w, y + h))
        print(merged.histogram()[255])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
