// eval/recog.cpp: known drawn endings: dead draws the search stops at, and draw scales the
// evaluation applies. Rule tests see a normalised list: the pawn's side plays up on files a to d.
#include "eval/recog.h"

#include "board/types.h"
#include "eval/material.h"

namespace {

// Normalised rows (4 = rank 1 .. 11 = rank 8) and columns (4 = file a .. 11 = file h).
constexpr int RankFour = 7;
constexpr int RankFive = 8;
constexpr int RankSix = 9;
constexpr int RankSeven = 10;
constexpr int RankEight = 11;
constexpr int FileA = 4, FileB = 5, FileC = 6, FileD = 7, FileE = 8, FileG = 10, FileH = 11;
constexpr Square SquareA7 = 0xA4;
constexpr Square SquareC7 = 0xA6;

constexpr int ScaleDead = 0;      // a wrong-bishop rook pawn: nothing can be won
constexpr int ScaleBlocked = 1;   // the defending king holds the pawn

int distance(Square from, Square to) { return KingDistance[to - from + DeltaOffset]; }
int row(Square s) { return square_row(s); }
int column(Square s) { return square_file(s); }
// The parity of row plus column: a1 (row 4, column 4) gives 0 and a8 (row 11, column 4) gives 1.
// Mirroring files or ranks swaps the two values, so squares of a normalised list may only be
// compared with each other or with normalised corners.
int square_colour(Square s) { return (s ^ (s >> 4)) & 1; }
Square promotion_square(Square pawn) { return square_make(column(pawn), RankEight); }
bool beside(Square a, Square b) { return a == b - 1 || a == b + 1; }

// Scales only ever go down, so rules may fire in any order and the strictest one wins.
void lower(int& scale, int value) {
    if (value < scale) scale = value;
}

// Does colour s have a bishop (not a queen) standing on a square of the given colour?
bool has_bishop_on_colour(const Position& pos, int s, int colour) {
    for (const int32_t* sq = pos.piece_squares[s] + 1; *sq != NoSquare; ++sq) {
        // The mask keeps both slider bits, so a queen, which carries the rook's bit as well, does
        // not compare equal to a bishop.
        if ((pos.cells[*sq] & SliderBits) == BishopBit && square_colour(*sq) == colour) return true;
    }
    return false;
}

// The colour's own rank of a row (4 = own first rank).
int relative_row(Square s, int colour) { return row(s) ^ RankMirror[colour]; }

// Does a bishop on b control some square in front of the pawn on p, with k the only man that
// can block its diagonals?
bool bishop_stops_pawn(Square p, Square k, Square b) {
    // The walk runs from the square ahead of the pawn up to and including the promotion square.
    for (Square x = p + 16; row(x) <= RankEight; x += 16) {
        if (x == b) return true;
        const int step = LineStep[x - b + DeltaOffset];
        if (step != 17 && step != -17 && step != 15 && step != -15) continue;
        // The pawn needs no test here: it shares the file of x, and a diagonal meets that file at
        // x alone. If k itself stands on x the walk still ends with s == x, so the square counts
        // as controlled.
        Square s = b + step;
        while (s != x && s != k) s += step;
        if (s == x) return true;
    }
    return false;
}

// The normalised list of the pawn's side when the configuration has the shape a rule test
// reads: one pawn, no pawn on the other side, men_count men. A material entry from a colliding
// key can name a class the board does not hold; then no rule applies.
bool normalise_shape(int list[RecogListSize], const Position& pos, int men_count) {
    // Without any pawn this picks Black, whose count of 0 then fails the next test. On failure the
    // list stays unfilled, so callers must chain the rule behind && and not read it.
    const int strong = pos.pawn_count[White] != 0 ? White : Black;
    if (pos.pawn_count[strong] != 1 || pos.pawn_count[strong ^ 1] != 0 || pos.men_count != men_count) return false;
    recog_normalize(list, pos, strong);
    return true;
}

bool weak_to_move(const Position& pos) {
    const int strong = pos.pawn_count[White] != 0 ? White : Black;
    return pos.side != strong;
}

}  // namespace

