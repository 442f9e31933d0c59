"""Pillow's side of the GIF benchmarks, driven one request a line on standard input; each reply
is one line on standard output, starting with the job's time in milliseconds where it times one.

  hello                 -> ready
  load KEY PATH         -> ok              (opens and decodes the picture, RGB)
  quantize KEY          -> MS              (256 colours, fast octree, no dither)
  gifsave KEY TARGET    -> MS              (the same quantize, then the GIF save)
  psnr KEY              -> DB              (the last quantize of KEY against KEY's pixels)
  quit
"""
import math
import sys
import time

from PIL import Image, ImageChops, ImageStat

images = {}
reduced = {}


def quantize(key):
    return images[key].quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)


def psnr(key):
    source = images[key]
    diff = ImageChops.difference(source, reduced[key].convert("RGB"))
    squares = sum(ImageStat.Stat(diff).sum2)
    count = 3 * source.width * source.height
    return float("inf") if squares == 0 else 10 * math.log10(255 * 255 * count / squares)


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command = words[0]
        if command == "quit":
            break
        if command == "hello":
            reply = "ready"
        elif command == "load":
            image = Image.open(words[2]).convert("RGB")
            image.load()
            images[words[1]] = image
            reply = "ok"
        elif command == "quantize":
            start = time.perf_counter()
            reduced[words[1]] = quantize(words[1])
            reply = "%.4f" % ((time.perf_counter() - start) * 1000.0)
        elif command == "gifsave":
            start = time.perf_counter()
            result = quantize(words[1])
            result.save(words[2], "GIF")
            reply = "%.4f" % ((time.perf_counter() - start) * 1000.0)
            reduced[words[1]] = result
        elif command == "psnr":
            reply = "%.2f" % psnr(words[1])
        else:
            reply = "error unknown request"
        print(reply, flush=True)


main()
