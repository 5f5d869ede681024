// protocol/position.cpp: the game position and the "position" command.
// Move texts come from outside: the first one that is malformed or illegal ends the list.
#include "protocol/position.h"

#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/move.h"
#include "board/position.h"

Position game_position;

namespace {

// The game keeps at most this many keys, so a search of any depth still finds room.
constexpr int GameHistoryLimit = HistoryCapacity / 2;

// Stand-in until the move generator is linked in: refuses every move that could leave the
// record inconsistent (no man of the mover, an own man or a king taken, a castle without its
// rook or path, a pawn reaching the last rank without promoting).
bool move_is_playable(Move move, const Position& pos) {
    const Square from = move_from(move), to = move_to(move);
    const Piece p = pos.cells[from], target = pos.cells[to];
    if (!piece_has_colour(p, pos.side)) return false;
    if (target != Empty && (piece_has_colour(target, pos.side) || piece_is_king(target))) return false;
    const bool last_rank = BackRankSquare[to] != 0;
    if (move_is_promotion(move)) return piece_is_pawn(p) && last_rank;
    if (piece_is_pawn(p) && last_rank) return false;
    if (move_is_castle(move)) {
        const Square home = pos.side == White ? SquareE1 : SquareE8;
        const bool king_side = to == home + 2;
        const int right = (pos.side == White ? CastleWhiteKing : CastleBlackKing) << (king_side ? 0 : 1);
        if (from != home || (pos.castling & right) == 0) return false;
        const Square corner = king_side ? home + 3 : home - 4;
        if (pos.cells[corner] != (RookBit | colour_flag(pos.side))) return false;
        for (Square s = (king_side ? home : corner) + 1; s < (king_side ? corner : home); ++s) {
            if (pos.cells[s] != Empty) return false;
        }
    }
    return true;
}

}  // namespace

void uci_position_reset() {
    board_from_fen(game_position, StartFen);
}

void uci_apply_position(const char* line) {
    const char* fen = std::strstr(line, "fen ");
    const char* moves = std::strstr(line, "moves ");

    // 1. The position: the FEN runs up to the blank before "moves ".
    if (fen != nullptr) {
        const char* start = fen + 4;
        const char* end = moves != nullptr && moves > fen ? moves - 1 : start + std::strlen(start);
        const std::string text(start, end > start ? end : start);
        board_from_fen(game_position, text.c_str());
    } else {
        board_from_fen(game_position, StartFen);
    }
    if (moves != nullptr) uci_play_moves(moves + 6);
}

int uci_play_moves(const char* text) {
    int played = 0;
    const char* p = text;
    while (*p == ' ') ++p;
    while (*p != '\0') {
        const Move move = move_from_uci(p, game_position);
        if (move == NoMove) break;
        const int length = move_is_promotion(move) ? 5 : 4;
        if (p[length] != ' ' && p[length] != '\0') break;
        if (!move_is_playable(move, game_position)) break;
        UndoRecord undo;
        board_make_move(game_position, move, undo);
        if (game_position.history_len > GameHistoryLimit) board_trim_history(game_position);
        ++played;
        p += length;
        while (*p == ' ') ++p;
    }
    return played;
}
