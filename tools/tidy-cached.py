#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""clang-tidy over the tree's sources, skipping those that already passed unchanged.

A source passes once for its key: its text, the text of every header of the tree it reaches
through #include "..." (so a changed header checks each source that includes it), its compile
flags, the checks in .clang-tidy and the clang-tidy and compiler versions. Paths of the tree and
the build are hashed relative to them, so another clone or worktree reuses the passes. A pass
is an empty file named by its key in CACHE_DIR; nothing else is remembered, so no base commit
is needed and an unchanged tree costs the hashing only. Headers of the system are not hashed:
after a library upgrade, remove CACHE_DIR.

Usage: tidy-cached.py [-j JOBS] BUILD_DIR CACHE_DIR [FILE...]
  FILE...  default: every source of the tree in BUILD_DIR/compile_commands.json (generated
           sources in the build tree are the generators' business, not checked)
  -j JOBS  clang-tidy processes at once (default TAVELIN_JOBS, else the processor count)
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.M)
# Flags that name the output, not what the source means.
OUTPUT_FLAGS = {"-o", "-MF", "-MT", "-MQ"}


class Tree:
    """The tree, its build and what each of their files includes, read once."""

    def __init__(self, root, build_dir):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build_dir)
        self._files = {}

    def relative(self, text):
        # The build first: it may lie inside the tree.
        return text.replace(self.build, "<build>").replace(self.root, "<tree>")

    def owns(self, path):
        return path.startswith(self.root + os.sep) and not path.startswith(self.build + os.sep)

    def read(self, path):
        """The text of PATH and the names it includes with #include "..."."""
        if path not in self._files:
            with open(path, "rb") as f:
                text = f.read()
            self._files[path] = (text, [m.group(1).decode() for m in INCLUDE.finditer(text)])
        return self._files[path]

    def reached_headers(self, source, include_dirs):
        """Every header of the tree or the build that SOURCE reaches by #include "...", each
        with its text, in a fixed order."""
        found, todo = {}, [source]
        while todo:
            path = todo.pop()
            for name in self.read(path)[1]:
                for directory in [os.path.dirname(path)] + include_dirs:
                    candidate = os.path.realpath(os.path.join(directory, name))
                    if os.path.isfile(candidate):
                        break
                else:
                    continue  # not found: the compiler and clang-tidy report it
                ours = candidate.startswith((self.root + os.sep, self.build + os.sep))
                if ours and candidate not in found:
                    found[candidate] = self.read(candidate)[0]
                    todo.append(candidate)
        return sorted(found.items())


def compile_arguments(entry):
    """The compiler of ENTRY and its arguments, without those that name the output."""
    argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in argv[1:]:
        if skip:
            skip = False
        elif arg in OUTPUT_FLAGS:
            skip = True
        else:
            kept.append(arg)
    return argv[0], kept


def include_dirs(arguments, directory):
    dirs, take = [], False
    for arg in arguments:
        if take:
            dirs.append(os.path.join(directory, arg))
            take = False
        elif arg in ("-I", "-iquote", "-isystem"):
            take = True
        else:
            for prefix in ("-iquote", "-isystem", "-I"):
                if arg.startswith(prefix):
                    dirs.append(os.path.join(directory, arg[len(prefix):]))
                    break
    return dirs


def cache_key(tree, entry, salt):
    digest = hashlib.sha256(salt)
    compiler, arguments = compile_arguments(entry)
    digest.update(tree.relative(shlex.join([compiler] + arguments)).encode())
    source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    digest.update(b"\0" + tree.read(source)[0])
    for path, text in tree.reached_headers(source, include_dirs(arguments, entry["directory"])):
        digest.update(b"\0" + tree.relative(path).encode() + b"\0" + text)
    return digest.hexdigest()


def tool_versions(compilers):
    text = b""
    for program in ["clang-tidy"] + sorted(compilers):
        text += subprocess.run([program, "--version"], capture_output=True,
                               check=True).stdout
    return text


def check(build_dir, cache_dir, entry, key):
    if os.path.exists(os.path.join(cache_dir, key)):
        return True, ""
    # The build's GCC warning flags are unknown to clang; they are the compiler's business.
    result = subprocess.run(["clang-tidy", "-p", build_dir, "--quiet",
                             "--extra-arg=-Wno-unknown-warning-option", entry["file"]],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return False, result.stdout + result.stderr
    open(os.path.join(cache_dir, key), "wb").close()
    return True, ""


def parse_arguments():
    parser = argparse.ArgumentParser(description="clang-tidy over the tree, cached per source")
    parser.add_argument("-j", "--jobs", type=int,
                        default=int(os.environ.get("TAVELIN_JOBS") or os.cpu_count() or 1))
    parser.add_argument("build_dir")
    parser.add_argument("cache_dir")
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()
    if options.jobs < 1:
        parser.error(f"jobs must be at least 1, not {options.jobs}")
    return options


def main():
    options = parse_arguments()
    tree = Tree(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."), options.build_dir)
    database = os.path.join(options.build_dir, "compile_commands.json")
    try:
        with open(database, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print(f"tidy-cached: cannot read {database}: {e}", file=sys.stderr)
        return 2
    by_file = {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in entries}
    if options.files:
        # Another platform's sources have no compile commands here.
        wanted = [by_file[p] for p in map(os.path.realpath, options.files) if p in by_file]
    else:
        wanted = [e for path, e in sorted(by_file.items()) if tree.owns(path)]
    os.makedirs(options.cache_dir, exist_ok=True)
    with open(os.path.join(tree.root, ".clang-tidy"), "rb") as f:
        salt = f.read() + tool_versions({compile_arguments(e)[0] for e in wanted})
    keys = [cache_key(tree, entry, salt) for entry in wanted]
    unchanged = sum(os.path.exists(os.path.join(options.cache_dir, key)) for key in keys)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for ok, output in pool.map(lambda pair: check(options.build_dir, options.cache_dir,
                                                      *pair), zip(wanted, keys)):
            if not ok:
                failed += 1
                sys.stdout.write(output)
    print(f"clang-tidy: {len(wanted)} sources ({unchanged} passed unchanged before), "
          f"{failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
