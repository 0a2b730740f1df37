"""The matrix of table settings, its checks and the engine's command line.

Every check that can fail is made here, before any run starts, so that a
typing error costs no computing time; the engine itself would only report
most of them after loading the game and allocating the table. The ranges,
the schemes and the tables each scheme works with come from the engine
(`velmora -limits 1`), so they cannot drift from it."""

import argparse
import itertools
import os
from collections.abc import Callable, Iterable, Sequence
from dataclasses import dataclass, fields, replace
from typing import Any, Optional

from .. import engine as engine_info
from ..engine import EngineError, Schemes

# What a setting is compared with: {"scheme": ..., "levels": ..., "bits": ...}.
Reference = dict[str, Any]
# The reference of each setting (None: it has none).
ReferenceOf = Callable[["Setting"], Optional["Setting"]]

BUCKETS = (1, 2, 4, 8)
SHADOW_KEY_BYTES = 8  # per entry, with -checkBits
MAX_CHECK_BITS = 64
NO_TABLE = "none"
LEVELS = (1, 2)
SWITCHES = ["tt_value", "tt_move", "refs", "time_stamp", "flag"]
# --keep-ply value that leaves the engine's own default in place.
ENGINE_DEFAULT = "default"
# In a two-level table New and Old never let a newcomer displace the first
# level's entry (it goes to the second level), so both store alike.
ALIKE: dict[tuple[str, Optional[int]], tuple[str, int]] = {("old", 2): ("new", 2)}
# The scheme that reads -ageWeight.
AGE_WEIGHT_SCHEME = "agedDepth"


class SettingsError(Exception):
    pass


@dataclass(frozen=True, kw_only=True)
class Setting:
    """One combination of the matrix; None where the engine's default applies
    or the value does not matter (no table)."""
    scheme: str
    levels: int | None = None
    bits: int | None = None
    depth: int | None = None
    node_limit: int | None = None
    tt_value: int | None = None
    tt_move: int | None = None
    refs: int = 1
    time_stamp: int | None = None
    flag: int | None = None
    keep_ply: int | None = None
    # A bucketed table (-bucket; None: one or two levels), the verification bits
    # kept (-checkBits) and the age weight of agedDepth (-ageWeight).
    bucket: int | None = None
    check_bits: int | None = None
    age_weight: int | None = None
    # Print the table's counts per search (-tableStats 1) and each search's
    # CPU time (-searchTime 1); neither changes a number.
    table_stats: int = 0
    search_time: int = 0

    @property
    def table_on(self) -> bool:
        return self.scheme != NO_TABLE

    def engine_arguments(self) -> list[str]:
        arguments = []
        if self.depth is not None:
            arguments += ["-depth", str(self.depth)]
        if self.node_limit is not None:
            arguments += ["-nodes", str(self.node_limit)]
        arguments += ["-refs", str(self.refs)]
        if not self.table_on:
            return arguments + ["-transpos", "0"] + self._timed()
        arguments += ["-scheme", self.scheme, "-table", str(self.levels),
                      "-ttBits", str(self.bits),
                      "-ttValue", str(self.tt_value), "-ttMove", str(self.tt_move),
                      "-timeStamp", str(self.time_stamp), "-flag", str(self.flag)]
        if self.keep_ply is not None:
            arguments += ["-keepPly", str(self.keep_ply)]
        for option, value in (("-bucket", self.bucket), ("-checkBits", self.check_bits),
                              ("-ageWeight", self.age_weight)):
            if value is not None:
                arguments += [option, str(value)]
        if self.table_stats:
            arguments += ["-tableStats", "1"]
        return arguments + self._timed()

    def _timed(self) -> list[str]:
        return ["-searchTime", "1"] if self.search_time else []

    def values(self) -> dict[str, Any]:
        return {name: getattr(self, name) for name in SETTING_FIELDS}

    def label(self, names: Optional[Sequence[str]] = None) -> str:
        """Short text such as "deep levels=2 bits=14 depth=4" for the fields
        in names (all fields when None)."""
        names = names or SETTING_FIELDS
        parts = []
        for name in names:
            value = getattr(self, name)
            if name == "scheme":
                parts.append("no table" if value == NO_TABLE else value)
            elif name == "keep_ply" and self.table_on and value is None:
                parts.append(f"keep_ply={ENGINE_DEFAULT}")
            elif value is not None:
                parts.append(f"{name}={value}")
        return " ".join(parts)


