#!/usr/bin/python3
"""The replacement schemes are listed in four places: the engine's
`-limits 1` (its `schemes:` line, from schemeNames), its usage (the `-scheme`
entry of `-help`), the manual's `-scheme` entry (docs/velmora.6) and the
study tool, which asks the engine. All four name the same schemes in the same
order, so that a scheme added to the engine but missing from the manual, or
a list written out by hand somewhere, is caught.

Run by CTest as: scheme_lists_test.py --engine PATH-OF-velmora
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

# CTest puts tools/ on PYTHONPATH, where the velmora_tools package lives.
from velmora_tools.study.settings import SettingsError, engine_schemes

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANUAL = os.path.join(SOURCE, "docs", "velmora.6")
ENGINE = None  # from --engine


def engine_output(options, folder):
    """The engine's standard output, run in `folder` (it writes a key file
    where it starts when none is there)."""
    return subprocess.run([ENGINE, *options], cwd=folder, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60, check=True).stdout


def limits_schemes(folder):
    lines = [line for line in engine_output(["-limits", "1"], folder).splitlines()
             if line.startswith("schemes: ")]
    assert len(lines) == 1, lines
    return lines[0].split()[1:]


def usage_schemes(folder):
    entries = re.findall(r"^  -scheme (\S+)$", engine_output(["-help"], folder), re.MULTILINE)
    assert len(entries) == 1, entries
    return entries[0].split("|")


def manual_schemes(text):
    """The names of the `.BI \\-scheme " a|b|..."` entry of the OPTIONS section."""
    options = re.search(r"^\.SH OPTIONS$(.*?)(?=^\.SH |\Z)", text, re.MULTILINE | re.DOTALL)
    assert options, "no OPTIONS section"
    entries = re.findall(r'^\.BI \\-scheme " ?([^"\s]+)"$', options.group(1), re.MULTILINE)
    assert len(entries) == 1, entries
    return entries[0].split("|")


def study_schemes(folder):
    try:
        return list(engine_schemes(ENGINE, folder).names)
    except SettingsError as error:
        raise AssertionError(f"the study tool refuses the engine: {error}") from None


class SchemeListsTest(unittest.TestCase):
    def test_engine_usage_manual_and_study_tool_list_the_same_schemes(self):
        with open(MANUAL, encoding="utf-8") as manual:
            manual_text = manual.read()
        places = {"-help": usage_schemes, "docs/velmora.6": lambda folder: manual_schemes(manual_text),
                  "the study tool": study_schemes}
        with tempfile.TemporaryDirectory(prefix="scheme-lists-") as folder:
            engine = limits_schemes(folder)
            self.assertGreater(len(engine), 1)
            self.assertEqual(len(set(engine)), len(engine), f"a name twice: {engine}")
            for place, read in places.items():
                with self.subTest(place):
                    names = read(folder)
                    self.assertEqual(names, engine,
                                     f"{place} lacks {sorted(set(engine) - set(names))}, "
                                     f"has besides {sorted(set(names) - set(engine))}")


def main():
    global ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True, help="the built velmora binary")
    args, rest = parser.parse_known_args()
    ENGINE = os.path.abspath(args.engine)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
