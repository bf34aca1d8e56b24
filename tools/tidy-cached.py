#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""clang-tidy over the given sources, skipping those that already passed unchanged.

A source passes once for its preprocessed text (so its headers count), the checks in
.clang-tidy and the clang-tidy version; the pass is remembered in a cache directory, so a run
after a build of the same tree checks only what changed since.

Usage: tidy-changed.py BUILD_DIR CACHE_DIR FILE...
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def compile_commands(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        return {os.path.realpath(entry["file"]): entry for entry in json.load(f)}


def preprocess_argv(entry):
    argv = shlex.split(entry["command"])
    out = []
    skip = False
    for arg in argv:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    return out + ["-E", "-P", "-o", "-"]


def cache_key(entry, salt):
    digest = hashlib.sha256(salt)
    result = subprocess.run(preprocess_argv(entry), cwd=entry["directory"],
                            capture_output=True, check=False)
    # A source that does not preprocess is checked every time: clang-tidy reports why.
    if result.returncode != 0:
        return None
    digest.update(result.stdout)
    return digest.hexdigest()


def check(build_dir, cache_dir, entry, salt):
    key = cache_key(entry, salt)
    if key and os.path.exists(os.path.join(cache_dir, key)):
        return True, ""
    # The build's GCC warning flags are unknown to clang; they are the compiler's business.
    result = subprocess.run(["clang-tidy", "-p", build_dir, "--quiet",
                             "--extra-arg=-Wno-unknown-warning-option", entry["file"]],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return False, result.stdout + result.stderr
    if key:
        open(os.path.join(cache_dir, key), "wb").close()
    return True, ""


def main():
    build_dir, cache_dir, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(cache_dir, exist_ok=True)
    commands = compile_commands(build_dir)
    with open(".clang-tidy", "rb") as f:
        salt = f.read() + subprocess.run(["clang-tidy", "--version"], capture_output=True,
                                         check=True).stdout
    entries = [commands[os.path.realpath(f)] for f in files if os.path.realpath(f) in commands]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for ok, output in pool.map(lambda e: check(build_dir, cache_dir, e, salt), entries):
            if not ok:
                failed += 1
                sys.stdout.write(output)
    print(f"clang-tidy: {len(entries)} sources, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
