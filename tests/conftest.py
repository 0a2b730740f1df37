"""What the Python tests share: the built programs that ctest names on the
command line (run by hand, the engine defaults to build/velmora), the
checkout's folders, and tools/ and bench/ on the import path.

A run in which every test was skipped (a package missing) ends with
status 77, which ctest reports as skipped."""

import os
import pathlib
import sys

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(SOURCE, "tools")
BENCH = os.path.join(SOURCE, "bench")
sys.path[:0] = [TOOLS, BENCH]

from velmora_tools import checkout, engine as engine_info  # noqa: E402

GAMES = os.path.join(SOURCE, "games")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
RANDOM_TAB = checkout.RANDOM_TAB
SKIPPED = 77


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("velmora", "the programs under test, as ctest names them")
    group.addoption("--engine", help="the built velmora (default: build/velmora)")
    group.addoption("--randomtab-tool", help="the built velmora-randomtab")
    group.addoption("--search-bench", help="the built bench/search_bench")
    group.addoption("--tc", default="0:40", help="xboard's -tc in the xboard tests")
    group.addoption("--protocol", default="winboard", choices=("winboard", "standard", "uci"),
                    help="Velmora's -protocol in the xboard match (uci: through polyglot)")
    group.addoption("--sanitized", action="store_true",
                    help="the engine is the slow sanitizer build: its clock proves nothing")


def program(config: pytest.Config, option: str, default: str = "") -> str:
    """The absolute path of a program named by `option`; a test needing one
    that is not built (run by hand) is skipped, one named but missing fails."""
    given = config.getoption(option)
    path = os.path.abspath(given or default)
    if not (path and os.path.isfile(path) and os.access(path, os.X_OK)):
        if given:
            pytest.fail(f"--{option.replace('_', '-')}: no program at {given}")
        pytest.skip(f"give --{option.replace('_', '-')} (the built program)")
    return path


@pytest.fixture(scope="session")
def engine(pytestconfig: pytest.Config) -> str:
    return program(pytestconfig, "engine", checkout.DEFAULT_ENGINE)


@pytest.fixture(scope="session")
def randomtab_tool(pytestconfig: pytest.Config) -> str:
    return program(pytestconfig, "randomtab_tool")


@pytest.fixture(scope="session")
def search_bench(pytestconfig: pytest.Config) -> str:
    return program(pytestconfig, "search_bench")


@pytest.fixture(scope="session")
def schemes(engine: str) -> engine_info.Schemes:
    """The engine's replacement schemes, as it names them."""
    found = engine_info.schemes(engine)
    assert found is not None, f"{engine} names no schemes (-limits 1)"
    return found


@pytest.fixture
def work(tmp_path: pathlib.Path) -> str:
    """A folder of the test's own (below ctest's --basetemp in the build
    tree, where it stays until the test runs again)."""
    return str(tmp_path)


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    stats = reporter.stats if reporter else {}
    if exitstatus == 0 and stats.get("skipped") and not stats.get("passed"):
        session.exitstatus = SKIPPED
