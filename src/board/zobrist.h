// board/zobrist.h: the 64-bit position keys; `key` is the opening-book key of the position.
#pragma once

#include "board/types.h"

constexpr int Random64Count = 781;
constexpr int Random64Castle = 768;  // 768..771: White king side, White queen side, Black ...
constexpr int Random64EnPassant = 772;  // 772 + file (a = 0)
constexpr int Random64Turn = 780;    // XORed in when White is to move

extern const PositionKey Random64[Random64Count];
extern PositionKey CastleKey[16];  // castling part of `key` for each rights value

void zobrist_setup();  // fills CastleKey

// Inline: make and unmake ask for two or three of these on every move.
// The piece index is XORed with 1 because the book format numbers Black's pawn first.
inline PositionKey zobrist_piece_key(Piece piece, Square square) {
    return Random64[64 * (PieceIndex12[piece] ^ 1) + Square256To64[square]];
}
PositionKey zobrist_ep_key(Square square);  // square must be non-zero
PositionKey zobrist_position_key(const Position& pos);  // from scratch
