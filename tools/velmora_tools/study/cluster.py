"""A study's runs on a Dask distributed cluster: one task per run, each
running the engine on a worker exactly as a local run does and sending back
its output, which the client keeps in the store as the task finishes.

The workers read the engine, the games and the key file at the paths the
client names (a shared file system, or the same files copied to the same
paths), or with ship_files the client sends them, once per worker, and the
workers keep them in their own scratch folder. Either way the workers import
this package (tools/ of the checkout on their PYTHONPATH).

Before any run, every worker is asked to run the client's engine: one that
lacks it, cannot run it or has another build at that path is left out (and
named), so that it cannot fail every run it is given. A run that fails on a
worker for a missing file is given to another worker that has not tried it.
The scheduler gives the tasks of a worker that dies to the others."""

import dataclasses
import hashlib
import os
import subprocess
import sys
import tempfile
from collections.abc import Iterator, Sequence
from types import TracebackType
from typing import IO, Any, Literal, Optional, Union

import distributed

from . import store
from .runs import Ended, Job, RunError, engine_command, run_engine, stop_engines
from .settings import Run

CONNECT_SECONDS = 30
CHECK_SECONDS = 60   # for every worker to answer the engine check
TASK_PREFIX = "tt-study-"


def _scratch() -> str:
    return distributed.get_worker().local_directory


def _worker_copy(content: bytes, executable: bool) -> str:
    """The path of a shipped file on this worker, written on first use."""
    folder = os.path.join(_scratch(), "tt-study-files")
    path = os.path.join(folder, hashlib.sha256(content).hexdigest())
    if not os.path.exists(path):
        os.makedirs(folder, exist_ok=True)
        handle, temporary = tempfile.mkstemp(dir=folder)
        with os.fdopen(handle, "wb") as output:
            output.write(content)
        os.chmod(temporary, 0o755 if executable else 0o644)
        os.replace(temporary, path)
    return path


def check_engine(engine: str, digest: str) -> str:
    """Why this worker cannot run the engine at this path, or "" when it
    can: the file must be there, be the client's build and run."""
    if not os.path.isfile(engine):
        return f"no engine at {engine}"
    if store.file_hash(engine) != digest:
        return f"the engine at {engine} is another build than the client's"
    with tempfile.TemporaryDirectory(prefix="tt-study-check-", dir=_scratch()) as scratch:
        try:
            result = subprocess.run([engine, "-limits", "1"], cwd=scratch, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=CHECK_SECONDS)
        except (OSError, subprocess.TimeoutExpired) as error:
            return f"the engine at {engine} does not run here: {error}"
    if result.returncode != 0 or b"\nlimits: " not in result.stdout:
        last = (result.stderr or result.stdout).decode("latin-1").strip().splitlines()[-1:]
        return (f"the engine at {engine} does not run here (exit status {result.returncode}"
                + (f": {last[0]}" if last else "") + ")")
    return ""


def check_shipped(content: bytes, digest: str) -> str:
    return check_engine(_worker_copy(content, True), digest)


def run_task(engine: Union[str, bytes], random_tab: Union[str, bytes], game: Union[str, bytes],
             run: Run, timeout: float, key: str, shipped: bool) -> tuple[Ended, str]:
    """run_engine on this worker, with the engine, key file and game sent
    by the client when `shipped` (else their paths); returns (Ended, this
    worker's address)."""
    if shipped:
        assert isinstance(engine, bytes) and isinstance(random_tab, bytes) \
            and isinstance(game, bytes)
        engine, random_tab = _worker_copy(engine, True), _worker_copy(random_tab, False)
        run = dataclasses.replace(run, game_path=_worker_copy(game, False))
    assert isinstance(engine, str) and isinstance(random_tab, str)
    ended = run_engine(engine, random_tab, run, timeout, key, scratch=_scratch())
    return ended, distributed.get_worker().address


