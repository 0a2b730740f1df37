# One serious game in Scid against the first engine of its engine list, run
# by tkscid: Scid's own start-up, its serious-game code and its UCI engine
# code, with the human player's moves made through Scid's own move entry.
#
#   tkscid gui_scid_driver.tcl SCID_SCRIPT OUT_FOLDER PLIES SEED
#
# The player is White and picks a random legal move (seeded); Scid's engine
# plays Black. The game ends by mate or stalemate, by a repetition Scid
# reports, or after PLIES plies. Written into OUT_FOLDER: moves.txt (the
# game in coordinates), game.pgn, and popups.txt (every message box Scid
# opened, answered "ok" or "no" here so that none waits for a person);
# finished.txt last. The engine traffic goes to standard output.

lassign $argv scidScript out plies seed
set argv {}
set argc 0
source $scidScript

proc note {file text} {
    set f [open [file join $::out $file] a]
    puts $f $text
    close $f
}

# Scid's message boxes (a repetition, an engine that died, a bad move)
# would wait for a person: each is written down and answered.
proc tk_messageBox {args} {
    array set option {-type ok -message ""}
    array set option $args
    note popups.txt [string map {"\n" " "} $option(-message)]
    if {$option(-type) eq "yesno"} { return no }
    return ok
}

set ::analysis(log_stdout) 1
set ::uci::uciInfo(log_stdout3) 1
set ::sergame::engineListBox(0) 0
set ::sergame::engineName [lindex [lindex $::engines(list) 0] 0]
set ::sergame::isOpening 0
set ::sergame::useBook 0
set ::sergame::startFromCurrent 0
set ::sergame::coachIsWatching 0
set ::sergame::timeMode timebonus
set ::sergame::ponder 1
# One minute and one second a move for each side.
set ::uci::uciInfo(wtime3) 60000
set ::uci::uciInfo(btime3) 60000
set ::uci::uciInfo(winc3) 1000
set ::uci::uciInfo(binc3) 1000
expr {srand($seed)}

proc finish {why} {
    after cancel playerTurn
    set moves {}
    sc_move start
    while {![sc_pos isAt end]} {
        sc_move forward
        lappend moves [sc_game info previousMoveUCI]
    }
    note moves.txt [join $moves "\n"]
    set f [open [file join $::out game.pgn] w]
    puts $f [sc_game pgn]
    close $f
    ::sergame::abortGame
    note finished.txt $why
    after 2000 exit
}

# White's turn: a random legal move; the game's end is seen here.
proc playerTurn {} {
    set moves [sc_pos moves]
    if {[llength $moves] == 0} {
        finish [expr {[sc_pos isCheck] ? "mate" : "stalemate"}]
        return
    }
    if {2 * ([sc_pos moveNumber] - 1) + ([sc_pos side] eq "black") >= $::plies} {
        finish "ply limit"
        return
    }
    if {[file exists [file join $::out popups.txt]]} {
        finish "message box"
        return
    }
    if {[sc_pos side] eq "white"} {
        addSanMove [lindex $moves [expr {int(rand() * [llength $moves])}]]
    }
    after 300 playerTurn
}

# The tip of the day, shown at the first start, would hide the board.
after 3000 {
    catch {destroy .tipsWin}
    ::sergame::play 0
    after 1000 playerTurn
}
