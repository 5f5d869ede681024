// eval/eval.cpp: the evaluation driver: terms summed in a fixed order, blended, scaled, clamped.
// Sums are White-positive until the last step; a lazy exit returns the unscaled partial blend.
#include "eval/eval.h"

#include "board/types.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawn.h"
#include "eval/pieces.h"
#include "eval/pst.h"
#include "eval/recog.h"
#include "eval/weights.h"

namespace {

// Tempo for the side to move, centipawns.
constexpr int TempoOpening = 20;
constexpr int TempoEndgame = 10;

// Pattern values, centipawns.
constexpr int TrappedBishop = 100;      // on a7/b8 (h7/g8) behind an enemy pawn, both sums
constexpr int TrappedBishopLate = 50;   // on a6 (h6) in front of an enemy pawn, both sums
constexpr int BlockedCentrePawn = 50;   // d2/e2 pawn blocked with its bishop behind, opening
constexpr int ShutInRook = 50;          // rook in the corner behind its uncastled king, opening

// A lazy exit is only trusted while each side still has more than three pieces (king included):
// in thin endgames the terms it skips can outweigh any margin.
constexpr int LazyMinPieces = 3;

// Halves a winning score when only opposite-coloured bishops and pawns are left.
constexpr int OppositeBishopScale = 8;

constexpr int PieceIndex12WhiteBishop = 4;  // kind_count index; Black's follows
static_assert(PieceLetters[PieceIndex12WhiteBishop] == 'B' && PieceLetters[PieceIndex12WhiteBishop + 1] == 'b');

constexpr Square sq(char file, int rank) {
    return square_make(file - 'a' + 4, rank + 3);
}

int square_colour(Square s) {
    return (s ^ (s >> 4)) & 1;
}

int clamp_score(int s) {
    if (s > EvalValueMax) return EvalValueMax;
    if (s < -EvalValueMax) return -EvalValueMax;
    return s;
}

bool lazy_allowed(const Position& pos) {
    return eval_weights.lazy_on != 0 && pos.piece_count[White] > LazyMinPieces &&
           pos.piece_count[Black] > LazyMinPieces;
}

// The driver itself. Trace fills the breakdown and never exits lazily.
template <bool Trace>
int evaluate(const Position& pos, int alpha, int beta, EvalThread& thread, EvalBreakdown* out) {
    const bool black_to_move = pos.side == Black;

    // 1. Material and the incremental piece-square sums.
    const MaterialEntry material = material_probe(pos, thread.material);
    int opening = material.opening + pos.psq_opening;
    int endgame = material.endgame + pos.psq_endgame;
    if constexpr (Trace) {
        *out = {};
        out->material = {material.opening, material.endgame};
        out->piece_square = {pos.psq_opening, pos.psq_endgame};
        out->phase = material.phase;
    }

    // 2. Pawn structure.
    const PawnEntry pawns = pawn_probe(pos, thread.pawns);
    opening += pawns.opening;
    endgame += pawns.endgame;
    if constexpr (Trace) out->pawns = {pawns.opening, pawns.endgame};

    // 3. Draw scales: the recognizers may lower them, never above the material's own scale.
    int scale[2] = {material.draw_scale[White], material.draw_scale[Black]};
    // Only a few material configurations have anything for the recognizers to look at.
    constexpr int RecogColourFlags = ColourOnlyBishopsAndPawns | ColourWrongBishopCandidate | ColourKnightPawnOnly;
    if (material.endgame_class != ClassNone ||
        ((material.colour_flags[White] | material.colour_flags[Black]) & RecogColourFlags) != 0) {
        recog_draw_scales(pos, material, pawns, scale);
    }
    for (int c = 0; c < 2; ++c) {
        if (scale[c] > material.draw_scale[c]) scale[c] = material.draw_scale[c];
    }
    if constexpr (Trace) {
        out->draw_scale[White] = scale[White];
        out->draw_scale[Black] = scale[Black];
    }
    if (scale[White] == 0 && scale[Black] == 0) {
        if constexpr (Trace) out->both_scales_zero = true;
        return 0;
    }

    // 4. Tempo.
    const int tempo_opening = black_to_move ? -TempoOpening : TempoOpening;
    const int tempo_endgame = black_to_move ? -TempoEndgame : TempoEndgame;
    opening += tempo_opening;
    endgame += tempo_endgame;
    if constexpr (Trace) out->tempo = {tempo_opening, tempo_endgame};

    // 5. Patterns.
    int before_opening = opening;
    int before_endgame = endgame;
    eval_patterns(pos, opening, endgame);
    if constexpr (Trace) out->patterns = {opening - before_opening, endgame - before_endgame};

    // 6. First lazy exit: far outside the window before the board-walking terms.
    const bool lazy = !Trace && lazy_allowed(pos);
    if (lazy) {
        const int s = black_to_move ? -eval_blend(opening, endgame, material.phase)
                                    : eval_blend(opening, endgame, material.phase);
        if (s - eval_weights.lazy_margin_cp >= beta || s + eval_weights.lazy_margin_cp <= alpha) return s;
    }

    // 7. King safety (opening sum only).
    before_opening = opening;
    before_endgame = endgame;
    eval_king_shelter(pos, material, thread.shelter, opening, endgame);
    if constexpr (Trace) out->king_safety = {opening - before_opening, endgame - before_endgame};

    // 8. Passed pawns, already weighted.
    before_opening = opening;
    before_endgame = endgame;
    eval_passed_pawns(pos, pawns, opening, endgame);
    if constexpr (Trace) out->passed_pawns = {opening - before_opening, endgame - before_endgame};

    // 9. Second lazy exit, with the smaller margin the piece terms can still move.
    if (lazy) {
        const int s = black_to_move ? -eval_blend(opening, endgame, material.phase)
                                    : eval_blend(opening, endgame, material.phase);
        if (s - eval_weights.lazy_mobility_margin_cp >= beta ||
            s + eval_weights.lazy_mobility_margin_cp <= alpha) {
            return s;
        }
    }

    // 10. Pieces.
    before_opening = opening;
    before_endgame = endgame;
    eval_pieces(pos, material, pawns, opening, endgame);
    if constexpr (Trace) out->pieces = {opening - before_opening, endgame - before_endgame};

    // 11. Blend.
    int s = eval_blend(opening, endgame, material.phase);

    // 12. Opposite-coloured bishops: the bishop is each side's second list entry here.
    if ((material.flags & MaterialOppositeBishops) != 0 &&
        square_colour(pos.piece_squares[White][1]) != square_colour(pos.piece_squares[Black][1])) {
        for (int& c : scale) {
            if (c == DrawScaleFull) c = OppositeBishopScale;
        }
    }
    if constexpr (Trace) {
        out->blended = s;
        out->draw_scale[White] = scale[White];
        out->draw_scale[Black] = scale[Black];
    }

    // 13. Draw scaling of the side the score favours.
    if (s > 0) {
        s = s * scale[White] / DrawScaleFull;
    } else if (s < 0) {
        s = s * scale[Black] / DrawScaleFull;
    }

    // 14., 15. Clamp, then the mover's point of view.
    s = clamp_score(s);
    if (black_to_move) s = -s;
    if constexpr (Trace) out->score = s;
    return s;
}

}  // namespace

