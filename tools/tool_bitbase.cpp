// tools/tool_bitbase.cpp: "varnel-tool bitbase generate DIR [MATERIAL ...]" builds endgame tables,
// "varnel-tool bitbase probe DIR FEN" prints the library's answer for a position and its best moves.
// Generation needs the tables a material's captures and promotions lead to: those are read from
// DIR when a sound file is there, else generated first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_generate.h"
#include "bitbase/egbb_material.h"
#include "bitbase/egbb_probe.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tool.h"

namespace {

constexpr int MaxGenerateThreads = 6;  // the first pass of a table is shared by this many at most

struct Generation {
    std::string directory;
    int threads;
    EgbbTableSet set{};
    std::unique_ptr<EgbbValue[]> tables[EgbbMaterialCount];
    bool requested[EgbbMaterialCount]{};
    bool done[EgbbMaterialCount]{};
    double seconds = 0.0;
    uint64_t bytes = 0;
    int written = 0;
};

std::string table_path(const Generation& g, int id) {
    return g.directory + egbb_file_name(egbb_material(id));
}

bool use_file(Generation& g, int id) {
    g.tables[id] = egbb_file_read(table_path(g, id), egbb_material(id));
    g.set.values[id] = g.tables[id].get();
    return g.tables[id] != nullptr;
}

std::string longest_text(int plies) {
    if (plies < 0) return "none";
    return std::to_string((plies + 1) / 2) + " moves (" + std::to_string(plies) + " plies)";
}

// Makes the table of `id` available in the set: from its file, or generated and written.
bool prepare(Generation& g, int id) {
    if (g.done[id]) return true;
    g.done[id] = true;
    int next[EgbbMaterialCount];
    const int count = egbb_material_successors(id, next);
    for (int i = 0; i < count; ++i) {
        if (!prepare(g, next[i])) return false;
    }
    if (!g.requested[id] && use_file(g, id)) return true;

    const EgbbMaterial& m = egbb_material(id);
    const auto start = std::chrono::steady_clock::now();
    EgbbGenerateResult result;
    std::string error;
    if (!egbb_generate(id, g.set, g.threads, result, error) ||
        !egbb_file_write(table_path(g, id), m, result.values.data(), error)) {
        std::fprintf(stderr, "varnel-tool bitbase: %s\n", error.c_str());
        return false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g.seconds += seconds;
    g.bytes += EgbbHeaderSize + result.values.size();
    ++g.written;
    result.values = std::vector<EgbbValue>();
    if (!use_file(g, id)) {
        std::fprintf(stderr, "varnel-tool bitbase: %s does not read back\n", table_path(g, id).c_str());
        return false;
    }
    std::fprintf(stderr, "%s: %u positions a side, longest mate with White to move %s, Black to move %s, %.1f s\n",
                 m.name, m.side_size, longest_text(result.longest_win[0]).c_str(),
                 longest_text(result.longest_win[1]).c_str(), seconds);
    return true;
}

int run_generate(const std::vector<std::string>& args) {
    if (args.empty()) return tool_usage("bitbase");
    Generation g;
    g.directory = args[0];
    if (g.directory.empty() || g.directory.back() != '/') g.directory += '/';
    const unsigned cores = std::thread::hardware_concurrency();
    g.threads = std::clamp(static_cast<int>(cores), 1, MaxGenerateThreads);
    std::vector<int> order;
    for (size_t i = 1; i < args.size(); ++i) {
        const int id = egbb_material_by_name(args[i].c_str());
        if (id < 0) {
            std::fprintf(stderr, "varnel-tool bitbase: no table for \"%s\"\n", args[i].c_str());
            return 2;
        }
        order.push_back(id);
    }
    if (order.empty()) {
        for (int id = 0; id < EgbbMaterialCount; ++id) order.push_back(id);
    }
    for (int id : order) g.requested[id] = true;
    std::error_code error;
    std::filesystem::create_directories(g.directory, error);
    if (error) {
        std::fprintf(stderr, "varnel-tool bitbase: %s: %s\n", g.directory.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    for (int id : order) ok = ok && prepare(g, id);
    if (!ok) return 1;
    std::fprintf(stderr, "%d tables written, %.1f MB, %.1f s\n", g.written, static_cast<double>(g.bytes) / 1e6,
                 g.seconds);
    return 0;
}

// The library's piece code of a man on the engine's board.
int library_code(Piece piece) {
    static const int ByKind[6] = {6, 5, 4, 3, 2, 0};  // pawn, knight, bishop, rook, queen, king
    const int code = ByKind[PieceKind6[piece]];
    return piece_colour(piece) == White ? code : code + 6;
}

// The library's answer for the position as it stands, without its en passant right; 99999 for
// positions it cannot take (more than three men besides the kings). Bare kings, for which the
// library keeps no table, are a draw.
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

// A score one ply earlier, from the other side: a mate one ply further away.
int score_before(int score) {
    if (score == EgbbNoInformation) return score;
    if (score == 0) return 0;
    return score < 0 ? -score - EgbbPlyCost : -score + EgbbPlyCost;
}

// The value of the position with its en passant right: the capture may do better.
int probe_with_rights(Position& pos) {
    int best = probe_position(pos);
    if (pos.ep_target == NoSquare || best == EgbbNoInformation) return best;
    MoveList moves;
    movegen_legal(moves, pos);
    for (int i = 0; i < moves.count; ++i) {
        if (!move_is_en_passant(moves.moves[i])) continue;
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const int v = score_before(probe_position(pos));
        board_unmake_move(pos, moves.moves[i], undo);
        if (v == EgbbNoInformation) return v;
        best = std::max(best, v);
    }
    return best;
}

std::string score_text(int score, int side) {
    const char* mover = side == White ? "White" : "Black";
    if (score == EgbbNoInformation) return "no information";
    if (score == 0) return "draw";
    const int plies = (EgbbMateScore - (score < 0 ? -score : score)) / EgbbPlyCost;
    return std::string(mover) + (score > 0 ? " to move mates in " : " to move is mated in ") +
           std::to_string(plies) + " plies";
}

int run_probe(const std::vector<std::string>& args) {
    if (args.size() < 2) return tool_usage("bitbase");
    std::string directory = args[0];
    if (directory.back() != '/') directory += '/';
    std::string fen;
    for (size_t i = 1; i < args.size(); ++i) fen += (i > 1 ? " " : "") + args[i];
    const int loaded = load_egbb_5men(directory.data(), 0, 0);
    static Position pos;  // the history makes it too large for the stack
    board_from_fen(pos, fen.c_str());
    if (pos.castling != 0) std::printf("castling rights are not part of a table position: left out\n");
    const int score = probe_with_rights(pos);
    std::printf("tables %d\nscore %d (%s)\n", loaded, score, score_text(score, pos.side).c_str());

    MoveList moves;
    movegen_legal(moves, pos);
    std::string best_moves, all_moves;
    int best = -EgbbNoInformation;
    std::vector<std::pair<std::string, int>> values;
    for (int i = 0; i < moves.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const int v = score_before(probe_with_rights(pos));
        board_unmake_move(pos, moves.moves[i], undo);
        char text[8];
        move_to_uci(moves.moves[i], text, sizeof text);
        values.emplace_back(text, v);
        if (v != EgbbNoInformation) best = std::max(best, v);
    }
    for (const auto& [text, v] : values) {
        all_moves += " " + text + ":" + (v == EgbbNoInformation ? std::string("?") : std::to_string(v));
        if (v == best) best_moves += " " + text;
    }
    std::printf("best%s\nmoves%s\n", best_moves.c_str(), all_moves.c_str());
    return 0;
}

int run_bitbase(const std::vector<std::string>& args) {
    if (args.empty()) return tool_usage("bitbase");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "generate") return run_generate(rest);
    if (args[0] == "probe") return run_probe(rest);
    return tool_usage("bitbase");
}

const ToolCommand Command("bitbase", "bitbase generate DIR [MATERIAL ...] | bitbase probe DIR FEN", run_bitbase);

}  // namespace
