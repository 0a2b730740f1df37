"""Reads the engine's test-mode output into one record per searched move.

A test run prints, for every move of the searched colour, "Calculating move
N", the search's thinking and end-of-iteration lines, the statistics block
(nodes, table use when the table is on, move generation) and "My move:"; the
game's own move follows as "Forward:". Lines this parser does not know
(thinking lines, settings) are passed over; a record that lacks a part of its
statistics block is an error, since its numbers would silently be wrong."""

import re
from typing import Any, Optional

NUMBER = r"(-?nan|-?inf|-?\d+(?:\.\d+)?)"

CALCULATING = re.compile(r"^Calculating move (\d+)$")
REMAINING = re.compile(r"^\[(\d+) positions remaining in transposition table\]$")
ITERATION_END = re.compile(r"^=+\[ (\d+(?:\.\d+)?) \]=+$")
NODES = re.compile(
    r"^(\d+) nodes \(int:(\d+), leaf:(\d+), quies:(\d+)\), (\d+) n/s$")
TABLE = re.compile(
    r"^(\d+) filled \(\s*" + NUMBER + r"%\), (\d+) reads, (\d+) hits \(\s*"
    + NUMBER + r"%\) (\d+) writes$")
ILLEGAL_TABLE_MOVES = re.compile(r"^ERROR: (\d+) illegal moves$")
GENERATED = re.compile(r"^(\d+) moves in (\d+) times \(\s*" + NUMBER + r"\)$")
MY_MOVE = re.compile(r"^My move: (.*)$")
FORWARD = re.compile(r"^Forward: (.*)$")
ENDGAME = "Stop: endgame reached"
ERROR = re.compile(r"^ERROR: .*$")
KEEP_AGE = re.compile(r"^Clearing entries with age (\d+) ply$")
ONE_SHOT_START = "Test settings"
# With -searchTime 1, after each search: its CPU time by the thread's clock.
CPU_TIME = re.compile(r"^Search CPU time: (\d+\.\d+) s$")
# The engine's last line at a normal end; without it the output was cut.
CLOSING = re.compile(r"^Allocated path moves: \d+$")
# With -tableStats 1 the engine adds a line of name=value counts after each
# search's table line; any name is taken, as a column tt_<name>.
TABLE_STATS = "table stats:"
STATS_PREFIX = "tt_"
# The counts the engine prints today, in its order; names it adds later
# follow them in the results file, sorted.
KNOWN_STATS = ["reads", "hits_search", "hits_quiesce", "cut_exact", "cut_lower",
               "cut_upper", "window_lower", "window_upper", "move_first", "store_empty",
               "store_stale", "store_replaced", "store_same", "store_moved",
               "store_dropped", "collisions", "false_hits", "rejected_moves"]

# Record fields in the order of the results file.
FIELDS = ["move", "game_move", "engine_move", "nodes", "interior", "leaf",
          "quiescence", "nodes_per_second", "table_positions_before",
          "filled", "fill_percent", "reads", "hits", "hit_percent", "writes",
          "illegal_table_moves", "moves_generated", "generator_calls",
          "moves_per_call", "iterations", "seconds", "engine_keep_ply"]


# One search: the FIELDS, the tt_ counts, and their values.
Record = dict[str, Any]


class OutputError(Exception):
    """The output does not have the shape of a completed test run."""


def _number(text: str) -> float:
    return float(text)


def stats_columns(records: list[Record]) -> list[str]:
    """The tt_ columns of these records in the results file's order."""
    names = {name for record in records for name in record if name.startswith(STATS_PREFIX)}
    known = [STATS_PREFIX + name for name in KNOWN_STATS if STATS_PREFIX + name in names]
    return known + sorted(names - set(known))


