// tools/tool_bitbase.cpp: "varnel-tool bitbase generate DIR [MATERIAL ...]" builds endgame tables,
// "varnel-tool bitbase probe DIR FEN" prints the library's answer for a position and its best moves.
// Generation needs the tables a material's captures and promotions lead to: those are read from
// DIR when a sound file is there, else generated first. A five-men table already sound in DIR is
// kept, so a stopped run resumes with the first table it had not finished ("five" names all 110).
// "varnel-tool bitbase reencode FROM TO [MATERIAL ...]" codes five-men tables again in the present
// file format (a developer's path after a change of format), and checks each file written: FROM
// must hold the 3- and 4-men tables and the five-men tables that promotions lead to.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_generate.h"
#include "bitbase/egbb_five_index.h"
#include "bitbase/egbb_five_legacy.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_five_plan.h"
#include "bitbase/egbb_five_probe.h"
#include "bitbase/egbb_generate.h"
#include "bitbase/egbb_library.h"
#include "bitbase/egbb_material.h"
#include "bitbase/egbb_probe.h"
#include "table_value.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "platform/platform.h"
#include "tool.h"

namespace {

constexpr int MaxGenerateThreads = 6;  // the first pass of a small table is shared by this many at most

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string clock_text(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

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
    // Five men.
    int five_threads = 1;
    bool five_requested[EgbbFiveCount]{};
    bool five_done[EgbbFiveCount]{};
    std::unique_ptr<EgbbFiveResults> five_results[EgbbFiveCount];
    EgbbFivePlan plan;         // the five-men tables to generate, in the order they are made
    size_t five_step = 0;      // the place in the plan of the table being made
    uint64_t five_budget = 0;  // bytes of results kept for the tables still to make
    uint64_t planned_positions = 0;  // of the five-men tables this run generates
    uint64_t finished_positions = 0;
    Clock::time_point start = Clock::now();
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

std::string five_path(const Generation& g, int id) {
    return g.directory + egbb_five_file_name(egbb_five_material(id));
}

bool five_file_sound(const Generation& g, int id) {
    EgbbFiveFile file;
    return file.open(five_path(g, id), egbb_five_material(id));
}

// The results of the five-men tables that promotions lead to stay in memory up to this much: read
// again, a table's other side to move must be worked out, which costs about as much as making a
// small table. Let go by when they are next needed, all of them take about 3.8 GiB at most.
constexpr uint64_t FiveResultsBudget = sizeof(void*) == 4 ? uint64_t{256} << 20 : uint64_t{4} << 30;

// Keeps the results of `id` for the tables from place `from` on, if any of them needs them.
void keep_results(Generation& g, int id, const std::vector<EgbbSymbol>& symbols, size_t from) {
    if (g.plan.needed_from(id, from) != SIZE_MAX) {
        g.five_results[id] = std::make_unique<EgbbFiveResults>(egbb_five_results(egbb_five_material(id), symbols));
    }
    uint64_t held[EgbbFiveCount] = {};
    for (int t = 0; t < EgbbFiveCount; ++t) held[t] = g.five_results[t] ? g.five_results[t]->packed.size() : 0;
    for (int t : g.plan.to_let_go(held, from, g.five_budget)) g.five_results[t].reset();
}

bool five_results_at_hand(Generation& g, int id) {
    if (g.five_results[id]) return true;
    std::fprintf(stderr, "%s: reading %s\n", egbb_five_material(g.plan.sequence()[g.five_step]).name,
                 five_path(g, id).c_str());
    std::vector<EgbbSymbol> symbols;
    const EgbbFiveMaterial& m = egbb_five_material(id);
    int stored = EgbbFiveBothSides;
    bool ok = egbb_five_file_read(five_path(g, id), m, symbols, &stored);
    if (ok && stored != EgbbFiveBothSides) {
        // The library, loaded afresh from the directory, answers the captures and promotions.
        egbb_library_load(g.directory.c_str(), 64 << 20);
        ok = egbb_five_complete(id, stored, symbols, g.five_threads);
        egbb_library_unload();
    }
    if (!ok) {
        std::fprintf(stderr, "varnel-tool bitbase: %s is not a sound table\n", five_path(g, id).c_str());
        return false;
    }
    keep_results(g, id, symbols, g.five_step);
    return true;
}

// The FEN of a table's position, for the reports.
std::string board_fen(const EgbbBoard& b) {
    char cells[64];
    std::fill(cells, cells + 64, ' ');
    const char* letters = "QRBNPK";
    for (int i = 0; i < b.count; ++i) {
        const char c = letters[b.kind[i]];
        cells[b.square[i]] = b.colour[i] == EgbbWhite ? c : static_cast<char>(c - 'A' + 'a');
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = cells[rank * 8 + file];
            if (c == ' ') {
                ++empty;
                continue;
            }
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + (b.side == EgbbWhite ? " w - - 0 1" : " b - - 0 1");
}

const char* stored_text(const Generation& g, int id) {
    EgbbFiveFile file;
    if (!file.open(five_path(g, id), egbb_five_material(id))) return "nothing";
    return file.stored == EgbbWhite ? "White" : file.stored == EgbbBlack ? "Black" : "either side";
}

bool prepare_five(Generation& g, int id) {
    if (g.five_done[id]) return true;
    g.five_done[id] = true;
    const EgbbFiveMaterial& m = egbb_five_material(id);
    const EgbbFiveSuccessors next = egbb_five_successors(id);
    for (int i = 0; i < next.small_count; ++i) {
        if (!prepare(g, next.small[i])) return false;
    }
    for (int i = 0; i < next.five_count; ++i) {
        if (!prepare_five(g, next.five[i])) return false;
    }
    if (five_file_sound(g, id)) {
        if (g.five_requested[id]) std::fprintf(stderr, "%s: kept, the table in %s is complete\n", m.name, g.directory.c_str());
        return true;
    }
    g.five_step = g.plan.place(id);
    if (g.five_step == SIZE_MAX) {
        std::fprintf(stderr, "varnel-tool bitbase: %s was not planned\n", m.name);
        return false;
    }
    EgbbFiveSources sources;
    sources.small = &g.set;
    for (int i = 0; i < next.five_count; ++i) {
        if (!five_results_at_hand(g, next.five[i])) return false;
        sources.five[next.five[i]] = g.five_results[next.five[i]].get();
    }
    const auto start = Clock::now();
    auto last_report = start - std::chrono::seconds(60);
    const uint64_t positions = 2 * static_cast<uint64_t>(m.side_size);
    const EgbbFiveProgress progress = [&](const char* phase, double done) {
        if (seconds_since(last_report) < 5.0) return;
        last_report = Clock::now();
        const double elapsed = seconds_since(start);
        const double all = (static_cast<double>(g.finished_positions) + done * static_cast<double>(positions)) /
                           static_cast<double>(std::max<uint64_t>(1, g.planned_positions));
        const double run = seconds_since(g.start);
        std::fprintf(stderr, "%s: %s, %3.0f%% of the table, elapsed %s; all tables %3.0f%%, elapsed %s, left about %s\n",
                     m.name, phase, 100.0 * done, clock_text(elapsed).c_str(), 100.0 * all, clock_text(run).c_str(),
                     all > 0.01 ? clock_text(run / all - run).c_str() : "?");
    };
    EgbbFiveGenerated result;
    std::string error;
    uint64_t bytes = 0;
    bool ok = egbb_five_generate(id, sources, g.five_threads, progress, result, error);
    if (ok) {
        // The wins a conversion makes at once are found again by the probe: the file need not
        // say how far they are.
        egbb_five_mark_generated(result, g.five_threads);
        ok = egbb_five_file_write(five_path(g, id), m, result.symbols, bytes, error, g.five_threads);
    }
    if (!ok) {
        std::fprintf(stderr, "varnel-tool bitbase: %s\n", error.c_str());
        return false;
    }
    const double seconds = seconds_since(start);
    g.seconds += seconds;
    g.bytes += bytes;
    g.finished_positions += positions;
    ++g.written;
    keep_results(g, id, result.symbols, g.five_step + 1);
    std::string longest;
    for (int side = 0; side < 2; ++side) {
        EgbbBoard b;
        egbb_five_decode(m, result.example[side], side, b);
        longest += std::string(side == 0 ? "White" : "Black") + " to move " +
                   (result.longest_win[side] < 0 ? std::string("none")
                                                 : std::to_string(result.longest_win[side]) + " plies (" + board_fen(b) + ")") +
                   (side == 0 ? ", " : "");
    }
    std::fprintf(stderr,
                 "%s: %u positions a side; White to move %llu won, %llu drawn, %llu lost; Black to move %llu won, "
                 "%llu drawn, %llu lost; longest win to conversion: %s; %s to move stored, %.1f MB, %.1f s\n",
                 m.name, m.side_size, static_cast<unsigned long long>(result.wins[0]),
                 static_cast<unsigned long long>(result.draws[0]), static_cast<unsigned long long>(result.losses[0]),
                 static_cast<unsigned long long>(result.wins[1]), static_cast<unsigned long long>(result.draws[1]),
                 static_cast<unsigned long long>(result.losses[1]), longest.c_str(), stored_text(g, id),
                 static_cast<double>(bytes) / 1e6,
                 seconds);
    return true;
}

int run_generate(const std::vector<std::string>& args) {
    if (args.empty()) return tool_usage("bitbase");
    Generation g;
    g.directory = args[0];
    if (g.directory.empty() || g.directory.back() != '/') g.directory += '/';
    // The cores this run may use (its affinity), not all the machine has.
    const int cores = processors_available();
    g.threads = std::clamp(cores, 1, MaxGenerateThreads);
    g.five_threads = std::max(1, cores);
    std::vector<int> order;
    std::vector<int> five_order;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "five") {
            for (int id = 0; id < EgbbFiveCount; ++id) five_order.push_back(id);
            continue;
        }
        const int five = egbb_five_by_name(args[i].c_str());
        if (five >= 0) {
            five_order.push_back(five);
            continue;
        }
        const int id = egbb_material_by_name(args[i].c_str());
        if (id < 0) {
            std::fprintf(stderr, "varnel-tool bitbase: no table for \"%s\"\n", args[i].c_str());
            return 2;
        }
        order.push_back(id);
    }
    if (order.empty() && five_order.empty()) {
        for (int id = 0; id < EgbbMaterialCount; ++id) order.push_back(id);
    }
    for (int id : five_order) g.five_requested[id] = true;
    for (int id : order) g.requested[id] = true;
    std::error_code error;
    std::filesystem::create_directories(g.directory, error);
    if (error) {
        std::fprintf(stderr, "varnel-tool bitbase: %s: %s\n", g.directory.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    for (int id : order) ok = ok && prepare(g, id);
    // The tables already sound in the directory are kept; a stopped run resumes with the rest.
    for (int id : five_order) g.plan.add(id, [&g](int t) { return five_file_sound(g, t); });
    for (int id : g.plan.sequence()) g.planned_positions += 2 * static_cast<uint64_t>(egbb_five_material(id).side_size);
    g.five_budget = FiveResultsBudget;
    for (int id : five_order) ok = ok && prepare_five(g, id);
    if (!ok) return 1;
    std::fprintf(stderr, "%d tables written, %.1f MB, %.1f s\n", g.written, static_cast<double>(g.bytes) / 1e6,
                 g.seconds);
    return 0;
}

// A score one ply earlier, from the other side: a mate one ply further away.
int score_before(int score) {
    if (score == EgbbNoInformation) return score;
    if (score == 0) return 0;
    return score < 0 ? -score - EgbbPlyCost : -score + EgbbPlyCost;
}

int men_on(const Position& pos) {
    int n = 0;
    for (int i = 0; i < 64; ++i) n += pos.cells[Square64To256[i]] != Empty;
    return n;
}

// The value of the position with its en passant right: the capture may do better.
int probe_with_rights(Position& pos) {
    const bool five = men_on(pos) == 5;
    int best = probe_position(pos);
    if (pos.ep_target == NoSquare || best == EgbbNoInformation) return best;
    MoveList moves;
    movegen_legal(moves, pos);
    // With en passant captures alone, the stored value (a stalemate or a mate, as if the right
    // were not there) does not count.
    bool others = false;
    for (int i = 0; i < moves.count; ++i) others = others || !move_is_en_passant(moves.moves[i]);
    if (!others) best = -EgbbNoInformation;
    for (int i = 0; i < moves.count; ++i) {
        if (!move_is_en_passant(moves.moves[i])) continue;
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const int after = probe_position(pos);
        board_unmake_move(pos, moves.moves[i], undo);
        if (after == EgbbNoInformation) return after;
        // From five men the capture converts: only the result after it counts.
        const int once = EgbbConversionScore - EgbbPlyCost;
        const int v = !five ? score_before(after) : after == 0 ? 0 : after < 0 ? once : -once;
        best = std::max(best, v);
    }
    return best;
}

std::string score_text(int score, int side, bool five) {
    const char* mover = side == White ? "White" : "Black";
    if (score == EgbbNoInformation) return "no information";
    if (score == 0) return "draw";
    const int top = five ? EgbbConversionScore : EgbbMateScore;
    const int plies = (top - (score < 0 ? -score : score)) / EgbbPlyCost;
    if (five) {
        return std::string(mover) + (score > 0 ? " to move wins, " : " to move loses, ") + std::to_string(plies) +
               " plies to conversion";
    }
    return std::string(mover) + (score > 0 ? " to move mates in " : " to move is mated in ") +
           std::to_string(plies) + " plies";
}

// The value of a move of a five-men position by the tables: a capture or a promotion converts at
// once (only the result after it counts), any other move is worth its position one ply later.
int five_move_value(int child_score, bool converts) {
    if (child_score == EgbbNoInformation || !converts) return score_before(child_score);
    if (child_score == 0) return 0;
    const int once = EgbbConversionScore - EgbbPlyCost;
    return child_score < 0 ? once : -once;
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
    const int men = men_on(pos);
    const bool five = men == 5;
    std::printf("tables %d\nscore %d (%s)\n", loaded, score, score_text(score, pos.side, five).c_str());

    MoveList moves;
    movegen_legal(moves, pos);
    std::string best_moves, all_moves;
    int best = -EgbbNoInformation;
    std::vector<std::pair<std::string, int>> values;
    for (int i = 0; i < moves.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const int child = probe_with_rights(pos);
        const bool converts = men_on(pos) < men || move_is_promotion(moves.moves[i]);
        board_unmake_move(pos, moves.moves[i], undo);
        const int v = five ? five_move_value(child, converts) : score_before(child);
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

// Codes the five-men tables of FROM (of this format or the one before) again into TO, without
// generating them: for a change of the file format.
int run_reencode(const std::vector<std::string>& args) {
    if (args.size() < 2) return tool_usage("bitbase");
    std::string from = args[0], to = args[1];
    if (from.back() != '/') from += '/';
    if (to.back() != '/') to += '/';
    std::vector<int> ids;
    for (size_t i = 2; i < args.size(); ++i) {
        const int id = egbb_five_by_name(args[i].c_str());
        if (id < 0) {
            std::fprintf(stderr, "varnel-tool bitbase: %s is not a five-men material\n", args[i].c_str());
            return 1;
        }
        ids.push_back(id);
    }
    if (ids.empty()) {
        for (int id = 0; id < EgbbFiveCount; ++id) {
            if (egbb_regular_file(from + egbb_five_file_name(egbb_five_material(id)))) ids.push_back(id);
        }
    }
    const int threads = processors_available();
    std::error_code ignored;
    std::filesystem::create_directories(to, ignored);
    uint64_t before = 0, after = 0;
    // Captures and promotions are answered from FROM: its 3- and 4-men tables and the five-men
    // tables promotions lead to.
    egbb_library_load(from.c_str(), 256 << 20);
    for (const int id : ids) {
        const EgbbFiveMaterial& m = egbb_five_material(id);
        const std::string source = from + egbb_five_file_name(m);
        const auto start = Clock::now();
        std::vector<EgbbSymbol> symbols;
        int stored = EgbbFiveBothSides;
        bool ok = egbb_five_file_read(source, m, symbols, &stored) || egbb_five_legacy_read(source, m, symbols);
        if (ok && stored != EgbbFiveBothSides) ok = egbb_five_complete(id, stored, symbols, threads);
        if (!ok) {
            std::fprintf(stderr, "varnel-tool bitbase: %s is not a sound table\n", source.c_str());
            return 1;
        }
        egbb_five_mark_cannot_stand(m, symbols, threads);
        egbb_five_mark_conversions(m, symbols, threads);
        uint64_t bytes = 0;
        std::string error;
        const std::string target = to + egbb_five_file_name(m);
        if (!egbb_five_file_write(target, m, symbols, bytes, error, threads)) {
            std::fprintf(stderr, "varnel-tool bitbase: %s\n", error.c_str());
            return 1;
        }
        // The side the new file leaves out, worked out again from it, must be what it was.
        std::vector<EgbbSymbol> again;
        ok = egbb_five_file_read(target, m, again, &stored) && egbb_five_complete(id, stored, again, threads);
        uint64_t differ = 0;
        for (uint64_t n = 0; ok && n < symbols.size(); ++n) {
            const EgbbSymbol want = symbols[n] == EgbbFiveConvertsToWin    ? egbb_symbol_of_win(1)
                                    : symbols[n] == EgbbFiveConvertsToDraw ? EgbbSymbol{0}
                                                                           : symbols[n];
            differ += want != EgbbFiveDontCare && again[n] != want;
        }
        if (!ok || differ > 0) {
            std::fprintf(stderr, "varnel-tool bitbase: %s: %llu positions read back wrong\n", target.c_str(),
                         static_cast<unsigned long long>(differ));
            return 1;
        }
        const uint64_t old = std::filesystem::file_size(source, ignored);
        before += old;
        after += bytes;
        std::printf("%s: %llu -> %llu bytes (%.2f times smaller), %.1f s\n", m.name, static_cast<unsigned long long>(old),
                    static_cast<unsigned long long>(bytes), static_cast<double>(old) / static_cast<double>(std::max<uint64_t>(1, bytes)),
                    seconds_since(start));
        std::fflush(stdout);
    }
    std::printf("all: %llu -> %llu bytes\n", static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
    egbb_library_unload();
    return 0;
}

int run_bitbase(const std::vector<std::string>& args) {
    if (args.empty()) return tool_usage("bitbase");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "generate") return run_generate(rest);
    if (args[0] == "probe") return run_probe(rest);
    if (args[0] == "reencode") return run_reencode(rest);
    return tool_usage("bitbase");
}

const ToolCommand Command("bitbase", "bitbase generate DIR [MATERIAL ... | five] | bitbase probe DIR FEN | bitbase reencode FROM TO [MATERIAL ...]", run_bitbase);

}  // namespace