@dataclass
class Run:
    """One engine run of a study: a setting on a game (below games/ as
    `game`, copied from `game_path`), from a move on, for a colour."""
    game: str
    game_path: str
    setting: Setting
    start_move: Optional[int]   # None: one search of the file's last position
    color: str

    def engine_arguments(self) -> list[str]:
        test = [] if self.start_move is None else ["-test", str(self.start_move)]
        return (["-file", self.game, *test, "-color", self.color]
                + self.setting.engine_arguments())


# The fields that make a setting, as columns and labels.
SETTING_FIELDS = [field.name for field in fields(Setting)
                  if field.name not in ("table_stats", "search_time")]
# Columns that appear only in studies that use them.
OPTIONAL_FIELDS = ["bucket", "check_bits", "age_weight"]


def setting_columns(settings: Iterable[Setting]) -> list[str]:
    """SETTING_FIELDS without the optional ones that no setting uses."""
    used = {name for name in OPTIONAL_FIELDS for s in settings if getattr(s, name) is not None}
    return [name for name in SETTING_FIELDS if name not in OPTIONAL_FIELDS or name in used]


def engine_limits(engine: str, scratch: Optional[str] = None) -> dict[str, int]:
    """The option ranges the engine accepts, as a dict of ints, asked from
    the engine itself (in a folder made below `scratch`)."""
    try:
        limits = engine_info.limits(engine, scratch=scratch)
    except EngineError as error:
        raise SettingsError(f"--engine: {error}") from None
    if limits is None:
        raise SettingsError(f"--engine: {engine} does not report its limits "
                            "(-limits 1); is it a current velmora?")
    return limits


def engine_schemes(engine: str, scratch: Optional[str] = None) -> Schemes:
    """The engine's replacement schemes and the tables they work with."""
    try:
        schemes = engine_info.schemes(engine, scratch)
    except EngineError as error:
        raise SettingsError(f"--engine: {error}") from None
    if schemes is None:
        raise SettingsError(f"--engine: {engine} does not report its schemes and the tables "
                            "they work with (-limits 1); is it a current velmora?")
    return schemes


def engine_takes(engine: str, option: str, scratch: Optional[str] = None) -> bool:
    """Whether the engine knows the on/off option (an older build refuses
    it as an unknown argument)."""
    try:
        return engine_info.takes(engine, option, scratch)
    except EngineError as error:
        raise SettingsError(f"--engine: {error}") from None


def and_list(names: Iterable[str]) -> str:
    """"a", "a and b", "a, b and c"."""
    names = list(names)
    return ", ".join(names[:-1]) + " and " + names[-1] if len(names) > 1 else "".join(names)


def parse_list(text: str, option: str, convert: Callable[[str], Any] = int) -> list[Any]:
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


def scheme_name(text: str, schemes: Schemes, option: str = "--schemes") -> str:
    """Scheme names as the engine spells them, given in any case."""
    for name in schemes.names:
        if text.lower() == name.lower():
            return name
    raise SettingsError(f"{option}: unknown scheme '{text}' "
                        f"(choose from {', '.join(schemes.names)})")


def fits_organisation(scheme: str, level: int, bucket: int, schemes: Schemes) -> bool:
    """A bucket has one level and needs a policy; some policies need a bucket."""
    if bucket > 1:
        return level == 1 and scheme in schemes.policies
    return scheme not in schemes.bucket_only


def on_off(values: list[int], option: str) -> list[int]:
    for value in values:
        if value not in (0, 1):
            raise SettingsError(f"{option}: values must be 0 or 1, not {value}")
    return values


def keep_ply_values(text: str, limits: dict[str, int]) -> list[Optional[int]]:
    """--keep-ply: plies, or "default" (None) for the engine's own value."""
    values = parse_list(text, "--keep-ply",
                        lambda item: None if item == ENGINE_DEFAULT else int(item))
    for keep in values:
        if keep is not None and not 0 <= keep <= limits["keepPly_max"]:
            raise SettingsError(f"--keep-ply: {keep} is outside 0..{limits['keepPly_max']}")
    return values


def check_range(values: Sequence[Optional[int]], option: str, low: int, high: int) -> None:
    for value in values:
        if value is not None and not low <= value <= high:
            raise SettingsError(f"{option}: {value} is outside {low}..{high}")


