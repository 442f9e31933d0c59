#!/usr/bin/env python3
"""Compares a program's --help with its manual page, as man renders it.

Usage: help_manual_check.py PROGRAM MANUAL

Both are written from one table; this holds the two writers to it. Each part of --help (the
usage, the description, each list and the examples) must read, word for word, as the section
of the manual under the same heading, and the manual must have nothing to warn about
(man --warnings). The help is asked for where no desktop runs, so that it speaks of every
desktop as the manual does.
"""

import os
import re
import subprocess
import sys


def normal(text):
    return " ".join(text.split())


def help_parts(text):
    """The help's parts by the manual's section names: SYNOPSIS, DESCRIPTION, and one per list."""
    blocks = text.rstrip("\n").split("\n\n")
    parts = {"SYNOPSIS": normal(blocks[0].replace("Usage:", "", 1)), "DESCRIPTION": ""}
    for block in blocks[1:]:
        first, _, rest = block.partition("\n")
        if re.fullmatch(r"[A-Z][a-z ]*:", first):
            parts[first[:-1].upper()] = normal(rest)
        else:
            parts["DESCRIPTION"] = normal(parts["DESCRIPTION"] + " " + block)
    return parts


def manual_sections(text):
    """The rendered manual by section: headings stand at the left margin, bodies are indented."""
    sections = {}
    name = None
    lines = text.splitlines()[1:-1]  # the header and footer lines
    for line in lines:
        if line and not line[0].isspace():
            name = line.strip()
            sections[name] = ""
        elif name is not None:
            sections[name] += " " + line
    return {key: normal(value) for key, value in sections.items()}


def main():
    program, manual = sys.argv[1], sys.argv[2]
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SNAPDECK_BACKEND")}
    env.update(LC_ALL="C", LANG="C", MANWIDTH="2000", MAN_KEEP_FORMATTING="")
    help_text = subprocess.run([program, "--help"], env=env, check=True, capture_output=True,
                               text=True).stdout
    shown = subprocess.run(["man", "--warnings", "-l", manual], env=env, check=True,
                           capture_output=True, text=True)
    failures = []
    if shown.stderr.strip():
        failures.append("man warns about " + manual + ":\n" + shown.stderr)
    rendered = re.sub(r".\x08", "", shown.stdout)  # overstrikes, should a pager keep them
    sections = manual_sections(rendered)
    for name, words in help_parts(help_text).items():
        if name not in sections:
            failures.append(f"the manual has no section {name}")
        elif sections[name] != words:
            failures.append(f"{name} differs:\n  help:   {words}\n  manual: {sections[name]}")
    for line in help_text.splitlines():
        if len(line) > 79:
            failures.append(f"a line of the help is {len(line)} characters long: {line}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{os.path.basename(program)}: --help and the manual agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
