// Mates checked by brute force with the engine's own move generator. Over the pipe: the engine's
// "score mate N" must equal the shortest forced mate, and its line must end in mate after 2N - 1
// plies. In the search: no node may claim a mate that brute force refutes, also where late moves
// were pruned.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/types.h"
#include "protocol/settings.h"
#include "protocol/report.h"
#include "protocol/uci.h"
#include "search/history.h"
#include "search/search.h"
#include "search/tt.h"
#include "search/thread.h"
#include "search/types.h"
#include "search_fixture.h"
#include "support.h"

namespace {

bool in_check(const Position& pos) {
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    return checkers.checker_count > 0;
}

// Whether the side to move mates in at most n moves against every defence.
bool forced_mate(Position& pos, int n) {
    MoveList moves;
    movegen_legal(moves, pos);
    for (int i = 0; i < moves.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        MoveList replies;
        movegen_legal(replies, pos);
        bool mates;
        if (replies.count == 0) {
            mates = in_check(pos);
        } else {
            mates = n > 1;
            for (int j = 0; j < replies.count && mates; ++j) {
                UndoRecord reply_undo;
                board_make_move(pos, replies.moves[j], reply_undo);
                mates = forced_mate(pos, n - 1);
                board_unmake_move(pos, replies.moves[j], reply_undo);
            }
        }
        board_unmake_move(pos, moves.moves[i], undo);
        if (mates) return true;
    }
    return false;
}

// Whether the side to move is mated within the given (even) number of plies whatever it does.
bool mated_within(Position& pos, int plies) {
    MoveList moves;
    movegen_legal(moves, pos);
    if (moves.count == 0) return in_check(pos);
    if (plies < 2) return false;
    for (int i = 0; i < moves.count; ++i) {
        UndoRecord undo;
        board_make_move(pos, moves.moves[i], undo);
        const bool mated = forced_mate(pos, plies / 2);
        board_unmake_move(pos, moves.moves[i], undo);
        if (!mated) return false;
    }
    return true;
}

// Plays the UCI moves; false when one of them is not legal.
bool play(Position& pos, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        MoveList list;
        movegen_legal(list, pos);
        Move move = NoMove;
        for (int i = 0; i < list.count; ++i) {
            if (move_text(list.moves[i]) == text) move = list.moves[i];
        }
        if (move == NoMove) return false;
        UndoRecord undo;
        board_make_move(pos, move, undo);
    }
    return true;
}

}  // namespace

TEST(Mate, ReportsTheShortestMateAndPlaysIt) {
    engine_init();
    const char* const fens[] = {
        "k7/8/1K6/8/8/8/8/7R w - - 0 1",
        "k7/8/8/2K5/8/8/8/7R w - - 0 1",
        "k7/8/8/3K4/8/8/8/7R w - - 0 1",
        "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",  // a queen sacrifice first
        "8/8/8/8/8/k7/8/K6Q w - - 0 1",
    };
    std::vector<int> distances;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        board_from_fen(pos, fen);
        int shortest = 1;
        while (shortest <= 4 && !forced_mate(pos, shortest)) ++shortest;
        ASSERT_LE(shortest, 4);
        distances.push_back(shortest);

        EngineProcess engine;
        engine.send(std::string("position fen ") + fen);
        engine.send("go depth 12");
        const std::string best = engine.wait_for_prefix("bestmove ", 60000);
        ASSERT_FALSE(best.empty());
        // The last iteration line before "bestmove" carries the final score and line.
        std::string last;
        for (const std::string& line : engine.lines()) {
            if (line.rfind("info multipv 1 ", 0) == 0) last = line;
        }
        EXPECT_NE(last.find(" score mate " + std::to_string(shortest) + " "), std::string::npos) << last;
        std::vector<std::string> pv;
        std::istringstream words(last.substr(last.find(" pv ") + 4));
        for (std::string word; words >> word;) pv.push_back(word);
        ASSERT_EQ(pv.size(), static_cast<size_t>(2 * shortest - 1)) << last;
        EXPECT_EQ(best.substr(9, pv[0].size()), pv[0]);
        ASSERT_TRUE(play(pos, pv)) << last;
        MoveList after;
        movegen_legal(after, pos);
        EXPECT_EQ(after.count, 0) << last;
        EXPECT_TRUE(in_check(pos)) << last;
    }
    // The set covers every distance from one to four.
    EXPECT_EQ(distances, (std::vector<int>{1, 2, 3, 3, 4}));
}

