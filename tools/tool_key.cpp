// tools/tool_key.cpp: "varnel-tool key FEN [MOVES...]" prints the three keys after the moves.
// The set-up and the moves go through the "position" command's code, so both agree on every text.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "protocol/option.h"
#include "protocol/position.h"
#include "tool.h"

namespace {

bool looks_like_move(const std::string& s) {
    return (s.size() == 4 || s.size() == 5) && s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8' &&
           s[2] >= 'a' && s[2] <= 'h' && s[3] >= '1' && s[3] <= '8';
}

int key_main(const std::vector<std::string>& args) {
    if (args.empty()) return tool_usage("key");
    // The FEN may come as one argument or as its separate fields; no FEN field looks like a move.
    std::size_t next = 1;
    std::string line = "position fen " + args[0];
    while (next < args.size() && !looks_like_move(args[next])) line += " " + args[next++];
    // Chess960 FENs as they come, and castling as the king taking its rook beside "e1g1".
    option_store("UCI_Chess960", "true");
    uci_apply_position(line.c_str());
    for (; next < args.size(); ++next) {
        if (uci_play_moves(args[next].c_str()) != 1) {
            std::fprintf(stderr, "varnel-tool key: move \"%s\" cannot be played here\n", args[next].c_str());
            return 1;
        }
    }
    std::printf("key %016" PRIx64 "\n", game_position.key);
    std::printf("pawn_key %016" PRIx64 "\n", game_position.pawn_key);
    std::printf("material_key %016" PRIx64 "\n", game_position.material_key);
    return 0;
}

const ToolCommand Register{"key", "key FEN [UCI moves...]", key_main};

}  // namespace
