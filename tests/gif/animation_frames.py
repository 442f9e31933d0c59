# Writes every frame of an animated GIF as Pillow composites it: a line "WIDTH HEIGHT FRAMES
# LOOP", then per frame a line "DURATION" and the RGB bytes of the whole canvas.
import sys

from PIL import Image

im = Image.open(sys.argv[1])
frames = getattr(im, "n_frames", 1)
with open(sys.argv[2], "wb") as out:
    out.write(b"%d %d %d %d\n" % (im.size[0], im.size[1], frames, im.info.get("loop", -1)))
    for i in range(frames):
        im.seek(i)
        out.write(b"%d\n" % im.info.get("duration", 0))
        out.write(im.convert("RGB").tobytes())
