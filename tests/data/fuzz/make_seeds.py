#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/data/fuzz/<target>/seeds/.

Run it again after changing it and commit the files it writes; the fuzzers start from these
and the test run replays them. Plain Python, no third-party modules: every BMP and PPM is
built byte by byte here, so a seed shows exactly the header it means to show."""

import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits, pixels_rows, table=None, compression=0, masks=None,
        header_size=40, top_down=False):
    """A BMP file; pixels_rows are the rows as stored (unpadded), first stored row first."""
    table = table or []
    stride = ((width * bits + 31) // 32) * 4
    data = b"".join(r.ljust(stride, b"\0") for r in pixels_rows)
    extra = b"".join(struct.pack("<I", m) for m in masks) if masks else b""
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1,
                       bits, compression, len(data), 0, 0, len(table), 0)
    if masks and header_size >= 52:  # masks inside a V2 or later header
        info, extra = info + extra, b""
    info = info.ljust(header_size, b"\0")
    quads = b"".join(bytes((b, g, r, 0)) for (r, g, b) in table)
    off = 14 + len(info) + len(extra) + len(quads)
    head = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    return head + info + extra + quads + data


def write(target, name, data):
    folder = os.path.join(HERE, target, "seeds")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bmp_seeds():
    rnd = random.Random(9)
    grey = [(i * 17, i * 17, i * 17) for i in range(16)]
    out = {
        "1bit-9x3.bmp": bmp(9, 3, 1, [bytes([0b10110011, 0b10000000])] * 3,
                            table=[(0, 0, 0), (255, 255, 255)]),
        "4bit-5x2.bmp": bmp(5, 2, 4, [bytes([0x01, 0x23, 0x40]), bytes([0xFE, 0xDC, 0xB0])],
                            table=grey),
        "8bit-3x3-table4.bmp": bmp(3, 3, 8, [bytes([0, 1, 2]), bytes([3, 2, 1]), bytes([0, 0, 3])],
                                   table=[(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)]),
        "8bit-2x2-fulltable.bmp": bmp(2, 2, 8, [bytes([0, 255]), bytes([128, 7])],
                                      table=[(i, 255 - i, i // 2) for i in range(256)]),
        "16bit-3x2.bmp": bmp(3, 2, 16, [struct.pack("<3H", 0x7C00, 0x03E0, 0x001F)] * 2),
        "16bit-565-bitfields.bmp": bmp(2, 2, 16, [struct.pack("<2H", 0xF800, 0x07E0)] * 2,
                                       compression=3, masks=(0xF800, 0x07E0, 0x001F)),
        "24bit-3x2.bmp": bmp(3, 2, 24, [bytes(rnd.randrange(256) for _ in range(9))] * 2),
        "24bit-topdown-2x3.bmp": bmp(2, 3, 24, [bytes(rnd.randrange(256) for _ in range(6))
                                                for _ in range(3)], top_down=True),
        "32bit-2x2.bmp": bmp(2, 2, 32, [bytes(rnd.randrange(256) for _ in range(8))] * 2),
        "32bit-bitfields-v4header.bmp": bmp(1, 1, 32, [bytes([1, 2, 3, 0])], compression=3,
                                            masks=(0xFF0000, 0xFF00, 0xFF), header_size=108),
    }
    for name, data in out.items():
        write("bmp_load", name, data)
    return out


def convert_input_seeds(bmps):
    rnd = random.Random(11)
    for name in ("1bit-9x3.bmp", "8bit-3x3-table4.bmp", "16bit-3x2.bmp", "24bit-topdown-2x3.bmp",
                 "32bit-2x2.bmp"):
        write("convert_input", name, bmps[name])
    pixels = bytes(rnd.randrange(256) for _ in range(3 * 4 * 3))
    write("convert_input", "plain-4x3.ppm", b"P6\n4 3\n255\n" + pixels)
    write("convert_input", "comments-4x3.ppm", b"P6 # made by hand\n4\t3\n# maxval next\n255\n" + pixels)
    write("convert_input", "one-pixel.ppm", b"P6 1 1 255 " + bytes([255, 0, 128]))


def lzw_encode_seeds():
    """First byte: minimum code size 2 + (b % 7), 0x40 interlaced, 0x80 run-length coding;
    second byte: width - 1; then the indices."""
    rnd = random.Random(7)
    for size in range(2, 9):
        mode = size - 2
        data = bytes(rnd.randrange(1 << size) for _ in range(300))
        write("lzw_encode", "random-%d-bits" % size, bytes([mode, 19]) + data)
    runs = b"".join(bytes([rnd.randrange(256)]) * rnd.randrange(1, 60) for _ in range(80))
    write("lzw_encode", "runs-8-bits", bytes([6, 63]) + runs)
    write("lzw_encode", "runs-8-bits-rle", bytes([0x86, 63]) + runs)
    write("lzw_encode", "interlaced-4-bits", bytes([0x42, 6]) + bytes(rnd.randrange(16) for _ in range(7 * 9)))
    write("lzw_encode", "one-pixel", bytes([0, 0, 1]))
    # Long enough and varied enough for the code table to fill and be cleared.
    write("lzw_encode", "table-reset-8-bits", bytes([6, 255]) + bytes(rnd.randrange(256) for _ in range(12000)))


def gif_save_seeds():
    """Bytes: width - 1, height - 1, flags (0x01 and 0x02: 256 more width and height; bits 2-5:
    the pixel format, mod 10: 1, 4, 8, 15, 16, 24, 32 bits, captures of 32, 16 and 8-bit
    screens; 0x40 run-length coding; 0x80 one more byte of settings: palette method mod 10 and
    dither kind (div 10) mod 7); for the indexed formats the count of colours - 1 and the
    colours; then the pixels, repeated as needed."""
    rnd = random.Random(5)
    names = ["1bit", "4bit", "8bit", "15bit", "16bit", "24bit", "32bit", "screen32", "screen16", "screen8"]
    for f, name in enumerate(names):
        flags = f << 2
        head = bytes([rnd.randrange(40), rnd.randrange(30), flags])
        if f < 3:
            n = min(1 << [1, 4, 8][f], 12)
            head += bytes([n - 1]) + bytes(rnd.randrange(256) for _ in range(3 * n))
        write("gif_save", name, head + bytes(rnd.randrange(256) for _ in range(200)))
    # A 300 x 200 capture of few colours, coded by runs; and Floyd-Steinberg on the web cube.
    write("gif_save", "wide-runs", bytes([43, 199, 0x01 | (5 << 2) | 0x40]) + bytes([10, 200, 30] * 7 + [0, 0, 0] * 5))
    write("gif_save", "dithered", bytes([60, 40, (6 << 2) | 0x80, 16]) + bytes(rnd.randrange(256) for _ in range(500)))


def png_save_seeds():
    """Width-1, height, format (0..9: 1, 4, 8, 15, 16, 24, 32 bits, screens of 32, 16, 8),
    level and filter, then the colour table and the pixels."""
    rnd = random.Random(16)
    for fmt, name in enumerate(["1bit", "4bit", "8bit", "15bit", "16bit", "24bit", "32bit",
                                "screen32", "screen16", "screen8"]):
        coding = (fmt * 37) & 0xFF
        write("png_save", name, bytes([30, 20, fmt, coding, 16]) +
              bytes(rnd.randrange(256) for _ in range(300)))
    # Runs of few colours, the writer's own choice of filter.
    write("png_save", "runs", bytes([99, 9, 5, 0x05]) + bytes([10, 200, 30] * 9 + [0, 0, 0] * 7))


def command_line_seeds():
    """Arguments separated by zero bytes."""
    for name, args in [
            ("desktop", ["desktop", "shot.png"]),
            ("window-delay", ["--delay", "1.5", "window", "w.jpg"]),
            ("select-pointer", ["select", "--pointer", "--clipboard", "s.bmp"]),
            ("region", ["region", "10,20,300x200", "r.gif"]),
            ("region-negative", ["--delay=0.250", "region", "-5,-7,20x30", "--", "-"]),
            ("screen", ["screen", "all", "all.png"]),
            ("screen-name", ["screen", "DUMMY1", "--", "--odd-name.png"]),
            ("help", ["--help"]),
            ("version", ["--version"]),
            ("backend", ["--backend", "x11", "desktop", "d.png"]),
            ("error", ["region", "1,2,0x5", "bad.png"])]:
        write("command_line", name, b"\0".join(a.encode() for a in args))


def json_read_seeds():
    """Replies shaped like sway's (outputs, a tree with a floating window) and the corners of
    the grammar: escapes, surrogate pairs, numbers, nesting, and a few texts to refuse."""
    import json
    rect = lambda x, y, w, h: {"x": x, "y": y, "width": w, "height": h}
    outputs = [{"id": 3, "type": "output", "name": "HEADLESS-1", "active": True, "focused": True,
                "scale": 1.5, "transform": "90", "rect": rect(0, 0, 640, 480),
                "current_mode": {"width": 960, "height": 720, "refresh": 60000}},
               {"id": 9, "type": "output", "name": "HEADLESS-2", "active": True,
                "focused": False, "scale": 2.0, "transform": "normal",
                "rect": rect(640, 0, 400, 300), "make": "headless", "model": None}]
    window = {"id": 12, "type": "floating_con", "name": "foot \u2014 ~/t\u00e9st",
              "focused": True, "pid": 4242, "app_id": "floating", "rect": rect(120, 60, 300, 177),
              "deco_rect": rect(0, 0, 300, 23), "nodes": [], "floating_nodes": []}
    workspace = {"id": 4, "type": "workspace", "name": "1", "rect": rect(0, 0, 640, 480),
                 "nodes": [], "floating_nodes": [window]}
    tree = {"id": 1, "type": "root", "name": "root", "focused": False, "rect": rect(0, 0, 640, 480),
            "nodes": [{"id": 3, "type": "output", "name": "HEADLESS-1", "nodes": [workspace],
                       "floating_nodes": []}], "floating_nodes": []}
    write("json_read", "outputs", json.dumps(outputs, indent=2).encode())
    write("json_read", "tree", json.dumps(tree, separators=(",", ":")).encode())
    write("json_read", "strings",
          br'["", "\"\\\/\b\f\n\r\t", "\u0041\u00e9", "\ud83d\ude00", "\u0000", '
          + "\"caf\u00e9 \u20ac \U0001f600\"]".encode())
    write("json_read", "numbers",
          b"[0, -0, -12, 1.5, 5.0, 1e2, -2.5E-3, 9223372036854775807, 9223372036854775808,"
          b" 1.7976931348623157e308, 4.9e-324]")
    write("json_read", "nested", b"[" * 40 + b'{"a": null, "b": [true, false]}' + b"]" * 40)
    for name, text in [("refused-duplicate", b'{"a": 1, "a": 2}'),
                       ("refused-surrogate", b'"\\ud800"'),
                       ("refused-trailing", b"[1, 2,]")]:
        write("json_read", name, text)


def main():
    bmps = bmp_seeds()
    convert_input_seeds(bmps)
    lzw_encode_seeds()
    gif_save_seeds()
    png_save_seeds()
    command_line_seeds()
    json_read_seeds()


if __name__ == "__main__":
    main()
