// protocol/settings.h: the option readers that hand values down to the evaluation and search.
// They run on the main thread between searches only; the lower layers never read an option.
#pragma once

// Reads a percentage option (0..400) as a weight (256 = 100 %).
int weights_read_percent(const char* option_name);

// Reads a centipawn option, limited to its declared 0..max_cp.
int weights_read_centipawns(const char* option_name, int max_cp);

// "Pawn Structure" into the pawn-structure weight.
void pawn_read_options();

// Material, exchange bonus, pawn-ending bonus and rook-ending penalty, in that order.
void material_read_options();

// The piece-square, king-safety and pawn-structure weights, then the piece-square table rebuilt.
void pst_build_from_options();

// Piece activity, king safety, passed pawns and the three lazy-evaluation settings.
void eval_read_options();

// Every evaluation weight, in the order of the one-time preparation.
void settings_read_eval();

// Reads the search options into search_shared.settings; once per search, before any helper starts.
void search_read_settings();