// The order is fixed: king, pieces and pawns of the strong side, then the same for the other side.
// The rule tests rely on it, for example K, B, P, k, b in kbpkb_draw. No codes are kept, so a list
// means something only together with its known shape.
void recog_normalize(int list[RecogListSize], const Position& pos, int strong) {
    int n = 0;
    for (int side = 0; side < 2; ++side) {
        const int c = strong ^ side;
        for (const int32_t* sq = pos.piece_squares[c]; *sq != NoSquare; ++sq) list[n++] = *sq;
        for (const int32_t* sq = pos.pawn_squares[c]; *sq != NoSquare; ++sq) list[n++] = *sq;
    }
    list[n] = NoSquare;

    const Square first_pawn = pos.pawn_squares[strong][0];
    // XOR with 0x0F swaps files a and h, XOR with 0xF0 swaps ranks 1 and 8. A Black pawn on h2
    // (0x5B) gets both and becomes 0xA4, a7. The closing NoSquare is left out of the loop, so it
    // stays recognisable.
    const int flip = (first_pawn != NoSquare && column(first_pawn) >= FileE ? 0x0F : 0) |
                     (strong == Black ? 0xF0 : 0);
    for (int i = 0; i < n; ++i) list[i] ^= flip;
}

bool kpk_draw(const int list[], bool weak_to_move) {
    const Square K = list[0], P = list[1], k = list[2];
    const bool w = weak_to_move;
    const bool diagonal_behind = K == P - 15 || K == P - 17;
    bool draw;
    if (k == P + 16) {
        // On the seventh rank the side to move decides. With P d7, K c6, k d8 and the weak side to
        // move, its king must step aside to e7 and K c7 wins; with the strong side to move it is a
        // draw.
        draw = row(P) < RankSeven || (w ? !diagonal_behind : diagonal_behind);
    } else if (k == P + 32) {
        // The win left here is a sixth-rank pawn with its king beside it and the move: P d6, K c6,
        // k d8, then d7 reaches the lost case of the branch above.
        draw = row(P) <= RankFive || w || !beside(K, P);
    } else {
        const bool in_front = (K == P + 15 || K == P + 16 || K == P + 17) && row(P) <= RankFour;
        // The kings face each other with one row between them and the pawn's side must move, so it
        // has to give way: P d4, K d5, k d7.
        draw = (beside(K, P) || in_front) && k == K + 32 && !w;
    }
    if (column(P) == FileA) {
        const Square a8 = promotion_square(P);
        const int pawn_row = row(P) < 6 ? 6 : row(P);  // the double step: the second rank counts as the third
        // A rook pawn adds draws to those found above and never removes one: the defender reaches
        // the corner, or holds the attacking king on the a-file from the c-file.
        if (distance(k, a8) <= 1 || (column(K) == FileA && column(k) == FileC && row(k) > pawn_row)) draw = true;
    }
    return draw;
}

bool kbpk_draw(const int list[], bool) {
    // Normalising has turned an h-pawn into an a-pawn, so one corner covers both edges.
    const Square B = list[1], P = list[2], k = list[3];
    // A bishop on the colour of a1 never covers a8.
    return column(P) == FileA && distance(k, promotion_square(P)) <= 1 && square_colour(B) == square_colour(SquareA1);
}

bool kpkb_draw(const int list[], bool) {
    // The list is K, P, k, b, so the blocking man passed on is the bishop's own king.
    return bishop_stops_pawn(list[1], list[2], list[3]);
}

bool kbpkb_draw(const int list[], bool) {
    const Square B = list[1], P = list[2], k = list[3], b = list[4];
    // Past this test the bishops are on opposite colours, so the strong one can never stand on the
    // other's diagonals and the helper may ignore it.
    if (square_colour(B) == square_colour(b)) return false;
    return bishop_stops_pawn(P, k, b);
}

bool knkp_draw(const int list[], bool) {
    const Square P = list[1], n = list[3];
    // For a rook pawn, control of the corner alone does not count. With the pawn already on a7 the
    // loop has no square to test and the answer is false.
    const Square last = column(P) == FileA ? promotion_square(P) - 16 : promotion_square(P);
    for (Square x = P + 16; x <= last; x += 16) {
        if (x == n || (DeltaAttackers[x - n + DeltaOffset] & KnightBit) != 0) return true;
    }
    return false;
}

bool knpk_draw(const int list[], bool) {
    const Square P = list[2], k = list[3];
    return P == SquareA7 && distance(k, SquareA8) <= 1;
}

