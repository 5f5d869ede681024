// bitbase/egbb_rules.cpp: moves, moves taken back and attacks for a few men on 64 squares.
// The step and ray tables are built at compile time, so they need no set-up and no lock.
#include "bitbase/egbb_rules.h"

#include <bit>

namespace {

using Bits = uint64_t;

// The shift is only defined for squares 0 to 63, so callers must have ruled out anything else
// before asking for a bit.
constexpr Bits bit(int square) { return Bits{1} << square; }

// Directions as (file step, rank step): the four straight ones first, then the diagonals.
constexpr int DirectionFile[8] = {1, -1, 0, 0, 1, 1, -1, -1};
// The order is relied on: make_tables calls a direction straight when its index is below 4, and
// FirstDirection and LastDirection cut the same range for rooks and bishops.
constexpr int DirectionRank[8] = {0, 0, 1, -1, 1, -1, 1, -1};
constexpr int KnightFile[8] = {1, 2, 2, 1, -1, -2, -2, -1};
constexpr int KnightRank[8] = {2, 1, -1, -2, -2, -1, 1, 2};

constexpr int LineNone = 0;
constexpr int LineStraight = 1;
constexpr int LineDiagonal = 2;

// Each table is indexed by the square the man stands on. A square shares no line with itself, so
// line[s][s] stays LineNone and between[s][s] stays empty. A ray has at most 7 squares and a king
// or knight at most 8 targets, which leaves room for the closing -1 in every list.
struct RuleTables {
    Bits king[64];
    Bits knight[64];
    Bits pawn_attack[2][64];          // squares a pawn of the colour on the square attacks
    Bits between[64][64];             // squares strictly between two squares on one line
    int8_t line[64][64];              // LineNone, LineStraight or LineDiagonal
    int8_t ray[64][8][8];             // squares along each direction, -1 after the last
    int8_t king_targets[64][9];       // -1 after the last
    int8_t knight_targets[64][9];
};

constexpr bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Fills all tables in one pass over the squares, stepping in file and rank rather than in square
// numbers so that no step wraps round the edge of the board.
constexpr RuleTables make_tables() {
    RuleTables t{};
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7, r = s >> 3;
        int kings = 0, knights = 0;
        for (int d = 0; d < 8; ++d) {
            if (on_board(f + DirectionFile[d], r + DirectionRank[d])) {
                const int to = (r + DirectionRank[d]) * 8 + f + DirectionFile[d];
                t.king[s] |= bit(to);
                t.king_targets[s][kings++] = static_cast<int8_t>(to);
            }
            if (on_board(f + KnightFile[d], r + KnightRank[d])) {
                const int to = (r + KnightRank[d]) * 8 + f + KnightFile[d];
                t.knight[s] |= bit(to);
                t.knight_targets[s][knights++] = static_cast<int8_t>(to);
            }
            int n = 0;
            Bits passed = 0;
            // Walks outward until the edge. The set of squares passed is stored before the current
            // one joins it, so both ends stay out: from a1 going up, between[0][8] is empty and
            // between[0][16] holds only square 8.
            for (int k = 1; on_board(f + k * DirectionFile[d], r + k * DirectionRank[d]); ++k) {
                const int to = (r + k * DirectionRank[d]) * 8 + f + k * DirectionFile[d];
                t.ray[s][d][n++] = static_cast<int8_t>(to);
                t.line[s][to] = d < 4 ? LineStraight : LineDiagonal;
                t.between[s][to] = passed;
                passed |= bit(to);
            }
            for (; n < 8; ++n) t.ray[s][d][n] = -1;
        }
        for (; kings < 9; ++kings) t.king_targets[s][kings] = -1;
        for (; knights < 9; ++knights) t.knight_targets[s][knights] = -1;
        for (int df = -1; df <= 1; df += 2) {
            // The file test stops a wrap: for a pawn on a4 (24) the step to the left would
            // otherwise give 31, which is h4.
            if (on_board(f + df, r + 1)) t.pawn_attack[EgbbWhite][s] |= bit(s + 8 + df);
            if (on_board(f + df, r - 1)) t.pawn_attack[EgbbBlack][s] |= bit(s - 8 + df);
        }
    }
    return t;
}

constexpr RuleTables Tables = make_tables();

