#!/usr/bin/python3
"""The pointer as XFixes shows it, blended by hand over a capture without it, for the tests of
`snapdeck --pointer`; libXfixes through ctypes and Pillow, nothing of the program.

  cursor_oracle.py PLAIN WITH X Y
      PLAIN and WITH are captures of the same screen rectangle, whose top-left pixel is (X, Y),
      without and with the pointer. Prints "BAD CHANGED": how many pixels of WITH differ by
      more than 1 in a channel from PLAIN with the cursor image blended over it (premultiplied
      alpha), and how many pixels of WITH differ from PLAIN at all.
"""
import ctypes
import sys

from PIL import Image


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor():
    xlib = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    image = xfixes.XFixesGetCursorImage(display).contents
    pixels = [image.pixels[i] & 0xFFFFFFFF for i in range(image.width * image.height)]
    return image.x - image.xhot, image.y - image.yhot, image.width, image.height, pixels


def main(argv):
    plain = Image.open(argv[1]).convert("RGB")
    drawn = Image.open(argv[2]).convert("RGB")
    ox, oy = int(argv[3]), int(argv[4])
    left, top, width, height, pixels = cursor()
    expected = plain.copy()
    px = expected.load()
    for j in range(height):
        for i in range(width):
            x, y = left + i - ox, top + j - oy
            if not (0 <= x < plain.size[0] and 0 <= y < plain.size[1]):
                continue
            argb = pixels[j * width + i]
            a = argb >> 24
            src = ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)
            px[x, y] = tuple(min(255, round(s + d * (255 - a) / 255.0))
                             for s, d in zip(src, px[x, y]))
    e, d, p = expected.load(), drawn.load(), plain.load()
    bad = changed = 0
    for y in range(plain.size[1]):
        for x in range(plain.size[0]):
            if any(abs(u - v) > 1 for u, v in zip(e[x, y], d[x, y])):
                bad += 1
            if d[x, y] != p[x, y]:
                changed += 1
    print(f"{bad} {changed}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
