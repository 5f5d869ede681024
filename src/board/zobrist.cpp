// board/zobrist.cpp: position keys computed from scratch; moves update them by XOR instead.
#include "board/zobrist.h"

// Builds position keys by XORing Random64 entries, where zobrist_position_key needs CastleKey,
// Square256To64 and PieceIndex12 to be filled beforehand.
PositionKey CastleKey[16];

void zobrist_setup() {
    for (int rights = 0; rights < 16; ++rights) {
        PositionKey k = 0;
        for (int bit = 0; bit < 4; ++bit) {
            // Rights 5 (both king sides) combine entries 768 and 770; no rights give key 0.
            if (rights & (1 << bit)) k ^= Random64[Random64Castle + bit];
        }
        CastleKey[rights] = k;
    }
}

PositionKey zobrist_ep_key(Square square) {
    return Random64[Random64Castle + square_file(square)];  // 772 + file, files start at column 4
}

PositionKey zobrist_position_key(const Position& pos) {
    PositionKey k = 0;
    for (int colour = White; colour <= Black; ++colour) {
        // The lists end at 0, which is never a playing square, and XOR makes their order
        // irrelevant.
        for (const int* s = pos.piece_squares[colour]; *s != 0; ++s) k ^= zobrist_piece_key(pos.cells[*s], *s);
        for (const int* s = pos.pawn_squares[colour]; *s != 0; ++s) k ^= zobrist_piece_key(pos.cells[*s], *s);
    }
    k ^= CastleKey[pos.castling];
    if (pos.ep_target != 0) k ^= zobrist_ep_key(pos.ep_target);
    if (pos.side == White) k ^= Random64[Random64Turn];
    return k;
}
