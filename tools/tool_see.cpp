// tools/tool_see.cpp: "varnel-tool see FEN MOVE": the static exchange value of one legal move.
#include <cstdio>
#include <string>

#include "board/exchange.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tool.h"

namespace {

int run_see(const std::vector<std::string>& args) {
    if (args.size() < 2) return tool_usage("see");

    // The FEN may come as one argument or as its six fields; the move is the last argument.
    std::string fen;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (i > 0) fen += ' ';
        fen += args[i];
    }
    static Position pos;  // the history makes it too large for the stack
    board_from_fen(pos, fen.c_str());

    const std::string& text = args.back();
    const Move move = move_from_uci(text.c_str(), pos);
    MoveList list;
    movegen_legal(list, pos);
    bool legal = false;
    for (int i = 0; i < list.count && !legal; ++i) legal = move != NoMove && list.moves[i] == move;
    if (!legal) {
        std::fprintf(stderr, "varnel-tool see: \"%s\" is no legal move here\n", text.c_str());
        return 1;
    }
    std::printf("see %d\n", exchange_move_gain(move, pos));
    return 0;
}

}  // namespace

static const ToolCommand Register{"see", "see FEN MOVE", run_see};
