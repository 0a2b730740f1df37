"""Files that appear whole or not at all, and the study's scratch folder.

A file is written under a temporary name in its directory and then renamed
over the old one, so a reader never sees half a file, a failed or
interrupted study leaves the previous file as it was, and a link in its
place is replaced, never written through. The study's temporary files live
below its output folder, not in the system's temporary folder."""

import contextlib
import os
import shutil
import signal
import tempfile
import threading
from collections.abc import Iterator
from types import FrameType, TracebackType
from typing import Any, Literal, Optional, Union

SCRATCH_FOLDER = "tmp"   # below --out: the runs' folders while they run


def _umask() -> int:
    umask = os.umask(0)
    os.umask(umask)
    return umask


def _temporary(path: str) -> str:
    """A new empty file beside path, with the usual mode, keeping path's
    extension (matplotlib reads the format from it)."""
    directory, name = os.path.split(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=directory, prefix=f".{name}.",
                                         suffix=os.path.splitext(name)[1])
    os.close(handle)
    # mkstemp creates the file for its owner only.
    os.chmod(temporary, 0o666 & ~_umask())
    return temporary


def _write(path: str, data: Union[str, bytes]) -> None:
    with open(path, "wb") as output:
        output.write(data.encode() if isinstance(data, str) else data)


def write_atomically(path: str, data: Union[str, bytes]) -> None:
    """Writes data (bytes, or text as UTF-8) as the new file at path."""
    temporary = _temporary(path)
    try:
        _write(temporary, data)
        os.replace(temporary, path)
    except BaseException:
        # An interrupt can come just after the rename, with nothing to remove.
        with contextlib.suppress(FileNotFoundError):
            os.unlink(temporary)
        raise


class NewFiles:
    """A set of files written under temporary names and renamed into place
    together. Within `with`, SIGINT and SIGTERM are held back (library code
    such as an import could swallow the interrupt): one that came before the
    commit gives up the set, leaving every old file; one that came later is
    raised at the end, after every new file is in place. `committed` tells
    which, once the set is done with."""

    def __init__(self) -> None:
        self.pending: list[tuple[str, str]] = []    # (temporary, path)
        self.committed = False
        self.caught: list[int] = []
        self.held: dict[int, Any] = {}

    def __enter__(self) -> "NewFiles":
        if threading.current_thread() is threading.main_thread():
            for number in (signal.SIGINT, signal.SIGTERM):
                self.held[number] = signal.signal(number, self._hold)
        return self

    def _hold(self, number: int, frame: Optional[FrameType]) -> None:
        self.caught.append(number)

    def __exit__(self, kind: Optional[type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> Literal[False]:
        for number, handler in self.held.items():
            signal.signal(number, handler)
        self.held = {}
        self.discard()
        if kind is None and self.caught:
            raise KeyboardInterrupt
        return False

    def temporary(self, path: str) -> str:
        """A temporary name for path, to be filled by the caller."""
        temporary = _temporary(path)
        self.pending.append((temporary, path))
        return temporary

    def write(self, path: str, data: Union[str, bytes]) -> None:
        _write(self.temporary(path), data)

    def forget(self, temporaries: list[str]) -> None:
        """Leaves these temporaries out, their old files as they are."""
        for temporary in temporaries:
            os.unlink(temporary)
        self.pending = [pair for pair in self.pending if pair[0] not in temporaries]

    def commit(self) -> None:
        if self.caught:
            raise KeyboardInterrupt
        for temporary, path in self.pending:
            os.replace(temporary, path)
        self.pending = []
        self.committed = True

    def discard(self) -> None:
        for temporary, _ in self.pending:
            with contextlib.suppress(FileNotFoundError):
                os.unlink(temporary)
        self.pending = []


@contextlib.contextmanager
def scratch_folder(out: str) -> Iterator[str]:
    """A private folder below OUT/tmp for the study's temporary files,
    removed at the end, with OUT/tmp when it is empty and with the folders
    made for it (OUT itself) when they are: a refused request leaves
    nothing behind."""
    made = []
    folder = os.path.abspath(out)
    while not os.path.exists(folder):
        made.append(folder)
        folder = os.path.dirname(folder)
    parent = os.path.join(out, SCRATCH_FOLDER)
    os.makedirs(parent, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="study-", dir=parent)
    try:
        yield scratch
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        for folder in [parent] + made:
            try:
                os.rmdir(folder)
            except OSError:
                break
