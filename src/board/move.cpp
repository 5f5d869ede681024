// board/move.cpp: the four- or five-character UCI text of a move, both ways.
// Reading never checks a move against the position; the "position" command does that.
#include "board/move.h"

#include <atomic>

namespace {

// Set by the command layer from "UCI_Chess960" between searches and read by whichever thread
// writes a move; relaxed is enough, nothing else is published through it.
std::atomic<bool> chess960_text{false};

}  // namespace

void move_set_chess960_text(bool on) { chess960_text.store(on, std::memory_order_relaxed); }

bool move_chess960_text() { return chess960_text.load(std::memory_order_relaxed); }

// The move stores only the kind; the colour comes from the destination. Board rows run from 4 to
// 11, so row 11 is rank 8, and any other row gives a Black piece.
Piece move_promotion_piece(Move move) {
    const bool to_rank8 = square_row(move_to(move)) == 11;
    return PromotionKind[move_promotion_field(move)] | (to_rank8 ? WhiteFlag : BlackFlag);
}

char piece_letter(Piece piece) {
    return PieceLetters[PieceIndex12[piece]];
}

bool move_to_uci(Move move, char* buffer, int size) {
    if (size < 6) return false;
    if (move == NullMove) {
        buffer[0] = 'n';
        buffer[1] = 'u';
        buffer[2] = 'l';
        buffer[3] = 'l';
        buffer[4] = '\0';
        return true;
    }
    const Square from = move_from(move);
    Square to = move_to(move);
    if (move_is_castle(move)) {
        // Both castling forms in both texts: the king taking its own rook, or its own move.
        const bool king_side = move_is_castle960(move) ? to > from : square_file(to) == square_file(SquareG1);
        const bool takes_rook = move_chess960_text();
        if (move_is_castle960(move) != takes_rook) {
            const Square corner = king_side ? SquareH1 : SquareA1;
            const Square king_to = king_side ? SquareG1 : SquareC1;
            to = square_make(square_file(takes_rook ? corner : king_to), square_row(from));
        }
    }
    buffer[0] = static_cast<char>(square_file(from) + 93);
    buffer[1] = static_cast<char>(square_row(from) + 45);
    buffer[2] = static_cast<char>(square_file(to) + 93);
    buffer[3] = static_cast<char>(square_row(to) + 45);
    buffer[4] = '\0';
    if (move_is_promotion(move)) {
        // Lower case whatever the colour: the letter of the Black piece of that kind.
        buffer[4] = piece_letter(PromotionKind[move_promotion_field(move)] | BlackFlag);
        buffer[5] = '\0';
    }
    return true;
}

Move move_from_uci(const char* text, const Position& pos) {
    for (int i = 0; i < 4; i += 2) {
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return NoMove;
    }
    const Square from = square_make(text[0] - 93, text[1] - 45);
    const Square to = square_make(text[2] - 93, text[3] - 45);
    int flags = 0;
    switch (text[4]) {
        case ' ':
        case '\0':
            break;
        case 'n':
            flags = PromoteKnight;
            break;
        case 'b':
            flags = PromoteBishop;
            break;
        case 'r':
            flags = PromoteRook;
            break;
        case 'q':
            flags = PromoteQueen;
            break;
        default:
            return NoMove;
    }
    const Piece p = pos.cells[from];
    if (piece_is_pawn(p) && to == pos.ep_target) {
        flags |= EnPassantFlag;
    } else if (piece_is_king(p)) {
        const int colour = piece_colour(p);
        // The king taking its own rook is castling wherever that rook holds a right: always in
        // a Chess960 set-up, and in standard chess when the Chess960 text is on.
        if (flags == 0 && pos.cells[to] == (colour == White ? WhiteRook : BlackRook) &&
            (pos.castle_chess960 || move_chess960_text())) {
            for (int wing = 0; wing < 2; ++wing) {
                const int right = 2 * colour + wing;
                if ((pos.castling & (1 << right)) == 0 || pos.castle_rook[right] != to) continue;
                if (pos.castle_chess960) return move_make(from, to, CastleFlag | Castle960Mark);
                const Square king_to = square_make(square_file(wing == 0 ? SquareG1 : SquareC1), square_row(from));
                return move_make(from, king_to, CastleFlag);
            }
        } else if (pos.castle_chess960) {
            // The king's own castling move (to the g or c file) in a Chess960 set-up, when it
            // cannot be an ordinary king step.
            const int file = square_file(to);
            const int wing = file == square_file(SquareG1) ? 0 : file == square_file(SquareC1) ? 1 : -1;
            const bool long_step = to - from > 1 || from - to > 1;
            if (flags == 0 && wing >= 0 && square_row(to) == square_row(from) && long_step &&
                (pos.castling & (1 << (2 * colour + wing))) != 0 && pos.piece_squares[colour][0] == from) {
                return move_make(from, pos.castle_rook[2 * colour + wing], CastleFlag | Castle960Mark);
            }
        } else if (to - from == 2 || to - from == -2) {
            flags |= CastleFlag;
        }
    }
    return move_make(from, to, flags);
}
