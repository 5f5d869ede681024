// board/makemove.cpp: make and unmake moves on the 16x16 board, and the null move.
// Unmake restores the sums and keys from the UndoRecord; it never recomputes them.
#include "board/makemove.h"

#include "board/move.h"
#include "board/rays.h"
#include "board/zobrist.h"

namespace {

// Removes the entry at `slot` by shifting the later ones down; the list stays 0-terminated.
void list_remove(Position& pos, int* list, int32_t& count, int slot) {
    for (int i = slot; i < count - 1; ++i) {
        list[i] = list[i + 1];
        pos.list_slot[list[i]] = i;
    }
    --count;
    list[count] = 0;
}

// Inserts `square` at `slot` by shifting the later entries up; the list stays 0-terminated.
void list_insert(Position& pos, int* list, int32_t& count, int slot, Square square) {
    for (int i = count; i > slot; --i) {
        list[i] = list[i - 1];
        pos.list_slot[list[i]] = i;
    }
    list[slot] = square;
    pos.list_slot[square] = slot;
    ++count;
    list[count] = 0;
}

void toggle_pawn_row(Position& pos, int colour, Square s) {
    pos.pawn_rank_mask[colour][square_file(s)] ^= RowBit[square_row(s) ^ RankMirror[colour]];
}

void psq_add(Position& pos, Piece p, Square s, int sign) {
    const PsqValue& v = PieceSquareTable[PieceIndex12[p]][Square256To64[s]];
    pos.psq_opening += sign * v.opening;
    pos.psq_endgame += sign * v.endgame;
}

// Moves a man between two cells keeping its list index; the board part only. Inlined: every
// move runs it twice (make and unmake), and a call costs as much as its body.
[[gnu::always_inline]] inline void shift_man(Position& pos, Square from, Square to) {
    const int slot = pos.list_slot[from];
    const Piece p = pos.cells[from];
    pos.cells[to] = p;
    pos.cells[from] = Empty;
    pos.list_slot[to] = slot;
    pos.list_slot[from] = -1;
    if (piece_is_pawn(p)) {
        const int colour = piece_colour(p);
        pos.pawn_squares[colour][slot] = to;
        toggle_pawn_row(pos, colour, from);
        toggle_pawn_row(pos, colour, to);
    } else {
        pos.piece_squares[piece_colour(p)][slot] = to;
    }
}

// The four squares of a castling move. Standard castling names the king's destination and
// implies the corner rook; Chess960 castling names the rook's square, and the king and the
// rook end on the g and f (c and d) files of their rank whatever their starting squares.
struct CastleSquares {
    Square king_from, king_to, rook_from, rook_to;
};

CastleSquares castle_squares(Move move) {
    const Square from = move_from(move);
    const Square to = move_to(move);
    if (move_is_castle960(move)) {
        const bool king_side = to > from;
        const int row = square_row(from);
        return {from, square_make(square_file(king_side ? SquareG1 : SquareC1), row), to,
                square_make(square_file(king_side ? SquareF1 : SquareD1), row)};
    }
    const bool king_side = square_file(to) == square_file(SquareG1);
    return {from, to, king_side ? to + 1 : to - 2, king_side ? to - 1 : to + 1};
}

// Lifts the men on a and b off the board and puts them down on a_to and b_to; the squares may
// overlap in any way (a king already on its destination, a rook standing where the king goes).
void swap_two_men(Position& pos, Square a, Square a_to, Square b, Square b_to) {
    const Piece pa = pos.cells[a], pb = pos.cells[b];
    const int sa = pos.list_slot[a], sb = pos.list_slot[b];
    const int colour = piece_colour(pa);
    pos.cells[a] = Empty;
    pos.cells[b] = Empty;
    pos.list_slot[a] = -1;
    pos.list_slot[b] = -1;
    pos.occupied &= ~(square_bit(a) | square_bit(b));
    pos.cells[a_to] = pa;
    pos.cells[b_to] = pb;
    pos.list_slot[a_to] = sa;
    pos.list_slot[b_to] = sb;
    pos.piece_squares[colour][sa] = a_to;
    pos.piece_squares[colour][sb] = b_to;
    pos.occupied |= square_bit(a_to) | square_bit(b_to);
}

// What unmake cannot recompute, saved by every move and restored as it is undone.
[[gnu::always_inline]] inline void save_state(const Position& pos, UndoRecord& undo) {
    undo.captured = 0;
    undo.saved_side = pos.side;
    undo.saved_castling = pos.castling;
    undo.saved_ep_target = pos.ep_target;
    undo.saved_halfmove = pos.halfmove;
    undo.saved_last_capture_to = pos.last_capture_to;
    undo.saved_last_mover = pos.last_mover;
    undo.saved_psq_opening = pos.psq_opening;
    undo.saved_psq_endgame = pos.psq_endgame;
    undo.saved_key = pos.key;
    undo.saved_pawn_key = pos.pawn_key;
    undo.saved_material_key = pos.material_key;
}

[[gnu::always_inline]] inline void restore_state(Position& pos, const UndoRecord& undo) {
    pos.side = undo.saved_side;
    pos.castling = undo.saved_castling;
    pos.ep_target = undo.saved_ep_target;
    pos.halfmove = undo.saved_halfmove;
    pos.last_capture_to = undo.saved_last_capture_to;
    pos.last_mover = undo.saved_last_mover;
    pos.psq_opening = undo.saved_psq_opening;
    pos.psq_endgame = undo.saved_psq_endgame;
    pos.key = undo.saved_key;
    pos.pawn_key = undo.saved_pawn_key;
    pos.material_key = undo.saved_material_key;
    --pos.history_len;
}

// Castling, standard or Chess960: no capture, no pawn, both men move at once.
[[gnu::noinline]] void make_castle(Position& pos, Move move, UndoRecord& undo) {
    const CastleSquares sq = castle_squares(move);
    const Piece king = pos.cells[sq.king_from];
    const Piece rook = pos.cells[sq.rook_from];

    save_state(pos, undo);

    pos.last_mover = king;
    pos.history[pos.history_len++] = pos.key;
    pos.side ^= 1;
    pos.key ^= Random64[Random64Turn];

    // The king's home square takes both rights of its colour.
    const int rights = pos.castling & pos.castle_keep[sq.king_from];
    pos.key ^= CastleKey[pos.castling ^ rights];
    pos.castling = rights;

    if (pos.ep_target != NoSquare) {
        pos.key ^= zobrist_ep_key(pos.ep_target);
        pos.ep_target = NoSquare;
    }
    pos.halfmove = pos.halfmove + 1;
    pos.last_capture_to = 0;

    swap_two_men(pos, sq.king_from, sq.king_to, sq.rook_from, sq.rook_to);
    psq_add(pos, king, sq.king_to, +1);
    psq_add(pos, king, sq.king_from, -1);
    psq_add(pos, rook, sq.rook_to, +1);
    psq_add(pos, rook, sq.rook_from, -1);
    pos.key ^= zobrist_piece_key(king, sq.king_from) ^ zobrist_piece_key(king, sq.king_to);
    pos.key ^= zobrist_piece_key(rook, sq.rook_from) ^ zobrist_piece_key(rook, sq.rook_to);
}

[[gnu::noinline]] void unmake_castle(Position& pos, Move move, const UndoRecord& undo) {
    const CastleSquares sq = castle_squares(move);
    swap_two_men(pos, sq.king_to, sq.king_from, sq.rook_to, sq.rook_from);
    restore_state(pos, undo);
}

}  // namespace

