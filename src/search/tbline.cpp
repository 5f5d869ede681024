// search/tbline.cpp: table results as a GUI shows them.
// The line is continued under the report lock, on a copy of the root position: a few probes per
// move of the line, no search.
#include "search/tbline.h"

#include "board/makemove.h"
#include "board/movegen.h"

namespace {

// The value the tables give the side to move, when they answer for the position.
bool table_value(const Position& pos, int& value) {
    if (pos.ep_target != NoSquare || pos.castling != 0) return false;  // as the search probes
    return search_shared.bitbase_probe(pos, value);
}

bool is_legal(Position& pos, Move move) {
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (list.moves[i] == move) return true;
    }
    return false;
}

}  // namespace

int tbline_mate_moves(int value) {
    const int size = value < 0 ? -value : value;
    if (size <= TableOtherScore || size > TableMateScore) return 0;
    const int gap = TableMateScore - size;
    if (gap % TablePlyCost != 0) return 0;
    const int moves = (gap / TablePlyCost + 1) / 2;
    return value < 0 ? -moves : moves;
}

void tbline_extend(BestLine& line) {
    if (search_shared.bitbase_probe == nullptr || tbline_mate_moves(line.value) == 0) return;
    Position pos = search_shared.root_position;
    int length = 0;
    for (; length < MaxPvMoves && line.pv[length] != NoMove; ++length) {
        const Move move = line.pv[length];
        if (move == NullMove || !is_legal(pos, move)) return;
        UndoRecord undo;
        board_make_move(pos, move, undo);
    }
    int value;
    if (!table_value(pos, value)) return;
    // Each step: a child whose value is this one a ply further on; a mated child ends the line.
    while (length < MaxPvMoves && value != 0 && value != -TableMateScore) {
        const int wanted = value > 0 ? -(value + TablePlyCost) : -(value - TablePlyCost);
        MoveList list;
        movegen_legal(list, pos);
        Move chosen = NoMove;
        for (int i = 0; i < list.count && chosen == NoMove; ++i) {
            UndoRecord undo;
            board_make_move(pos, list.moves[i], undo);
            int child_value;
            if (table_value(pos, child_value) && child_value == wanted) chosen = list.moves[i];
            board_unmake_move(pos, list.moves[i], undo);
        }
        if (chosen == NoMove) break;
        UndoRecord undo;
        board_make_move(pos, chosen, undo);
        line.pv[length++] = chosen;
        value = wanted;
    }
    line.pv[length] = NoMove;
}
