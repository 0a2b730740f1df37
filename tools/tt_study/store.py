"""Every engine run's output, kept under the study's output folder as soon as
the run ends.

A run's folder, runs/KEY/ below the output folder, is named by a hash of
what determines its numbers: the engine binary, the game file's content, the
key file and the engine's arguments (which name the game, the first move, the
colour and the table settings). A study started again with the same inputs
finds its finished runs there and runs only the others; a rebuilt engine or
an edited game gets new folders, so nothing stale is ever reused.

A run folder holds the engine's stdout.txt and stderr.txt and, written last
so that its presence means the run ended, run.json: the command, the exit
status, an error message (empty for a good run) and the wall time."""

import hashlib
import json
import os
from dataclasses import asdict, dataclass

from .files import write_atomically

RUNS_FOLDER = "runs"
RECORD_FILE = "run.json"
STDOUT_FILE = "stdout.txt"
STDERR_FILE = "stderr.txt"
KEY_FORMAT = 1   # part of every key: a change of the key's recipe changes them all


@dataclass(frozen=True)
class Inputs:
    """The files a study's runs read, at the paths the runs use, with the
    hashes of their contents."""
    engine: str
    random_tab: str
    games: dict          # game name below games/ -> path
    engine_hash: str
    random_tab_hash: str
    game_hashes: dict    # game name -> hash of the file's content

    def to_json(self):
        return asdict(self)

    @classmethod
    def from_json(cls, value):
        return cls(**value)


@dataclass
class RunRecord:
    """What run.json keeps of one ended run."""
    key: str
    game: str
    command: list        # the engine's command line, run in a folder of its own
    exit_status: int | None   # None when the engine was stopped (time-out)
    error: str           # empty when the run's output is a complete test run
    wall_seconds: float  # the whole engine run, start to exit
    host: str            # the machine that ran it

    @property
    def succeeded(self):
        return not self.error


def file_hash(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def inputs_of(engine, random_tab, games):
    """Inputs for the engine and key file paths and {name: path} of games."""
    return Inputs(engine, random_tab, dict(games), file_hash(engine), file_hash(random_tab),
                  {name: file_hash(path) for name, path in games.items()})


def run_key(inputs, run):
    """The folder name of a run: the same only for the same numbers."""
    recipe = {"format": KEY_FORMAT, "engine": inputs.engine_hash,
              "random_tab": inputs.random_tab_hash, "game": inputs.game_hashes[run.game],
              "arguments": run.engine_arguments()}
    return hashlib.sha256(json.dumps(recipe, sort_keys=True).encode()).hexdigest()


def run_folder(out, key):
    return os.path.join(out, RUNS_FOLDER, key)


def save(out, record, stdout, stderr):
    """Keeps one ended run; run.json comes last, so a run stopped while it
    is being saved counts as not run."""
    folder = run_folder(out, record.key)
    os.makedirs(folder, exist_ok=True)
    record_path = os.path.join(folder, RECORD_FILE)
    if os.path.exists(record_path):
        os.unlink(record_path)
    write_atomically(os.path.join(folder, STDOUT_FILE), stdout)
    write_atomically(os.path.join(folder, STDERR_FILE), stderr)
    write_atomically(record_path, json.dumps(asdict(record), indent=1) + "\n")


def load_record(out, key):
    """The run's record, or None when the run has not ended (or its record
    is unreadable, which counts the same: the run is done again)."""
    try:
        with open(os.path.join(run_folder(out, key), RECORD_FILE)) as handle:
            return RunRecord(**json.load(handle))
    except (OSError, ValueError, TypeError):
        return None


def load_output(out, key):
    """The engine's stdout of a kept run."""
    with open(os.path.join(run_folder(out, key), STDOUT_FILE), encoding="latin-1",
              newline="") as handle:
        return handle.read()


def finished_record(out, inputs, run):
    """The record of a run that ended well, else None. This is where a
    results table finds each run's wall time and exit status."""
    record = load_record(out, run_key(inputs, run))
    return record if record is not None and record.succeeded else None


def missing_runs(out, tasks):
    """The (inputs, run) tasks of a study that have no good output in the
    store, in the order given: those that failed and those never ended."""
    return [(inputs, run) for inputs, run in tasks
            if finished_record(out, inputs, run) is None]
