#!/usr/bin/env python3
"""Completes command lines of snapdeck in bash, fish and zsh with the completion files as shipped.

Usage: completion_check.py PROGRAM COMPLETIONS_DIR

bash runs the completion function after sourcing bash-completion and the file (and
`complete -p` names it), fish answers `complete -C`, zsh loads the function under `zsh -f`
with the completion system's builtins replaced by ones that print what they are offered. The
program is reached through PATH as `snapdeck`, by a wrapper that answers --list-monitors with
two monitors, so that no display is needed; everything else is the program's own (its --help
gives the commands and options that are expected).
"""

import os
import re
import subprocess
import sys
import tempfile

MONITORS = ["HDMI-1", "DP-2"]


def help_lists(program):
    """The names in the Commands and Options lists of --help."""
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    lists, section = {"Commands": [], "Options": []}, None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            section = line[:-1]
        elif section in lists and re.match(r"  \S", line):
            lists[section].append(line.split()[0])
    return lists["Commands"], lists["Options"]


def run(command, cwd, env):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def bash(words, folder, cwd, env):
    script = (
        '[ -f /usr/share/bash-completion/bash_completion ] && '
        '. /usr/share/bash-completion/bash_completion; '
        f'. "{folder}/snapdeck.bash"; '
        'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
        'COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _snapdeck; '
        'printf "%s\\n" "${COMPREPLY[@]}"')
    return run(["bash", "--norc", "--noprofile", "-c", script, "bash", *words], cwd, env)


def fish(words, folder, cwd, env):
    line = " ".join(words)
    out = run(["fish", "--no-config", "-c",
               f'source "{folder}/snapdeck.fish"; complete -C "{line}"'], cwd, env)
    return "\n".join(entry.split("\t")[0] for entry in out.splitlines())


def zsh(words, folder, cwd, env):
    # The builtins and helpers of the completion system, printing what they are offered.
    script = (
        f'fpath=("{folder}" $fpath); autoload -Uz _snapdeck; '
        'compadd() { [[ $1 == -a ]] && print -rl -- ${(P)2} }; '
        '_describe() { print -rl -- ${${(P)4}%%:*} }; '
        '_files() { print -r -- "(files)" }; '
        'words=("$@"); CURRENT=$#; PREFIX=${words[-1]}; _snapdeck')
    out = run(["zsh", "-f", "-c", script, "zsh", *words], cwd, env)
    # zsh itself keeps the candidates that start with what is typed.
    return "\n".join(c for c in out.splitlines() if c.startswith(words[-1]) or c == "(files)")


def main():
    program, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    commands, options = help_lists(program)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        stub = os.path.join(work, "bin")
        os.mkdir(stub)
        with open(os.path.join(stub, "snapdeck"), "w") as f:
            f.write("#!/bin/sh\n"
                    f"[ \"$1\" = --list-monitors ] && exec printf '%s\\n' {' '.join(MONITORS)}\n"
                    f'exec "{program}" "$@"\n')
        os.chmod(os.path.join(stub, "snapdeck"), 0o755)
        os.makedirs(os.path.join(work, "shots", "sub"))
        for name in ("a.png", "b.jpg"):
            open(os.path.join(work, "shots", "sub", name), "w").close()
        env = dict(os.environ, PATH=stub + os.pathsep + os.environ.get("PATH", ""), HOME=work,
                   XDG_CONFIG_HOME=work, XDG_DATA_HOME=work)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        cwd = os.path.join(work, "shots")

        files = ["sub/a.png", "sub/b.jpg"]
        # The line before the cursor, and what each shell offers there (zsh hands files to
        # _files, whose own work is not ours).
        cases = [
            (["snapdeck", ""], commands, None),
            (["snapdeck", "--"], options, None),
            (["snapdeck", "--pointer", "desktop", "--cl"], ["--clipboard"], None),
            (["snapdeck", "screen", ""], MONITORS + ["all"], None),
            (["snapdeck", "--delay", "2", "screen", "D"], ["DP-2"], None),
            (["snapdeck", "--backend", ""], ["x11", "wayland"], None),
            (["snapdeck", "--delay", ""], [], None),
            (["snapdeck", "region", ""], [], None),
            (["snapdeck", "region", "0,0,1x1", "sub/"], files, ["(files)"]),
            (["snapdeck", "--backend", "x11", "window", "sub/"], files, ["(files)"]),
            # An argument named FILE is a file.
            (["snapdeck", "edit", "sub/"], files, ["(files)"]),
        ]
        for shell in (bash, fish, zsh):
            for words, expected, zsh_expected in cases:
                if shell is zsh and zsh_expected is not None:
                    expected = zsh_expected
                try:
                    offered = shell(words, folder, cwd, env).split()
                except RuntimeError as e:
                    failures.append(f"{shell.__name__} on {words}: {e}")
                    continue
                # fish and bash's file completion may list a folder with its slash.
                offered = sorted(set(o.rstrip("/") if o.endswith("/") else o for o in offered))
                if offered != sorted(expected):
                    failures.append(f"{shell.__name__} completes {' '.join(words)!r} with "
                                    f"{offered}, not {sorted(expected)}")
        registered = run(["bash", "--norc", "-c", f'. "{folder}/snapdeck.bash"; complete -p snapdeck'],
                         cwd, env).strip()
        if registered != "complete -F _snapdeck snapdeck":
            failures.append(f"bash registers {registered!r}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"bash, fish and zsh complete {len(cases)} command lines alike")
    return 0


if __name__ == "__main__":
    sys.exit(main())
