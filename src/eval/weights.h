// eval/weights.h: the evaluation options turned into working values (256 = 100 %).
// The readers run at preparation and after every idle "setoption", never during a search.
#pragma once

#include "eval/types.h"

extern EvalWeights eval_weights;

// A percentage option as a weight: (v x 256 + 50) / 100, 100 % giving 256.
int weight_from_percent(int percent);

// Reads a percentage option (0..400) as a weight.
int weights_read_percent(const char* option_name);

// Reads a centipawn option, limited to its declared 0..max_cp.
int weights_read_centipawns(const char* option_name, int max_cp);

// Piece activity, king safety, passed pawns and the three lazy-evaluation settings.
void eval_read_options();

// Everything the evaluation needs before its first call, in the order of the engine's one-time
// preparation: pawn set-up and tables, material weights and tables, the piece-square table,
// the remaining weights and the fixed tables.
void eval_prepare();