class DaskPool:
    """The same interface as runs.LocalPool, on the fit workers of a
    scheduler's cluster."""

    def __init__(self, address: str, ship_files: bool = False,
                 progress: Optional[IO[str]] = sys.stderr) -> None:
        self.address = address
        self.ship_files = ship_files
        self.progress = progress
        self.shipped: dict[str, Any] = {}   # path -> the future of its content on the cluster

    def __enter__(self) -> "DaskPool":
        try:
            self.client = distributed.Client(self.address, timeout=CONNECT_SECONDS)
        except (OSError, TimeoutError) as error:
            raise RunError(f"--scheduler: no Dask scheduler at {self.address}: {error}") \
                from None
        # A task's future -> (index, job, store key, timeout, workers tried).
        self.futures: dict[Any, tuple[int, Job, str, float, set[str]]] = {}
        self.fit: Optional[list[str]] = None
        self.names: dict[str, str] = {}  # address -> the worker's name and address
        return self

    def say(self, text: str) -> None:
        if self.progress:
            self.progress.write(f"tt-study: {text}\n")
            self.progress.flush()

    def check_workers(self, engine: str) -> list[str]:
        """The addresses of the workers that run the client's engine; the
        others are named and left out."""
        digest = store.file_hash(engine)
        workers = self.client.scheduler_info()["workers"]
        what = self.ship(engine) if self.ship_files else engine
        checks = {address: self.client.submit(
            check_shipped if self.ship_files else check_engine, what, digest,
            workers=[address], allow_other_workers=False, pure=False)
            for address in workers}
        try:
            distributed.wait(list(checks.values()), timeout=CHECK_SECONDS + 30)
        except distributed.TimeoutError:
            pass  # the workers that have not answered are left out
        fit: list[str] = []
        for address, check in checks.items():
            if check.status == "finished":
                problem = check.result()
            elif check.status == "error":
                error = check.exception()
                problem = (f"it cannot import this tool ({error}); start it with tools/ on "
                           "its PYTHONPATH" if isinstance(error, ImportError)
                           else f"the check failed: {type(error).__name__}: {error}")
            else:
                problem = f"no answer to the check within {CHECK_SECONDS + 30} s"
                check.cancel()
            name = workers[address].get("name", address)
            self.names[address] = address if str(name) == address else f"{name} ({address})"
            if problem:
                self.say(f"worker {self.names[address]} left out: {problem}")
            else:
                fit.append(address)
        if not fit:
            raise RunError(f"--scheduler: no worker of {self.address} can run {engine}")
        if len(fit) < len(workers):
            self.say(f"{len(fit)} of {len(workers)} workers run the study")
        return fit

    def submit(self, jobs: Sequence[Job], timeout: float, keys: Sequence[str]) -> None:
        if not jobs:
            return
        # One engine per study; the check is per engine all the same.
        for engine in dict.fromkeys(engine for engine, _, _ in jobs):
            fit = self.check_workers(engine)
            self.fit = fit if self.fit is None else [a for a in self.fit if a in fit]
        if not self.fit:
            raise RunError(f"--scheduler: no worker of {self.address} can run every engine")
        self.queue = distributed.as_completed()
        for index, (job, key) in enumerate(zip(jobs, keys)):
            self._submit(index, job, key, timeout, self.fit, set())

    def _submit(self, index: int, job: Job, key: str, timeout: float, workers: list[str],
                tried: set[str]) -> None:
        engine, random_tab, run = job
        files = ([self.ship(path) for path in (engine, random_tab, run.game_path)]
                 if self.ship_files else [engine, random_tab, run.game_path])
        # The store key as task name: a study submitted twice at once runs
        # each run once (a run tried again gets a name of its own).
        name = TASK_PREFIX + key + (f"-{len(tried)}" if tried else "")
        future = self.client.submit(run_task, *files, run, timeout, key, self.ship_files,
                                    key=name, pure=False, workers=workers,
                                    allow_other_workers=False)
        self.futures[future] = (index, job, key, timeout, tried)
        self.queue.add(future)

    def ship(self, path: str) -> Any:
        """The content of a file, sent to every worker once."""
        if path not in self.shipped:
            with open(path, "rb") as handle:
                [self.shipped[path]] = self.client.scatter([handle.read()], broadcast=True)
        return self.shipped[path]

    def ended(self) -> Iterator[tuple[int, Ended]]:
        if not self.futures or self.fit is None:
            return
        for future in self.queue:
            # Forgotten once done, so that the cluster can free the output; the
            # futures left are those an interrupt cancels.
            index, job, key, timeout, tried = self.futures.pop(future)
            engine, _, run = job
            try:
                ended, worker = future.result()
            except Exception as error:  # the task's failure is the run's failure
                ended = Ended(store.RunRecord(
                    key, run.game, engine_command(engine, run), None,
                    f"failed on the cluster: {type(error).__name__}: {error}", 0.0, ""),
                    "", "")
            else:
                if ended.missing:
                    others = [address for address in self.fit
                              if address != worker and address not in tried]
                    if others:
                        self.say(f"{run.game}: {ended.missing} is missing on worker "
                                 f"{self.names.get(worker, worker)}; the run goes to another "
                                 "worker")
                        self._submit(index, job, key, timeout, others, tried | {worker})
                        continue
            yield index, ended

    def __exit__(self, kind: Optional[type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> Literal[False]:
        try:
            if kind is not None and self.futures:
                # Cancelling a task does not stop its engine; ask the workers.
                self.client.cancel(list(self.futures))
                self.client.run(stop_engines, {key for _, _, key, _, _ in self.futures.values()})
        finally:
            self.client.close()
        return False
