#!/usr/bin/env python3
"""Writes CHANGELOG.md as a Debian changelog, compressed as a package ships it.

Usage: debian_changelog.py CHANGELOG.md MAINTAINER OUTPUT.gz

Each entry "## VERSION (YYYY-MM-DD)" becomes a stanza of the distribution "unstable" with its
items, signed by MAINTAINER at noon UTC of its date; the gzip stream carries no name and no
time, so that the same change log gives the same bytes.
"""

import datetime
import gzip
import re
import sys
import textwrap


def entries(text):
    current = None
    for line in text.splitlines():
        heading = re.fullmatch(r"## (\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)", line)
        if heading:
            current = {"version": heading[1], "date": heading[2], "items": []}
            yield current
        elif current is not None and line.startswith("- "):
            current["items"].append(line[2:])
        elif current is not None and line.startswith("  ") and current["items"]:
            current["items"][-1] += " " + line.strip()


def main():
    source, maintainer, output = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    stanzas = []
    for entry in list(entries(text)):
        when = datetime.datetime.strptime(entry["date"], "%Y-%m-%d").replace(
            hour=12, tzinfo=datetime.timezone.utc)
        items = "\n".join(
            textwrap.fill(item.replace("`", ""), width=79, initial_indent="  * ",
                          subsequent_indent="    ")
            for item in entry["items"])
        stanzas.append(f"snapdeck ({entry['version']}) unstable; urgency=medium\n\n{items}\n\n"
                       f" -- {maintainer}  {when.strftime('%a, %d %b %Y %H:%M:%S %z')}\n")
    with open(output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
            f.write("\n".join(stanzas).encode("utf-8"))


if __name__ == "__main__":
    main()
