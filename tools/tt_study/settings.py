"""The matrix of table settings, its checks and the engine's command line.

Every check that can fail is made here, before any run starts, so that a
typing error costs no computing time; the engine itself would only report
most of them after loading the game and allocating the table."""

import itertools
import os
from dataclasses import dataclass, fields

SCHEMES = ["new", "old", "deep", "big1", "bigAll"]
NO_TABLE = "none"
MIN_BITS = {1: 7, 2: 8}    # the check word needs 7 index bits per level
MAX_BITS = 30              # the engine's largest table: 2^30 entries
ENTRY_BYTES = 20
MAX_DEPTH = 30             # the engine searches deeper requests to 30 only
MAX_NODES = 2**32 - 2      # the node limit is 32 bits; all ones means none
MAX_GAME_NAME = 73         # the engine's limit for a name below games/
SWITCHES = ["tt_value", "tt_move", "refs", "time_stamp", "flag"]


class SettingsError(Exception):
    pass


@dataclass(frozen=True)
class Setting:
    """One combination of the matrix; None where the engine's default applies
    or the value does not matter (no table)."""
    scheme: str
    levels: int | None
    bits: int | None
    depth: int | None
    node_limit: int | None
    tt_value: int | None
    tt_move: int | None
    refs: int
    time_stamp: int | None
    flag: int | None
    keep_ply: int | None

    @property
    def table_on(self):
        return self.scheme != NO_TABLE

    def engine_arguments(self):
        arguments = []
        if self.depth is not None:
            arguments += ["-depth", str(self.depth)]
        if self.node_limit is not None:
            arguments += ["-nodes", str(self.node_limit)]
        arguments += ["-refs", str(self.refs)]
        if not self.table_on:
            return arguments + ["-transpos", "0"]
        arguments += ["-scheme", self.scheme, "-table", str(self.levels),
                      "-ttBits", str(self.bits),
                      "-ttValue", str(self.tt_value), "-ttMove", str(self.tt_move),
                      "-timeStamp", str(self.time_stamp), "-flag", str(self.flag)]
        if self.keep_ply is not None:
            arguments += ["-keepPly", str(self.keep_ply)]
        return arguments

    def values(self):
        return {field.name: getattr(self, field.name) for field in fields(self)}

    def label(self, names=None):
        """Short text such as "deep/2/14" or "deep levels=2 bits=14 depth=4"
        for the fields in names (all fields when None)."""
        names = names or [field.name for field in fields(self)]
        parts = []
        for name in names:
            value = getattr(self, name)
            if name == "scheme":
                parts.append("no table" if value == NO_TABLE else value)
            elif value is not None:
                parts.append(f"{name}={value}")
        return " ".join(parts)


SETTING_FIELDS = [field.name for field in fields(Setting)]


def parse_list(text, option, convert=int):
    """Comma-separated values of an option, in the given order, no repeats."""
    values = []
    for item in text.split(","):
        item = item.strip()
        if not item:
            raise SettingsError(f"{option}: empty value in '{text}'")
        try:
            value = convert(item)
        except ValueError:
            raise SettingsError(f"{option}: '{item}' is not a number") from None
        if value not in values:
            values.append(value)
    return values


def scheme_name(text):
    """Scheme names as the engine spells them, given in any case."""
    for name in SCHEMES:
        if text.lower() == name.lower():
            return name
    raise SettingsError(f"--schemes: unknown scheme '{text}' "
                        f"(choose from {', '.join(SCHEMES)})")


def on_off(values, option):
    for value in values:
        if value not in (0, 1):
            raise SettingsError(f"{option}: values must be 0 or 1, not {value}")
    return values


