#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that the code keeps its layers: every #include "..." under src/ and every library a
src/ CMakeLists.txt links must lie in a folder the including folder may use.

The table is the one in docs/architecture.md (section "Allowed includes"), so the map a reader
sees is the rule the build keeps. A folder may use itself, the folders its row names, and
everything those may use in turn.

Usage: check-layers.py [TREE]   (TREE defaults to the tree this script is in)
"""
import os
import re
import sys

TABLE_HEADING = "## Allowed includes"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
WORD = re.compile(r"`([^`]+)`")


class LayerError(Exception):
    pass


def read_table(doc_path):
    """Rows of the table under TABLE_HEADING: folder -> (libraries, folders it may use)."""
    try:
        with open(doc_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise LayerError(f"{doc_path}: cannot read the layer table ({e.strerror})") from e
    try:
        start = lines.index(TABLE_HEADING) + 1
    except ValueError as e:
        raise LayerError(f"{doc_path}: no section \"{TABLE_HEADING}\"") from e
    rows = {}
    for number, line in enumerate(lines[start:], start + 1):
        if line.startswith("## "):
            break
        if not line.startswith("| `"):
            continue  # prose, the header row or its rule
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3:
            raise LayerError(f"{doc_path}:{number}: a row needs 3 cells "
                             f"(folder, libraries, may use), not {len(cells)}")
        folders = WORD.findall(cells[0])
        if len(folders) != 1:
            raise LayerError(f"{doc_path}:{number}: the first cell names one folder")
        if folders[0] in rows:
            raise LayerError(f"{doc_path}:{number}: {folders[0]} has a second row")
        rows[folders[0]] = (WORD.findall(cells[1]), WORD.findall(cells[2]))
    if not rows:
        raise LayerError(f"{doc_path}: the section \"{TABLE_HEADING}\" has no rows")
    for folder, (_, uses) in rows.items():
        for used in uses:
            if used not in rows:
                raise LayerError(f"{doc_path}: {folder} may use {used}, which has no row")
    return rows


def reachable(rows):
    """folder -> every folder it may use, itself included."""
    result = {}
    for folder in rows:
        seen, todo = {folder}, [folder]
        while todo:
            for used in rows[todo.pop()][1]:
                if used not in seen:
                    seen.add(used)
                    todo.append(used)
        result[folder] = seen
    return result


def allowed_text(folder, rows):
    return ", ".join(rows[folder][1]) or "nothing"


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            yield os.path.join(root, name)


def check_includes(src, rows, may_use):
    problems = []
    for path in source_files(src):
        if not path.endswith((".h", ".cpp")):
            continue
        folder = os.path.relpath(os.path.dirname(path), src).replace(os.sep, "/")
        shown = os.path.relpath(path, os.path.dirname(src))
        if folder not in rows:
            problems.append(f"{shown}: folder {folder} has no row in the layer table")
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                target = os.path.dirname(header) or folder
                if target not in may_use[folder]:
                    problems.append(f"{shown}:{number}: {folder} may not include \"{header}\" "
                                    f"({folder} may use: {allowed_text(folder, rows)})")
    return problems


def check_links(src, rows, may_use):
    folder_of = {lib: folder for folder, (libs, _) in rows.items() for lib in libs}
    problems = []
    for path in source_files(src):
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        here = os.path.relpath(os.path.dirname(path), src).replace(os.sep, "/")
        shown = os.path.relpath(path, os.path.dirname(src))
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for match in LINK.finditer(text):
            words = re.sub(r"#[^\n]*", "", match.group(1)).split()
            target, links = words[0], [w for w in words[1:] if w.startswith("tavelin_")]
            # A program is judged as the folder it is built in.
            folder = folder_of.get(target, here)
            if folder not in rows:
                continue  # reported with its sources
            number = text.count("\n", 0, match.start()) + 1
            for link in links:
                if link not in folder_of:
                    problems.append(f"{shown}:{number}: {target} links {link}, which no row "
                                    "of the layer table names")
                elif folder_of[link] not in may_use[folder]:
                    problems.append(f"{shown}:{number}: {target} ({folder}) may not link {link} "
                                    f"({folder_of[link]}; {folder} may use: "
                                    f"{allowed_text(folder, rows)})")
    return problems


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    doc = os.path.join(tree, "docs", "architecture.md")
    src = os.path.join(tree, "src")
    try:
        rows = read_table(doc)
    except LayerError as e:
        print(f"check-layers: {e}", file=sys.stderr)
        return 2
    may_use = reachable(rows)
    problems = check_includes(src, rows, may_use) + check_links(src, rows, may_use)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} found; the table is in docs/architecture.md "
              "(section \"Allowed includes\")", file=sys.stderr)
        return 1
    print(f"check-layers: {len(rows)} folders keep their layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
