#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""tools/check-layers.py on small trees of its own: what it lets through and what it stops.

Usage: check_layers_test.py CHECKER
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

TABLE = """# Architecture
## Allowed includes
| Folder | Libraries | May use |
|---|---|---|
| `base` | `tavelin_base` | |
| `usb` | `tavelin_usb` | `base` |
| `ui` | `tavelin_ui` | `base` |
| `app` | `tavelin_app` | `usb` `ui` |
## Next section
| `ignored` | | `nowhere` |
"""


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_checker(files):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, {"docs/architecture.md": TABLE, "src/base/clock.h": "", **files})
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True,
                                text=True, check=False)
        return result.returncode, result.stdout + result.stderr


class CheckLayersTest(unittest.TestCase):
    def test_allowed_uses_pass(self):
        cases = {
            "downward include": {"src/usb/bus.cpp": '#include "base/clock.h"\n'},
            "include of the own folder by name": {"src/usb/bus.cpp": '#include "bus.h"\n'},
            "include of the own folder by path": {"src/usb/bus.cpp": '#include "usb/bus.h"\n'},
            "include two layers down": {"src/app/run.cpp": '#include "base/clock.h"\n'},
            "system include": {"src/ui/box.cpp": "#include <app/run.h>\n"},
            "allowed link": {"src/app/CMakeLists.txt":
                             "target_link_libraries(tavelin_app PUBLIC tavelin_usb\n"
                             "    tavelin_ui)  # tavelin_nothing in a comment\n"},
            "program linked in its folder": {"src/app/CMakeLists.txt":
                                             "target_link_libraries(runner PRIVATE tavelin_app)\n"},
        }
        for name, files in cases.items():
            with self.subTest(name):
                code, output = run_checker(files)
                self.assertEqual(code, 0, output)

    def test_uses_outside_the_table_fail(self):
        cases = {
            "upward include": ({"src/ui/box.cpp": '// one\n#include "app/run.h"\n'},
                               'src/ui/box.cpp:2: ui may not include "app/run.h" '
                               "(ui may use: base)"),
            "sideways include": ({"src/usb/bus.h": ' #  include "ui/box.h"\n'},
                                 'src/usb/bus.h:1: usb may not include "ui/box.h"'),
            "include of a subfolder of an allowed one": (
                {"src/app/run.cpp": '#include "ui/qt/box.h"\n'},
                'src/app/run.cpp:1: app may not include "ui/qt/box.h"'),
            "folder without a row": ({"src/ui/qt/box.cpp": ""},
                                     "src/ui/qt/box.cpp: folder ui/qt has no row"),
            "link outside the table": (
                {"src/ui/CMakeLists.txt": "\ntarget_link_libraries(tavelin_ui PUBLIC\n"
                                          "    tavelin_base tavelin_usb)\n"},
                "src/ui/CMakeLists.txt:2: tavelin_ui (ui) may not link tavelin_usb (usb; "
                "ui may use: base)"),
            "link of a library no row names": (
                {"src/app/CMakeLists.txt": "target_link_libraries(tavelin_app tavelin_gone)\n"},
                "tavelin_app links tavelin_gone, which no row"),
        }
        for name, (files, message) in cases.items():
            with self.subTest(name):
                code, output = run_checker(files)
                self.assertEqual(code, 1, output)
                self.assertIn(message, output)

    def test_a_broken_table_is_named(self):
        cases = {
            "no table": ("# Architecture\n", 'no section "## Allowed includes"'),
            "row with a folder of no row": (TABLE.replace("`usb` `ui` |", "`usb` `gui` |"),
                                            "app may use gui, which has no row"),
            "row with two cells": (TABLE.replace("| `tavelin_ui` | `base` |", "| `base` |"),
                                   "a row needs 3 cells"),
            "second row of a folder": (TABLE.replace("| `ui` |", "| `usb` |"),
                                       "usb has a second row"),
        }
        for name, (doc, message) in cases.items():
            with self.subTest(name):
                code, output = run_checker({"docs/architecture.md": doc})
                self.assertEqual(code, 2, output)
                self.assertIn(message, output)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