namespace {

// Defenders under a mating attack whose first moves in the picker's order are mated at once,
// while a later quiet move, one that pruning skips, escapes. The first is the one where the
// fault was seen: h8h7 escapes. The others follow a bishop move in a perft position.
const char* const Defenders[] = {
    "1B1r1k1r/p4p2/7p/nP1p4/3P4/P4QP1/1P5P/1R3RK1 b - - 0 1",
    "1k5r/pP3ppp/3p2b1/2N1n3/1QB1P3/P1B5/KP3P1P/7q b - - 0 1",
    "1k2B2r/pP3ppp/3p2b1/2N1n3/1Q2P3/P1B5/KP3P1P/7q b - - 0 1",
};

// Brute force beyond this many plies is too dear for a test; deeper claims are only counted.
constexpr int MaxCheckedPlies = 4;

// The search as "go" runs it, on thread 0 and without input.
class MateSearch : public ThreadZeroSearch {
protected:
    // Every late quiet move looks hopeless to history pruning.
    static void poor_history() {
        for (int i = 0; i < HistorySize; ++i) {
            search_threads[0].history.success[i] = 1;
            search_threads[0].history.tries[i] = 1000;
        }
    }

    // A fixed-depth search as "go depth" runs it; it leaves its table and history behind.
    static void search_to(const char* fen, int depth) {
        board_from_fen(search_shared.root_position, fen);
        search_clear();
        never_poll();
        search_shared.limits.depth_limited = true;
        search_shared.limits.depth_limit = depth;
        for (LineReport& report : search_shared.line_reports) report = LineReport{};
        movegen_legal(search_shared.root_list, search_shared.root_position);
        tt_new_search();
        search_read_settings();
        search_iterate(search_threads[0]);
    }
};

// A mate that a search result claims, in plies from the node.
struct Claim {
    bool mated;  // the side to move is mated (else it mates)
    int plies;
};

struct ClaimCount {
    int checked = 0;
    int refuted = 0;
    int too_deep = 0;
};

// Brute force on the claim; a refuted one is reported with the position's text.
void check_claim(Position& pos, const Claim& claim, const std::string& where, ClaimCount& count) {
    if (claim.plies > MaxCheckedPlies) {
        ++count.too_deep;
        return;
    }
    ++count.checked;
    const bool holds = claim.mated ? mated_within(pos, claim.plies) : forced_mate(pos, (claim.plies + 1) / 2);
    if (!holds) {
        ++count.refuted;
        ADD_FAILURE() << where << (claim.mated ? ": mated" : ": mates") << " within " << claim.plies
                      << " plies claimed, refuted by brute force";
    }
}

// The claim of a value returned for the window (alpha, alpha + 1) at the height: only a fail
// low (an upper bound) in the mated band claims a mate.
bool claim_of_value(int value, int alpha, int height, Claim& claim) {
    if (value > alpha || value >= -ValueMateBound) return false;
    claim = {true, value + ValueMate - height};
    return true;
}

// The claim of the table entry of the key: an upper bound in the mated band, or a lower bound
// in the mating band (the stored value counts from the node).
bool claim_of_entry(std::uint64_t key, Claim& claim) {
    const TtProbe probe = tt_probe(key, 0);
    if (!probe.found) return false;
    if ((probe.flags & TtUpper) && probe.stored_value < -ValueMateBound) {
        claim = {true, probe.stored_value + ValueMate};
        return true;
    }
    if ((probe.flags & TtLower) && probe.stored_value > ValueMateBound) {
        claim = {false, ValueMate - probe.stored_value};
        return true;
    }
    return false;
}

// Positions of a searched tree, reached by seeded random walks from the root, each step to a
// child that the table knows (so a node the search visited).
std::vector<Position> tree_sample(const Position& root, int walks, int max_plies) {
    std::vector<Position> nodes;
    std::set<PositionKey> seen;
    std::uint32_t seed = 2024;
    for (int w = 0; w < walks; ++w) {
        Position pos = root;
        for (int ply = 0; ply < max_plies; ++ply) {
            if (seen.insert(pos.key).second) nodes.push_back(pos);
            MoveList moves;
            movegen_legal(moves, pos);
            std::vector<Move> known;
            for (int i = 0; i < moves.count; ++i) {
                UndoRecord undo;
                board_make_move(pos, moves.moves[i], undo);
                if (tt_probe(pos.key, 0).found) known.push_back(moves.moves[i]);
                board_unmake_move(pos, moves.moves[i], undo);
            }
            if (known.empty()) break;
            seed = seed * 1664525u + 1013904223u;
            UndoRecord undo;
            board_make_move(pos, known[(seed >> 8) % known.size()], undo);
        }
    }
    return nodes;
}

}  // namespace