void eval_tables_alloc(EvalThread& thread) {
    material_table_alloc(thread.material);
    pawn_table_alloc(thread.pawns);
    shelter_table_alloc(thread.shelter);
}

void eval_tables_free(EvalThread& thread) {
    material_table_free(thread.material);
    pawn_table_free(thread.pawns);
    shelter_table_free(thread.shelter);
}

void eval_tables_clear(EvalThread& thread) {
    material_table_clear(thread.material);
    pawn_table_clear(thread.pawns);
    shelter_table_clear(thread.shelter);
}

void eval_prepare() {
    pawn_init();
    pst_build();
    eval_init();
}

int eval_blend(int opening, int endgame, int phase) {
    return (256 * opening - phase * opening + phase * endgame) / 256;
}

int eval_position(const Position& pos, int alpha, int beta, EvalThread& thread) {
    return evaluate<false>(pos, alpha, beta, thread, nullptr);
}

int eval_breakdown(const Position& pos, EvalBreakdown& out, EvalThread& thread) {
    return evaluate<true>(pos, 0, 0, thread, &out);
}

void eval_patterns(const Position& pos, int& opening, int& endgame) {
    const int32_t* c = pos.cells;
    // Most patterns need a bishop of the colour they punish: boards without one skip them.
    const bool white_bishops = pos.kind_count[PieceIndex12WhiteBishop] != 0;
    const bool black_bishops = pos.kind_count[PieceIndex12WhiteBishop + 1] != 0;

    if (white_bishops) {
        // 1., 2. Bishops trapped on the seventh rank behind an enemy pawn.
        if ((c[sq('a', 7)] == WhiteBishop && c[sq('b', 6)] == BlackPawn) ||
            (c[sq('b', 8)] == WhiteBishop && c[sq('c', 7)] == BlackPawn)) {
            opening -= TrappedBishop;
            endgame -= TrappedBishop;
        }
        if ((c[sq('h', 7)] == WhiteBishop && c[sq('g', 6)] == BlackPawn) ||
            (c[sq('g', 8)] == WhiteBishop && c[sq('f', 7)] == BlackPawn)) {
            opening -= TrappedBishop;
            endgame -= TrappedBishop;
        }
        // 5., 6. Bishops on the sixth rank that an enemy pawn can shut in.
        if (c[sq('a', 6)] == WhiteBishop && c[sq('b', 5)] == BlackPawn) {
            opening -= TrappedBishopLate;
            endgame -= TrappedBishopLate;
        }
        if (c[sq('h', 6)] == WhiteBishop && c[sq('g', 5)] == BlackPawn) {
            opening -= TrappedBishopLate;
            endgame -= TrappedBishopLate;
        }
        // 9., 10. A blocked centre pawn on its home square locks its own bishop in.
        if (c[sq('d', 2)] == WhitePawn && c[sq('d', 3)] != Empty && c[sq('c', 1)] == WhiteBishop) {
            opening -= BlockedCentrePawn;
        }
        if (c[sq('e', 2)] == WhitePawn && c[sq('e', 3)] != Empty && c[sq('f', 1)] == WhiteBishop) {
            opening -= BlockedCentrePawn;
        }
    }
    if (black_bishops) {
        // 3., 4., 7., 8., 11., 12. The same for Black, on the second, third and seventh ranks.
        if ((c[sq('a', 2)] == BlackBishop && c[sq('b', 3)] == WhitePawn) ||
            (c[sq('b', 1)] == BlackBishop && c[sq('c', 2)] == WhitePawn)) {
            opening += TrappedBishop;
            endgame += TrappedBishop;
        }
        if ((c[sq('h', 2)] == BlackBishop && c[sq('g', 3)] == WhitePawn) ||
            (c[sq('g', 1)] == BlackBishop && c[sq('f', 2)] == WhitePawn)) {
            opening += TrappedBishop;
            endgame += TrappedBishop;
        }
        if (c[sq('a', 3)] == BlackBishop && c[sq('b', 4)] == WhitePawn) {
            opening += TrappedBishopLate;
            endgame += TrappedBishopLate;
        }
        if (c[sq('h', 3)] == BlackBishop && c[sq('g', 4)] == WhitePawn) {
            opening += TrappedBishopLate;
            endgame += TrappedBishopLate;
        }
        if (c[sq('d', 7)] == BlackPawn && c[sq('d', 6)] != Empty && c[sq('c', 8)] == BlackBishop) {
            opening += BlockedCentrePawn;
        }
        if (c[sq('e', 7)] == BlackPawn && c[sq('e', 6)] != Empty && c[sq('f', 8)] == BlackBishop) {
            opening += BlockedCentrePawn;
        }
    }

    // 13.-16. A king stepped aside without castling shuts its rook in the corner.
    const Square white_king = pos.piece_squares[White][0];
    const Square black_king = pos.piece_squares[Black][0];
    if ((white_king == sq('b', 1) || white_king == sq('c', 1)) &&
        (c[sq('a', 1)] == WhiteRook || c[sq('a', 2)] == WhiteRook || c[sq('b', 1)] == WhiteRook)) {
        opening -= ShutInRook;
    }
    if ((white_king == sq('f', 1) || white_king == sq('g', 1)) &&
        (c[sq('g', 1)] == WhiteRook || c[sq('h', 1)] == WhiteRook || c[sq('h', 2)] == WhiteRook)) {
        opening -= ShutInRook;
    }
    if ((black_king == sq('b', 8) || black_king == sq('c', 8)) &&
        (c[sq('a', 8)] == BlackRook || c[sq('a', 7)] == BlackRook || c[sq('b', 8)] == BlackRook)) {
        opening += ShutInRook;
    }
    if ((black_king == sq('f', 8) || black_king == sq('g', 8)) &&
        (c[sq('g', 8)] == BlackRook || c[sq('h', 8)] == BlackRook || c[sq('h', 7)] == BlackRook)) {
        opening += ShutInRook;
    }
}
