"""The replacement schemes are listed in four places: the engine's
`-limits 1` (its `schemes:` line, from schemeNames), its usage (the `-scheme`
entry of `-help`), the manual's `-scheme` entry (docs/velmora.6) and the
study tool, which asks the engine. All four name the same schemes in the same
order, so that a scheme added to the engine but missing from the manual, or
a list written out by hand somewhere, is caught.

Run by ctest as: pytest scheme_lists_test.py --engine PATH-OF-velmora
"""

import os
import re
import subprocess

import pytest

from conftest import SOURCE
from velmora_tools.study.settings import SettingsError, engine_schemes

MANUAL = os.path.join(SOURCE, "docs", "velmora.6")


def engine_output(engine, options, folder):
    """The engine's standard output, run in `folder` (it writes a key file
    where it starts when none is there)."""
    return subprocess.run([engine, *options], cwd=folder, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60, check=True).stdout


def limits_schemes(engine, folder):
    lines = [line for line in engine_output(engine, ["-limits", "1"], folder).splitlines()
             if line.startswith("schemes: ")]
    assert len(lines) == 1, lines
    return lines[0].split()[1:]


def usage_schemes(engine, folder):
    entries = re.findall(r"^  -scheme (\S+)$", engine_output(engine, ["-help"], folder),
                         re.MULTILINE)
    assert len(entries) == 1, entries
    return entries[0].split("|")


def manual_schemes(engine, folder):
    """The names of the `.BI \\-scheme " a|b|..."` entry of the OPTIONS section."""
    with open(MANUAL, encoding="utf-8") as manual:
        text = manual.read()
    options = re.search(r"^\.SH OPTIONS$(.*?)(?=^\.SH |\Z)", text, re.MULTILINE | re.DOTALL)
    assert options, "no OPTIONS section"
    entries = re.findall(r'^\.BI \\-scheme " ?([^"\s]+)"$', options.group(1), re.MULTILINE)
    assert len(entries) == 1, entries
    return entries[0].split("|")


def study_schemes(engine, folder):
    try:
        return list(engine_schemes(engine, folder).names)
    except SettingsError as error:
        raise AssertionError(f"the study tool refuses the engine: {error}") from None


@pytest.mark.parametrize("read", [usage_schemes, manual_schemes, study_schemes],
                         ids=["-help", "docs/velmora.6", "the study tool"])
def test_engine_usage_manual_and_study_tool_list_the_same_schemes(engine, work, read):
    listed = limits_schemes(engine, work)
    assert len(listed) > 1
    assert len(set(listed)) == len(listed), f"a name twice: {listed}"
    names = read(engine, work)
    assert names == listed, (f"lacks {sorted(set(listed) - set(names))}, "
                             f"has besides {sorted(set(names) - set(listed))}")
