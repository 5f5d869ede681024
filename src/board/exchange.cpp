// board/exchange.cpp: static exchange evaluation on one square, without making a move.
// Men already used keep standing on the board; sliders behind them join through the x-ray walk.
#include "board/exchange.h"

#include "board/move.h"
#include "board/rays.h"

namespace {

constexpr int PawnValue = 100;
constexpr int QueenValue = 1000;
constexpr int KingValue = 10000;

int max0(int v) { return v > 0 ? v : 0; }

// Keeps the list sorted by decreasing piece code; a man joins after every entry whose code is
// not smaller, so the last inserted of equal men is used first. A full list (only reachable
// with more men than a colour may have) ignores further attackers.
void insert_attacker(AttackerLists& lists, const Position& pos, int colour, Square square) {
    int n = lists.count[colour];
    if (n >= MaxExchangeAttackers) return;
    int* squares = lists.squares[colour];
    const Piece code = pos.cells[square];
    while (n > 0 && pos.cells[squares[n - 1]] < code) {
        squares[n] = squares[n - 1];
        --n;
    }
    squares[n] = square;
    ++lists.count[colour];
}

void remove_attacker(AttackerLists& lists, int colour, Square square) {
    int* squares = lists.squares[colour];
    const int n = lists.count[colour];
    for (int i = 0; i < n; ++i) {
        if (squares[i] != square) continue;
        for (int j = i + 1; j < n; ++j) squares[j - 1] = squares[j];
        --lists.count[colour];
        return;
    }
}

Square take_next(AttackerLists& lists, int colour) { return lists.squares[colour][--lists.count[colour]]; }

void collect_attackers(AttackerLists& lists, const Position& pos, int colour, Square destination) {
    for (const int32_t* sq = pos.piece_squares[colour]; *sq != NoSquare; ++sq) {
        const int delta = destination - *sq + DeltaOffset;
        if ((pos.cells[*sq] & DeltaAttackers[delta]) == 0) continue;
        if (ray_clear_between(pos, *sq, destination, AnyStep[delta])) insert_attacker(lists, pos, colour, *sq);
    }
    const Square back = destination - PawnForward[colour];
    const Piece pawn = ColourPawn[colour];
    if (pos.cells[back + 1] == pawn) insert_attacker(lists, pos, colour, back + 1);
    if (pos.cells[back - 1] == pawn) insert_attacker(lists, pos, colour, back - 1);
}

}  // namespace

void exchange_add_hidden(AttackerLists& lists, const Position& pos, Square square, Square destination) {
    const int u = LineStep[destination - square + DeltaOffset];
    if (u == 0) return;
    const Square q = ray_first_man(pos, square, -u);
    const Piece code = pos.cells[q];
    // NoSquare's cell is EdgeCell, which has no slider bit: an empty ray adds nothing.
    if ((code & StepSliders[u + StepSlidersOffset]) != 0) insert_attacker(lists, pos, piece_colour(code), q);
}

int exchange_resolve(AttackerLists& lists, const Position& pos, int colour, Square square, int value) {
    if (lists.count[colour] == 0) return 0;
    const Square y = take_next(lists, colour);
    exchange_add_hidden(lists, pos, y, square);
    if (value == KingValue) return KingValue;
    int y_value = PieceValue[pos.cells[y]];
    if (y_value == PawnValue && BackRankSquare[square]) {
        value += QueenValue - PawnValue;
        y_value = QueenValue;
    }
    return max0(value - exchange_resolve(lists, pos, colour ^ 1, square, y_value));
}

namespace {

// The gain of exchange_move_gain. With Bounded, the work stops as soon as the first recapture
// settles on which side of threshold the gain lies, and a bound on that side is returned
// instead.
template <bool Bounded>
int move_gain(Move move, const Position& pos, int threshold) {
    // A Chess960 castling names its own rook's square: no exchange, as for any castling, whose
    // king lands where no enemy bears.
    if (move_is_castle960(move)) return 0;
    const Square from = move_from(move);
    const Square to = move_to(move);
    // The mover is the man's colour, not the side to move: the evaluation also judges the
    // step of a passed pawn whose side is not to move.
    const int c = pos.cells[from] != Empty ? piece_colour(pos.cells[from]) : pos.side;
    const int e = c ^ 1;

    // 1. The man that will stand on `to`.
    const Piece mover = move_is_promotion(move) ? move_promotion_piece(move) : pos.cells[from];
    int mover_value = PieceValue[mover];

    // 2. What the move itself gains, and the sliders it uncovers.
    AttackerLists lists;
    lists.count[White] = lists.count[Black] = 0;
    exchange_add_hidden(lists, pos, from, to);
    int captured_value = PieceValue[pos.cells[to]];
    if (move_is_promotion(move)) captured_value += mover_value - PawnValue;
    if (move_is_en_passant(move)) {
        captured_value += PawnValue;
        exchange_add_hidden(lists, pos, to ^ 16, to);
    }

    // 3. Nothing of the other side bears on `to`: the gain stands.
    collect_attackers(lists, pos, e, to);
    if (lists.count[e] == 0) return captured_value;
    if (mover_value == KingValue) return captured_value - KingValue;

    // 4. The first recapture, each side free to stop afterwards. A pawn promoting on the way
    // counts as a queen, and a pawn of ours taking back on the last rank gains a queen more.
    const Square x = lists.squares[e][lists.count[e] - 1];
    int x_value = PieceValue[pos.cells[x]];
    if (x_value == PawnValue && BackRankSquare[to]) {
        mover_value += QueenValue - PawnValue;
        x_value = QueenValue;
    }
    if constexpr (Bounded) {
        // The recapturer's side wins at most the mover, and at least the mover less what we
        // can take back.
        if (captured_value - mover_value >= threshold) return captured_value - mover_value;
        const int taken_back = x_value + (BackRankSquare[to] ? QueenValue - PawnValue : 0);
        const int most = captured_value - max0(mover_value - taken_back);
        if (most < threshold) return most;
    }

    // 5. The exchange itself.
    collect_attackers(lists, pos, c, to);
    remove_attacker(lists, c, from);
    take_next(lists, e);
    exchange_add_hidden(lists, pos, x, to);
    const int their_gain = max0(mover_value - exchange_resolve(lists, pos, c, to, x_value));
    return captured_value - their_gain;
}

}  // namespace

int exchange_move_gain(Move move, const Position& pos) { return move_gain<false>(move, pos, 0); }

bool exchange_gain_at_least(Move move, const Position& pos, int threshold) {
    return move_gain<true>(move, pos, threshold) >= threshold;
}
