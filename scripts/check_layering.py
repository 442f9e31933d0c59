#!/usr/bin/env python3
"""Checks every #include of the tracked C++ files against the layering of the tree.

Each folder of product code may include only the folders of ours below it. Only app/ (not
app/capture/ or app/markup/) and the Wayland back end may include Qt, only desktop/x11/ the X
client headers (xcb, Xlib), only desktop/wayland/ the Wayland client headers. Tests, benchmarks and fuzz targets
drive the layers from outside and may include anything. Prints one line per include that breaks
a rule, with the rule, and exits 1 if any.

The lines a file writes are checked always. With --build DIR (a Ninja build folder that has been
built) the headers each translation unit really reads are checked too, from the compiler's
dependency files as `ninja -t deps` gives them: a header of ours that includes a back end's, or
xcb, breaks the layering of every file that includes it.
Usage: scripts/check_layering.py [ROOT] [--build DIR] (ROOT: the checkout by default).
"""

import os
import re
import subprocess
import sys

# Our folders, most specific first. An include "a/b/c.h" belongs to the first that prefixes it.
MODULES = [
    "desktop/fakes/",
    "desktop/x11/",
    "desktop/wayland/",
    "desktop/",
    "app/capture/",
    "app/markup/",
    "app/cli/",
    "app/ui/",
    "app/",
    "platform/",
    "gif/",
    "save/",
    "tools/",
    "tests/",
    "bench/",
    "fuzz/",
]

ANYTHING = None  # a folder that may include every folder of ours

# For a source file in the folder (most specific first): the folders of ours it may include,
# and why. A folder may always include itself.
RULES = [
    ("platform/", [], "the platform layer uses nothing of ours"),
    ("gif/", ["platform/"], "the GIF encoder builds on the platform layer alone"),
    ("save/", ["gif/", "platform/"], "saving uses the encoder and the platform layer alone"),
    ("desktop/fakes/", ["desktop/", "platform/"],
     "the test doubles implement the back-end interfaces alone"),
    ("desktop/x11/", ["desktop/", "platform/"],
     "the X11 back end implements the back-end interfaces and knows nothing of the program"),
    ("desktop/wayland/", ["desktop/", "platform/"],
     "the Wayland back end implements the back-end interfaces and knows nothing of the program"),
    ("desktop/", ["platform/"],
     "the back-end interfaces know nothing of the program or of a back end"),
    ("app/capture/", ["app/cli/", "desktop/", "platform/", "gif/", "save/"],
     "the capture logic works on the back-end interfaces, not on a back end or a window"),
    ("app/markup/", ["platform/"],
     "the marks over a capture and their redaction know nothing of windows or desktops"),
    ("app/ui/", ["app/capture/", "app/markup/", "app/cli/", "desktop/", "platform/", "gif/",
                 "save/"],
     "the windows use the capture logic and the back-end interfaces, not a back end"),
    ("app/cli/", ["app/capture/", "app/markup/", "app/ui/", "app/", "desktop/", "desktop/x11/",
                  "desktop/wayland/", "platform/", "gif/", "save/"],
     "the command line uses every library and back end, but no test double"),
    ("app/", ["app/capture/", "app/markup/", "app/cli/", "app/ui/", "desktop/", "desktop/x11/",
              "desktop/wayland/", "platform/", "gif/", "save/"],
     "the program's start-up uses every library and back end, but no test double"),
    ("tools/", ["platform/", "gif/", "save/"],
     "the command-line tools use the libraries, not the program"),
    ("tests/", ANYTHING, ""),
    ("bench/", ANYTHING, ""),
    ("fuzz/", ANYTHING, ""),
]

# Private include folders of a target: their headers are included by their bare name, found
# through the target's own include path, and only from the folders listed (the target itself and
# the code that drives it from outside). Spelled from the root they would bypass that.
PRIVATE = [
    ("gif/internal/", ["gif/", "tests/", "bench/", "fuzz/"],
     "the GIF encoder's model is private to the encoder; its users include gif/GIF.h"),
]

