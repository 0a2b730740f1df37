"""A study's runs on a Dask distributed cluster: one task per run, each
running the engine on a worker exactly as a local run does and sending back
its output, which the client keeps in the store as the task finishes.

The workers read the engine, the games and the key file at the paths the
client names (a shared file system, or the same files copied to the same
paths) and import this package (tools/ of the checkout on their PYTHONPATH).
The scheduler gives the tasks of a worker that dies to the others."""

import distributed

from . import store
from .runs import Ended, RunError, engine_command, run_engine, stop_engines

CONNECT_SECONDS = 30
TASK_PREFIX = "tt-study-"


def _can_import():
    import tt_study.runs  # noqa: F401  (raises on a worker without the package)
    return True


class DaskPool:
    """The same interface as runs.LocalPool, on the cluster of a scheduler."""

    def __init__(self, address):
        self.address = address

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
            future = self.client.submit(run_engine, engine, random_tab, run, timeout, key,
                                        key=TASK_PREFIX + key, pure=False)
            self.futures[future] = (index, run, key, engine)

    def ended(self):
        for future in distributed.as_completed(list(self.futures)):
            index, run, key, engine = self.futures[future]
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
