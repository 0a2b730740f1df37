"""Runs the engine's test mode, each run in a private directory, and a whole
study's runs on a pool of local engines (or on a cluster, see cluster.py)
with every ended run kept in the store.

The engine reads its game from games/NAME and its Zobrist keys from
random.tab in the current directory, and writes random.tab when it is
missing; a fresh directory per run with copies of both keeps parallel runs
apart and makes every run use the same keys. Those directories are made in
the scratch folder the caller names (below the study's output folder)."""

import concurrent.futures
import errno
import os
import queue
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass
from types import TracebackType
from typing import IO, Literal, Optional, Protocol

from . import store
from .parse import OutputError, Record, parse_run_output
from .settings import Run, Setting

# An engine run to make: the engine, the key file and the run.
Job = tuple[str, str, Run]
# A study's run with the inputs it reads.
Task = tuple[store.Inputs, Run]
Label = Callable[[Setting], str]


class RunError(Exception):
    pass


class Stopped(Exception):
    """A run not started because the study is being stopped."""


# Engine processes still running, with the store key of their run, so that
# a failure or an interrupt can end them.
_running: dict["subprocess.Popen[bytes]", str] = {}
_running_lock = threading.Lock()

# How long the main thread waits for a run at most before it looks at
# signals again. Python runs a signal's handler in the main thread, between
# two of its steps; a signal that the kernel gives to a worker thread (it may
# give it to any thread), or one that comes just before a wait, does not end
# the main thread's wait on a lock: an untimed wait would see an interrupt
# only when the next run ends, minutes later.
SIGNAL_CHECK_SECONDS = 0.2


@dataclass
class RunResult:
    run: Run
    records: list[Record]
    endgame_stop: bool
    seconds: float     # wall-clock time of the whole engine run


@dataclass
class Ended:
    """An engine run that ended, well or not, as the store keeps it;
    `missing` names the file that was not there when the run could not
    start for want of it (the engine, the game or the key file)."""
    record: store.RunRecord
    stdout: str
    stderr: str
    missing: str = ""


def engine_command(engine: str, run: Run) -> list[str]:
    return [engine] + run.engine_arguments()


def _parsed(run: Run, output: str) -> tuple[list[Record], bool]:
    """(records, endgame stop) of a run's output; raises OutputError."""
    return parse_run_output(output, run.setting.table_on, run.start_move)


def run_engine(engine: str, random_tab: str, run: Run, timeout: float, key: str = "",
               stop: Optional[threading.Event] = None, scratch: Optional[str] = None) -> Ended:
    """Runs the engine once, in a new folder below `scratch`, and returns
    what ended, failures included: a missing file, an exit status other
    than 0, a time-out, or output that is not a complete test run. Once
    `stop` (a threading.Event) is set, no engine starts. A full disk is no
    run's failure: its OSError is raised."""
    directory = tempfile.mkdtemp(prefix="run-", dir=scratch)
    command = engine_command(engine, run)
    status, stdout, stderr, error, missing, searches = None, b"", b"", "", "", None
    elapsed = 0.0
    try:
        try:
            os.mkdir(os.path.join(directory, "games"))
            shutil.copyfile(run.game_path, os.path.join(directory, "games", run.game))
            shutil.copyfile(random_tab, os.path.join(directory, "random.tab"))
            started = time.monotonic()
            with _running_lock:
                if stop is not None and stop.is_set():
                    raise Stopped
                process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                _running[process] = key
        except OSError as problem:
            if problem.errno in (errno.ENOSPC, errno.EDQUOT):
                raise
            error = f"cannot start: {problem.strerror}: {problem.filename}"
            if isinstance(problem, FileNotFoundError):
                missing = problem.filename
        else:
            with process:
                try:
                    stdout, stderr = process.communicate(timeout=timeout)
                except subprocess.TimeoutExpired:
                    process.kill()
                    stdout, stderr = process.communicate()
                    error = f"no end after {timeout} s"
                finally:
                    with _running_lock:
                        _running.pop(process, None)
            elapsed = time.monotonic() - started
            if not error:
                status = process.returncode
                if status != 0:
                    error = f"exit status {status}"
                else:
                    try:
                        searches = len(_parsed(run, stdout.decode("latin-1"))[0])
                    except OutputError as problem:
                        error = str(problem)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    record = store.RunRecord(key, run.game, command, status, error, round(elapsed, 3),
                             socket.gethostname(), store.data_hash(stdout), searches)
    return Ended(record, stdout.decode("latin-1"), stderr.decode("latin-1"), missing)