bool krkp_draw(const int list[], bool weak_to_move) {
    const Square K = list[0], P = list[1], k = list[2], r = list[3];
    const int m = weak_to_move ? 0 : 1;
    const int d = distance(K, P);
    if (d == 2) {
        const int rows_apart = row(K) > row(P) ? row(K) - row(P) : row(P) - row(K);
        // Two apart with at most one row between them means exactly two files apart, which makes
        // the file average below the single file in between.
        if (rows_apart > 1) return false;
        if (weak_to_move && column(r) != (column(K) + column(P)) / 2) return false;
    } else if (d != 1) {
        return false;
    }
    const Square Q = promotion_square(P);
    // Counts the moves king and pawn need, against the distance of the rook's king to Q. With P
    // d5, K c6 and the rook on h2, n is 2 + 3, less 1 for the rook's placing, less 1 if the pawn's
    // side moves: 3. A king on h3 is 5 away from d8, so it is a draw.
    int n = distance(K, Q) + distance(P, Q) + (K == Q ? 1 : 0);
    if (K == P + 16) {
        if (column(P) == FileA) return false;
        n += 1;
    }
    if (column(r) != column(P) && row(r) != RankEight) n -= 1;
    n -= m;
    return n < distance(k, Q);
}

bool krpkr_draw(const int list[], bool) {
    const Square K = list[0], R = list[1], P = list[2], k = list[3], r = list[4];
    const Square Q = promotion_square(P);
    if (k == Q && column(r) > column(P)) return true;
    if (column(k) == column(P) && row(k) > row(P)) return true;
    if (R == Q && row(P) == RankSeven && row(k) == RankSeven && (column(k) == FileG || column(k) == FileH) &&
        column(r) == column(P)) {
        // A rook on its first three rows draws once K is two squares from the pawn; from the
        // fourth row on, K must be three away.
        const int needed = row(r) >= RankFour ? 2 : 1;
        return distance(K, P) > needed;
    }
    return false;
}

bool kqkp_draw(const int list[], bool weak_to_move) {
    const Square K = list[0], P = list[1], k = list[2], q = list[3];
    const int m = weak_to_move ? 0 : 1;
    const Square Q = promotion_square(P);
    const int kc = column(K), kr = row(K);
    const bool king_on_last_two = kr == RankSeven || kr == RankEight;
    int limit = -1;  // no draw unless a limit is set

    if (P == SquareA7) {
        if (king_on_last_two && kc == FileB) {
            // With K b7 and the pawn's side to move the limit is 3, so an enemy king on e4, 4
            // squares from a8, is too far away and it is a draw. With the queen's side to move the
            // limit is 4 and it is not.
            limit = 4 - m;
        } else if (king_on_last_two && kc == FileC) {
            if (q != Q && (m == 1 || column(q) == FileB)) limit = 4;
        } else if (K == SquareA8) {
            if (m == 1 || column(q) == FileB) limit = 4;
        }
    } else if (P == SquareC7) {
        const int step = LineStep[P - q + DeltaOffset];
        // Set when K stands directly behind its pawn on the queen's line, as with q e5, P c7, K
        // b8. The queen's king may then be one square farther away without a draw.
        const int aligned = step != 0 && K == P + step ? 1 : 0;
        if (king_on_last_two && kc == FileA) {
            if (q != Q && (m == 1 || column(q) == FileB)) limit = 3;
        } else if (king_on_last_two && kc == FileB) {
            limit = 3 + aligned - m;
        } else if (king_on_last_two && kc == FileD) {
            limit = 4 + aligned - m;
        } else if (K == Q) {
            limit = 5 - m;
        } else if (king_on_last_two && kc == FileE) {
            if (q != Q && (m == 1 || column(q) == FileD)) limit = 4;
        }
    }
    // The first test is needed because the unset limit of -1 is below every real distance.
    return limit >= 0 && limit < distance(k, Q);
}

