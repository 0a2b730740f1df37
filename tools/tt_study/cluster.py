"""A study's runs on a Dask distributed cluster: one task per run, each
running the engine on a worker exactly as a local run does and sending back
its output, which the client keeps in the store as the task finishes.

The workers read the engine, the games and the key file at the paths the
client names (a shared file system, or the same files copied to the same
paths), or with ship_files the client sends them, once per worker, and the
workers keep them in their own scratch folder. Either way the workers import
this package (tools/ of the checkout on their PYTHONPATH). The scheduler
gives the tasks of a worker that dies to the others."""

import dataclasses
import hashlib
import os
import tempfile

import distributed

from . import store
from .runs import Ended, RunError, engine_command, run_engine, stop_engines

CONNECT_SECONDS = 30
TASK_PREFIX = "tt-study-"


def _can_import():
    import tt_study.runs  # noqa: F401  (raises on a worker without the package)
    return True


def _worker_copy(content, executable):
    """The path of a shipped file on this worker, written on first use."""
    folder = os.path.join(distributed.get_worker().local_directory, "tt-study-files")
    path = os.path.join(folder, hashlib.sha256(content).hexdigest())
    if not os.path.exists(path):
        os.makedirs(folder, exist_ok=True)
        handle, temporary = tempfile.mkstemp(dir=folder)
        with os.fdopen(handle, "wb") as output:
            output.write(content)
        os.chmod(temporary, 0o755 if executable else 0o644)
        os.replace(temporary, path)
    return path


def run_shipped(engine, random_tab, game, run, timeout, key):
    """run_engine with the engine, key file and game sent by the client."""
    return run_engine(_worker_copy(engine, True), _worker_copy(random_tab, False),
                      dataclasses.replace(run, game_path=_worker_copy(game, False)),
                      timeout, key)


class DaskPool:
    """The same interface as runs.LocalPool, on the cluster of a scheduler."""

    def __init__(self, address, ship_files=False):
        self.address = address
        self.ship_files = ship_files
        self.shipped = {}   # path -> the future of its content on the cluster

    def __enter__(self):
        try:
            self.client = distributed.Client(self.address, timeout=CONNECT_SECONDS)
        except (OSError, TimeoutError) as error:
            raise RunError(f"--scheduler: no Dask scheduler at {self.address}: {error}") \
                from None
        try:
            self.client.run(_can_import)
        except ImportError as error:
            self.client.close()
            raise RunError(f"--scheduler: a worker cannot import this tool ({error}); "
                           "start the workers with tools/ on their PYTHONPATH") from None
        self.futures = {}
        return self

    def submit(self, jobs, timeout, keys):
        for index, ((engine, random_tab, run), key) in enumerate(zip(jobs, keys)):
            # The store key as task name: a study submitted twice at once
            # runs each run once.
            if self.ship_files:
                files = [self.ship(path) for path in (engine, random_tab, run.game_path)]
                future = self.client.submit(run_shipped, *files, run, timeout, key,
                                            key=TASK_PREFIX + key, pure=False)
            else:
                future = self.client.submit(run_engine, engine, random_tab, run, timeout, key,
                                            key=TASK_PREFIX + key, pure=False)
            self.futures[future] = (index, run, key, engine)

    def ship(self, path):
        """The content of a file, sent to every worker once."""
        if path not in self.shipped:
            with open(path, "rb") as handle:
                [self.shipped[path]] = self.client.scatter([handle.read()], broadcast=True)
        return self.shipped[path]

    def ended(self):
        for future in distributed.as_completed(list(self.futures)):
            # Forgotten once done, so that the cluster can free the output; the
            # futures left are those an interrupt cancels.
            index, run, key, engine = self.futures.pop(future)
            try:
                ended = future.result()
            except Exception as error:  # the task's failure is the run's failure
                ended = Ended(store.RunRecord(
                    key, run.game, engine_command(engine, run), None,
                    f"failed on the cluster: {type(error).__name__}: {error}", 0.0, ""),
                    "", "")
            yield index, ended

    def __exit__(self, kind, value, trace):
        try:
            if kind is not None and self.futures:
                # Cancelling a task does not stop its engine; ask the workers.
                self.client.cancel(list(self.futures))
                self.client.run(stop_engines, {key for _, _, key, _ in self.futures.values()})
        finally:
            self.client.close()
        return False