constexpr int Forward[2] = {8, -8};
constexpr int StartRank[2] = {1, 6};      // where a pawn may make its double step
constexpr int DoubleRank[2] = {3, 4};     // where it lands
// Indexed with the other colour, this is also a side's own first rank, which egbb_rules_parents
// uses.
constexpr int PromotionRank[2] = {7, 0};

Bits occupancy(const EgbbBoard& b) {
    Bits occ = 0;
    for (int i = 0; i < b.count; ++i) occ |= bit(b.square[i]);
    return occ;
}

int man_on(const EgbbBoard& b, int square) {
    for (int i = 0; i < b.count; ++i) {
        if (b.square[i] == square) return i;
    }
    return -1;
}

// Goes through the men of the colour, kings included, and looks up whether each reaches the
// square. The square itself may be empty or occupied by either side, since a man on it does not
// block the line to it.
bool attacked_with(const EgbbBoard& b, Bits occ, int square, int colour) {
    for (int i = 0; i < b.count; ++i) {
        if (b.colour[i] != colour) continue;
        const int from = b.square[i];
        switch (b.kind[i]) {
            case KindKing:
                if (Tables.king[from] & bit(square)) return true;
                break;
            case KindKnight:
                if (Tables.knight[from] & bit(square)) return true;
                break;
            case KindPawn:
                if (Tables.pawn_attack[colour][from] & bit(square)) return true;
                break;
            default: {
                const int line = Tables.line[from][square];
                const bool reaches = b.kind[i] == KindQueen || (b.kind[i] == KindRook && line == LineStraight) ||
                                     (b.kind[i] == KindBishop && line == LineDiagonal);
                // A slider needs a line of its own type and no man strictly between. The line test
                // must stay: for unaligned squares between is empty and would look like an open
                // path, which a queen would otherwise pass.
                if (line != LineNone && reaches && (Tables.between[from][square] & occ) == 0) return true;
                break;
            }
        }
    }
    return false;
}

// The king of `colour` stands in slot `colour`.
bool king_safe(const EgbbBoard& b, int colour) {
    return !attacked_with(b, occupancy(b), b.square[colour], colour ^ 1);
}

// Fills the gap with the last man, so slot numbers taken before the call may no longer hold. The
// kings keep slots 0 and 1 as long as the man removed is not a king, which holds for captures from
// a legal board.
void remove_man(EgbbBoard& b, int slot) {
    --b.count;
    b.kind[slot] = b.kind[b.count];
    b.colour[slot] = b.colour[b.count];
    b.square[slot] = b.square[b.count];
}

// Appends the move of the man in `slot` to `to` when it leaves the mover's king safe; `safe`
// says it does without looking.
int add_child(const EgbbBoard& b, int slot, int to, int promotion, int change, EgbbChild* out, int n, bool safe) {
    // The child is written in out[n] before it is tested. A rejected one is not counted and the
    // next move overwrites it, so out needs room for the candidate being tried as well as those
    // kept.
    EgbbChild& child = out[n];
    child.board = b;
    child.change = change;
    EgbbBoard& c = child.board;
    const int victim = man_on(b, to);
    // The mover gets its new square and kind before the victim goes, because remove_man may move
    // it to another slot. With four men, when slot 3 takes slot 2, the finished mover is copied
    // into slot 2 and the count drops to 3.
    c.square[slot] = to;
    if (promotion != KindNone) c.kind[slot] = promotion;
    if (victim >= 0) remove_man(c, victim);
    c.side = b.side ^ 1;
    // The test runs on the finished child, so a king stepping back along a slider's line is seen
    // as still attacked, and a captured checker no longer counts.
    return safe || king_safe(c, b.side) ? n + 1 : n;
}

// On the last rank one move becomes four children, queen to knight. They carry ChildCapture even
// for a plain push, because the material changes either way.
int add_pawn_move(const EgbbBoard& b, int slot, int to, int change, EgbbChild* out, int n, bool safe) {
    if (square_rank_of(to) != PromotionRank[b.side]) return add_child(b, slot, to, KindNone, change, out, n, safe);
    for (int kind = KindQueen; kind <= KindKnight; ++kind) n = add_child(b, slot, to, kind, ChildCapture, out, n, safe);
    return n;
}

// Bishops use directions 4 to 7, rooks 0 to 3 and queens 0 to 7; the last direction is exclusive.
constexpr int FirstDirection(int kind) { return kind == KindBishop ? 4 : 0; }
constexpr int LastDirection(int kind) { return kind == KindRook ? 4 : 8; }

}  // namespace

