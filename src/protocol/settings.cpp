// protocol/settings.cpp: option texts turned into the evaluation weights and search settings.
// Option values are stored unchecked, so each reader limits them to the declared bounds.
#include "protocol/settings.h"

#include <cstdint>

#include "eval/pst.h"
#include "eval/weights.h"
#include "protocol/option.h"
#include "search/types.h"

namespace {

// Matches the "max 400" of the percentage rows in the option table. Raising the limit means
// changing both places, or this clamp cuts the larger values back.
constexpr int PercentMax = 400;  // the declared maximum of every percentage option

int clamp_to(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// Which of a combo option's three choices its value names, compared without regard to case.
enum class Choice { First, Second, Third, Other };

// Compares whole texts in order, so "never" gives Third while a value with a trailing blank
// matches nothing and gives Other. The option name must be in the table, because option_get() ends
// in a fatal error for an unknown one.
Choice read_choice(const char* option, const char* first, const char* second, const char* third) {
    const char* value = option_get(option);
    if (text_equal_nocase(value, first)) return Choice::First;
    if (text_equal_nocase(value, second)) return Choice::Second;
    if (text_equal_nocase(value, third)) return Choice::Third;
    return Choice::Other;
}

}  // namespace

int weights_read_percent(const char* option_name) {
    return weight_from_percent(clamp_to(option_get_number(option_name), 0, PercentMax));
}

// max_cp repeats the maximum declared in the option table. A smaller number here would silently
// cut values the GUI is allowed to set.
int weights_read_centipawns(const char* option_name, int max_cp) {
    return clamp_to(option_get_number(option_name), 0, max_cp);
}

void pawn_read_options() {
    eval_weights.pawn_structure = weights_read_percent("Pawn Structure");
}

void material_read_options() {
    eval_weights.material = weights_read_percent("Material");
    eval_weights.exchange_bonus_cp = weights_read_centipawns("Varnel Exchange Bonus", 100);
    eval_weights.pawn_ending_bonus_cp = weights_read_centipawns("Varnel King Pawn Endgame Bonus", 100);
    eval_weights.rook_ending_penalty_cp =
        weights_read_centipawns("Varnel Rook Pawn Endgame Penalty", 100);
}

// Stores the weights before pst_build() runs, so the rebuild comes after the current option values
// are in place.
void pst_build_from_options() {
    eval_weights.piece_square = weights_read_percent("Piece Square Activity");
    eval_weights.king_safety = weights_read_percent("King Safety");
    eval_weights.pawn_structure = weights_read_percent("Pawn Structure");
    pst_build();
}

void eval_read_options() {
    eval_weights.piece_activity = weights_read_percent("Piece Activity");
    eval_weights.king_safety = weights_read_percent("King Safety");
    eval_weights.passed_pawns = weights_read_percent("Passed Pawns");
    // "true", "yes" and "1" in any case turn this on; every other text gives 0.
    eval_weights.lazy_on = option_get_flag("Varnel Lazy Eval") ? 1 : 0;
    eval_weights.lazy_margin_cp = weights_read_centipawns("Varnel Lazy Eval Margin", 900);
    eval_weights.lazy_mobility_margin_cp =
        weights_read_centipawns("Varnel Lazy Eval Mobility Margin", 900);
}

// Sets piece_square directly instead of through pst_build_from_options(), so no table is rebuilt
// here. King safety is covered by eval_read_options().
void settings_read_eval() {
    pawn_read_options();
    material_read_options();
    eval_weights.piece_square = weights_read_percent("Piece Square Activity");
    eval_read_options();
}

void search_read_settings() {
    SearchSettings& s = search_shared.settings;

    // Any unknown text behaves as the middle choice.
    switch (read_choice("NullMove Pruning", "Always", "Fail High", "Never")) {
        // Each case writes both flags, since the settings outlive one search and a flag left alone
        // would keep its earlier value.
        case Choice::First: s.null_move_on = true; s.null_move_fail_high = false; break;
        case Choice::Third: s.null_move_on = false; s.null_move_fail_high = false; break;
        default: s.null_move_on = true; s.null_move_fail_high = true; break;
    }
    // Not clamped here: option_store() has already held the spin value inside its declared 1 to 4.
    // The other plain number reads below rely on the same rule.
    s.null_move_reduction = option_get_number("NullMove Reduction");

    switch (read_choice("Verification Search", "Always", "Endgame", "Never")) {
        case Choice::First: s.verify_on = true; s.verify_endgame_only = false; break;
        case Choice::Third: s.verify_on = false; s.verify_endgame_only = false; break;
        default: s.verify_on = true; s.verify_endgame_only = true; break;
    }
    s.verify_reduction = option_get_number("Verification Reduction");

    // The threshold that follows turns a percentage into a share of 16384, and adding 50 rounds to
    // the nearest whole number. The default 70 gives (1146880 + 50) / 100 = 11469, and 100 gives
    // exactly 16384.
    s.history_reduction_on = option_get_flag("History Pruning");
    // 64-bit: option values are stored unchecked, and a huge one must not overflow.
    s.history_threshold = static_cast<int>(
        (static_cast<std::int64_t>(option_get_number("History Threshold")) * 16384 + 50) / 100);
    s.futility_on = option_get_flag("Futility Pruning");
    s.futility_margin = option_get_number("Futility Margin");
    s.extended_futility_margin = option_get_number("Extended Futility Margin");
    s.delta_on = option_get_flag("Delta Pruning");
    s.delta_margin = option_get_number("Delta Margin");
    s.quiescence_check_plies = option_get_number("Quiescence Check Plies");
}
