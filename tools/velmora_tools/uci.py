"""What a UCI client reads from Velmora in its UCI mode: every line it may
send, for the tools and tests that check a client's transcript."""

import re

MOVE = r"[a-h][1-8][a-h][1-8][nbrq]?"
# The protocol's own lines, and every other line of the engine as an info
# string.
LINE = re.compile(rf"^(id (name|author) .+|option name .+ type (spin|check|combo)( .+)?|uciok|readyok|"
                  rf"bestmove ({MOVE}( ponder {MOVE})?|0000)|"
                  rf"info depth \d+ score (cp|mate) -?\d+( time \d+ nodes \d+ nps \d+ pv( {MOVE})+)?|"
                  rf"info string .+)$")