bool egbb_rules_attacked(const EgbbBoard& board, int square, int colour) {
    return attacked_with(board, occupancy(board), square, colour);
}

bool egbb_rules_in_check(const EgbbBoard& board, int colour) {
    return !king_safe(board, colour);
}

// The cheap tests come first because the later ones index tables by square and expect the kings in
// slots 0 and 1. board.side is used as an index unchecked and must already be 0 or 1.
bool egbb_rules_legal(const EgbbBoard& board) {
    if (board.count < 2 || board.count > EgbbBoardMen) return false;
    if (board.kind[0] != KindKing || board.colour[0] != EgbbWhite) return false;
    if (board.kind[1] != KindKing || board.colour[1] != EgbbBlack) return false;
    Bits occ = 0;
    for (int i = 0; i < board.count; ++i) {
        const int s = board.square[i];
        // The range is tested before the bit is formed, and a bit already in occ means two men on
        // one square.
        if (s < 0 || s > 63 || (occ & bit(s))) return false;
        if (i >= 2 && (board.kind[i] < KindQueen || board.kind[i] > KindPawn)) return false;
        if (board.kind[i] == KindPawn && (square_rank_of(s) == 0 || square_rank_of(s) == 7)) return false;
        occ |= bit(s);
    }
    if (Tables.king[board.square[0]] & bit(board.square[1])) return false;
    return !attacked_with(board, occ, board.square[board.side ^ 1], board.side);
}

// Moves are tried man by man in slot order, and add_child drops those that expose the king. En
// passant is not among them, as the board holds no such right; egbb_rules_en_passant_children
// gives those captures.
int egbb_rules_children(const EgbbBoard& board, EgbbChild* out) {
    const Bits occ = occupancy(board);
    const int side = board.side;
    Bits own = 0;
    for (int i = 0; i < board.count; ++i) {
        if (board.colour[i] == side) own |= bit(board.square[i]);
    }
    // Out of check, a man that is not on a line with its king cannot uncover it: what it takes or
    // blocks, or where it stands, changes no attack on the king. Only the other moves are tried.
    const int king = board.square[side];
    const bool in_check = attacked_with(board, occ, king, side ^ 1);
    int n = 0;
    for (int i = 0; i < board.count; ++i) {
        if (board.colour[i] != side) continue;
        const int from = board.square[i];
        const int kind = board.kind[i];
        // With the king on e1 (4), a knight on d3 (19) shares no line with it and skips the test,
        // while one on e3 (20) is tested on each move. King moves are tested in every case.
        const bool safe = !in_check && kind != KindKing && Tables.line[from][king] == LineNone;
        if (kind == KindPawn) {
            const int ahead = from + Forward[side];
            if (!(occ & bit(ahead))) {
                n = add_pawn_move(board, i, ahead, ChildQuiet, out, n, safe);
                const int two = ahead + Forward[side];
                // The rank test must come before the bit: for a White pawn on a7 (48), two is 64
                // and outside the board. Being inside the test of the square ahead, a double step
                // cannot jump over a man.
                if (square_rank_of(from) == StartRank[side] && !(occ & bit(two))) {
                    n = add_child(board, i, two, KindNone, ChildDoubleStep, out, n, safe);
                }
            }
            // Only squares held by the enemy count, so a diagonal step to an empty square is never
            // produced here.
            Bits targets = Tables.pawn_attack[side][from] & occ & ~own;
            while (targets) {
                const int to = std::countr_zero(targets);
                // Clears the lowest set bit, the one just read, so the loop ends after the last
                // target.
                targets &= targets - 1;
                n = add_pawn_move(board, i, to, ChildCapture, out, n, safe);
            }
            continue;
        }
        if (kind == KindKing || kind == KindKnight) {
            const int8_t* to = kind == KindKing ? Tables.king_targets[from] : Tables.knight_targets[from];
            for (; *to >= 0; ++to) {
                if (own & bit(*to)) continue;
                n = add_child(board, i, *to, KindNone, (occ & bit(*to)) ? ChildCapture : ChildQuiet, out, n, safe);
            }
            continue;
        }
        for (int d = FirstDirection(kind); d < LastDirection(kind); ++d) {
            for (const int8_t* to = Tables.ray[from][d]; *to >= 0; ++to) {
                if (own & bit(*to)) break;
                const bool capture = (occ & bit(*to)) != 0;
                n = add_child(board, i, *to, KindNone, capture ? ChildCapture : ChildQuiet, out, n, safe);
                if (capture) break;
            }
        }
    }
    return n;
}

