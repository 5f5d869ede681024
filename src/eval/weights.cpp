// eval/weights.cpp: the shared weights record and the readers that do not belong to one term.
// Option values are stored unchecked, so each reader limits them to the declared bounds.
#include "eval/weights.h"

#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pieces.h"
#include "eval/pst.h"
#include "protocol/option.h"

EvalWeights eval_weights = {};

namespace {

constexpr int PercentMax = 400;  // the declared maximum of every percentage option

int clamp_to(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

}  // namespace

int weight_from_percent(int percent) {
    return (percent * 256 + 50) / 100;
}

int weights_read_percent(const char* option_name) {
    return weight_from_percent(clamp_to(option_get_number(option_name), 0, PercentMax));
}

int weights_read_centipawns(const char* option_name, int max_cp) {
    return clamp_to(option_get_number(option_name), 0, max_cp);
}

void eval_read_options() {
    eval_weights.piece_activity = weights_read_percent("Piece Activity");
    eval_weights.king_safety = weights_read_percent("King Safety");
    eval_weights.passed_pawns = weights_read_percent("Passed Pawns");
    eval_weights.lazy_on = option_get_flag("Varnel Lazy Eval") ? 1 : 0;
    eval_weights.lazy_margin_cp = weights_read_centipawns("Varnel Lazy Eval Margin", 900);
    eval_weights.lazy_mobility_margin_cp =
        weights_read_centipawns("Varnel Lazy Eval Mobility Margin", 900);
}

void eval_prepare() {
    pawn_init();
    pawn_tables_alloc();
    material_init();
    material_tables_alloc();
    pst_build();
    eval_init();
}