def parse_reference(text: str, schemes: Optional[Schemes] = None) -> Reference:
    """--reference: "none" (the run without a table), SCHEME/LEVELS (that
    setting at each size) or SCHEME/LEVELS/BITS (that one size for all);
    with the engine's `schemes`, a scheme it names."""
    if text == NO_TABLE:
        return {"scheme": NO_TABLE}
    parts = text.split("/")
    if len(parts) not in (2, 3):
        raise SettingsError(f"--reference: 'none', SCHEME/LEVELS or SCHEME/LEVELS/BITS, "
                            f"not '{text}'")
    reference: Reference = {"scheme": scheme_name(parts[0], schemes, "--reference")
                            if schemes else parts[0]}
    try:
        reference["levels"] = int(parts[1])
        if len(parts) == 3:
            reference["bits"] = int(parts[2])
    except ValueError:
        raise SettingsError(f"--reference: '{text}' has a part that is not a number") from None
    if reference["levels"] not in LEVELS:
        raise SettingsError(f"--reference: a table has 1 or 2 levels, not {reference['levels']}")
    return reference


def build_matrix(args: argparse.Namespace, limits: dict[str, int], schemes: Schemes,
                 table_stats: int = 0) -> tuple[list[Setting], list[tuple[str, int]]]:
    """All settings of the experiment, in a fixed order: scheme, levels,
    bits, depth, node limit, then the switches and the keep-ply age; the run
    without a table (--baseline) comes first. Settings that store alike are
    run once (see ALIKE); returns (matrix, the alike pairs that were merged).
    Without --schemes the matrix has the engine's classic schemes."""
    text = args.schemes or ",".join(schemes.classic)
    chosen = [scheme_name(item.strip(), schemes) for item in text.split(",")]
    levels = parse_list(args.levels, "--levels")
    for level in levels:
        if level not in LEVELS:
            raise SettingsError(f"--levels: a table has 1 or 2 levels, not {level}")
    buckets = parse_list(getattr(args, "buckets", None) or "1", "--buckets")
    for bucket in buckets:
        if bucket not in BUCKETS:
            raise SettingsError(f"--buckets: a bucket has 1, 2, 4 or 8 entries, not {bucket}")
    bits = parse_list(args.bits, "--bits")
    for level, bucket in itertools.product(levels, buckets):
        if bucket > 1 and level != 1:
            continue
        # A bucket's index loses log2 of its size.
        smallest = limits[f"ttBits_min_{level}"] + bucket.bit_length() - 1
        for value in bits:
            if value < smallest:
                what = f"a bucket of {bucket}" if bucket > 1 else f"a {level}-level table"
                raise SettingsError(
                    f"--bits: {value} is too small for {what} (at least {smallest})")
            if value > limits["ttBits_max"]:
                raise SettingsError(
                    f"--bits: {value} is too large (at most {limits['ttBits_max']})")
    if args.depth is None and args.nodes is None:
        raise SettingsError("give --depth or --nodes (or both)")
    depths = parse_list(args.depth, "--depth") if args.depth is not None else [None]
    check_range(depths, "--depth", 1, limits["depth_max"])
    node_limits = parse_list(args.nodes, "--nodes") if args.nodes is not None else [None]
    check_range(node_limits, "--nodes", 1, limits["nodes_max"])
    switches = [on_off(parse_list(getattr(args, name), "--" + name.replace("_", "-")),
                       "--" + name.replace("_", "-")) for name in SWITCHES]
    keep_plies = keep_ply_values(args.keep_ply, limits)
    check_bits = (parse_list(args.check_bits, "--check-bits")
                  if getattr(args, "check_bits", None) is not None else [None])
    check_range(check_bits, "--check-bits", 0, MAX_CHECK_BITS)
    age_weights = (parse_list(args.age_weight, "--age-weight")
                   if getattr(args, "age_weight", None) is not None else [None])
    check_range(age_weights, "--age-weight", 0, 65535)

    matrix = []
    refs_values = switches[SWITCHES.index("refs")]
    if args.baseline:
        for depth, limit, refs in itertools.product(depths, node_limits, refs_values):
            matrix.append(Setting(scheme=NO_TABLE, depth=depth, node_limit=limit, refs=refs))
    merged = []
    for scheme, level, bucket, size, depth, limit, tt_value, tt_move, refs, stamp, flag, keep, \
            check, weight in itertools.product(chosen, levels, buckets, bits, depths,
                                               node_limits, *switches, keep_plies,
                                               check_bits, age_weights):
        if not fits_organisation(scheme, level, bucket, schemes):
            continue
        # Only one scheme has an age weight.
        if scheme != AGE_WEIGHT_SCHEME and weight != age_weights[0]:
            continue
        setting = Setting(scheme=scheme, levels=level, bits=size, depth=depth,
                          node_limit=limit, tt_value=tt_value, tt_move=tt_move, refs=refs,
                          time_stamp=stamp, flag=flag, keep_ply=keep,
                          bucket=bucket if bucket > 1 else None, check_bits=check,
                          age_weight=weight if scheme == AGE_WEIGHT_SCHEME else None,
                          table_stats=table_stats)
        twin = ALIKE.get((scheme, level))
        if twin and twin[0] in chosen and twin[1] in levels:
            if (scheme, level) not in merged:
                merged.append((scheme, level))
            continue
        matrix.append(setting)
    for scheme in chosen:
        if not any(fits_organisation(scheme, level, bucket, schemes)
                   for level, bucket in itertools.product(levels, buckets)):
            raise SettingsError(f"--schemes: {scheme} has no table among --levels and "
                                f"--buckets (the policies {and_list(schemes.bucket_only)} "
                                f"need a bucket of 2, 4 or 8; the classic schemes none)")
    for bucket in buckets:
        if bucket > 1 and not any(fits_organisation(s, 1, bucket, schemes) for s in chosen):
            raise SettingsError(f"--buckets: a bucket of {bucket} needs one of the schemes "
                                f"{', '.join(schemes.policies)}")
    return matrix, merged


