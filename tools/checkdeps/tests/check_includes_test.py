#!/usr/bin/env python3
"""The include check on small trees: what it refuses, why, and what it lets through."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_includes.py")

RULES = """\
low:
low/sub: low
high: low low/sub
high tests: extra
extra: low
internal low/private.h
test-only bench
bench: *
"""

# The tree every case starts from: each layer includes only what its rule allows.
BASE = {
    "low/a.h": "#pragma once\n",
    "low/private.h": "#pragma once\n",
    "low/b.cpp": '#include "low/a.h"\n#include "low/private.h"\n#include "a.h"\n',
    "low/testing/fake.h": "#pragma once\n",
    "low/sub/c.h": '#include "low/a.h"\n',
    "high/d.cpp": '#include "low/a.h"\n#include "low/sub/c.h"\n#include <vector>\n#include "generated.h"\n',
    "high/tests/d_test.cpp": '#include "extra/e.h"\n#include "low/testing/fake.h"\n#include "high/tests/helper.h"\n',
    "high/tests/helper.h": "#pragma once\n",
    "extra/e.h": '#include "low/a.h"\n',
    "bench/b.cpp": '#include "low/testing/fake.h"\n#include "high/d.cpp"\n',
}


def run_checker(files, rules=RULES):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE, **files}.items():
            if text is None:
                continue
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(root, "include_rules.txt"), "w", encoding="utf-8") as f:
            f.write(rules)
        done = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stderr


class IncludeRules(unittest.TestCase):
    def test_the_layered_tree_passes(self):
        self.assertEqual(run_checker({}), (0, ""))

    def test_refusals_name_the_file_line_and_reason(self):
        cases = [
            ("an include up a layer", {"low/x.cpp": '\n#include "high/d.cpp"\n'},
             'low/x.cpp:2: #include "high/d.cpp": low may not include high'),
            ("a sub-folder reaching its parent's sibling", {"low/sub/y.h": '#include "extra/e.h"\n'},
             "low/sub may not include extra"),
            ("another folder's internal", {"high/z.cpp": '#include "low/private.h"\n'},
             'high/z.cpp:1: #include "low/private.h": internal to low'),
            ("test support in code", {"high/w.cpp": '#include "low/testing/fake.h"\n'},
             "test support outside a test"),
            ("a test allowance used by code", {"high/v.cpp": '#include "extra/e.h"\n'},
             "high may not include extra"),
            ("another folder's test", {"low/sub/tests/t.cpp": '#include "low/tests/helper.h"\n', "low/tests/helper.h": "\n"},
             "another folder's test"),
            ("a relative path", {"high/u.cpp": '#include "../low/a.h"\n'},
             "include from the root"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, err = run_checker(files)
                self.assertEqual(code, 1, err)
                self.assertIn(expected, err)
                self.assertIn("1 include(s) refused", err)

    def test_a_wrong_table_is_its_own_error(self):
        cases = [
            ("a file no rule covers", {"loose/f.cpp": "\n"}, RULES, "no rule of the table covers"),
            ("a folder that does not exist", {}, RULES + "high: gone\n", "folder gone does not exist"),
            ("two rules for one folder", {}, RULES + "high: low\n", "already has its rule"),
            ("test allowances without a rule", {}, RULES + "extra/none tests: low\n", "does not exist"),
        ]
        for name, files, rules, expected in cases:
            with self.subTest(name):
                code, err = run_checker(files, rules)
                self.assertEqual(code, 2, err)
                self.assertIn(expected, err)


if __name__ == "__main__":
    unittest.main()
