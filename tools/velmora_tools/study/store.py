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
status, an error message (empty for a good run), the wall time, and the
SHA-256 of stdout.txt with the number of searches in it. A kept run is used
only when its output is still that one and whole (see kept); a record from
before the digest was kept is checked by parsing its output alone."""

import hashlib
import json
import os
from collections.abc import Sequence
from dataclasses import asdict, dataclass
from typing import Any, Optional

from ..files import write_atomically
from .parse import OutputError, Record, parse_run_output
from .settings import Run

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
    games: dict[str, str]          # game name below games/ -> path
    engine_hash: str
    random_tab_hash: str
    game_hashes: dict[str, str]    # game name -> hash of the file's content

    def to_json(self) -> dict[str, Any]:
        return asdict(self)

    @classmethod
    def from_json(cls, value: dict[str, Any]) -> "Inputs":
        return cls(**value)


@dataclass
class RunRecord:
    """What run.json keeps of one ended run."""
    key: str
    game: str
    command: list[str]   # the engine's command line, run in a folder of its own
    exit_status: int | None   # None when the engine was stopped (time-out)
    error: str           # empty when the run's output is a complete test run
    wall_seconds: float  # the whole engine run, start to exit
    host: str            # the machine that ran it
    # SHA-256 of stdout.txt and the searches it holds (None in records
    # written before they were kept, and searches None for a failed run).
    output_sha256: str | None = None
    searches: int | None = None

    @property
    def succeeded(self) -> bool:
        return not self.error and self.exit_status == 0


def data_hash(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def file_hash(path: str) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def inputs_of(engine: str, random_tab: str, games: dict[str, str]) -> Inputs:
    """Inputs for the engine and key file paths and {name: path} of games."""
    return Inputs(engine, random_tab, dict(games), file_hash(engine), file_hash(random_tab),
                  {name: file_hash(path) for name, path in games.items()})


def run_key(inputs: Inputs, run: Run) -> str:
    """The folder name of a run: the same only for the same numbers."""
    recipe = {"format": KEY_FORMAT, "engine": inputs.engine_hash,
              "random_tab": inputs.random_tab_hash, "game": inputs.game_hashes[run.game],
              "arguments": run.engine_arguments()}
    return hashlib.sha256(json.dumps(recipe, sort_keys=True).encode()).hexdigest()


def run_folder(out: str, key: str) -> str:
    return os.path.join(out, RUNS_FOLDER, key)


def save(out: str, record: "RunRecord", stdout: str, stderr: str) -> None:
    """Keeps one ended run; run.json comes last, so a run stopped while it
    is being saved counts as not run. The outputs are kept byte for byte
    (the engine's text read as latin-1)."""
    folder = run_folder(out, record.key)
    os.makedirs(folder, exist_ok=True)
    record_path = os.path.join(folder, RECORD_FILE)
    if os.path.lexists(record_path):
        os.unlink(record_path)
    write_atomically(os.path.join(folder, STDOUT_FILE), stdout.encode("latin-1"))
    write_atomically(os.path.join(folder, STDERR_FILE), stderr.encode("latin-1"))
    write_atomically(record_path, json.dumps(asdict(record), indent=1) + "\n")


def load_record(out: str, key: str) -> Optional["RunRecord"]:
    """The run's record, or None when the run has not ended (or its record
    is unreadable, which counts the same: the run is done again)."""
    try:
        with open(os.path.join(run_folder(out, key), RECORD_FILE)) as handle:
            return RunRecord(**json.load(handle))
    except (OSError, ValueError, TypeError):
        return None


@dataclass
class Kept:
    """What the store holds of one run: its record (None when the run never
    ended) and, for a run that ended well and whose output is whole and its
    own, that output and its parsed searches; else, for a run that had ended
    well, why it must run again."""
    record: RunRecord | None
    stdout: str = ""
    parsed: Optional[tuple[list[Record], bool]] = None   # (records, endgame stop)
    problem: str = ""

    @property
    def good(self) -> bool:
        return self.parsed is not None


def kept(out: str, inputs: Inputs, run: Run) -> Kept:
    """The run as the store holds it (see Kept)."""
    key = run_key(inputs, run)
    record = load_record(out, key)
    if record is None or not record.succeeded:
        return Kept(record)
    if record.key != key:
        return Kept(record, problem=f"its {RECORD_FILE} is that of another run")
    try:
        with open(os.path.join(run_folder(out, key), STDOUT_FILE), "rb") as handle:
            data = handle.read()
    except OSError as error:
        return Kept(record, problem=f"its {STDOUT_FILE} cannot be read ({error.strerror})")
    if record.output_sha256 is not None and data_hash(data) != record.output_sha256:
        return Kept(record, problem=f"its {STDOUT_FILE} is not the output the engine wrote")
    text = data.decode("latin-1")
    try:
        parsed = parse_run_output(text, run.setting.table_on, run.start_move)
    except OutputError as error:
        return Kept(record, problem=f"its {STDOUT_FILE} is not a whole run ({error})")
    if record.searches is not None and len(parsed[0]) != record.searches:
        return Kept(record, problem=f"its {STDOUT_FILE} holds {len(parsed[0])} searches, "
                    f"not the {record.searches} of the run")
    return Kept(record, text, parsed)


def missing_runs(out: str, tasks: Sequence[tuple[Inputs, Run]]) -> list[tuple[Inputs, Run]]:
    """The (inputs, run) tasks of a study that have no good output in the
    store, in the order given: those that failed, never ended or whose
    output is no longer whole."""
    return [(inputs, run) for inputs, run in tasks if not kept(out, inputs, run).good]