def stop_engines(keys: Optional[set[str]] = None) -> None:
    """Kills the running engines of the given store keys (all when None)."""
    with _running_lock:
        for process, key in _running.items():
            if keys is None or key in keys:
                process.kill()


def result_of(run: Run, record: store.RunRecord, stdout: str) -> RunResult:
    """The parsed result of a run that ended well."""
    records, endgame_stop = _parsed(run, stdout)
    return RunResult(run, records, endgame_stop, record.wall_seconds)


def failure_text(ended: Ended, lines: int = 15) -> str:
    """The failed command, what went wrong and the end of its output."""
    record = ended.record
    tail = "\n".join((ended.stdout + ended.stderr).splitlines()[-lines:])
    return f"{shlex.join(record.command)}: {record.error}" + (f"\n{tail}" if tail else "")


def execute(engine: str, random_tab: str, run: Run, timeout: float,
            scratch: Optional[str] = None) -> RunResult:
    """Runs the engine once; returns the parsed result or raises RunError
    with the command and the end of the output."""
    ended = run_engine(engine, random_tab, run, timeout, scratch=scratch)
    if not ended.record.succeeded:
        raise RunError(failure_text(ended))
    return result_of(run, ended.record, ended.stdout)


class Pool(Protocol):
    """Where a study's runs go: here (LocalPool) or to a cluster
    (cluster.DaskPool)."""

    def __enter__(self) -> "Pool": ...

    def submit(self, jobs: Sequence[Job], timeout: float, keys: Sequence[str]) -> None:
        """jobs: (engine, key file, Run); keys: their store keys."""

    def ended(self) -> Iterator[tuple[int, Ended]]:
        """(index in the submitted runs, Ended) as the runs end."""

    def __exit__(self, kind: Optional[type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> Literal[False]: ...


class LocalPool:
    """Up to `jobs` engines at once on this machine, each in a folder below
    `scratch`. Leaving the `with` block by an exception (an interrupt) kills
    the running engines and starts no more; the engine ignores SIGINT, so it
    would run on."""

    def __init__(self, jobs: int, scratch: Optional[str] = None) -> None:
        self.jobs = jobs
        self.scratch = scratch

    def __enter__(self) -> "LocalPool":
        self.stop = threading.Event()
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs)
        self.futures: dict[concurrent.futures.Future[Ended], int] = {}
        # the futures as they end
        self.done: queue.SimpleQueue[concurrent.futures.Future[Ended]] = queue.SimpleQueue()
        return self

    def submit(self, jobs: Sequence[Job], timeout: float, keys: Sequence[str]) -> None:
        """jobs: (engine, key file, Run); keys: their store keys."""
        for index, ((engine, random_tab, run), key) in enumerate(zip(jobs, keys)):
            future = self.pool.submit(run_engine, engine, random_tab, run, timeout, key,
                                      self.stop, self.scratch)
            self.futures[future] = index
            future.add_done_callback(self.done.put)

    def ended(self) -> Iterator[tuple[int, Ended]]:
        """(index in the submitted runs, Ended) as the runs end."""
        for _ in range(len(self.futures)):
            while True:
                try:
                    future = self.done.get(timeout=SIGNAL_CHECK_SECONDS)
                    break
                except queue.Empty:
                    pass
            yield self.futures[future], future.result()

    def __exit__(self, kind: Optional[type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> Literal[False]:
        if kind is not None:
            self.stop.set()
            for future in self.futures:
                future.cancel()
            stop_engines()
        self.pool.shutdown(wait=True)
        return False


def execute_all(engine: str, random_tab: str, runs: Sequence[Run], jobs: int, timeout: float,
                scratch: Optional[str] = None) -> list[RunResult]:
    """Runs all runs locally, keeping nothing; returns their results in the
    order of `runs` or raises RunError for the first failure."""
    results: dict[int, RunResult] = {}
    with LocalPool(min(jobs, len(runs)), scratch) as pool:
        pool.submit([(engine, random_tab, run) for run in runs], timeout, [""] * len(runs))
        for index, ended in pool.ended():
            if not ended.record.succeeded:
                raise RunError(failure_text(ended))
            results[index] = result_of(runs[index], ended.record, ended.stdout)
    return [results[index] for index in range(len(runs))]


def _kept_result(run: Run, kept: store.Kept) -> RunResult:
    """The result of a good kept run."""
    assert kept.parsed is not None and kept.record is not None
    records, endgame_stop = kept.parsed
    return RunResult(run, records, endgame_stop, kept.record.wall_seconds)


def stored_results(out: str, tasks: Sequence[Task], progress: Optional[IO[str]] = None,
                   label: Optional[Label] = None,
                   unused: str = "not used") -> list[Optional[RunResult]]:
    """The results of the (inputs, run) tasks that ended well in the store,
    in task order, None for the others; a kept run whose output is no
    longer whole or its own is reported on `progress` as `unused`."""
    label = label or (lambda setting: setting.label())
    results: list[Optional[RunResult]] = []
    for inputs, run in tasks:
        kept = store.kept(out, inputs, run)
        if kept.problem and kept.record and progress:
            progress.write(f"tt-study: the kept run of {run.game} {label(run.setting)} in "
                           f"{store.run_folder(out, kept.record.key)} is {unused}: "
                           f"{kept.problem}\n")
        results.append(_kept_result(run, kept) if kept.good else None)
    return results


def run_study(out: str, tasks: Sequence[Task], pool: Pool, timeout: float, rerun: bool = False,
              progress: Optional[IO[str]] = sys.stderr, label: Optional[Label] = None
              ) -> tuple[list[Optional[RunResult]], list[Task]]:
    """Runs every (inputs, run) task of the study that has no good output in
    the store (every task with `rerun`) on `pool`, keeping each one as it
    ends, and returns (results in task order with None for the missing,
    failed tasks). A failure is reported at once and the other runs go on."""
    label = label or (lambda setting: setting.label())
    keys = [store.run_key(inputs, run) for inputs, run in tasks]
    results: list[Optional[RunResult]] = (
        [None] * len(tasks) if rerun else stored_results(out, tasks, progress, label, "run again"))
    todo = [index for index, result in enumerate(results) if result is None]
    if progress and len(todo) < len(tasks):
        progress.write(f"tt-study: {len(tasks) - len(todo)} of {len(tasks)} runs kept from "
                       f"before in {os.path.join(out, store.RUNS_FOLDER)}, {len(todo)} to run\n")
    failed: list[Task] = []
    started = time.monotonic()
    with pool:
        pool.submit([(tasks[i][0].engine, tasks[i][0].random_tab, tasks[i][1]) for i in todo],
                    timeout, [keys[i] for i in todo])
        for done, (position, ended) in enumerate(pool.ended(), start=1):
            index = todo[position]
            run = tasks[index][1]
            store.save(out, ended.record, ended.stdout, ended.stderr)
            if not ended.record.succeeded:
                failed.append(tasks[index])
                if progress:
                    progress.write(f"tt-study: run failed (output kept in "
                                   f"{store.run_folder(out, ended.record.key)}): "
                                   f"{failure_text(ended)}\n")
                continue
            result = results[index] = result_of(run, ended.record, ended.stdout)
            if progress:
                _report(progress, done, len(todo), result, time.monotonic() - started, label)
    return results, failed


def _report(stream: IO[str], done: int, total: int, result: RunResult, elapsed: float,
            label: Label) -> None:
    nodes = sum(record["nodes"] for record in result.records)
    remaining = elapsed / done * (total - done)
    stream.write(f"[{done}/{total}] {result.run.game} {label(result.run.setting)}: "
                 f"{len(result.records)} searches, {nodes} nodes, "
                 f"{result.seconds:.1f} s (about {remaining:.0f} s to go)\n")
    stream.flush()