def build_matrix(args):
    """All settings of the experiment, in a fixed order: scheme, levels,
    bits, depth, node limit, then the switches; the run without a table
    (--baseline) comes first."""
    schemes = [scheme_name(item.strip()) for item in args.schemes.split(",")]
    levels = parse_list(args.levels, "--levels")
    for level in levels:
        if level not in MIN_BITS:
            raise SettingsError(f"--levels: a table has 1 or 2 levels, not {level}")
    bits = parse_list(args.bits, "--bits")
    for level in levels:
        for value in bits:
            if value < MIN_BITS[level]:
                raise SettingsError(
                    f"--bits: {value} is too small for a {level}-level table "
                    f"(at least {MIN_BITS[level]})")
            if value > MAX_BITS:
                raise SettingsError(f"--bits: {value} is too large (at most {MAX_BITS})")
    if args.depth is None and args.nodes is None:
        raise SettingsError("give --depth or --nodes (or both)")
    depths = parse_list(args.depth, "--depth") if args.depth is not None else [None]
    for depth in depths:
        if depth is not None and not 1 <= depth <= MAX_DEPTH:
            raise SettingsError(f"--depth: {depth} is outside 1..{MAX_DEPTH}")
    node_limits = parse_list(args.nodes, "--nodes") if args.nodes is not None else [None]
    for limit in node_limits:
        if limit is not None and not 1 <= limit <= MAX_NODES:
            raise SettingsError(f"--nodes: {limit} is outside 1..{MAX_NODES}")
    switches = [on_off(parse_list(getattr(args, name), "--" + name.replace("_", "-")),
                       "--" + name.replace("_", "-")) for name in SWITCHES]
    keep_plies = (parse_list(args.keep_ply, "--keep-ply")
                  if args.keep_ply is not None else [None])
    for keep in keep_plies:
        if keep is not None and not 0 <= keep <= 65535:
            raise SettingsError(f"--keep-ply: {keep} is outside 0..65535")

    matrix = []
    refs_values = switches[SWITCHES.index("refs")]
    if args.baseline:
        for depth, limit, refs in itertools.product(depths, node_limits, refs_values):
            matrix.append(Setting(NO_TABLE, None, None, depth, limit,
                                  None, None, refs, None, None, None))
    for scheme, level, size, depth, limit, tt_value, tt_move, refs, stamp, flag, keep in \
            itertools.product(schemes, levels, bits, depths, node_limits,
                              *switches, keep_plies):
        matrix.append(Setting(scheme, level, size, depth, limit, tt_value,
                              tt_move, refs, stamp, flag, keep))
    return matrix


def check_memory(matrix, jobs):
    """Refuses a matrix whose largest tables, one per parallel run, would not
    fit in the machine's memory."""
    largest = max((s.bits for s in matrix if s.table_on), default=None)
    if largest is None:
        return
    needed = jobs * ENTRY_BYTES * 2**largest
    try:
        available = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (ValueError, OSError):
        return
    if needed > available * 0.8:
        raise SettingsError(
            f"--bits {largest} with --jobs {jobs} needs {needed / 2**30:.1f} GiB "
            f"of tables, more than this machine has ({available / 2**30:.1f} GiB); "
            "use fewer jobs or smaller tables")


def starts_with_black(path):
    """Whether the game file's set-up section puts Black to move first. The
    engine numbers moves from the start of the file, so in such a game
    White's first move is number 2."""
    lines = []
    with open(path, encoding="latin-1") as handle:
        for line in handle:
            if line.strip() and not line.strip().startswith("%"):
                lines.append(line)
            if len(lines) == 3:
                break
    if not lines:
        return False
    first_word = lines[0].split()[0] if lines[0].split() else ""
    has_set_up = len(first_word) <= 3 and "." not in first_word
    return has_set_up and len(lines) == 3 and lines[2].startswith("BTM")


def first_move(path, color, requested):
    """The move number the test starts at: the requested one, but no earlier
    than the searched colour's first move in the game."""
    if color == "white" and starts_with_black(path):
        return max(requested, 2)
    return requested


def check_games(paths):
    """Game files must exist and have distinct names the engine can take."""
    names = {}
    for path in paths:
        if not os.path.isfile(path):
            raise SettingsError(f"--games: no such game file: {path}")
        if not os.access(path, os.R_OK):
            raise SettingsError(f"--games: cannot read {path}")
        name = os.path.basename(path)
        if len(name) > MAX_GAME_NAME or not name or any(c.isspace() for c in name):
            raise SettingsError(
                f"--games: the engine takes names of at most {MAX_GAME_NAME} "
                f"characters without blanks, not '{name}'")
        if name in names:
            raise SettingsError(f"--games: {path} and {names[name]} have the same name")
        names[name] = path
    return names
