"""Tests of a study's kept runs and of its execution elsewhere: resuming,
failures, damaged kept runs, inputs changed while a study runs, temporary
files, outputs stopped by an interrupt or a full disk, tt-study plan /
run-one / collect, a Dask cluster (with workers unfit to run the study) and
a Slurm job array, all with the built engine and real processes.

Every study here is the same small one (White's moves of the Opera game at
depth 4, three schemes, two sizes: six runs of some 0.1 s; depth 5 on the
Dask cluster), so each way of running it must give the results.csv of a
plain local run, timings aside.
A shell wrapper in front of the engine logs each start (and can fail one
setting), which shows which runs were executed.

Run by ctest as: pytest tt_study_dist_test.py::CLASS ... --engine PATH;
exit status 77 when every selected test was skipped."""

import csv
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pytest

from conftest import GAMES, RANDOM_TAB, TOOLS
from velmora_tools.study import plan, store
from velmora_tools.study.manifest import read_manifest, tasks_of

TOOL = os.path.join(TOOLS, "tt-study")
GAME = os.path.join(GAMES, "opera.gam")
STUDY = ["--games", GAME, "--depth", "4", "--schemes", "new,deep,big1", "--levels", "2",
         "--keep-ply", "0", "--bits", "8,12"]
RUNS = 6
# On a cluster the runs must last long enough to kill a worker while it runs one.
LONGER_STUDY = [argument if argument != "4" else "5" for argument in STUDY]
WAIT_SECONDS = 120

# Started in the background by a shell, this process would ignore SIGINT,
# and so would the studies it starts and interrupts.
signal.signal(signal.SIGINT, signal.default_int_handler)


def run_tool(*arguments, **options):
    return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, **options)


def start_study(*arguments):
    """tt-study in a session of its own, which ended_study can end with
    its engines, and with faulthandler on, which shows where its threads
    stand."""
    return subprocess.Popen([sys.executable, TOOL, *arguments], stdin=subprocess.DEVNULL,
                            text=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True,
                            env={**os.environ, "PYTHONFAULTHANDLER": "1"})


