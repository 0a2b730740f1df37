"""Programs with a window, run where they touch nothing of the user's: a
private Xvfb display, a HOME and XDG folders of their own, every wait
bounded."""

import os
import select
import shutil
import subprocess
import sys
import time
from collections.abc import Callable, Iterable
from typing import Optional, TypeVar

# Debian puts the chess programs in /usr/games, which a plain PATH lacks.
SEARCH_PATH = os.environ.get("PATH", "") + os.pathsep + "/usr/games"
CONVERT = "/usr/bin/convert"
# The exit status of a tool that finds a program missing (ctest's skip).
SKIP = 77

T = TypeVar("T")


def find_program(name: str) -> Optional[str]:
    """A program given by path or looked up in PATH and /usr/games."""
    if os.sep in name:
        return os.path.abspath(name) if os.access(name, os.X_OK) else None
    return shutil.which(name, path=SEARCH_PATH)


def find_all(names: Iterable[str]) -> tuple[dict[str, str], list[str]]:
    """The programs found ({name: path}) and the names of those missing;
    ImageMagick's convert is the one Display.screenshot runs."""
    found: dict[str, str] = {}
    missing: list[str] = []
    for name in names:
        path = (CONVERT if os.path.exists(CONVERT) else None) if name == "convert" \
            else find_program(name)
        if path:
            found[name] = path
        else:
            missing.append(name)
    return found, missing


def stop(process: "subprocess.Popen[bytes] | subprocess.Popen[str]", name: str,
         limit: float = 10) -> bool:
    """Ends `process` with SIGTERM, or with SIGKILL when it is still there
    after `limit` seconds (said on stderr); returns False in that case."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=limit)
        return True
    except subprocess.TimeoutExpired:
        print(f"{name} did not end within {limit} s of SIGTERM; killed", file=sys.stderr)
        process.kill()
        process.wait()
        return False


def wait_for(condition: Callable[[], T], seconds: float, step: float = 0.2) -> Optional[T]:
    """The condition's first true value within `seconds`, else None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


def write_logging_wrapper(path: str, engine: str, folder: str, sent: str, heard: str) -> None:
    """A shell script at `path` that starts `engine` in `folder`, adding what
    it is sent to the file `sent` and what it answers to `heard`, for GUIs
    that keep no log of their own."""
    with open(path, "w") as script:
        script.write("#!/bin/sh\n"
                     f"cd '{folder}' || exit 1\n"
                     f"tee -a '{sent}' | '{engine}' | tee -a '{heard}'\n")
    os.chmod(path, 0o755)


class Display:
    """A private Xvfb server; -displayfd lets the server pick a free number."""

    START_LIMIT = 30
    WIDTH, HEIGHT = 1024, 768

    def __init__(self, log_path: str) -> None:
        read_end, write_end = os.pipe()
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.WIDTH}x{self.HEIGHT}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            ready = select.select([pipe], [], [], self.START_LIMIT)[0]
            number = pipe.readline().strip() if ready else ""
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start; see " + log_path)
        self.name = ":" + number

    def screenshot(self, path: str) -> None:
        """Whole screen as PNG, through xwd and ImageMagick's convert."""
        dump = subprocess.run(["xwd", "-root", "-silent", "-display", self.name],
                              capture_output=True, check=True, timeout=60).stdout
        subprocess.run([CONVERT, "xwd:-", "png:" + path],
                       input=dump, check=True, timeout=60)

    def close(self) -> None:
        stop(self.process, "Xvfb")
        self.log.close()


def private_env(folder: str, display: Display) -> dict[str, str]:
    """The environment of a program on `display` with a HOME and XDG
    folders of its own under `folder`, for the GUIs and the engines they
    start."""
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    return dict(os.environ, DISPLAY=display.name, HOME=home,
                XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"),
                XDG_STATE_HOME=os.path.join(home, ".local", "state"))
