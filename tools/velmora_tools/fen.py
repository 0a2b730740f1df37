"""FEN and EPD positions as the tools read them: the placement of the
pieces, the side to move, the castling rights and the en-passant square
(the move counters of a FEN are not needed anywhere)."""

from dataclasses import dataclass

FILES = "abcdefgh"
PIECE_LETTERS = "KQRBNP"


class FenError(ValueError):
    pass


def pieces(placement: str, fen: str = "") -> list[tuple[str, str]]:
    """(square, piece letter) of every piece of a FEN placement, from a8
    to h1 as the FEN lists them; white pieces in capitals. `fen` is the
    text named in an error (the placement when empty)."""
    fen = fen or placement
    rows = placement.split("/")
    if len(rows) != 8:
        raise FenError(f"FEN needs eight ranks: {fen}")
    found = []
    for index, row in enumerate(rows):
        file_number = 0
        for char in row:
            if char.isdigit():
                file_number += int(char)
                continue
            if char.upper() not in PIECE_LETTERS:
                raise FenError(f"unknown piece '{char}' in FEN: {fen}")
            if file_number < len(FILES):
                found.append((FILES[file_number] + str(8 - index), char))
            file_number += 1
        if file_number != len(FILES):
            raise FenError(f"rank '{row}' is not eight squares wide in FEN: {fen}")
    return found


@dataclass(frozen=True)
class Position:
    """The first four fields of a FEN or EPD line."""
    placement: str
    side: str          # "w" or "b"
    castling: str      # such as "KQkq", or "-"
    en_passant: str    # a square such as "e3", or "-"

    @property
    def board(self) -> dict[str, str]:
        """{square: piece letter} of every piece."""
        return dict(pieces(self.placement))

    @property
    def white_to_move(self) -> bool:
        return self.side == "w"

    def __str__(self) -> str:
        return " ".join((self.placement, self.side, self.castling, self.en_passant))


def parse_fen(fen: str) -> Position:
    """The position of a FEN or EPD line; raises FenError for a placement
    that is not eight ranks of eight squares, an unknown piece letter or a
    side to move other than w and b."""
    fields = fen.split()
    if len(fields) < 4:
        raise FenError(f"incomplete FEN: {fen}")
    placement, side, castling, en_passant = fields[:4]
    pieces(placement, fen)
    if side not in ("w", "b"):
        raise FenError(f"side to move must be w or b in FEN: {fen}")
    return Position(placement, side, castling, en_passant)
