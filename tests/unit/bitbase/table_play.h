// tests/unit/bitbase/table_play.h: a game of the real engine, with varnel's endgame table library,
// against a referee in the test process that reads the same tables and plays the other side's
// best move by them (the slowest loss, else a draw). Shared by the play tests over the pipe.
#pragma once

#include <string>

struct TableGame {
    const char* what;
    const char* fen;
    int engine_side;  // White or Black
    int mate_plies;   // for a won start: the table's distance to mate, which the engine must keep
    int draw_plies;   // for a drawn start: how long the engine must hold the draw
};

struct TableLimits {
    const char* go;  // the "go" command of every engine move
    int threads;     // "Number of Threads"
};

// Plays the game to mate (or for draw_plies plies), checking every engine move by the tables: a
// winning move brings the mate exactly one ply nearer, a drawing one keeps the draw. The tables
// must be loaded in this process (load_egbb_5men) from `directory`, which the engine is given too.
void table_play(const std::string& directory, const TableGame& game, const TableLimits& limits);