// Works backwards from where the pawn stands. For a Black pawn on e5 (36) the passed square is 44
// and the start square 52, and both must be empty for a double step to have just happened.
int egbb_rules_en_passant_pawn(const EgbbBoard& board) {
    const int side = board.side;
    const int enemy = side ^ 1;
    const Bits occ = occupancy(board);
    for (int i = 2; i < board.count; ++i) {
        if (board.kind[i] != KindPawn || board.colour[i] != enemy) continue;
        const int at = board.square[i];
        if (square_rank_of(at) != DoubleRank[enemy]) continue;
        const int passed = at - Forward[enemy];
        if ((occ & bit(passed)) || (occ & bit(passed - Forward[enemy]))) continue;
        // Two places are enough, as only the pawns directly left and right on the same rank can
        // capture.
        EgbbChild captures[2];
        if (egbb_rules_en_passant_children(board, i, captures) > 0) return i;
    }
    return -1;
}

int egbb_rules_en_passant_children(const EgbbBoard& board, int pawn, EgbbChild* out) {
    const int side = board.side;
    const int at = board.square[pawn];
    const int passed = at - Forward[side ^ 1];
    int n = 0;
    for (int i = 2; i < board.count; ++i) {
        if (board.kind[i] != KindPawn || board.colour[i] != side) continue;
        const int from = board.square[i];
        // The rank comparison is needed because neighbouring numbers can lie on different ranks:
        // h4 is 31 and a5 is 32.
        if (square_rank_of(from) != square_rank_of(at) || (from - at != 1 && at - from != 1)) continue;
        EgbbChild& child = out[n];
        child.board = board;
        child.change = ChildCapture;
        child.board.square[i] = passed;
        remove_man(child.board, pawn);
        child.board.side = side ^ 1;
        // Both pawns have left the rank by now, so a rook or queen uncovered along it is seen as
        // well.
        if (king_safe(child.board, side)) ++n;
    }
    return n;
}

// Each parent is the board with one man of the side that just moved put back on an empty square.
// Men that such a move would have captured are never restored, and the count stays the same.
int egbb_rules_parents(const EgbbBoard& board, int double_slot, bool only_double, EgbbBoard* out) {
    const Bits occ = occupancy(board);
    const int mover = board.side ^ 1;
    int n = 0;
    const auto add = [&](int slot, int from) {
        EgbbBoard& p = out[n++];
        p = board;
        p.square[slot] = from;
        p.side = mover;
    };
    for (int i = 0; i < board.count; ++i) {
        if (board.colour[i] != mover) continue;
        const int at = board.square[i];
        const int kind = board.kind[i];
        if (only_double && i != double_slot) continue;
        if (kind == KindPawn) {
            const int back = at - Forward[mover];
            // A pawn never stands on its first rank, so it cannot have come from there.
            if ((occ & bit(back)) || square_rank_of(back) == PromotionRank[mover ^ 1]) continue;
            if (!only_double) add(i, back);
            const int two = back - Forward[mover];
            // The last comparison divides the double steps between two calls: with only_double
            // just the named pawn's is added, without it every pawn's except that one. A White
            // pawn on e4 (28) goes back to e3 (20) and e2 (12).
            if (square_rank_of(at) == DoubleRank[mover] && !(occ & bit(two)) && (i == double_slot) == only_double) {
                add(i, two);
            }
            continue;
        }
        if (only_double) continue;
        if (kind == KindKing || kind == KindKnight) {
            const int8_t* from = kind == KindKing ? Tables.king_targets[at] : Tables.knight_targets[at];
            for (; *from >= 0; ++from) {
                if (!(occ & bit(*from))) add(i, *from);
            }
            continue;
        }
        for (int d = FirstDirection(kind); d < LastDirection(kind); ++d) {
            // Stops at the first man of either colour, since a slider cannot have come from or
            // through an occupied square.
            for (const int8_t* from = Tables.ray[at][d]; *from >= 0 && !(occ & bit(*from)); ++from) add(i, *from);
        }
    }
    return n;
}