# Families of third-party headers that only some folders may include.
FAMILIES = [
    ("Qt", re.compile(r"^(Qt?[A-Z]\w*(/.*)?|q\w+\.h)$"),
     ["app/", "desktop/wayland/"], ["app/capture/", "app/markup/"]),
    ("X client (xcb, Xlib)", re.compile(r"^(xcb|X11)/"),
     ["desktop/x11/"], []),
    ("Wayland client", re.compile(r"^(wayland-(client|cursor|egl)[\w-]*\.h|.*-client-protocol\.h)$"),
     ["desktop/wayland/"], []),
]
FREE_FOLDERS = ["tests/", "bench/", "fuzz/"]  # may include every family

# Known breaks of a rule, each with its reason: (file, include) -> reason. A break not listed
# here fails the check; a listed one that no longer occurs is reported so the line can go.
EXCEPTIONS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def first_prefix(path, prefixes):
    for p in prefixes:
        if path.startswith(p):
            return p
    return None


def rule_for(path):
    for folder, allowed, why in RULES:
        if path.startswith(folder):
            return folder, allowed, why
    return None, [], "files outside the known folders include nothing of ours"


def tracked_files(root):
    out = subprocess.run(
        ["git", "-C", root, "ls-files", "--", "*.cpp", "*.h", "*.hpp", "*.cc", "*.c"],
        check=True, capture_output=True, text=True).stdout
    return [f for f in out.splitlines() if os.path.exists(os.path.join(root, f))]


def check_file(root, path):
    """Yields (line number, include, message) for each include of path that breaks a rule."""
    folder, allowed, why = rule_for(path)
    free = first_prefix(path, FREE_FOLDERS) is not None
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quoted, name = m.group(1) == '"', m.group(2)
        spelled = f'"{name}"' if quoted else f"<{name}>"
        # A family is checked by name, also where a header of the family is generated into a
        # folder of ours (the Wayland protocols' client headers).
        if not free:
            for family, pattern, inside, but_not in FAMILIES:
                if not pattern.match(name.rsplit("/", 1)[-1] if quoted else name):
                    continue
                if first_prefix(path, inside) and not first_prefix(path, but_not):
                    continue
                where = " and ".join(inside)
                if but_not:
                    where += " (not " + ", ".join(but_not) + ")"
                yield number, spelled, f"only {where} may include {family} headers"
        private = None
        if quoted:
            private = first_prefix(name, [p for p, _, _ in PRIVATE])
            if private is not None:
                yield number, spelled, (f"a header of the private folder {private} by its path: "
                                        f'include it as "{name[len(private):]}"')
                continue
            for folder_, users, reason in PRIVATE:
                if os.path.exists(os.path.join(root, folder_, name)):
                    private = folder_
                    if not first_prefix(path, users):
                        yield number, spelled, (f"only {', '.join(users)} may include "
                                                f"{folder_} ({reason})")
                    break
        if private is not None:
            continue
        module = first_prefix(name, MODULES) if quoted else None
        if module is None and quoted and os.path.exists(
                os.path.join(root, os.path.dirname(path), name)):
            yield number, spelled, (f'a header of ours by a relative name: include it as '
                                    f'"{os.path.normpath(os.path.join(os.path.dirname(path), name))}"')
            continue
        if module is None or allowed is ANYTHING or module == folder or module in allowed:
            continue
        if folder is None:
            yield number, spelled, why
        else:
            may = ", ".join([folder] + allowed)
            yield number, spelled, f"{folder} may include only {may} ({why})"


# Where the third-party families live among the headers a compiler reads.
FAMILY_PATHS = [
    ("Qt", re.compile(r"/qt[56]/")),
    ("X client (xcb, Xlib)", re.compile(r"/include/([\w-]+/)?(xcb|X11)/")),
    ("Wayland client", re.compile(r"/(wayland-(client|cursor|egl)[\w-]*\.h|[^/]*-client-protocol\.h)$")),
]


