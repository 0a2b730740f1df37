"""PGN as xboard and pgn-extract write it: games split into their tags and
movetext, the moves of a movetext, the closing comment."""

import re

TAG = re.compile(r'^\[(\w+)\s+"(.*)"\]\s*$')
MOVE_NUMBER = re.compile(r"^\d+\.+$")
RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}


def split_tags(text: str) -> tuple[dict[str, str], list[str]]:
    """The tags of one game and the words of its movetext."""
    tags, words = {}, []
    for line in text.splitlines():
        found = TAG.match(line)
        if found:
            tags[found.group(1)] = found.group(2)
        elif line.strip():
            words.extend(line.split())
    return tags, words


def split_pgn(text: str) -> list[tuple[dict[str, str], str]]:
    """Games of a PGN file as (tags, movetext)."""
    games = []
    for chunk in re.split(r"\n(?=\[Event )", text.strip()):
        if not chunk.strip():
            continue
        lines = chunk.splitlines()
        tags = {found.group(1): found.group(2) for found in map(TAG.match, lines) if found}
        movetext = "\n".join(line for line in lines if not line.startswith("["))
        games.append((tags, movetext))
    return games


def game_text(tags: dict[str, str], movetext: str) -> str:
    """A game as a PGN file of its own."""
    return ("".join(f'[{key} "{value}"]\n' for key, value in tags.items())
            + "\n" + movetext.strip() + "\n")


def san_moves(movetext: str) -> list[str]:
    """The moves of PGN movetext, without numbers, comments and result."""
    text = re.sub(r"\{[^}]*\}", " ", movetext)
    return [word for word in text.split()
            if not MOVE_NUMBER.match(word) and word not in RESULTS]


def closing_comment(movetext: str) -> str:
    """The last comment, where xboard says how the game ended."""
    comments = re.findall(r"\{([^}]*)\}", movetext)
    return comments[-1].strip() if comments else ""
