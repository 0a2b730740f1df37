"""The list of a study's runs, kept in its output folder beside the runs/
store, so that tt-study collect can make the outputs from whatever has
finished, wherever the runs were executed.

The runs come in groups, one per key file (a study with --keys N has N),
each with the paths and content hashes of its inputs."""

import json
import os
from dataclasses import asdict, dataclass

from . import store
from .files import write_atomically
from .runs import Run
from .settings import Setting

MANIFEST_FILE = "manifest.json"
FORMAT = 1


@dataclass
class Group:
    seed: int | None   # the key file's velmora-randomtab seed; None: --random-tab
    inputs: store.Inputs
    runs: list         # Run, in the study's order


@dataclass
class Manifest:
    arguments: list    # the study's command-line options
    groups: list


def tasks_of(groups):
    """The study's (inputs, run) pairs, group after group."""
    return [(group.inputs, run) for group in groups for run in group.runs]


def write_manifest(out, arguments, groups):
    os.makedirs(out, exist_ok=True)
    value = {"format": FORMAT, "arguments": list(arguments), "groups": [
        {"seed": group.seed, "inputs": group.inputs.to_json(),
         "runs": [{"key": store.run_key(group.inputs, run), "game": run.game,
                   "game_path": run.game_path, "start_move": run.start_move,
                   "color": run.color, "setting": asdict(run.setting)}
                  for run in group.runs]} for group in groups]}
    write_atomically(os.path.join(out, MANIFEST_FILE), json.dumps(value, indent=1) + "\n")


class ManifestError(Exception):
    pass


def read_manifest(folder):
    path = os.path.join(folder, MANIFEST_FILE)
    try:
        with open(path) as handle:
            value = json.load(handle)
        if value.get("format") != FORMAT:
            raise ManifestError(f"{path}: not a manifest this tool can read")
        groups = [Group(group["seed"], store.Inputs.from_json(group["inputs"]),
                        [Run(run["game"], run["game_path"], Setting(**run["setting"]),
                             run["start_move"], run["color"]) for run in group["runs"]])
                  for group in value["groups"]]
        return Manifest(value["arguments"], groups)
    except OSError as error:
        raise ManifestError(f"no study in {folder}: {error.strerror} ({path})") from None
    except (ValueError, KeyError, TypeError) as error:
        raise ManifestError(f"{path} is damaged: {error}") from None
