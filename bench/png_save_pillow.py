"""Pillow's default PNG save of each PPM image of a folder, as a screenshot tool built on it
writes one: Image.save(name) with no options. The file is decoded before timing; every run
writes a new file. Prints one line per image: its name, the median time in milliseconds and
the size of the file in bytes.

Usage: /usr/bin/python3 png_save_pillow.py PPM_FOLDER SCRATCH_FOLDER RUNS
"""
import os
import statistics
import sys
import time

from PIL import Image


def main():
    folder, scratch, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".ppm"):
            continue
        image = Image.open(os.path.join(folder, name))
        image.load()
        times = []
        size = 0
        for run in range(runs):
            target = os.path.join(scratch, "pillow-%d.png" % run)
            start = time.perf_counter()
            image.save(target)
            times.append((time.perf_counter() - start) * 1000.0)
            size = os.path.getsize(target)
            os.remove(target)
        print(name[:-4], "%.3f" % statistics.median(times), size, flush=True)


main()
