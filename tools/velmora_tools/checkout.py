"""Paths in the checkout that the tools' defaults name."""

import os

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.dirname(TOOLS)
DEFAULT_ENGINE = os.path.join(SOURCE, "build", "velmora")
# A fixed key file, so that runs give the same numbers every time.
RANDOM_TAB = os.path.join(SOURCE, "tests", "fixtures", "random.tab")