def reference_settings(matrix: Sequence[Setting], reference: Reference) -> ReferenceOf:
    """The settings a reference stands for, one per group that it is
    compared with: for each setting of the matrix, its reference is the
    reference scheme and levels with the same depth, node limit and switches
    (and the same size unless the reference names one). Returns a function
    from setting to reference setting."""
    def of(setting: Setting) -> Optional[Setting]:
        if reference["scheme"] == NO_TABLE:
            return Setting(scheme=NO_TABLE, depth=setting.depth, node_limit=setting.node_limit,
                           refs=setting.refs)
        if not setting.table_on:
            return None
        wanted = replace(setting, scheme=reference["scheme"], levels=reference["levels"],
                         bits=reference.get("bits", setting.bits), bucket=None, age_weight=None)
        twin = ALIKE.get((wanted.scheme, wanted.levels))
        if twin and wanted not in matrix:
            stand_in = replace(wanted, scheme=twin[0], levels=twin[1])
            if stand_in in matrix:
                return stand_in
        return wanted
    return of


def add_references(matrix: Sequence[Setting], of: ReferenceOf) -> list[Setting]:
    """The matrix with every reference setting it lacks added at its end."""
    complete = list(matrix)
    for setting in matrix:
        wanted = of(setting)
        if wanted is not None and wanted not in complete:
            complete.append(wanted)
    return complete


def check_memory(matrix: Sequence[Setting], jobs: int, entry_bytes: int) -> None:
    """Refuses a matrix whose largest tables, one per parallel run, would not
    fit in the machine's memory."""
    largest = max((s.bits for s in matrix if s.table_on and s.bits is not None), default=None)
    if largest is None:
        return
    if any(s.check_bits is not None for s in matrix if s.table_on):
        entry_bytes += SHADOW_KEY_BYTES
    needed = jobs * entry_bytes * 2**largest
    try:
        available = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (ValueError, OSError):
        return
    if needed > available * 0.8:
        raise SettingsError(
            f"--bits {largest} with --jobs {jobs} needs {needed / 2**30:.1f} GiB "
            f"of tables, more than this machine has ({available / 2**30:.1f} GiB); "
            "use fewer jobs or smaller tables")


def starts_with_black(text: str) -> bool:
    """Whether a game file's set-up section puts Black to move first. The
    engine numbers moves from the start of the file, so in such a game
    White's first move is number 2."""
    lines = []
    for line in text.splitlines():
        if line.strip() and not line.strip().startswith("%"):
            lines.append(line)
        if len(lines) == 3:
            break
    if not lines:
        return False
    first_word = lines[0].split()[0] if lines[0].split() else ""
    has_set_up = len(first_word) <= 3 and "." not in first_word
    return has_set_up and len(lines) == 3 and lines[2].startswith("BTM")


def first_move(text: str, color: str, requested: int) -> int:
    """The move number the test starts at in a game file of this content:
    the requested one, but no earlier than the searched colour's first move
    in the game."""
    if color == "white" and starts_with_black(text):
        return max(requested, 2)
    return requested


def check_games(paths: Sequence[str]) -> dict[str, str]:
    """Game files must exist and have distinct names without blanks (the
    name is the engine's -file argument below games/)."""
    names: dict[str, str] = {}
    for path in paths:
        if not os.path.isfile(path):
            raise SettingsError(f"--games: no such game file: {path}")
        if not os.access(path, os.R_OK):
            raise SettingsError(f"--games: cannot read {path}")
        name = os.path.basename(path)
        if not name or any(c.isspace() for c in name):
            raise SettingsError(f"--games: the engine takes names without blanks, not '{name}'")
        if name in names:
            raise SettingsError(f"--games: {path} and {names[name]} have the same name")
        names[name] = path
    return names
