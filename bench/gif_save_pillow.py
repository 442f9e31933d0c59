"""Pillow's GIF save of each PPM image of a folder: quantize to 256 colours with the fast
octree and no dither, then save as GIF. The file is decoded before timing; prints one line per
image: its name and the median time in milliseconds.

Usage: /usr/bin/python3 gif_save_pillow.py PPM_FOLDER TARGET_FILE RUNS
"""
import os
import statistics
import sys
import time

from PIL import Image


def main():
    folder, target, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".ppm"):
            continue
        image = Image.open(os.path.join(folder, name))
        image.load()
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            reduced = image.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
            reduced.save(target, "GIF")
            times.append((time.perf_counter() - start) * 1000.0)
        print(name[:-4], "%.3f" % statistics.median(times), flush=True)
    if os.path.exists(target):
        os.remove(target)


main()