def ninja_deps(build):
    """Yields (source, headers) for each object that the build folder has compiled: the first
    dependency ninja recorded for an object is its source file, the rest the headers it read."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True,
                         text=True).stdout
    deps = []
    for line in out.splitlines():
        if line.startswith((" ", "\t")):
            deps.append(line.strip())
        elif line.strip():
            if deps:
                yield deps[0], deps[1:]
            deps = []
    if deps:
        yield deps[0], deps[1:]


def check_deps(root, build, tracked):
    """Yields (source, header, message) for each header that a translation unit of ours reads
    and its folder may not include. Headers generated into the build folder count as the folder
    of ours they are generated for (build/generated/desktop/wayland/... is desktop/wayland/)."""
    root = os.path.realpath(root)
    build = os.path.realpath(build)
    seen = set()
    for source, headers in ninja_deps(build):
        source = os.path.realpath(os.path.join(build, source))
        rel = os.path.relpath(source, root)
        if rel not in tracked or first_prefix(rel, FREE_FOLDERS):
            continue
        folder, allowed, why = rule_for(rel)
        for header in headers:
            path = os.path.realpath(os.path.join(build, header))
            name = None
            if path.startswith(build + os.sep):
                generated = os.path.relpath(path, build)
                if generated.startswith("generated" + os.sep):
                    name = generated[len("generated" + os.sep):]
            elif path.startswith(root + os.sep):
                name = os.path.relpath(path, root)
            if (rel, path) in seen:
                continue
            seen.add((rel, path))
            if name is None:
                for family, pattern in FAMILY_PATHS:
                    if not pattern.search(path):
                        continue
                    inside, but_not = next((i, b) for f, _, i, b in FAMILIES if f == family)
                    if first_prefix(rel, inside) and not first_prefix(rel, but_not):
                        continue
                    yield rel, path, f"only {' and '.join(inside)} may include {family} headers"
                continue
            private = next(((p, u, r) for p, u, r in PRIVATE if name.startswith(p)), None)
            if private is not None:
                if not first_prefix(rel, private[1]):
                    yield rel, name, (f"only {', '.join(private[1])} may include {private[0]} "
                                      f"({private[2]})")
                continue
            for family, pattern, inside, but_not in FAMILIES:
                if pattern.match(os.path.basename(name)) and not (
                        first_prefix(rel, inside) and not first_prefix(rel, but_not)):
                    yield rel, name, f"only {' and '.join(inside)} may include {family} headers"
            module = first_prefix(name, MODULES)
            if module is None or allowed is ANYTHING or module == folder or module in allowed:
                continue
            may = ", ".join([folder] + allowed) if folder else "nothing of ours"
            yield rel, name, f"{folder} may include only {may} ({why})"


def main():
    args = sys.argv[1:]
    build = None
    if "--build" in args:
        at = args.index("--build")
        if at + 1 >= len(args):
            print("layering: --build needs a build folder", file=sys.stderr)
            return 1
        build = args[at + 1]
        del args[at:at + 2]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        files = tracked_files(root)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"layering: cannot list the tracked files: {e}", file=sys.stderr)
        return 1
    breaks, used = [], set()
    for path in files:
        for number, spelled, message in check_file(root, path):
            key = (path, spelled[1:-1])
            if key in EXCEPTIONS:
                used.add(key)
                continue
            breaks.append(f"{path}:{number}: #include {spelled}: {message}")
    units = 0
    if build is not None:
        if not os.path.exists(os.path.join(build, ".ninja_deps")):
            print(f"layering: {build} has no Ninja dependency log: build it with Ninja first",
                  file=sys.stderr)
            return 1
        try:
            found = list(check_deps(root, build, set(files)))
            units = sum(1 for _ in ninja_deps(build))
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"layering: cannot read the dependencies of {build}: {e}", file=sys.stderr)
            return 1
        for source, header, message in found:
            key = (source, header)
            if key in EXCEPTIONS:
                used.add(key)
                continue
            breaks.append(f"{source}: reads {header} (through its includes): {message}")
    for key in sorted(used):
        print(f'layering: allowed for now: {key[0]} includes "{key[1]}": {EXCEPTIONS[key]}')
    for key in sorted(set(EXCEPTIONS) - used):
        print(f'layering: note: the exception for {key[0]} including "{key[1]}" is no longer '
              f"needed: remove it from scripts/check_layering.py")
    if breaks:
        print(f"layering: {len(breaks)} includes break the layering:", file=sys.stderr)
        for b in breaks:
            print("  " + b, file=sys.stderr)
        print("layering: move the code to the layer it belongs to, or pass what it needs in "
              "from above; the rules are in scripts/check_layering.py", file=sys.stderr)
        return 1
    built = f" and the headers of {units} compiled files" if build is not None else ""
    print(f"layering: the includes of all {len(files)} C++ files{built} keep the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
