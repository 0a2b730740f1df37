"""The list of a study's runs, kept in its output folder beside the runs/
store, so that tt-study collect can make the outputs from whatever has
finished, wherever the runs were executed.

The runs come in groups, one per key file (a study with --keys N has N),
each with the paths and content hashes of its inputs. A path below the
folder is kept relative to it, so that the study can be collected from
anywhere and moved as a whole; others (the engine) are absolute."""

import datetime
import json
import os
import platform
import subprocess
from collections.abc import Sequence
from dataclasses import asdict, dataclass
from typing import Any, Optional

from . import store
from ..files import write_atomically
from .settings import Run, Setting

MANIFEST_FILE = "manifest.json"
FORMAT = 1


@dataclass
class Group:
    seed: int | None   # the key file's velmora-randomtab seed; None: --random-tab
    inputs: store.Inputs
    runs: list[Run]    # in the study's order


@dataclass
class Manifest:
    arguments: list[str]   # the study's command-line options
    groups: list[Group]
    kind: str          # "games" or "positions"
    engine_commit: str | None = None   # as the study's start found it


def tasks_of(groups: Sequence[Group]) -> list[tuple[store.Inputs, Run]]:
    """The study's (inputs, run) pairs, group after group."""
    return [(group.inputs, run) for group in groups for run in group.runs]


def _stored(path: str, folder: str) -> str:
    relative = os.path.relpath(os.path.abspath(path), folder)
    return os.path.abspath(path) if relative.split(os.sep)[0] == os.pardir else relative


def _resolved(path: str, folder: str) -> str:
    return os.path.normpath(os.path.join(folder, path))


def _inputs_json(inputs: store.Inputs, folder: str) -> dict[str, Any]:
    value = inputs.to_json()
    value["random_tab"] = _stored(inputs.random_tab, folder)
    value["games"] = {name: _stored(path, folder) for name, path in inputs.games.items()}
    return value


def write_manifest(out: str, arguments: Sequence[str], groups: Sequence[Group], kind: str,
                   engine_commit: Optional[str] = None) -> None:
    os.makedirs(out, exist_ok=True)
    folder = os.path.abspath(out)
    value = {"format": FORMAT, "kind": kind, "arguments": list(arguments),
             "machine": machine(), "engine_commit": engine_commit, "groups": [
        {"seed": group.seed, "inputs": _inputs_json(group.inputs, folder),
         "runs": [{"key": store.run_key(group.inputs, run), "game": run.game,
                   "game_path": _stored(run.game_path, folder), "start_move": run.start_move,
                   "color": run.color, "setting": asdict(run.setting)}
                  for run in group.runs]} for group in groups]}
    write_atomically(os.path.join(out, MANIFEST_FILE), json.dumps(value, indent=1) + "\n")


def engine_commit(engine: str) -> str:
    """The commit of the checkout that holds the engine binary, marked when
    its tracked files differ from it; "unknown" outside a checkout."""
    folder = os.path.dirname(os.path.abspath(engine))
    try:
        commit = subprocess.run(["git", "-C", folder, "rev-parse", "HEAD"], capture_output=True,
                                text=True, stdin=subprocess.DEVNULL, timeout=60)
        if commit.returncode != 0:
            return "unknown"
        changed = subprocess.run(["git", "-C", folder, "status", "--porcelain",
                                  "--untracked-files=no"], capture_output=True, text=True,
                                 stdin=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return "unknown"
    dirty = " with uncommitted changes" if changed.stdout.strip() else ""
    return commit.stdout.strip() + dirty


def machine() -> dict:
    """Where and when the study was started: kept beside the runs, not in the
    summary, which stays the same wherever the same runs are summed up."""
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as handle:
            model = next((line.split(":", 1)[1].strip() for line in handle
                          if line.startswith("model name")), model)
    except OSError:
        pass
    return {"started": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
            "host": platform.node(), "system": platform.platform(), "processor": model,
            "cores": os.cpu_count()}


class ManifestError(Exception):
    pass


def read_manifest(folder: str) -> Manifest:
    path = os.path.join(folder, MANIFEST_FILE)
    base = os.path.abspath(folder)
    try:
        with open(path) as handle:
            value = json.load(handle)
        if value.get("format") != FORMAT:
            raise ManifestError(f"{path}: not a manifest this tool can read")
        groups = []
        for group in value["groups"]:
            inputs = dict(group["inputs"])
            inputs["random_tab"] = _resolved(inputs["random_tab"], base)
            inputs["games"] = {name: _resolved(game, base)
                               for name, game in inputs["games"].items()}
            groups.append(Group(group["seed"], store.Inputs.from_json(inputs), [
                Run(run["game"], _resolved(run["game_path"], base), Setting(**run["setting"]),
                    run["start_move"], run["color"]) for run in group["runs"]]))
        arguments = value["arguments"]
        # Older manifests name no kind; only --positions starts with --p.
        kind = value.get("kind") or ("positions" if any(
            argument.startswith("--p") for argument in arguments) else "games")
        return Manifest(arguments, groups, kind, value.get("engine_commit"))
    except OSError as error:
        raise ManifestError(f"no study in {folder}: {error.strerror} ({path})") from None
    except (ValueError, KeyError, TypeError, AttributeError) as error:
        raise ManifestError(f"{path} is damaged: {error}") from None