bool recog_draw(const Position& pos, EvalThread& thread) {
    const MaterialEntry material = material_probe(pos, thread.material);
    if ((material.flags & MaterialRecognizerCandidate) == 0) return false;

    int list[RecogListSize];
    switch (material.endgame_class) {
    case ClassKK:
    case ClassKBK:
    case ClassKKB:
    case ClassKNK:
    case ClassKKN:
        return true;
    case ClassKPK:
    case ClassKKP:
        return normalise_shape(list, pos, 3) && kpk_draw(list, weak_to_move(pos));
    case ClassKBKB: {
        const Square white_bishop = pos.piece_squares[White][1];
        const Square black_bishop = pos.piece_squares[Black][1];
        // There is no pawn, so normalise_shape cannot vouch for the board; the man count and the
        // two occupied slots after the kings do it here.
        if (pos.men_count != 4 || white_bishop == NoSquare || black_bishop == NoSquare) return false;
        return square_colour(white_bishop) == square_colour(black_bishop);
    }
    case ClassKBPK:
    case ClassKKBP:
        return normalise_shape(list, pos, 4) && kbpk_draw(list, weak_to_move(pos));
    default:
        return false;
    }
}

// The caller must set both scales beforehand, since they are only compared and lowered. These
// per-colour rules use real board squares, hence the tests for both edge files and the mirrored
// rows.
void recog_draw_scales(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns,
                       int draw_scale[2]) {
    // 1-3. Per-colour rules: the defending king sits in front of S's pawns.
    for (int s = White; s <= Black; ++s) {
        const int o = s ^ 1;
        const int flags = material.colour_flags[s];
        const Square sf = pawns.single_file_square[s];
        const Square enemy_king = pos.piece_squares[o][0];

        if ((flags & ColourOnlyBishopsAndPawns) != 0 && sf != NoSquare &&
            (column(sf) == FileA || column(sf) == FileH)) {
            const Square corner = square_make(column(sf), RankEight ^ RankMirror[s]);
            // A side without any bishop passes this test too, so bare rook pawns are covered.
            if (distance(enemy_king, corner) <= 1 && !has_bishop_on_colour(pos, s, square_colour(corner))) {
                lower(draw_scale[s], ScaleDead);
            }
        }
        if ((flags & ColourWrongBishopCandidate) != 0 && sf != NoSquare) {
            // The king stands ahead on the pawns' file, on a square no bishop of S can attack.
            if (column(enemy_king) == column(sf) && relative_row(enemy_king, s) > relative_row(sf, s) &&
                !has_bishop_on_colour(pos, s, square_colour(enemy_king))) {
                lower(draw_scale[s], ScaleBlocked);
            }
        }
        if ((flags & ColourKnightPawnOnly) != 0) {
            const Square pawn = pos.pawn_squares[s][0];
            if (pawn != NoSquare && column(enemy_king) == column(pawn) &&
                relative_row(enemy_king, s) > relative_row(pawn, s) && relative_row(pawn, s) <= RankSix) {
                lower(draw_scale[s], ScaleBlocked);
            }
        }
    }

    // Class rules: one small configuration each, tested from the pawn side's point of view.
    int list[RecogListSize];
    bool draw = false;
    switch (material.endgame_class) {
    case ClassKQKP:
    case ClassKPKQ:
        draw = normalise_shape(list, pos, 4) && kqkp_draw(list, weak_to_move(pos));
        break;
    case ClassKRKP:
    case ClassKPKR:
        draw = normalise_shape(list, pos, 4) && krkp_draw(list, weak_to_move(pos));
        break;
    case ClassKBKP:
    case ClassKPKB:
        draw = normalise_shape(list, pos, 4) && kpkb_draw(list, weak_to_move(pos));
        break;
    case ClassKNKP:
    case ClassKPKN:
        draw = normalise_shape(list, pos, 4) && knkp_draw(list, weak_to_move(pos));
        break;
    case ClassKNPK:
    case ClassKKNP:
        draw = normalise_shape(list, pos, 4) && knpk_draw(list, weak_to_move(pos));
        break;
    case ClassKRPKR:
    case ClassKRKRP:
        draw = normalise_shape(list, pos, 5) && krpkr_draw(list, weak_to_move(pos));
        break;
    case ClassKBPKB:
    case ClassKBKBP:
        draw = normalise_shape(list, pos, 5) && kbpkb_draw(list, weak_to_move(pos));
        break;
    default:
        break;
    }
    // The class does not say here which colour owns the pawn, so both scales are lowered; one
    // already at ScaleDead keeps its 0.
    if (draw) {
        lower(draw_scale[White], ScaleBlocked);
        lower(draw_scale[Black], ScaleBlocked);
    }
}
