#!/usr/bin/env python3
"""Refuses includes that break the layering written in include_rules.txt.

Every build runs this as the target `include_rules`; alone:

    python3 tools/checkdeps/check_includes.py            # the whole tree, rules at the root
    cmake --build build/dev --target include_rules

The rules file is one table (format at its top). Each source file is ruled by the longest
folder of the table that contains it; an include "a/b/c.h" is allowed when the file's own
folder or one of the folders its rule names contains it, and the header is not an internal
of another folder. Files below a `tests/` or `testing/` folder are test code: they also get
the `tests` allowances of their rule and may include `testing/` headers; other code may not.
Folders named `test-only` (benchmarks, fuzz targets) are test code throughout.

Exit status 0 when every include is allowed, 1 with one line per refusal otherwise, 2 when the
table itself is wrong (a folder that does not exist, a file no rule covers).
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".h.in")
SKIPPED_DIRS = {".git", "build"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Rule:
    def __init__(self, folder):
        self.folder = folder
        self.allowed = []       # folders the code may include
        self.test_allowed = []  # further folders its tests may include
        self.line = 0


def is_test_path(path, test_folders=()):
    parts = path.split("/")
    return ("tests" in parts[:-1] or "testing" in parts[:-1]
            or any(contains(folder, path) for folder in test_folders))


def tests_folder_of(path):
    """The `tests/` folder that holds `path`, or None: what lies there is that folder's alone."""
    parts = path.split("/")
    if "tests" not in parts[:-1]:
        return None
    return "/".join(parts[: parts.index("tests") + 1])


def contains(folder, path):
    return folder == "*" or path == folder or path.startswith(folder + "/")


def read_rules(rules_path, root):
    """The table: `folder: allowed...`, `folder tests: allowed...`, `internal header-or-folder`,
    `test-only folder...`."""
    rules, internals, test_folders, errors = {}, [], [], []
    with open(rules_path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = f"{rules_path}:{number}"
            directive, _, names = line.partition(" ")
            if directive in ("internal", "test-only"):
                for name in names.split():
                    if not os.path.exists(os.path.join(root, name)):
                        errors.append(f"{where}: {directive} {name} does not exist")
                    (internals if directive == "internal" else test_folders).append(name)
                continue
            head, sep, tail = line.partition(":")
            if not sep:
                errors.append(f"{where}: expected 'folder: folders...'")
                continue
            words = head.split()
            folder, tests = words[0], words[1:] == ["tests"]
            if len(words) > 2 or (len(words) == 2 and not tests):
                errors.append(f"{where}: expected 'folder' or 'folder tests' before ':'")
                continue
            targets = tail.split()
            for name in [folder] + targets:
                if name != "*" and not os.path.isdir(os.path.join(root, name)):
                    errors.append(f"{where}: folder {name} does not exist")
            rule = rules.setdefault(folder, Rule(folder))
            if tests:
                rule.test_allowed += targets
            else:
                if rule.line:
                    errors.append(f"{where}: {folder} already has its rule at line {rule.line}")
                rule.allowed += targets
                rule.line = number
    for rule in rules.values():
        if not rule.line:
            errors.append(f"{rules_path}: '{rule.folder} tests' without a rule for {rule.folder}")
    return rules, internals, test_folders, errors


def rule_for(path, rules):
    best = None
    for folder, rule in rules.items():
        if contains(folder, path) and (best is None or len(folder) > len(best.folder)):
            best = rule
    return best


def owner_of(header, rules):
    """The folder of the table that holds `header`: its internals are that folder's own."""
    rule = rule_for(header, rules)
    return rule.folder if rule else None


def sources(root):
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def check_file(path, root, rules, internals, test_folders):
    rule = rule_for(path, rules)
    if rule is None:
        return [], [f"{path}: no rule of the table covers this file"]
    test = is_test_path(path, test_folders)
    allowed = [rule.folder] + rule.allowed + (rule.test_allowed if test else [])
    refusals = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            if "/" not in header:
                continue  # the file's own folder, or a header generated into the build folder
            if header.startswith(".") or "/../" in header:
                refusals.append(f"{path}:{number}: #include \"{header}\": include from the root, not relative")
                continue
            if not os.path.exists(os.path.join(root, header)):
                continue  # a generated header or another project's: not ours to rule
            if not any(contains(folder, header) for folder in allowed):
                refusals.append(f"{path}:{number}: #include \"{header}\": {rule.folder} may not include "
                                f"{owner_of(header, rules) or 'that folder'} (include_rules.txt)")
                continue
            if not test and is_test_path(header):
                refusals.append(f"{path}:{number}: #include \"{header}\": test support outside a test")
                continue
            tests_folder = tests_folder_of(header)
            if tests_folder and not contains(tests_folder, path):
                refusals.append(f"{path}:{number}: #include \"{header}\": another folder's test; "
                                f"shared test support lives in a testing/ folder")
                continue
            for internal in internals:
                if contains(internal, header) and not contains(owner_of(internal, rules), path):
                    refusals.append(f"{path}:{number}: #include \"{header}\": internal to "
                                    f"{owner_of(internal, rules)}")
    return refusals, []


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--rules", help="the table (default: <root>/include_rules.txt)")
    parser.add_argument("--stamp", help="touch this file when every include is allowed")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    rules_path = args.rules or os.path.join(root, "include_rules.txt")

    rules, internals, test_folders, errors = read_rules(rules_path, root)
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 2
    refusals, uncovered = [], []
    for path in sources(root):
        r, u = check_file(path, root, rules, internals, test_folders)
        refusals += r
        uncovered += u
    if uncovered:
        print("\n".join(uncovered), file=sys.stderr)
        return 2
    if refusals:
        print("\n".join(refusals), file=sys.stderr)
        print(f"include rules: {len(refusals)} include(s) refused", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
