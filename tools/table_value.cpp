// tools/table_value.cpp: a position of varnel's board put to the endgame library.
#include "table_value.h"

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_probe.h"

namespace {

// The library's piece code of a man on the engine's board.
int library_code(Piece piece) {
    static const int ByKind[6] = {6, 5, 4, 3, 2, 0};  // pawn, knight, bishop, rook, queen, king
    const int code = ByKind[PieceKind6[piece]];
    return piece_colour(piece) == White ? code : code + 6;
}

}  // namespace

int probe_position(const Position& pos) {
    int codes[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    int n = 0;
    int kings[2] = {0, 0};
    for (int i = 0; i < 64; ++i) {
        const Piece p = pos.cells[Square64To256[i]];
        if (p == Empty) continue;
        if (piece_is_king(p)) {
            kings[piece_colour(p)] = i;
            continue;
        }
        if (n == 3) return EgbbNoInformation;
        codes[n] = library_code(p);
        squares[n++] = i;
    }
    if (n == 0) return 0;
    return probe_egbb_5men(pos.side == White ? 0 : 1, kings[0], kings[1], codes[0], squares[0], codes[1], squares[1],
                           codes[2], squares[2]);
}
