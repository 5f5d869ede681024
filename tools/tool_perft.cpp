// tools/tool_perft.cpp: "varnel-tool perft DEPTH [FEN]": legal move paths counted per root move.
// The counts are the reference check of generation, legality and make/unmake together.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tool.h"

namespace {

// The last ply is counted from the legal list without making its moves.
uint64_t count_paths(Position& pos, int depth) {
    MoveList list;
    movegen_legal(list, pos);
    if (depth <= 1) return static_cast<uint64_t>(list.count);
    uint64_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        total += count_paths(pos, depth - 1);
        board_unmake_move(pos, list.moves[i], undo);
    }
    return total;
}

int run_perft(const std::vector<std::string>& args) {
    if (args.empty()) return tool_usage("perft");
    char* end = nullptr;
    const long depth = std::strtol(args[0].c_str(), &end, 10);
    if (end == args[0].c_str() || *end != '\0' || depth < 0 || depth > 64) return tool_usage("perft");

    // The FEN may come as one argument or as its six fields.
    std::string fen;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) fen += ' ';
        fen += args[i];
    }
    static Position pos;  // the history makes it too large for the stack
    // Chess960 FENs as they come ("KQkq" of a Chess960 back rank too); a Chess960 set-up writes
    // its castling as the king taking its rook, standard chess as ever.
    board_set_chess960_fen(true);
    board_from_fen(pos, fen.empty() ? StartFen : fen.c_str());
    move_set_chess960_text(pos.castle_chess960 != 0);

    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else {
        MoveList list;
        movegen_legal(list, pos);
        for (int i = 0; i < list.count; ++i) {
            UndoRecord undo;
            board_make_move(pos, list.moves[i], undo);
            const uint64_t n = depth == 1 ? 1 : count_paths(pos, static_cast<int>(depth) - 1);
            board_unmake_move(pos, list.moves[i], undo);
            char text[8];
            move_to_uci(list.moves[i], text, sizeof text);
            std::printf("%s %llu\n", text, static_cast<unsigned long long>(n));
            total += n;
        }
    }
    std::printf("nodes %llu\n", static_cast<unsigned long long>(total));
    return 0;
}

}  // namespace

static const ToolCommand Register{"perft", "perft DEPTH [FEN]", run_perft};