void board_make_move(Position& pos, Move move, UndoRecord& undo) {
    if (move_is_castle(move)) {
        make_castle(pos, move, undo);
        return;
    }
    const int c = pos.side;
    const int e = c ^ 1;
    const Square from = move_from(move);
    const Square to = move_to(move);
    const Piece p = pos.cells[from];

    // 0. Occupancy: `from` empties, `to` fills unless a man is taken there, and en passant
    // empties the captured pawn's square. Castling never comes here.
    pos.occupied ^= square_bit(from) | (pos.cells[to] == Empty ? square_bit(to) : 0);
    if (move_is_en_passant(move)) pos.occupied ^= square_bit(to ^ 16);

    // 1. What unmake cannot recompute.
    save_state(pos, undo);

    // 2.-4. Last mover, history, side.
    pos.last_mover = p;
    pos.history[pos.history_len++] = pos.key;
    pos.side = e;
    pos.key ^= Random64[Random64Turn];

    // 5. Castling rights lost by touching a king or rook home square.
    const int rights = pos.castling & pos.castle_keep[from] & pos.castle_keep[to];
    pos.key ^= CastleKey[pos.castling ^ rights];
    pos.castling = rights;

    // 6.-7. En passant: only while an enemy pawn stands beside the double-stepped pawn.
    if (pos.ep_target != NoSquare) {
        pos.key ^= zobrist_ep_key(pos.ep_target);
        pos.ep_target = NoSquare;
    }
    const bool pawn = piece_is_pawn(p);
    if (pawn && (to - from == 32 || to - from == -32) &&
        (pos.cells[to - 1] == ColourPawn[e] || pos.cells[to + 1] == ColourPawn[e])) {
        pos.ep_target = (from + to) / 2;
        pos.key ^= zobrist_ep_key(pos.ep_target);
    }

    // 8. Clock.
    pos.halfmove = pawn ? 0 : pos.halfmove + 1;
    pos.last_capture_to = 0;

    // 9. Capture.
    const Square capture_square = move_is_en_passant(move) ? to ^ 16 : to;
    const Piece q = pos.cells[capture_square];
    if (q != Empty) {
        undo.captured = 1;
        undo.capture_square = capture_square;
        undo.captured_piece = q;
        undo.captured_slot = pos.list_slot[capture_square];
        pos.cells[capture_square] = Empty;
        if (piece_is_pawn(q)) {
            list_remove(pos, pos.pawn_squares[e], pos.pawn_count[e], undo.captured_slot);
            toggle_pawn_row(pos, e, capture_square);
            pos.pawn_key ^= zobrist_piece_key(q, capture_square);
        } else {
            list_remove(pos, pos.piece_squares[e], pos.piece_count[e], undo.captured_slot);
        }
        pos.list_slot[capture_square] = -1;
        const int index = PieceIndex12[q];
        --pos.men_count;
        --pos.kind_count[index];
        pos.material_sum[e] -= PieceValue[q];
        psq_add(pos, q, capture_square, -1);
        pos.key ^= zobrist_piece_key(q, capture_square);
        pos.material_key ^= Random64[16 * index + pos.kind_count[index]];
        pos.last_capture_to = to;
        pos.halfmove = 0;
    }

    // 10. Promotion: the pawn leaves its list, the new piece joins the sorted piece list.
    if (move_is_promotion(move)) {
        undo.pawn_slot = pos.list_slot[from];
        list_remove(pos, pos.pawn_squares[c], pos.pawn_count[c], undo.pawn_slot);
        toggle_pawn_row(pos, c, from);
        pos.cells[from] = Empty;
        pos.list_slot[from] = -1;
        const int pawn_index = PieceIndex12[p];
        --pos.men_count;
        --pos.kind_count[pawn_index];
        pos.material_sum[c] -= PieceValue[p];
        psq_add(pos, p, from, -1);
        const PositionKey pawn_on_from = zobrist_piece_key(p, from);
        pos.key ^= pawn_on_from;
        pos.pawn_key ^= pawn_on_from;
        pos.material_key ^= Random64[16 * pawn_index + pos.kind_count[pawn_index]];

        const Piece n = move_promotion_piece(move);
        pos.cells[to] = n;
        int* list = pos.piece_squares[c];
        int slot = pos.piece_count[c];
        while (pos.cells[list[slot - 1]] < n) --slot;  // the king's code stops the walk
        list_insert(pos, list, pos.piece_count[c], slot, to);
        const int index = PieceIndex12[n];
        ++pos.men_count;
        ++pos.kind_count[index];
        pos.material_sum[c] += PieceValue[n];
        psq_add(pos, n, to, +1);
        pos.key ^= zobrist_piece_key(n, to);
        pos.material_key ^= Random64[16 * index + pos.kind_count[index] - 1];
        pos.last_capture_to = to;
        return;
    }

    // 11. Any other move.
    shift_man(pos, from, to);
    psq_add(pos, p, to, +1);
    psq_add(pos, p, from, -1);
    const PositionKey step_key = zobrist_piece_key(p, from) ^ zobrist_piece_key(p, to);
    pos.key ^= step_key;
    if (pawn) pos.pawn_key ^= step_key;
}

