"""What the engine tells of itself, so that no tool keeps a copy that could
drift from it: `velmora -limits 1` prints the ranges of its options on a
`limits:` line, then the names of its replacement schemes on a `schemes:`
line, those that work with one or two levels on `level_schemes:` and those
that work with a bucket on `bucket_schemes:`."""

import subprocess
import tempfile
from dataclasses import dataclass
from typing import Optional

ASK_SECONDS = 60


class EngineError(Exception):
    """The engine could not be run at all."""


@dataclass(frozen=True)
class Schemes:
    """The engine's replacement schemes in its own order: the classic ones
    choose between the entries of one or two levels and take no bucket,
    the policies choose within a bucket, and some of those need one."""
    names: tuple[str, ...]
    classic: tuple[str, ...]
    policies: tuple[str, ...]
    bucket_only: tuple[str, ...]


def run(engine: str, options: list[str], scratch: Optional[str] = None) -> str:
    """The engine's standard output for these options, with its input at
    its end; run in a folder of its own below `scratch`, since the engine
    writes a key file where it starts when none is there."""
    with tempfile.TemporaryDirectory(prefix="ask-", dir=scratch) as folder:
        try:
            result = subprocess.run([engine, *options], cwd=folder, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=ASK_SECONDS)
        except (OSError, subprocess.TimeoutExpired) as error:
            raise EngineError(f"cannot run {engine}: {error}") from None
    return result.stdout.decode("latin-1")


def _line(text: str, name: str) -> Optional[list[str]]:
    """The words after "NAME: " on the first line that starts with it."""
    for line in text.splitlines():
        if line.startswith(name + ": "):
            return line.split()[1:]
    return None


def limits(engine: str, options: Optional[list[str]] = None,
           scratch: Optional[str] = None) -> Optional[dict[str, int]]:
    """The option ranges the engine accepts, None when it names none (an
    older build, another program, or `options` it refuses)."""
    words = _line(run(engine, [*(options or []), "-limits", "1"], scratch), "limits")
    if words is None:
        return None
    try:
        return {name: int(value) for name, value in (word.split("=", 1) for word in words)}
    except ValueError:
        return None


def takes(engine: str, option: str, scratch: Optional[str] = None) -> bool:
    """Whether the engine knows the on/off option (an older build refuses
    it as an unknown argument)."""
    return limits(engine, [option, "1"], scratch) is not None


def schemes(engine: str, scratch: Optional[str] = None) -> Optional[Schemes]:
    """The engine's schemes, None when it does not name them and the tables
    they work with."""
    output = run(engine, ["-limits", "1"], scratch)
    names = _line(output, "schemes")
    levels, buckets = _line(output, "level_schemes"), _line(output, "bucket_schemes")
    if not names or levels is None or buckets is None or not set(levels + buckets) <= set(names):
        return None
    return Schemes(names=tuple(names),
                   classic=tuple(n for n in names if n in levels and n not in buckets),
                   policies=tuple(n for n in names if n in buckets),
                   bucket_only=tuple(n for n in names if n in buckets and n not in levels))