// The defender's node at depth 1 where the late quiet moves are pruned: its first moves are all
// mated, the escape is among the pruned. It must neither return nor store a mate it never proved.
TEST_F(MateSearch, PrunedNodeClaimsNoMateItDidNotProve) {
    const int height = 3;
    // Windows from deep in the mated band (the parent looks for a quick mate) to none.
    const int alphas[] = {-ValueMate + height + 3, -ValueMate + height + 5, -ValueMateBound - 1, -ValueMateBound,
                          -4000, 0};
    ClaimCount count;
    for (const char* fen : Defenders) {
        Position pos;
        board_from_fen(pos, fen);
        ASSERT_FALSE(mated_within(pos, 2)) << fen;
        for (int depth : {1, 2}) {
            for (int alpha : alphas) {
                const std::string where =
                    std::string(fen) + " depth " + std::to_string(depth) + " alpha " + std::to_string(alpha);
                tt_clear();
                history_clear(search_threads[0]);
                poor_history();
                SearchMove pv[PvBufferSize];
                const int value = search_full(pos, alpha, alpha + 1, depth, height, pv, NodeAll, false, search_threads[0]);
                Claim claim;
                if (claim_of_value(value, alpha, height, claim)) check_claim(pos, claim, where + " returned", count);
                if (claim_of_entry(pos.key, claim)) check_claim(pos, claim, where + " stored", count);
            }
        }
    }
    EXPECT_EQ(count.refuted, 0);
}

// Across whole searches: at nodes of the searched tree, with the history the search left, the
// shallow non-PV searches that look for a quick mate claim only mates brute force confirms.
TEST_F(MateSearch, SearchedNodesClaimOnlyTrueMates) {
    const char* const fens[] = {
        "1B1r1k1r/p4p2/7p/nP1p4/3P4/P4QP1/1P5P/1R3RK1 b - - 0 1",
        "r5k1/5ppp/8/8/8/8/Q4PPP/3R2K1 b - - 0 1",
        "2r3k1/5ppp/8/8/2q5/8/1Q3PPP/3R2K1 b - - 0 1",
        "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    };
    const int height = 4;
    ClaimCount count;
    int nodes = 0;
    for (const char* fen : fens) {
        tt_clear();
        search_to(fen, 9);
        Position root;
        board_from_fen(root, fen);
        int index = 0;
        for (Position pos : tree_sample(root, 150, 12)) {
            ++nodes;
            const std::string where = std::string(fen) + " node " + std::to_string(index++);
            for (int depth : {1, 2, 3}) {
                for (int plies : {1, 3}) {
                    SearchMove pv[PvBufferSize];
                    const int alpha = -ValueMate + height + plies;
                    const int value = search_full(pos, alpha, alpha + 1, depth, height, pv, NodeAll, false, search_threads[0]);
                    Claim claim;
                    if (claim_of_value(value, alpha, height, claim)) check_claim(pos, claim, where, count);
                }
            }
        }
    }
    std::printf("[ figures  ] %d tree nodes, %d mate claims checked, %d refuted, %d too deep to check\n", nodes,
                count.checked, count.refuted, count.too_deep);
    EXPECT_GT(count.checked, 20);
    EXPECT_EQ(count.refuted, 0);
}