void board_unmake_move(Position& pos, Move move, const UndoRecord& undo) {
    if (move_is_castle(move)) {
        unmake_castle(pos, move, undo);
        return;
    }
    const int c = undo.saved_side;
    const int e = c ^ 1;
    const Square from = move_from(move);
    const Square to = move_to(move);

    // 0. Occupancy, as make changed it.
    const bool captured_on_to = undo.captured && undo.capture_square == to;
    pos.occupied ^= square_bit(from) | (captured_on_to ? 0 : square_bit(to));
    if (undo.captured && !captured_on_to) pos.occupied ^= square_bit(undo.capture_square);

    // 2. The mover back; a promoted piece turns into the pawn again at its old list index.
    if (move_is_promotion(move)) {
        const Piece n = pos.cells[to];
        list_remove(pos, pos.piece_squares[c], pos.piece_count[c], pos.list_slot[to]);
        pos.cells[to] = Empty;
        pos.list_slot[to] = -1;
        --pos.kind_count[PieceIndex12[n]];
        pos.material_sum[c] -= PieceValue[n];
        const Piece p = ColourPawn[c];
        pos.cells[from] = p;
        list_insert(pos, pos.pawn_squares[c], pos.pawn_count[c], undo.pawn_slot, from);
        toggle_pawn_row(pos, c, from);
        ++pos.kind_count[PieceIndex12[p]];
        pos.material_sum[c] += PieceValue[p];
    } else {
        shift_man(pos, to, from);
    }

    // 3. The captured man back at its old list index.
    if (undo.captured) {
        const Piece q = undo.captured_piece;
        const Square s = undo.capture_square;
        pos.cells[s] = q;
        if (piece_is_pawn(q)) {
            list_insert(pos, pos.pawn_squares[e], pos.pawn_count[e], undo.captured_slot, s);
            toggle_pawn_row(pos, e, s);
        } else {
            list_insert(pos, pos.piece_squares[e], pos.piece_count[e], undo.captured_slot, s);
        }
        ++pos.men_count;
        ++pos.kind_count[PieceIndex12[q]];
        pos.material_sum[e] += PieceValue[q];
    }

    // 4. Everything else from the record.
    restore_state(pos, undo);
}

void board_make_null(Position& pos, UndoRecord& undo) {
    undo.saved_side = pos.side;
    undo.saved_ep_target = pos.ep_target;
    undo.saved_halfmove = pos.halfmove;
    undo.saved_last_capture_to = pos.last_capture_to;
    undo.saved_last_mover = pos.last_mover;
    undo.saved_key = pos.key;

    pos.history[pos.history_len++] = pos.key;
    pos.key ^= Random64[Random64Turn];
    pos.side ^= 1;
    if (pos.ep_target != NoSquare) {
        pos.key ^= zobrist_ep_key(pos.ep_target);
        pos.ep_target = NoSquare;
    }
    // A pass restarts the clock, so no repetition is ever found across it.
    pos.halfmove = 0;
    pos.last_capture_to = 0;
    pos.last_mover = 0;
}

void board_unmake_null(Position& pos, const UndoRecord& undo) {
    pos.side = undo.saved_side;
    pos.ep_target = undo.saved_ep_target;
    pos.halfmove = undo.saved_halfmove;
    pos.last_capture_to = undo.saved_last_capture_to;
    pos.last_mover = undo.saved_last_mover;
    pos.key = undo.saved_key;
    --pos.history_len;
}