def ended_study(study):
    """The stderr of a study started by start_study, once it has ended. One
    still running after WAIT_SECONDS fails the test with what it wrote and the
    traceback of each of its threads (faulthandler's, on SIGABRT), and is
    killed with its engines."""
    try:
        return study.communicate(timeout=WAIT_SECONDS)[1]
    except subprocess.TimeoutExpired:
        study.send_signal(signal.SIGABRT)
        try:
            errors = study.communicate(timeout=WAIT_SECONDS)[1]
        finally:
            try:
                os.killpg(study.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        raise AssertionError(f"the study did not end within {WAIT_SECONDS} s; "
                             f"its stderr:\n{errors}") from None


def result_rows(folder):
    """results.csv of a study without the columns that time the runs."""
    with open(os.path.join(folder, "results.csv"), newline="") as handle:
        return [{name: value for name, value in row.items()
                 if "seconds" not in name and name != "nodes_per_second"}
                for row in csv.DictReader(handle)]


_reference = {}


def reference_rows(engine, study=STUDY):
    """The rows of a study run locally with the real engine, once."""
    if tuple(study) not in _reference:
        with tempfile.TemporaryDirectory() as work:
            result = run_tool(*study, "--engine", engine, "--jobs", "2", "--out", work)
            assert result.returncode == 0, result.stderr
            _reference[tuple(study)] = result_rows(work)
    return _reference[tuple(study)]


def write_wrapper(folder, engine, fail_bits=None, slow_bits=None, first_run=None):
    """An engine that logs "PID ARGUMENTS" per start to folder/starts.log
    and its working folder to folder/folders.log, and runs the real one; it
    exits 3 for the table size fail_bits, while folder/slow exists searches
    the table size slow_bits to depth 9 (minutes) instead of 4 or 5, and
    runs the shell command first_run before the first run of the study."""
    path = os.path.join(folder, "engine.sh")
    log = os.path.join(folder, "starts.log")
    script = f'#!/bin/sh\necho "$$ $*" >> "{log}"\npwd >> "{folder}/folders.log"\n'
    if fail_bits:
        script += (f'case " $* " in *" -ttBits {fail_bits} "*) '
                   'echo "simulated fault" >&2; exit 3;; esac\n')
    if slow_bits:
        script += (f'case " $* " in *" -ttBits {slow_bits} "*) [ -e "{folder}/slow" ] && '
                   'set -- $(echo "$*" | sed "s/-depth [45] /-depth 9 /");; esac\n')
    if first_run:
        mark = os.path.join(folder, "first-run-done")
        script += (f'case " $* " in *" -ttBits "*) [ -e "{mark}" ] || '
                   f'{{ : > "{mark}"; {first_run}; }};; esac\n')
    with open(path, "w") as handle:
        handle.write(script + f'exec "{engine}" "$@"\n')
    os.chmod(path, 0o755)
    return path, log


def study_starts(log):
    """The logged engine starts of the study's runs: (pid, arguments); the
    questions for the engine's limits and the one-ply check of each game
    before the runs left out."""
    if not os.path.exists(log):
        return []
    with open(log) as handle:
        starts = [line.split(" ", 1) for line in handle.read().splitlines()]
    return [(int(pid), arguments) for pid, arguments in starts
            if "-file " in arguments and "-transpos 0" not in arguments]


def kept_records(folder):
    root = os.path.join(folder, store.RUNS_FOLDER)
    keys = os.listdir(root) if os.path.isdir(root) else []
    return [record for record in map(lambda key: store.load_record(folder, key), keys)
            if record is not None]


def wait_for(condition, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} after {seconds} s")
        time.sleep(0.02)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as handle:
            return handle.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class TestKeptRuns:
    """Each run is kept as it ends: a study interrupted or with a failed run
    loses nothing, and the same command then runs only what is missing."""

    @pytest.fixture(autouse=True)
    def folders(self, engine, work):
        self.engine, self.work = engine, work
        self.out = os.path.join(work, "out")

    # The kernel may give a signal for the study to any of its threads;
    # kill(2) on the id of a thread other than the main one gives it to
    # that thread, here the one that waits for the slow run's engine.
    @pytest.mark.parametrize("stop, to_worker", [(signal.SIGINT, False),
                                                 (signal.SIGTERM, False),
                                                 (signal.SIGINT, True)],
                             ids=["SIGINT", "SIGTERM", "SIGINT to a worker thread"])
    def test_interrupted_study_runs_only_the_missing_runs_again(self, stop, to_worker):
        # The second run (new, 2^12) takes minutes unless the
        # interrupt ends its engine.
        engine, log = write_wrapper(self.work, self.engine, slow_bits=12)
        slow = os.path.join(self.work, "slow")
        open(slow, "w").close()
        with start_study(*STUDY, "--engine", engine, "--jobs", "1",
                         "--out", self.out) as study:
            wait_for(lambda: kept_records(self.out), "kept run")
            target = study.pid
            if to_worker:
                wait_for(lambda: any("-ttBits 12" in arguments
                                     for _, arguments in study_starts(log)), "slow run")
                target = next(int(thread) for thread in os.listdir(f"/proc/{target}/task")
                              if int(thread) != study.pid)
            os.kill(target, stop)
            errors = ended_study(study)
        assert study.returncode == 1, errors
        assert "interrupted" in errors
        kept = len(kept_records(self.out))
        assert kept == 1
        assert not os.path.exists(os.path.join(self.out, "results.csv"))
        # The engine ignores SIGINT: the study must have ended it.
        for pid, _ in study_starts(log):
            assert not alive(pid), f"engine {pid} still running"

        os.unlink(log)
        os.unlink(slow)
        again = run_tool(*STUDY, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert again.returncode == 0, again.stderr
        assert f"{kept} of {RUNS} runs kept from before" in again.stderr
        assert len(study_starts(log)) == RUNS - kept
        assert result_rows(self.out) == reference_rows(self.engine)

    def test_failed_run_is_reported_and_the_others_are_kept(self):
        engine, log = write_wrapper(self.work, self.engine, fail_bits=12)
        result = run_tool(*STUDY, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert result.returncode == 1
        # The failure names its command and shows the engine's output.
        assert "run failed" in result.stderr
        assert "-ttBits 12" in result.stderr
        assert "exit status 3\nsimulated fault" in result.stderr
        assert "3 runs failed" in result.stderr
        assert result_rows(self.out) == \
            [row for row in reference_rows(self.engine) if row["bits"] != "12"]
        with open(os.path.join(self.out, "summary.md")) as handle:
            summary = handle.read()
        assert summary.startswith("# Transposition-table study\n\n**Partial study: "
                                  "3 of 6 runs are missing**"), summary[:200]
        for scheme in ("new", "deep", "big1"):
            assert f"opera.gam {scheme} levels=2 bits=12" in summary.split("\n\n")[1]
        records = kept_records(self.out)
        assert sorted(record.exit_status for record in records) == [0, 0, 0, 3, 3, 3]
        manifest = read_manifest(self.out)
        missing = [run for _, run in store.missing_runs(self.out, tasks_of(manifest.groups))]
        assert sorted(run.setting.scheme for run in missing) == ["big1", "deep", "new"]
        assert all(run.setting.bits == 12 for run in missing)

        os.unlink(log)
        again = run_tool(*STUDY, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert again.returncode == 1
        assert "3 of 6 runs kept from before" in again.stderr
        assert len(study_starts(log)) == 3

    def test_what_is_reused(self):
        engine, log = write_wrapper(self.work, self.engine)
        first = run_tool(*STUDY, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert first.returncode == 0, first.stderr
        other_tab = os.path.join(self.work, "other.tab")
        with open(RANDOM_TAB, "rb") as handle:
            keys = bytearray(handle.read())
        keys[100] ^= 0x10
        with open(other_tab, "wb") as handle:
            handle.write(keys)
        edited = os.path.join(self.work, "edited", "opera.gam")
        os.makedirs(os.path.dirname(edited))
        with open(GAME) as source, open(edited, "w") as handle:
            handle.write(source.read() + "% the same moves, another file content\n")
        rebuilt = os.path.join(self.work, "rebuilt.sh")
        with open(engine) as source, open(rebuilt, "w") as handle:
            handle.write(source.read() + "# another binary\n")
        os.chmod(rebuilt, 0o755)
        study = [argument if argument != GAME else edited for argument in STUDY]
        cases = [  # (what changed, arguments, runs executed)
            ("nothing", [*STUDY, "--engine", engine], 0),
            ("--rerun", [*STUDY, "--engine", engine, "--rerun"], RUNS),
            ("key file", [*STUDY, "--engine", engine, "--random-tab", other_tab], RUNS),
            ("game file content", [*study, "--engine", engine], RUNS),
            ("engine binary", [*STUDY, "--engine", rebuilt], RUNS),
        ]
        for what, arguments, executed in cases:
            if os.path.exists(log):
                os.unlink(log)
            result = run_tool(*arguments, "--jobs", "2", "--out", self.out)
            assert result.returncode == 0, (what, result.stderr)
            assert len(study_starts(log)) == executed, what
        assert len(kept_records(self.out)) == 4 * RUNS


    def kept_study(self, engine, study=STUDY):
        """The study run once into self.out; returns the run folders and
        their outputs, in the manifest's order."""
        first = run_tool(*study, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert first.returncode == 0, first.stderr
        tasks = tasks_of(read_manifest(self.out).groups)
        folders = [store.run_folder(self.out, store.run_key(inputs, run))
                   for inputs, run in tasks]
        outputs = []
        for folder in folders:
            with open(os.path.join(folder, store.STDOUT_FILE), encoding="latin-1") as handle:
                outputs.append(handle.read())
        return folders, outputs

    def test_damaged_kept_runs_are_run_again(self):
        study = [argument if argument != "8,12" else "8,10,12" for argument in STUDY]
        engine, log = write_wrapper(self.work, self.engine)
        folders, outputs = self.kept_study(engine, study)

        def write(folder, text):
            with open(os.path.join(folder, store.STDOUT_FILE), "w", encoding="latin-1") as out:
                out.write(text)

        def edit_record(folder, **changes):
            path = os.path.join(folder, store.RECORD_FILE)
            with open(path) as handle:
                record = json.load(handle)
            with open(path, "w") as handle:
                json.dump({**record, **changes}, handle)

        def copy_folder(folder):
            for name in (store.STDOUT_FILE, store.RECORD_FILE):
                shutil.copy(os.path.join(folders[-1], name), folder)

        one = outputs[0]
        changed = "its stdout.txt is not the output the engine wrote"
        damages = [  # (damage, why the run is not used; None: a failed run)
            (lambda folder: write(folder, one[:one.rindex("\nCalculating move")] + "\n"),
             changed),
            (lambda folder: write(folder, ""), changed),
            (lambda folder: write(folder, "garbage\n" * 50), changed),
            (lambda folder: write(folder, outputs[-1]), changed),  # another run's output
            (lambda folder: os.unlink(os.path.join(folder, store.STDOUT_FILE)),
             "its stdout.txt cannot be read (No such file or directory)"),
            (lambda folder: edit_record(folder, searches=15),
             "its stdout.txt holds 16 searches, not the 15 of the run"),
            (copy_folder, "its run.json is that of another run"),
            (lambda folder: edit_record(folder, exit_status=3, error=""), None),
        ]
        for (damage, _), folder in zip(damages, folders):
            damage(folder)
        reasons = [reason for _, reason in damages if reason]

        def count_lines(stderr, verb):
            return sorted(reason for reason in set(reasons)
                          for _ in range(stderr.count(f" is {verb}: {reason}\n")))
        collected = run_tool("collect", self.out)
        assert collected.returncode == 1, collected.stderr
        assert "Traceback" not in collected.stderr
        assert count_lines(collected.stderr, "not used") == sorted(reasons), collected.stderr
        assert f"{len(damages)} of {len(folders)} runs missing" in collected.stderr
        assert len(result_rows(self.out)) == 16 * (len(folders) - len(damages))

        os.unlink(log)
        again = run_tool(*study, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert again.returncode == 0, again.stderr
        assert count_lines(again.stderr, "run again") == sorted(reasons), again.stderr
        assert f"{len(folders) - len(damages)} of {len(folders)} runs kept" in again.stderr
        assert len(study_starts(log)) == len(damages)
        assert result_rows(self.out) == reference_rows(self.engine, study)

    def test_records_without_a_digest_are_checked_by_parsing(self):
        # As written before the output's digest was kept.
        engine, log = write_wrapper(self.work, self.engine)
        folders, outputs = self.kept_study(engine)
        for folder in folders:
            path = os.path.join(folder, store.RECORD_FILE)
            with open(path) as handle:
                record = json.load(handle)
            record.pop("output_sha256", None)
            record.pop("searches", None)
            with open(path, "w") as handle:
                json.dump(record, handle)
        cut = outputs[0][:outputs[0].rindex("\nCalculating move")] + "\n"
        with open(os.path.join(folders[0], store.STDOUT_FILE), "w", encoding="latin-1") as out:
            out.write(cut)
        os.unlink(log)
        again = run_tool(*STUDY, "--engine", engine, "--jobs", "2", "--out", self.out)
        assert again.returncode == 0, again.stderr
        assert f"{RUNS - 1} of {RUNS} runs kept from before" in again.stderr
        assert ("is run again: its stdout.txt is not a whole run (the output stops "
                "before the engine's closing lines)") in again.stderr
        assert len(study_starts(log)) == 1
        assert result_rows(self.out) == reference_rows(self.engine)

    def test_games_edited_or_removed_while_the_study_runs(self):
        games = os.path.join(self.work, "games")
        os.makedirs(games)
        opera = shutil.copy(GAME, games)
        immortal = shutil.copy(os.path.join(GAMES, "immortal.gam"), games)
        study = ["--games", opera, immortal, *STUDY[2:], "--bits", "8"]
        engine, log = write_wrapper(self.work, self.engine,
                                    first_run=f'head -4 "{opera}" > "{opera}.cut"; '
                                    f'mv "{opera}.cut" "{opera}"; rm "{immortal}"')
        result = run_tool(*study, "--engine", engine, "--jobs", "1", "--out", self.out)
        assert result.returncode == 0, result.stderr
        assert not os.path.exists(immortal)
        pristine = [GAME if path == opera else path.replace(games, os.path.dirname(GAME))
                    for path in study]
        assert result_rows(self.out) == reference_rows(self.engine, pristine)
        # The cut game is another game: its runs are not those kept.
        os.unlink(log)
        cut = run_tool("--games", opera, *STUDY[2:], "--bits", "8", "--engine", engine,
                       "--jobs", "1", "--out", self.out)
        assert cut.returncode == 0, cut.stderr
        assert "kept from before" not in cut.stderr
        assert len(study_starts(log)) == 3

    def test_temporary_files_stay_below_out(self):
        # The system's temporary folder as the tool sees it: an empty one.
        system = os.path.join(self.work, "system-tmp")
        os.makedirs(system)
        environment = {**os.environ, "TMPDIR": system}
        engine, log = write_wrapper(self.work, self.engine, slow_bits=12)
        open(os.path.join(self.work, "slow"), "w").close()
        command = [sys.executable, TOOL, *STUDY, "--engine", engine, "--jobs", "2",
                   "--out", self.out]
        with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, env=environment,
                              start_new_session=True) as study:
            try:
                wait_for(lambda: kept_records(self.out) and any(
                    "-ttBits 12" in arguments for _, arguments in study_starts(log)),
                    "a kept run beside a slow one")
            finally:
                os.killpg(study.pid, signal.SIGKILL)
        assert os.listdir(system) == []
        os.unlink(os.path.join(self.work, "slow"))
        again = run_tool(*STUDY, "--engine", engine, "--jobs", "2", "--out", self.out,
                         env=environment)
        assert again.returncode == 0, again.stderr
        assert os.listdir(system) == []
        with open(os.path.join(self.work, "folders.log")) as handle:
            folders = handle.read().splitlines()
        scratch = os.path.join(os.path.realpath(self.out), "tmp") + os.sep
        assert folders and all(folder.startswith(scratch) for folder in folders), folders
        # What the killed study left is in OUT/tmp, and only that.
        assert len(os.listdir(scratch)) == 1
        assert result_rows(self.out) == reference_rows(self.engine)


OUTPUT_NAMES = ["results.csv", "ratios.csv", "summary.md", "nodes.png", "nodes.svg"]


def outputs_of(folder):
    """{name: content} of a study's outputs."""
    content = {}
    for name in OUTPUT_NAMES:
        with open(os.path.join(folder, name), "rb") as handle:
            content[name] = handle.read()
    return content


def temporaries(folder):
    return [name for name in os.listdir(folder) if name.startswith(".")]


def have_matplotlib():
    try:
        import matplotlib  # noqa: F401
        return True
    except ImportError:
        return False


@pytest.mark.skipif(not have_matplotlib(), reason="the outputs include the plots: "
                    "python3-matplotlib is not installed")
class TestWholeOutputs:
    """A study stopped while it writes (an interrupt, a full disk) ends with
    one line and status 1, its outputs all old or all new, its store as
    good as the runs that ended."""

    @pytest.fixture(autouse=True)
    def folders(self, engine, work):
        self.engine, self.work = engine, work
        self.out = os.path.join(work, "out")

    def assert_stopped(self, result, words):
        assert result.returncode == 1, result.stderr
        assert "Traceback" not in result.stderr
        assert result.stderr.splitlines()[-1].startswith(f"tt-study: {words}"), result.stderr

    def test_interrupt_while_the_outputs_are_written(self):
        smaller = [argument if argument != "8,12" else "8" for argument in STUDY]
        first = run_tool(*smaller, "--engine", self.engine, "--out", self.out)
        assert first.returncode == 0, first.stderr
        old = outputs_of(self.out)
        with start_study(*STUDY, "--engine", self.engine, "--out", self.out) as study:
            # The text outputs come first, then the plots, whose drawing
            # takes the better part of a second.
            def writing():
                return any(name.startswith(".results.csv.") for name in os.listdir(self.out))
            wait_for(lambda: writing() or study.poll() is not None, "outputs being written", 60)
            study.send_signal(signal.SIGINT)
            errors = ended_study(study)
        self.assert_stopped(subprocess.CompletedProcess(study.args, study.returncode, "", errors),
                            "interrupted")
        assert temporaries(self.out) == []
        interrupted = outputs_of(self.out)
        again = run_tool(*STUDY, "--engine", self.engine, "--out", self.out)
        assert again.returncode == 0, again.stderr
        assert f"{RUNS} of {RUNS} runs kept" in again.stderr
        assert interrupted in (old, outputs_of(self.out))

    def test_full_disk(self):
        disk = SmallDisk(self.work)
        try:
            self.fill_the_disk(disk)
        finally:
            disk.close()

    def fill_the_disk(self, disk):
        out = os.path.join(disk.mount, "out")
        first = disk.run(*STUDY, "--engine", self.engine, "--out", out)
        assert first.returncode == 0, first.stderr
        old = outputs_of(disk.seen(out))
        # The outputs do not fit: room for the inputs, manifest and scratch
        # runs written again, not for the outputs.
        disk.fill(leaving=64 * 1024)
        assert sum(map(len, old.values())) > 64 * 1024
        full = disk.run(*STUDY, "--engine", self.engine, "--out", out)
        self.assert_stopped(full, "stopped: No space left on device")
        assert outputs_of(disk.seen(out)) == old
        assert temporaries(disk.seen(out)) == []
        # The runs do not fit: room for a few runs, one at a time.
        disk.fill(leaving=128 * 1024)
        other = [argument if argument != "8,12" else "10,14" for argument in STUDY]
        full = disk.run(*other, "--engine", self.engine, "--jobs", "1", "--out", out)
        self.assert_stopped(full, "stopped: No space left on device")
        disk.empty()
        again = disk.run(*other, "--engine", self.engine, "--out", out)
        assert again.returncode == 0, again.stderr
        kept = re.search(r"(\d+) of 6 runs kept from before", again.stderr)
        assert kept and 0 < int(kept.group(1)) < RUNS, again.stderr
        assert result_rows(disk.seen(out)) == reference_rows(self.engine, other)


class SmallDisk:
    """A 2 MB tmpfs at WORK/disk in a mount namespace of its own (so that
    nothing of it is seen outside or left behind), for commands run there
    with nsenter; skips the test when it cannot be had (it needs root)."""

    def __init__(self, work):
        if os.geteuid() != 0 or not (shutil.which("unshare") and shutil.which("nsenter")):
            pytest.skip("a tmpfs of its own needs root, unshare and nsenter")
        self.mount = os.path.join(work, "disk")
        os.makedirs(self.mount)
        self.holder = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount -t tmpfs -o size=2m tt-study-test "$0" && echo mounted && exec sleep 900',
             self.mount], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        if self.holder.stdout.readline().strip() != "mounted":
            self.holder.wait()
            pytest.skip(f"no tmpfs of its own: {self.holder.stderr.read().strip()}")
        self.ballast = os.path.join(self.mount, "ballast")

    def close(self):
        self.holder.kill()
        self.holder.wait()
        self.holder.stdout.close()
        self.holder.stderr.close()

    def seen(self, path):
        """The path inside the namespace, as this process reaches it."""
        return f"/proc/{self.holder.pid}/root{path}"

    def run(self, *arguments):
        return subprocess.run(["nsenter", "--target", str(self.holder.pid), "--mount", "--",
                               sys.executable, TOOL, *arguments], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)

    def fill(self, leaving):
        self.empty()
        stat = os.statvfs(self.seen(self.mount))
        with open(self.seen(self.ballast), "wb") as handle:
            handle.write(b"\0" * max(stat.f_bavail * stat.f_frsize - leaving, 0))

    def empty(self):
        if os.path.exists(self.seen(self.ballast)):
            os.unlink(self.seen(self.ballast))


class TestPlanAndCollect:
    """tt-study plan writes self-contained commands; run anywhere, in any
    order and by any means, they fill the store that collect reads."""

    @pytest.fixture(autouse=True)
    def folders(self, engine, work):
        self.engine, self.work = engine, work
        self.out = os.path.join(work, "plan")

    def make_plan(self, engine=None, *extra):
        result = run_tool("plan", *STUDY, "--engine", engine or self.engine, "--out", self.out,
                          *extra)
        assert result.returncode == 0, result.stderr
        with open(os.path.join(self.out, plan.COMMANDS_FILE)) as handle:
            return handle.read().splitlines()

    def run_line(self, line):
        # From another folder with a bare environment: the line needs nothing else.
        return subprocess.run(["bash", "-c", line], cwd=self.work, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL,
                              env={"PATH": "/usr/bin:/bin"})

    def test_lines_in_any_order_then_collect(self):
        lines = self.make_plan()
        assert len(lines) == RUNS
        assert not os.path.exists(os.path.join(self.out, store.RUNS_FOLDER))
        for line in reversed(lines[3:]):
            assert self.run_line(line).returncode == 0
        partial = run_tool("collect", self.out)
        assert partial.returncode == 1
        assert "3 of 6 runs missing" in partial.stderr
        assert "**Partial study: 3 of 6 runs are missing**" in partial.stdout
        rows = result_rows(self.out)
        assert rows and all(row in reference_rows(self.engine) for row in rows)
        assert len(rows) == len(reference_rows(self.engine)) // 2

        for line in reversed(lines[:3]):
            assert self.run_line(line).returncode == 0
        repeated = self.run_line(lines[0])
        assert repeated.returncode == 0
        assert "1 of 1 runs kept from before" in repeated.stderr
        complete = run_tool("collect", self.out)
        assert complete.returncode == 0, complete.stderr
        assert "Partial" not in complete.stdout
        assert result_rows(self.out) == reference_rows(self.engine)
        # A plan made with --rerun runs its lines' engines again.
        forced = self.run_line(self.make_plan(None, "--rerun")[0])
        assert forced.returncode == 0, forced.stderr
        assert "kept from before" not in forced.stderr
        assert "[1/1]" in forced.stderr

    def test_collect_from_anywhere(self):
        # A plan made with relative paths, then moved and collected from
        # another folder.
        os.makedirs(os.path.join(self.work, "games"))
        shutil.copy(GAME, os.path.join(self.work, "games"))
        planned = run_tool("plan", "--games", os.path.join("games", "opera.gam"), *STUDY[2:],
                           "--engine", self.engine, "--out", "plan", cwd=self.work)
        assert planned.returncode == 0, planned.stderr
        with open(os.path.join(self.out, plan.COMMANDS_FILE)) as handle:
            for line in handle.read().splitlines():
                assert self.run_line(line).returncode == 0
        with open(os.path.join(self.out, "manifest.json")) as handle:
            manifest = json.load(handle)
        paths = [run["game_path"] for group in manifest["groups"] for run in group["runs"]]
        paths += [path for group in manifest["groups"]
                  for path in [group["inputs"]["random_tab"], *group["inputs"]["games"].values()]]
        assert {path for path in paths if not os.path.isabs(path)} == \
            {os.path.join("inputs", "games", "opera.gam"), os.path.join("inputs", "random.tab")}
        moved = os.path.join(self.work, "moved", "plan")
        os.renames(self.out, moved)
        elsewhere = os.path.join(self.work, "elsewhere")
        os.makedirs(elsewhere)
        result = run_tool("collect", os.path.join("..", "moved", "plan"), cwd=elsewhere)
        assert result.returncode == 0, result.stderr
        assert result_rows(moved) == reference_rows(self.engine)

    def test_a_line_refuses_files_other_than_the_plans(self):
        engine, log = write_wrapper(self.work, self.engine)
        lines = self.make_plan(engine)
        with open(engine, "a") as handle:
            handle.write("# rebuilt since the plan\n")
        result = self.run_line(lines[0])
        assert result.returncode == 2
        assert "differs from the plan's" in result.stderr
        assert study_starts(log) == []
        assert kept_records(self.out) == []

    def test_collect_without_a_study(self):
        result = run_tool("collect", self.work)
        assert result.returncode == 2
        assert "no study in" in result.stderr

    def test_slurm_array_tasks_run_their_lines(self):
        lines = self.make_plan(None, "--slurm")
        script = os.path.join(self.out, plan.SLURM_FILE)
        with open(script) as handle:
            assert f"#SBATCH --array=1-{RUNS}\n" in handle.read()
        task = subprocess.run(["bash", script], env={"PATH": "/usr/bin:/bin",
                                                     "SLURM_ARRAY_TASK_ID": "2"},
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        assert task.returncode == 0, task.stderr
        key = lines[1].split("--key ")[1].split()[0]
        assert [record.key for record in kept_records(self.out)] == [key]
        # More lines than array tasks: each task takes every 1000th line.
        many = os.path.join(self.work, "many")
        os.makedirs(many)
        with open(os.path.join(many, plan.COMMANDS_FILE), "w") as handle:
            handle.writelines(f"echo {line} >> {many}/ran\n" for line in range(1, 2501))
        with open(os.path.join(many, plan.SLURM_FILE), "w") as handle:
            text = plan.slurm_script(many, 2500)
            handle.write(text)
        assert "#SBATCH --array=1-1000\n" in text
        for task_id in ("7", "1000"):
            subprocess.run(["bash", os.path.join(many, plan.SLURM_FILE)], check=True,
                           env={"PATH": "/usr/bin:/bin", "SLURM_ARRAY_TASK_ID": task_id})
        with open(os.path.join(many, "ran")) as handle:
            assert handle.read().split() == ["7", "1007", "2007", "1000", "2000"]

    @pytest.mark.skipif(not shutil.which("parallel"), reason="GNU parallel is not installed "
                         "(Debian package parallel)")
    def test_gnu_parallel(self):
        self.make_plan()
        with open(os.path.join(self.out, plan.COMMANDS_FILE)) as commands:
            subprocess.run(["parallel", "--will-cite", "-j", "2"], stdin=commands, check=True,
                           capture_output=True, cwd=self.work)
        result = run_tool("collect", self.out)
        assert result.returncode == 0, result.stderr
        assert result_rows(self.out) == reference_rows(self.engine)


def distributed_missing():
    try:
        import distributed  # noqa: F401
    except ImportError:
        return "Dask is not installed (Debian package python3-distributed)"
    if not (shutil.which("dask-scheduler") and shutil.which("dask-worker")):
        return "dask-scheduler or dask-worker is missing (python3-distributed)"
    return None


@pytest.mark.skipif(bool(distributed_missing()), reason=str(distributed_missing()))
class TestDaskCluster:
    """A real dask-scheduler and two dask-worker processes on 127.0.0.1."""

    @pytest.fixture(autouse=True)
    def cluster(self, engine, work):
        import distributed
        self.engine, self.work = engine, work
        self.out = os.path.join(self.work, "out")
        self.processes = []
        address_file = os.path.join(self.work, "scheduler.json")
        self.start("scheduler", ["dask-scheduler", "--host", "127.0.0.1", "--port", "0",
                                 "--no-dashboard", "--scheduler-file", address_file])
        wait_for(lambda: self.read_address(address_file), "scheduler address", 60)
        self.workers = [self.start(f"worker{n}", [
            "dask-worker", self.address, "--name", f"worker{n}", "--nthreads", "1",
            "--no-nanny", "--no-dashboard", "--host", "127.0.0.1"]) for n in (1, 2)]
        self.client = distributed.Client(self.address, timeout=60)
        try:
            self.client.wait_for_workers(2, timeout=60)
            yield
        finally:
            self.stop_cluster()

    def read_address(self, path):
        # The scheduler writes the file in place, so it may be read half-written.
        try:
            with open(path) as handle:
                self.address = json.load(handle)["address"]
            return True
        except (OSError, ValueError, KeyError):
            return False

    def start(self, name, command):
        # A session of its own: killing it kills its engines too, as when a
        # machine dies. A killed worker leaves its engines' run directories,
        # so they are made in the test's folder, which goes in tearDown.
        log = open(os.path.join(self.work, name + ".log"), "w")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True,
                                   env={**os.environ, "PYTHONPATH": TOOLS, "TMPDIR": self.work})
        log.close()
        self.processes.append(process)
        return process

    def stop_cluster(self):
        self.client.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def test_results_are_those_of_a_local_run(self):
        result = run_tool(*LONGER_STUDY, "--engine", self.engine, "--scheduler", self.address,
                          "--out", self.out)
        assert result.returncode == 0, result.stderr
        assert f"on {self.address}" in result.stderr
        assert result_rows(self.out) == reference_rows(self.engine, LONGER_STUDY)
        assert len(kept_records(self.out)) == RUNS

    def test_shipped_files(self):
        # Copies that only the client reads: the workers run the ones it sends.
        private = os.path.join(self.work, "client")
        os.makedirs(private)
        engine = shutil.copy(self.engine, private)
        game = shutil.copy(GAME, private)
        study = [game if argument == GAME else argument for argument in LONGER_STUDY]
        result = run_tool(*study, "--engine", engine, "--random-tab",
                          shutil.copy(RANDOM_TAB, private), "--scheduler", self.address,
                          "--ship-files", "--out", self.out)
        assert result.returncode == 0, result.stderr
        assert result_rows(self.out) == reference_rows(self.engine, LONGER_STUDY)
        engines = {record.command[0] for record in kept_records(self.out)}
        assert engines and all(os.path.basename(path) == store.file_hash(self.engine)
                                        for path in engines), engines

    def test_interrupted_study_stops_the_engines_on_the_workers(self):
        engine, log = write_wrapper(self.work, self.engine, slow_bits=12)
        slow = os.path.join(self.work, "slow")
        open(slow, "w").close()
        with start_study(*LONGER_STUDY, "--engine", engine, "--scheduler", self.address,
                         "--out", self.out) as study:
            wait_for(lambda: any("-ttBits 12" in arguments for _, arguments in study_starts(log))
                     and kept_records(self.out), "slow run beside a kept one")
            study.send_signal(signal.SIGTERM)
            errors = ended_study(study)
        assert study.returncode == 1, errors
        assert "interrupted" in errors
        for pid, _ in study_starts(log):
            wait_for(lambda: not alive(pid), f"end of engine {pid}", 10)
        os.unlink(slow)
        again = run_tool(*LONGER_STUDY, "--engine", engine, "--scheduler", self.address,
                         "--out", self.out)
        assert again.returncode == 0, again.stderr
        assert "runs kept from before" in again.stderr
        assert result_rows(self.out) == reference_rows(self.engine, LONGER_STUDY)

    def start_confined(self, name, mounts, *folders):
        """A worker in a mount namespace of its own, made by the shell
        commands `mounts` on "$1", "$2"...: a machine that lacks a file or
        has another."""
        return self.start(name, [
            "unshare", "--mount", "--propagation", "private", "sh", "-c",
            f'{mounts} && shift {len(folders)} && exec "$@"', "sh", *folders,
            "dask-worker", self.address, "--name", name, "--nthreads", "1", "--no-nanny",
            "--no-dashboard", "--host", "127.0.0.1"])

    def test_unfit_workers_are_left_out(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            pytest.skip("workers with files of their own need root and unshare")
        folders = {name: os.path.join(self.work, name) for name in ("engine", "other", "empty")}
        for folder in folders.values():
            os.makedirs(folder)
        engine = shutil.copy(self.engine, folders["engine"])
        with open(self.engine, "rb") as source, open(os.path.join(folders["other"], "velmora"),
                                                "wb") as other:
            other.write(source.read() + b"another build")
        os.chmod(os.path.join(folders["other"], "velmora"), 0o755)
        os.makedirs(self.out)
        instead = 'mount --bind "$2" "$1"'
        confined = {
            "noengine": self.start_confined("noengine", instead, folders["engine"],
                                            folders["empty"]),
            "otherbuild": self.start_confined("otherbuild", instead, folders["engine"],
                                              folders["other"]),
            "noexec": self.start_confined(
                "noexec", 'mount --bind "$1" "$1" && mount -o remount,bind,noexec "$1"',
                folders["engine"]),
            "noinputs": self.start_confined("noinputs", instead, self.out, folders["empty"])}

        def all_there():
            for name, process in confined.items():
                if process.poll() is not None:
                    with open(os.path.join(self.work, name + ".log")) as handle:
                        pytest.skip(f"no worker of its own: {handle.read()[-300:]}")
            return len(self.client.scheduler_info()["workers"]) == 6
        wait_for(all_there, "six workers", 60)
        result = run_tool(*LONGER_STUDY, "--engine", engine, "--scheduler", self.address,
                          "--out", self.out)
        assert result.returncode == 0, result.stderr
        assert re.search(r"worker noengine \(tcp://[0-9.:]+\) left out: "
                         f"no engine at {re.escape(engine)}\n", result.stderr)
        assert re.search(r"worker otherbuild \(tcp://[0-9.:]+\) left out: "
                         f"the engine at {re.escape(engine)} is another build", result.stderr)
        assert re.search(r"worker noexec \(tcp://[0-9.:]+\) left out: the "
                         f"engine at {re.escape(engine)} does not run here: .*Permission denied",
                         result.stderr)
        assert "3 of 6 workers run the study" in result.stderr
        assert re.search(r"inputs/games/opera.gam is missing on worker "
                         r"noinputs \(tcp://[0-9.:]+\); the run goes to another worker",
                         result.stderr)
        assert result_rows(self.out) == reference_rows(self.engine, LONGER_STUDY)

    def test_a_worker_killed_in_the_middle(self):
        victim = self.workers[0]
        with start_study(*LONGER_STUDY, "--engine", self.engine, "--scheduler", self.address,
                         "--out", self.out) as study:
            def victim_busy_after_a_result():
                processing = self.client.processing()
                busy = [worker for worker, tasks in processing.items() if tasks]
                return kept_records(self.out) and any(
                    self.client.scheduler_info()["workers"][worker]["name"] == "worker1"
                    for worker in busy)
            wait_for(victim_busy_after_a_result, "running task on worker1")
            assert study.poll() is None, "the study ended before the kill"
            os.killpg(victim.pid, signal.SIGKILL)
            errors = ended_study(study)
        assert study.returncode == 0, errors
        assert len(self.client.scheduler_info()["workers"]) == 1
        assert result_rows(self.out) == reference_rows(self.engine, LONGER_STUDY)


def slurm_missing():
    if os.geteuid() != 0:
        return "starting a Slurm cluster needs root"
    for program in ("munged", "slurmctld", "slurmd", "sbatch", "sinfo"):
        if not shutil.which(program, path=os.environ.get("PATH", "") + ":/usr/sbin"):
            return f"{program} is missing (Debian packages slurmctld, slurmd, slurm-client, munge)"
    return None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


SLURM_CONF = """ClusterName=ttstudy
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={controller_port}
SlurmdPort={node_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket={folder}/munge.socket
CredType=cred/munge
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
# No cgroups, which a container may not give.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName={host} NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=study Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""


class SlurmCluster:
    """A single-node Slurm cluster (munged, slurmctld, slurmd on 127.0.0.1
    with a private configuration) in a folder of its own below /tmp; skips
    the test when it does not start."""

    def __init__(self):
        # slurmstepd makes its sockets in the spool folder, and a socket's path
        # may not exceed 108 bytes: below a build tree's test folder the path
        # can be longer, and then every job fails and sbatch --wait never ends.
        self.cluster = tempfile.mkdtemp(prefix="slurm-", dir="/tmp")
        for folder in ("state", "spool"):
            os.makedirs(os.path.join(self.cluster, folder))
        key = os.path.join(self.cluster, "munge.key")
        with open(key, "wb") as handle:
            handle.write(os.urandom(128))
        os.chmod(key, 0o600)
        conf = os.path.join(self.cluster, "slurm.conf")
        with open(conf, "w") as handle:
            handle.write(SLURM_CONF.format(host=socket.gethostname(), folder=self.cluster,
                                           controller_port=free_port(), node_port=free_port()))
        self.environment = {**os.environ, "SLURM_CONF": conf,
                            "PATH": os.environ.get("PATH", "") + ":/usr/sbin"}
        self.daemons = []
        try:
            self.start(["munged", "--foreground", "--force", "--socket",
                        os.path.join(self.cluster, "munge.socket"), "--key-file", key,
                        "--log-file", os.path.join(self.cluster, "munged.log"),
                        "--pid-file", os.path.join(self.cluster, "munged.pid"),
                        "--seed-file", os.path.join(self.cluster, "munged.seed")])
            wait_for(lambda: os.path.exists(os.path.join(self.cluster, "munge.socket")),
                     "munge socket", 30)
            self.start(["slurmctld", "-D", "-i"])
            self.start(["slurmd", "-D"])
            wait_for(self.node_idle, "idle Slurm node", 60)
        except AssertionError as error:
            logs = []
            for name in ("munged.log", "slurmctld.log", "slurmd.log"):
                path = os.path.join(self.cluster, name)
                if os.path.exists(path):
                    with open(path) as handle:
                        logs.append(f"{name}: " + " | ".join(handle.read().splitlines()[-3:]))
            self.close()
            pytest.skip(f"the Slurm cluster did not start ({error}): " + "; ".join(logs))

    def start(self, command):
        log = open(os.path.join(self.cluster, os.path.basename(command[0]) + ".out"), "w")
        self.daemons.append(subprocess.Popen(command, env=self.environment, stdout=log,
                                             stderr=subprocess.STDOUT,
                                             stdin=subprocess.DEVNULL))
        log.close()

    def node_idle(self):
        for daemon in self.daemons:
            if daemon.poll() is not None:
                raise AssertionError(f"{daemon.args[0]} exited with {daemon.returncode}")
        state = subprocess.run(["sinfo", "--noheader", "--format", "%t"], env=self.environment,
                               capture_output=True, text=True)
        return state.stdout.strip() == "idle"

    def close(self):
        for daemon in reversed(self.daemons):
            daemon.terminate()
            try:
                daemon.wait(timeout=30)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
        shutil.rmtree(self.cluster, ignore_errors=True)


@pytest.mark.skipif(bool(slurm_missing()), reason=str(slurm_missing()))
class TestSlurmCluster:
    """The plan's job array, run by a Slurm cluster started by the test."""

    @pytest.fixture(autouse=True)
    def cluster(self, engine, work):
        self.engine, self.work = engine, work
        self.slurm = SlurmCluster()
        yield
        self.slurm.close()

    def test_array_script_then_collect(self):
        out = os.path.join(self.work, "plan")
        planned = run_tool("plan", *STUDY, "--engine", self.engine, "--out", out, "--slurm")
        assert planned.returncode == 0, planned.stderr
        job = subprocess.run(["sbatch", "--wait", os.path.join(out, plan.SLURM_FILE)],
                             env=self.slurm.environment, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=300)
        assert job.returncode == 0, job.stdout + job.stderr
        logs = os.listdir(os.path.join(out, plan.SLURM_LOGS))
        assert len(logs) == RUNS
        result = run_tool("collect", out)
        assert result.returncode == 0, result.stderr
        assert result_rows(out) == reference_rows(self.engine)
