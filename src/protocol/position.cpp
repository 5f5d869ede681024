// protocol/position.cpp: the game position and the "position" command.
// Move texts come from outside: the first one that is malformed or illegal ends the list.
#include "protocol/position.h"

#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/option.h"

Position game_position;

namespace {

// The game keeps at most this many keys, so a search of any depth still finds room.
constexpr int GameHistoryLimit = HistoryCapacity / 2;

// Only what the generator offers: a text from outside must never reach make as a move that
// could break the record (no mover, a king taken, a castle without its rook).
bool move_is_legal(Move move, Position& pos) {
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (list.moves[i] == move) return true;
    }
    return false;
}

}  // namespace

void uci_position_reset() {
    board_from_fen(game_position, StartFen);
}

void uci_apply_position(const char* line) {
    // Castling text follows "UCI_Chess960", which a GUI sets before it sends positions; the
    // moves below and every move the search writes until the next "position" use it.
    const bool chess960 = option_get_flag("UCI_Chess960");
    board_set_chess960_fen(chess960);
    move_set_chess960_text(chess960);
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
        if (!move_is_legal(move, game_position)) break;
        UndoRecord undo;
        board_make_move(game_position, move, undo);
        if (game_position.history_len > GameHistoryLimit) board_trim_history(game_position);
        ++played;
        p += length;
        while (*p == ' ') ++p;
    }
    return played;
}
