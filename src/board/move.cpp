// board/move.cpp: the four- or five-character UCI text of a move, both ways.
// Reading never checks a move against the position; the "position" command does that.
#include "board/move.h"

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
    // Room for the longest text, five characters and the terminator, is required even when the
    // move needs less.
    if (size < 6) return false;
    if (move == NullMove) {
        buffer[0] = 'n';
        buffer[1] = 'u';
        buffer[2] = 'l';
        buffer[3] = 'l';
        buffer[4] = '\0';
        return true;
    }
    const Square from = move_from(move), to = move_to(move);
    // Files and rows both start at 4: 'a' is 97 = 4 + 93 and '1' is 49 = 4 + 45, so e2 is file 8,
    // row 5.
    buffer[0] = static_cast<char>(square_file(from) + 93);
    buffer[1] = static_cast<char>(square_row(from) + 45);
    buffer[2] = static_cast<char>(square_file(to) + 93);
    buffer[3] = static_cast<char>(square_row(to) + 45);
    buffer[4] = '\0';
    if (move_is_promotion(move)) {
        // Lower case whatever the colour: the letter of the Black piece of that kind.
        buffer[4] = piece_letter(PromotionKind[move_promotion_field(move)] | BlackFlag);
        // The letter has overwritten the terminator set above.
        buffer[5] = '\0';
    }
    return true;
}

Move move_from_uci(const char* text, const Position& pos) {
    // A text that ends early fails here at its terminator, before anything beyond it is read.
    // "null" fails too, as 'n' lies past 'h'.
    for (int i = 0; i < 4; i += 2) {
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return NoMove;
    }
    const Square from = square_make(text[0] - 93, text[1] - 45);
    const Square to = square_make(text[2] - 93, text[3] - 45);
    int flags = 0;
    // A space ends the move too, so it can be read from within a longer line.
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
    } else if (piece_is_king(p) && (to - from == 2 || to - from == -2)) {
        // An ordinary king step changes the file by at most one.
        flags |= CastleFlag;
    }
    return move_make(from, to, flags);
}
