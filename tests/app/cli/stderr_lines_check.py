#!/usr/bin/env python3
"""Every message of the programs goes to standard error in whole lines: each write(2) on
descriptor 2 ends with a line break, so that a script or a test that reads the stream while the
program runs never sees a part of a line. Watched with strace over the ways the command line,
the window program and snapdeck-convert fail without a display.
Usage: stderr_lines_check.py SNAPDECK SNAPDECK-CONVERT
Exits 77 (skipped) where strace cannot trace here.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# strace -f -o: "PID write(2, "text", N) = N", or "<unfinished ...>" where another thread came
# between; -s keeps the whole text, -xx is not used, so a line break shows as \n.
WRITE = re.compile(r'^\d+\s+write\(2, "((?:[^"\\]|\\.)*)"(\.\.\.)?, (\d+)')


def stderr_writes(command, env, folder):
    trace = os.path.join(folder, "trace")
    subprocess.run(["strace", "-f", "-qq", "-s", "65536", "-e", "trace=write", "-e",
                    "signal=none", "-o", trace] + command,
                   env=env, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120, check=False)
    with open(trace, encoding="utf-8", errors="replace") as f:
        return [(m.group(1), m.group(2)) for m in map(WRITE.match, f) if m]


def main():
    program, convert = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("strace") is None:
        print("strace is not installed")
        return 1
    probe = subprocess.run(["strace", "-qq", "-e", "trace=none", "true"], capture_output=True,
                           text=True, check=False)
    if probe.returncode != 0:
        print("strace cannot trace here:", probe.stderr.strip())
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        alone = os.path.join(folder, "alone", "snapdeck")
        os.makedirs(os.path.dirname(alone))
        shutil.copy(program, alone)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SNAPDECK_BACKEND")}
        env["XDG_RUNTIME_DIR"] = folder
        # A sanitizer build's leak check stops the world with ptrace, which strace holds.
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        cases = {
            "no display": [program, "desktop", "shot.png"],
            "an X display that is not there": ["env", "DISPLAY=:9999", program, "desktop",
                                               "shot.png"],
            "an unknown back end": [program, "--backend", "nonsense", "desktop", "shot.png"],
            "a command line that does not parse": [program, "region"],
            "no recording to stop": [program, "record", "--stop"],
            "a file that is not there to edit": [program, "edit", "missing.png"],
            "the window program without a display": [program],
            "the window program not installed": [alone],
            "snapdeck-convert without arguments": [convert],
            "snapdeck-convert on a file that is not there": [convert, "missing.png", "out.gif"],
        }
        for name, command in cases.items():
            writes = stderr_writes(command, env, folder)
            if not writes:
                failures.append(f"{name}: nothing written on standard error")
            for text, cut in writes:
                if cut or not text.endswith("\\n"):
                    failures.append(f"{name}: a write of part of a line: \"{text}\"")
    for failure in failures:
        print(failure)
    if not failures:
        print("every message went out in whole lines")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