def parse_test_output(text: str, table_on: bool = True,
                      one_shot: bool = False) -> tuple[list[Record], bool]:
    """Returns (records, endgame_stop) for the stdout of one test run, or of
    one one-shot search (one_shot: a single record, move None).

    Raises OutputError for engine errors (a rejected game move, an impossible
    starting move, a failed load) and for incomplete statistics blocks."""
    records = []
    current = None
    endgame_stop = False
    errors = []
    loaded = False
    keep_ply = None
    for raw in text.splitlines():
        line = raw.strip("\r").strip()
        if line == "Game loaded":
            loaded = True
            continue
        match = KEEP_AGE.match(line)
        if match:
            keep_ply = int(match.group(1)) - 1
            continue
        if one_shot and line == ONE_SHOT_START and current is None:
            current = _new_record(None)
            records.append(current)
            continue
        if line == "Game not loaded":
            errors.append(line)
            continue
        match = CALCULATING.match(line)
        if match:
            current = _new_record(int(match.group(1)))
            records.append(current)
            continue
        if line == ENDGAME:
            endgame_stop = True
            continue
        match = FORWARD.match(line)
        if match:
            if current is not None and current["game_move"] is None:
                current["game_move"] = match.group(1).strip()
            continue
        match = ILLEGAL_TABLE_MOVES.match(line)
        if match and current is not None:
            current["illegal_table_moves"] = int(match.group(1))
            continue
        if ERROR.match(line):
            errors.append(line)
            continue
        if current is None:
            continue
        _read_search_line(line, current)
    if errors:
        raise OutputError("engine reported: " + "; ".join(errors))
    if not loaded:
        raise OutputError("the engine did not report 'Game loaded'")
    for record in records:
        record["engine_keep_ply"] = keep_ply
        _check_complete(record, table_on, one_shot)
    return records, endgame_stop


def parse_run_output(text: str, table_on: bool,
                     start_move: Optional[int]) -> tuple[list[Record], bool]:
    """parse_test_output for the whole stdout of one engine run, which must
    also be a run to its end: searches from start_move on, one per move of
    the colour (start_move None: the one search of a one-shot run), then
    the engine's closing lines. Raises OutputError."""
    records, endgame_stop = parse_test_output(text, table_on, one_shot=start_move is None)
    if not records:
        raise OutputError("no move was searched")
    if start_move is not None:
        moves = [record["move"] for record in records]
        if moves[0] != start_move:
            raise OutputError(f"the first search is of move {moves[0]}, not {start_move}")
        if moves != list(range(start_move, start_move + len(moves))):
            raise OutputError("the searches skip or repeat a move")
    lines = text.rstrip().splitlines()
    if not lines or not CLOSING.match(lines[-1].strip()):
        raise OutputError("the output stops before the engine's closing lines")
    return records, endgame_stop


def _new_record(move: Optional[int]) -> Record:
    record = dict.fromkeys(FIELDS)
    record.update(move=move, iterations=0, seconds=0.0, illegal_table_moves=0)
    return record


def _read_search_line(line: str, record: Record) -> None:
    match = REMAINING.match(line)
    if match:
        record["table_positions_before"] = int(match.group(1))
        return
    match = ITERATION_END.match(line)
    if match:
        record["iterations"] += 1
        record["seconds"] = _number(match.group(1))
        return
    match = NODES.match(line)
    if match:
        (record["nodes"], record["interior"], record["leaf"],
         record["quiescence"], record["nodes_per_second"]) = map(int, match.groups())
        return
    match = TABLE.match(line)
    if match:
        record["filled"] = int(match.group(1))
        record["fill_percent"] = _number(match.group(2))
        record["reads"] = int(match.group(3))
        record["hits"] = int(match.group(4))
        record["hit_percent"] = _number(match.group(5))
        record["writes"] = int(match.group(6))
        return
    match = CPU_TIME.match(line)
    if match:
        record["cpu_seconds"] = float(match.group(1))
        return
    if line.startswith(TABLE_STATS):
        _read_table_stats(line, record)
        return
    match = GENERATED.match(line)
    if match:
        record["moves_generated"] = int(match.group(1))
        record["generator_calls"] = int(match.group(2))
        record["moves_per_call"] = _number(match.group(3))
        return
    match = MY_MOVE.match(line)
    if match:
        record["engine_move"] = match.group(1).strip()


def _read_table_stats(line: str, record: Record) -> None:
    for pair in line[len(TABLE_STATS):].split():
        name, equals, value = pair.partition("=")
        if not equals or not name or not value.isdigit():
            raise OutputError(f"table stats line: '{pair}' is not name=count")
        record[STATS_PREFIX + name] = int(value)


def _check_complete(record: Record, table_on: bool, one_shot: bool = False) -> None:
    needed = ["nodes", "moves_generated"] + ([] if one_shot else ["game_move"])
    if table_on:
        needed += ["filled", "table_positions_before"]
    missing = [name for name in needed if record[name] is None]
    if missing:
        raise OutputError(f"move {record['move']}: statistics incomplete "
                          f"(no {', '.join(missing)})")
