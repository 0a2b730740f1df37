"""The layers of the Python tools, as layering_test.sh checks the engine's:
the modules of tools/velmora_tools import one another without a cycle (an
import inside a function counts too), nothing outside study/ imports from
study/, and no module imports a launcher of tools/. The fixture tree
(tests/fixtures/layering/tools) plants one fault of each kind."""

import ast
import os
from typing import Optional

from conftest import FIXTURES, TOOLS

PACKAGE = "velmora_tools"
UPPER = PACKAGE + ".study"   # the folder above the package's other modules


def module_files(tools: str) -> dict[str, str]:
    """{dotted module name: file} of the package below `tools`."""
    found = {}
    root = os.path.join(tools, PACKAGE)
    for folder, _, names in os.walk(root):
        parts = [PACKAGE, *os.path.relpath(folder, root).split(os.sep)]
        parts = [part for part in parts if part != "."]
        for name in names:
            if name.endswith(".py"):
                stem = name[:-3]
                found[".".join(parts if stem == "__init__" else parts + [stem])] = \
                    os.path.join(folder, name)
    return found


def launcher_names(tools: str) -> set[str]:
    """The names under which a launcher of tools/ could be imported: its
    Python programs and the folders holding them, apart from the package."""
    names = set()
    for name in os.listdir(tools):
        path = os.path.join(tools, name)
        if name == PACKAGE or name.startswith((".", "_")):
            continue
        if os.path.isdir(path):
            if any(entry.endswith(".py") for entry in os.listdir(path)):
                names.add(name)
        elif name.endswith(".py") or first_line(path).startswith("#!/usr/bin/python3"):
            names.add(name.removesuffix(".py").replace("-", "_"))
    return names


def first_line(path: str) -> str:
    with open(path, errors="replace") as handle:
        return handle.readline()


def imports(module: str, path: str, modules: dict[str, str]) -> list[str]:
    """Every module that `module` imports, at any depth of its code, as
    dotted names; a name imported from a package that is a module of its
    own counts as that module."""
    with open(path) as handle:
        tree = ast.parse(handle.read(), path)
    package = module if path.endswith("__init__.py") else module.rpartition(".")[0]
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            found += [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            base = resolve(package, node.module, node.level)
            for alias in node.names:
                whole = f"{base}.{alias.name}"
                found.append(whole if whole in modules else base)
    return found


def resolve(package: str, name: Optional[str], level: int) -> str:
    if level == 0:
        return name or ""
    parts = package.split(".")
    parts = parts[:len(parts) - (level - 1)]
    return ".".join(parts + ([name] if name else []))


def cycles(graph: dict[str, list[str]]) -> list[list[str]]:
    """The import cycles: each strongly connected group of more than one
    module (or a module importing itself), from its first module in name
    order around to it again (Tarjan's algorithm)."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    groups: list[list[str]] = []

    def visit(node: str) -> None:
        index[node] = low[node] = len(index)
        stack.append(node)
        for target in graph[node]:
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                group.append(member)
                if member == node:
                    break
            if len(group) > 1 or node in graph[node]:
                groups.append(path_around(graph, sorted(group)))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(groups)


def path_around(graph: dict[str, list[str]], group: list[str]) -> list[str]:
    """A shortest way from the group's first module back to itself."""
    start = group[0]
    paths = {target: [start, target] for target in graph[start] if target in group}
    while start not in paths:
        paths = {target: path + [target] for path in paths.values()
                 for target in graph[path[-1]] if target in group and target not in path[1:]}
    return paths[start]


def import_problems(tools: str) -> list[str]:
    """Every fault of the package below `tools`, one line each."""
    modules = module_files(tools)
    launchers = launcher_names(tools)
    graph = {}
    problems = []
    for module, path in sorted(modules.items()):
        targets = imports(module, path, modules)
        graph[module] = sorted({target for target in targets if target in modules})
        relative = os.path.relpath(path, tools)
        for target in sorted(set(targets)):
            top = target.split(".")[0]
            if top in launchers:
                problems.append(f"{relative}: imports the launcher '{top}'")
            elif target.startswith(UPPER) and not module.startswith(UPPER) \
                    and target in modules:
                problems.append(f"{relative}: imports '{target}' from study/, a folder above it")
    problems += ["import cycle: " + " -> ".join(cycle) for cycle in cycles(graph)]
    return problems


def test_the_package_has_no_cycle_no_back_edge_and_no_launcher_import() -> None:
    assert len(module_files(TOOLS)) > 20
    assert import_problems(TOOLS) == []


def test_every_planted_fault_is_found() -> None:
    assert import_problems(os.path.join(FIXTURES, "layering", "tools")) == [
        "velmora_tools/fen.py: imports 'velmora_tools.study.plan' from study/, a folder above it",
        "velmora_tools/match.py: imports the launcher 'tt_study'",
        "velmora_tools/study/report.py: imports the launcher 'make_corpus'",
        "import cycle: velmora_tools.gui -> velmora_tools.xboard -> velmora_tools.gui",
        "import cycle: velmora_tools.study.cli -> velmora_tools.study.plan -> "
        "velmora_tools.study.cli",
    ]
