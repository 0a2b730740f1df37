"""Runs the engine's test mode, each run in a private directory.

The engine reads its game from games/NAME and its Zobrist keys from
random.tab in the current directory, and writes random.tab when it is
missing; a fresh directory per run with copies of both keeps parallel runs
apart and makes every run use the same keys."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass

from .parse import OutputError, parse_test_output


class RunError(Exception):
    pass


# Engine processes still running, so that a failure or an interrupt can end them.
_running = set()
_running_lock = threading.Lock()


@dataclass
class Run:
    game: str          # name below games/
    game_path: str
    setting: object    # settings.Setting
    start_move: int | None   # None: one search of the file's last position
    color: str


@dataclass
class RunResult:
    run: Run
    records: list
    endgame_stop: bool
    seconds: float     # wall-clock time of the whole engine run


def engine_command(engine, run):
    test = [] if run.start_move is None else ["-test", str(run.start_move)]
    return [engine, "-file", run.game, *test, "-color", run.color] + \
        run.setting.engine_arguments()


def execute(engine, random_tab, run, timeout):
    """Runs the engine once; returns the parsed result or raises RunError
    with the command and the end of the output."""
    directory = tempfile.mkdtemp(prefix="tt-study-")
    command = engine_command(engine, run)
    try:
        os.mkdir(os.path.join(directory, "games"))
        shutil.copyfile(run.game_path, os.path.join(directory, "games", run.game))
        shutil.copyfile(random_tab, os.path.join(directory, "random.tab"))
        started = time.monotonic()
        with subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
            with _running_lock:
                _running.add(process)
            try:
                stdout, stderr = process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise RunError(f"{' '.join(command)}: no end after {timeout} s") from None
            finally:
                with _running_lock:
                    _running.discard(process)
        elapsed = time.monotonic() - started
        output = stdout.decode("latin-1")
        if process.returncode != 0:
            raise RunError(f"{' '.join(command)}: exit status {process.returncode}\n"
                           + _tail(output + stderr.decode("latin-1")))
        try:
            records, endgame_stop = parse_test_output(output, run.setting.table_on,
                                                      one_shot=run.start_move is None)
        except OutputError as error:
            raise RunError(f"{' '.join(command)}: {error}\n" + _tail(output)) from None
        if not records:
            raise RunError(f"{' '.join(command)}: no move was searched\n" + _tail(output))
        return RunResult(run, records, endgame_stop, elapsed)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def _tail(text, lines=15):
    return "\n".join(text.splitlines()[-lines:])


def execute_all(engine, random_tab, runs, jobs, timeout, progress=sys.stderr,
                label=None):
    """Runs all runs with up to `jobs` engines at once. Results come back in
    the order of `runs`; the first failure cancels the runs not yet started
    and is raised. Progress lines name each setting by label(setting)."""
    results = [None] * len(runs)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(execute, engine, random_tab, run, timeout): index
                   for index, run in enumerate(runs)}
        done = 0
        try:
            for future in concurrent.futures.as_completed(futures):
                index = futures[future]
                result = future.result()
                results[index] = result
                done += 1
                if progress:
                    _report(progress, done, len(runs), result, time.monotonic() - started,
                            label or (lambda setting: setting.label()))
        except BaseException:
            # The engine ignores SIGINT, so an interrupted study ends its
            # running engines itself instead of waiting for them.
            for future in futures:
                future.cancel()
            with _running_lock:
                for process in _running:
                    process.kill()
            raise
    return results


def _report(stream, done, total, result, elapsed, label):
    nodes = sum(record["nodes"] for record in result.records)
    remaining = elapsed / done * (total - done)
    stream.write(f"[{done}/{total}] {result.run.game} {label(result.run.setting)}: "
                 f"{len(result.records)} searches, {nodes} nodes, "
                 f"{result.seconds:.1f} s (about {remaining:.0f} s to go)\n")
    stream.flush()
