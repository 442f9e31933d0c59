#!/usr/bin/env python3
"""`snapdeck edit FILE` refuses what it cannot edit before any window: a missing file, a
truncated PNG, a text file, a PNG whose header says 100000 x 100000, a folder, a name without
an image type. Each gives exit status 1, one line "snapdeck: ..." on standard error, nothing on
standard output, and leaves the folder as it was. No display is set, so a refusal that came
after the program had asked for one would show as the display's message instead.
Usage: edit_refusals_check.py SNAPDECK
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def main():
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        good = png(64, 64, b"".join(b"\0" + bytes(range(192)) for _ in range(64)))
        files = {
            "truncated.png": good[: len(good) // 2],
            "text.png": b"not a picture at all\n",
            "huge.png": png(100000, 100000, b"\0" * 64),
            "fine.txt": good,
        }
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        os.mkdir(os.path.join(folder, "folder.png"))
        cases = [
            ("missing.png", "cannot edit \"missing.png\": No such file or directory"),
            ("truncated.png", "cannot edit \"truncated.png\": it cannot be read"),
            ("text.png", "cannot edit \"text.png\": it is no PNG, JPEG, BMP or GIF image"),
            ("huge.png", "cannot edit \"huge.png\": its picture of 100000 x 100000 pixels is "
                         "too large to edit"),
            ("folder.png", "cannot edit \"folder.png\": it is a folder"),
            ("fine.txt", "cannot tell the type of \"fine.txt\" from its extension"),
        ]
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                    "SNAPDECK_BACKEND")}
        before = sorted(os.listdir(folder))
        for name, message in cases:
            run = subprocess.run([program, "edit", name], cwd=folder, env=environment,
                                 capture_output=True, timeout=60)
            errors = run.stderr.decode(errors="replace")
            lines = errors.splitlines()
            if run.returncode != 1:
                failures.append(f"{name}: exit status {run.returncode}, not 1 ({errors!r})")
            if len(lines) != 1 or not lines[0].startswith("snapdeck: " + message):
                failures.append(f"{name}: standard error {errors!r}, not one line "
                                f"starting with {'snapdeck: ' + message!r}")
            if run.stdout:
                failures.append(f"{name}: wrote {run.stdout!r} on standard output")
            if sorted(os.listdir(folder)) != before:
                failures.append(f"{name}: the folder now holds {sorted(os.listdir(folder))}")
        for name, data in files.items():
            with open(os.path.join(folder, name), "rb") as f:
                if f.read() != data:
                    failures.append(f"{name} was changed")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
