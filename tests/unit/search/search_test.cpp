// The searches: mates and tactics found at low depth, quiescence, node-level rules, the root
// driver's lines, its determinism and the abort.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "protocol/bitbase.h"
#include "protocol/option.h"
#include "protocol/settings.h"
#include "protocol/report.h"
#include "protocol/uci.h"
#include "search/history.h"
#include "search/lines.h"
#include "search/search.h"
#include "search/tbline.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"
#include "search_fixture.h"
#include "support.h"

namespace {

struct Result {
    Move move;
    int value;
    int depth;
    std::uint64_t nodes;
};

class Search : public ThreadZeroSearch {
protected:
    void set(const char* fen) { board_from_fen(pos, fen); }
    Move move(const char* text) { return move_from_uci(text, pos); }
    static std::string text(Move m) {
        char buffer[8];
        move_to_uci(m, buffer, sizeof buffer);
        return buffer;
    }

    // A fixed-depth search of the position as "go depth" runs it, thread 0 only.
    Result search_to(const char* fen, int depth, int lines = 1) {
        board_from_fen(search_shared.root_position, fen);
        search_clear();
        never_poll();
        search_shared.limits.depth_limited = true;
        search_shared.limits.depth_limit = depth;
        movegen_legal(search_shared.root_list, search_shared.root_position);
        search_shared.limits.multipv = std::min(lines, search_shared.root_list.count) - 1;
        lines_clear(search_shared.limits.multipv + 1, search_shared.limits.multipv + 1);
        tt_new_search();
        search_read_settings();
        search_iterate(search_threads[0]);
        const BestLine& line = search_threads[0].best_lines[0];
        return {line.move, line.value, line.depth, search_threads[0].current.nodes.load()};
    }

    int quiesce(int alpha, int beta, int check_limit, SearchMove* pv) {
        return search_quiesce(pos, alpha, beta, 0, 0, pv, check_limit, search_threads[0]);
    }

    Position pos;
};

}  // namespace

// ----- Mates and tactics ----------------------------------------------------------------------

TEST_F(Search, FindsMates) {
    struct Case {
        const char* fen;
        int depth;
        const char* move;  // nullptr when several moves mate as fast
        int value;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, "a1a8", ValueMate - 1},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 4, nullptr, ValueMate - 3},
        {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 2, "a8a1", ValueMate - 1},
        {"6k1/8/8/8/8/1r6/r7/7K w - - 0 1", 2, "h1g1", -ValueMate + 2},  // mated next move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const Result r = search_to(c.fen, c.depth);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.depth, c.depth);
        if (c.move) {
            EXPECT_EQ(text(r.move), c.move);
        }
    }
}

TEST_F(Search, FindsAKnightFork) {
    const Result r = search_to("r3k3/8/8/1N6/8/8/6P1/4K3 w - - 0 1", 4);
    EXPECT_EQ(text(r.move), "b5c7");
    EXPECT_GT(r.value, 0);  // a rook up for a knight down
}

TEST_F(Search, TakesTheHangingQueenNotThePoisonedPawn) {
    const Result r = search_to("4k3/8/2p5/1p1q4/8/2N5/8/3RK3 w - - 0 1", 3);
    EXPECT_EQ(text(r.move), "c3d5");
}

// ----- Quiescence -----------------------------------------------------------------------------

TEST_F(Search, QuiescenceTakesAHangingPieceAndLeavesAGuardedOne) {
    SearchMove pv[PvBufferSize];
    set("4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1");
    const int stand_pat = eval_position(pos, -ValueMate, ValueMate, search_threads[0].eval);
    const int value = quiesce(-ValueMate, ValueMate, 1, pv);
    EXPECT_EQ(text(pv[0]), "d1d5");
    EXPECT_GT(value, stand_pat + 300);

    set("4k3/8/4p3/3r4/8/8/8/3QK3 w - - 0 1");
    const int guarded_pat = eval_position(pos, -ValueMate, ValueMate, search_threads[0].eval);
    EXPECT_EQ(quiesce(-ValueMate, ValueMate, 1, pv), guarded_pat);
    EXPECT_EQ(pv[0], NoMove);
}

TEST_F(Search, QuiescenceStandPatAtOrAboveBetaIsReturnedUnchanged) {
    SearchMove pv[PvBufferSize];
    set("4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1");
    const int stand_pat = eval_position(pos, -ValueMate, ValueMate, search_threads[0].eval);
    EXPECT_EQ(quiesce(stand_pat - 500, stand_pat - 400, 1, pv), stand_pat);
}

TEST_F(Search, QuiescenceSeesAMateByAQuietCheckOnlyWhenChecksAreOn) {
    SearchMove pv[PvBufferSize];
    set("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(quiesce(-ValueMate, ValueMate, 0, pv), ValueMate - 1);
    EXPECT_EQ(text(pv[0]), "a1a8");
    const int stand_pat = eval_position(pos, -ValueMate, ValueMate, search_threads[0].eval);
    EXPECT_EQ(quiesce(-ValueMate, ValueMate, 1, pv), stand_pat);
}

TEST_F(Search, QuiescenceInCheckWithoutEvasionIsMatedAtItsHeight) {
    SearchMove pv[PvBufferSize];
    set("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(search_quiesce(pos, -ValueMate, ValueMate, 0, 7, pv, 1, search_threads[0]), -ValueMate + 7);
}

TEST_F(Search, CorneredBareKingWithoutMovesIsStalemate) {
    SearchMove pv[PvBufferSize];
    set("7k/5Q2/8/8/8/8/8/K7 b - - 0 1");
    EXPECT_EQ(quiesce(-ValueMate, ValueMate, 1, pv), 0);
    EXPECT_EQ(search_full(pos, -ValueMate, ValueMate, 3, 1, pv, NodePV, false, search_threads[0]), 0);
}

TEST_F(Search, DeltaPruningSkipsSmallCapturesFarBelowAlphaAtNullWindows) {
    SearchMove pv[PvBufferSize];
    // White is a queen down; winning the knight cannot make up for it.
    set("4k2q/8/8/3n4/8/1B6/8/1K6 w - - 0 1");
    const int stand_pat = eval_position(pos, -ValueMate, ValueMate, search_threads[0].eval);
    const int alpha = stand_pat + 400;
    const int got = quiesce(alpha, alpha + 1, 1, pv);
    EXPECT_EQ(got, stand_pat + 325 + search_shared.settings.delta_margin);
    EXPECT_EQ(pv[0], NoMove);
    // An open window searches it.
    quiesce(alpha, alpha + 50, 1, pv);
    EXPECT_EQ(text(pv[0]), "b3d5");
}

// ----- Node rules -----------------------------------------------------------------------------

TEST_F(Search, MateAndStalemateScoresAreNotStored) {
    SearchMove pv[PvBufferSize];
    struct Case {
        const char* fen;
        int value_at_height_3;
    } cases[] = {
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -ValueMate + 3},
        {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        set(c.fen);
        EXPECT_EQ(search_full(pos, -ValueMate, ValueMate, 4, 3, pv, NodeAll, false, search_threads[0]), c.value_at_height_3);
        EXPECT_FALSE(tt_probe(pos.key, 3).found);
    }
}

TEST_F(Search, TableCutoffsFollowDepthBoundAndNodeType) {
    struct Case {
        const char* what;
        int stored_depth;
        int value;
        int flags;
        int node_type;
        int alpha;  // the search window is (alpha, alpha + 1)
        bool cut;
    } cases[] = {
        {"exact, deep enough", 5, 40, BoundExact, NodeCut, 0, true},
        {"exact, but a PV node", 5, 40, BoundExact, NodePV, 0, false},
        {"exact, too shallow", 3, 40, BoundExact, NodeCut, 0, false},
        {"shallow mate lower bound", 3, ValueMate - 10, BoundLower, NodeAll, 100, true},
        {"shallow capped null-move bound", 3, ValueMateBound, BoundLower, NodeAll, 100, false},
        {"shallow mated upper bound", 3, -ValueMate + 10, BoundUpper, NodeCut, -100, true},
        {"upper bound below alpha", 5, -50, BoundUpper, NodeCut, 0, true},
        {"upper bound above alpha", 5, 50, BoundUpper, NodeCut, 0, false},
        {"lower bound above beta", 6, 50, BoundLower, NodeAll, 0, true},
    };
    SearchMove pv[PvBufferSize];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tt_clear();
        set("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        // A window that yields the wanted bound flags when the value is stored.
        const int old_alpha = c.flags & BoundLower ? c.value - 1 : c.value;
        const int beta = c.flags & BoundUpper ? c.value + 1 : c.value;
        tt_store(pos.key, NoMove, c.stored_depth, c.value, old_alpha, beta, 2);
        ASSERT_EQ(tt_probe(pos.key, 2).flags, c.flags);
        search_threads[0].current.nodes.store(0);
        const int value = search_full(pos, c.alpha, c.alpha + 1, 5, 2, pv, c.node_type, false, search_threads[0]);
        const std::uint64_t nodes = search_threads[0].current.nodes.load();
        if (c.cut) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(nodes, 1u);
        } else {
            EXPECT_GT(nodes, 1u);
        }
    }
}

// After a pass Black must step into a mate, so the null move "proves" a mate: without
// verification the cut-off is capped below the mate scores; with it a real move is searched.
TEST_F(Search, NullMoveCutoffIsCappedOrVerified) {
    SearchMove pv[PvBufferSize];
    struct Case {
        const char* verification;
        bool capped;
    } cases[] = {{"Never", true}, {"Always", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verification);
        ASSERT_TRUE(option_store("Verification Search", c.verification));
        search_read_settings();
        tt_clear();
        set("k7/8/1K6/8/8/8/8/7R w - - 0 1");
        // Only a mate reaches beta: the pass is searched with a window at the mate bound.
        const int value = search_full(pos, ValueMateBound - 1, ValueMateBound, 6, 2, pv, NodeCut, false, search_threads[0]);
        const TtProbe stored = tt_probe(pos.key, 2);
        ASSERT_TRUE(stored.found);
        EXPECT_EQ(stored.depth, 6);
        EXPECT_EQ(stored.flags, BoundLower);
        if (c.capped) {
            EXPECT_EQ(value, ValueMateBound);
            EXPECT_EQ(stored.value, ValueMateBound);
            EXPECT_EQ(stored.move, NoMove);
            EXPECT_EQ(pv[0], NoMove);
        } else {
            EXPECT_EQ(value, ValueMate - 3);  // the verification finds Rh8 mate
            EXPECT_EQ(text(stored.move), "h1h8");
            EXPECT_EQ(pv[0], stored.move);
        }
    }
    ASSERT_TRUE(option_store("Verification Search", "Always"));
}

// The stand-in library answers 100 x the first man's code + its square: a rook on a1 gives 300.
// Up to four men every node is probed, in the quiescence search too; five men only near the
// horizon or right after a capture or a pawn move; never with an en passant or castling right.
TEST_F(Search, BitbasesAreProbedByTheRuleOfTheirSize) {
    bitbase_loaded = bitbase_load(VARNEL_FAKE_EGBB_FULL, 16 << 20);
    ASSERT_TRUE(bitbase_loaded);
    search_shared.bitbase_probe = bitbase_probe;  // as the search start hands it down
    search_threads[0].current.depth = 9;  // five men are probed from height 2 x 9 / 3 = 6 on
    struct Case {
        const char* fen;
        const char* move;  // made first, so that the node follows it
        int height;
        bool probed;
        int answer;        // the stand-in's answer for the position
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", nullptr, 1, true, 300},       // three men: any height
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", nullptr, 5, true, 300},
        {"4k3/8/8/8/8/8/1n6/R3K3 b - - 0 1", "b2d1", 2, true, 300},      // four men after a quiet move
        {"4k3/8/8/8/8/8/1n6/R3K1N1 b - - 0 1", "b2d1", 2, false, 300},   // five men after a quiet move
        {"4k3/p7/8/8/8/8/8/R2nK1N1 w - - 0 1", "e1d1", 2, true, 300},    // five men after a capture
        {"4k3/2p5/8/8/8/8/8/RN2K3 b - - 0 1", "c7c6", 2, true, 300},     // five men after a pawn move
        {"4k3/2p5/8/8/8/8/8/RN2K3 w - - 0 1", nullptr, 5, false, 300},   // five men above the horizon
        {"4k3/2p5/8/8/8/8/8/RN2K3 w - - 0 1", nullptr, 6, true, 300},    // and at it
        {"4k3/2pp4/8/8/8/8/8/RN2K3 w - - 0 1", nullptr, 8, false, 300},  // six men
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", nullptr, 6, false, 300},      // a castling right
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", 2, false, 628},    // Black may take en passant
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e3", 2, true, 620},     // a single step leaves none
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", 2, true, 628},       // no pawn to take it
    };
    SearchMove pv[PvBufferSize];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + (c.move ? std::string(" ") + c.move : "") + " at height " +
                     std::to_string(c.height));
        tt_clear();
        set(c.fen);
        if (c.move) {
            UndoRecord undo;
            board_make_move(pos, move(c.move), undo);
        }
        search_threads[0].current.nodes.store(0);
        search_threads[0].current.tb_hits.store(0);
        const int value = search_full(pos, -ValueMate, ValueMate, 2, c.height, pv, NodePV, false, search_threads[0]);
        const std::uint64_t nodes = search_threads[0].current.nodes.load();
        if (c.probed) {
            EXPECT_EQ(nodes, 1u);
            EXPECT_EQ(value, c.answer);
            EXPECT_EQ(search_threads[0].current.tb_hits.load(), 1u);  // the probe that answered
        } else {
            EXPECT_GT(nodes, 1u);
            EXPECT_NE(value, c.answer);
        }
        // The quiescence search probes the smallest endings alone.
        search_threads[0].current.nodes.store(0);
        search_threads[0].current.tb_hits.store(0);
        const int quiet = search_quiesce(pos, -ValueMate, ValueMate, 0, c.height, pv, 0, search_threads[0]);
        if (c.probed && pos.men_count <= 4) {
            EXPECT_EQ(search_threads[0].current.nodes.load(), 1u);
            EXPECT_EQ(quiet, c.answer);
            EXPECT_EQ(search_threads[0].current.tb_hits.load(), 1u);
        } else {
            EXPECT_NE(quiet, c.answer);
        }
    }
    bitbase_loaded = false;
    search_shared.bitbase_probe = nullptr;
    bitbase_load("/nonexistent/", 16 << 20);
}

namespace {

int mate_table_probes = 0;

// A distance-to-mate table that finds every position won in one ply for the side to move.
bool mate_in_one_everywhere(const Position&, int& score) {
    ++mate_table_probes;
    score = TableMateScore - TablePlyCost;
    return true;
}

}  // namespace

// The probes that carry a reported mate line on are the report's, not the search's: "tbhits"
// does not count them.
TEST_F(Search, ProbesThatExtendAMateLineAreNotTableHits) {
    search_clear();
    board_from_fen(search_shared.root_position, "8/8/8/4k3/8/8/8/3QK3 w - - 0 1");
    search_shared.bitbase_probe = mate_in_one_everywhere;
    mate_table_probes = 0;
    BestLine line{};
    line.value = TableMateScore - TablePlyCost;
    tbline_extend(line);
    search_shared.bitbase_probe = nullptr;
    // The end of the line and each of its children were asked; no child keeps the distance.
    EXPECT_GT(mate_table_probes, 1);
    EXPECT_EQ(line.pv[0], NoMove);
    EXPECT_EQ(search_total_tb_hits(), 0u);
    EXPECT_EQ(search_threads[0].current.tb_hits.load(), 0u);
}

namespace {

int counted_probes = 0;
int counted_polls = 0;

// A table that knows nothing: the search goes on as without one, but asks at every node it may.
bool table_of_nothing(const Position&, int&) {
    ++counted_probes;
    return false;
}

void count_poll(SearchThread&) { ++counted_polls; }

}  // namespace

// A probe may decode a table block, which takes as long as a hundred nodes: the polls, and with
// them the clock, must come by probes as well as by nodes, or a search among few men overruns
// its time by tens of milliseconds.
TEST_F(Search, TableProbesBringThePollNearer) {
    ThreadControl& control = search_threads[0].control;
    const SearchMainPoll saved = search_main_poll;
    search_main_poll = count_poll;
    search_shared.bitbase_probe = table_of_nothing;
    counted_probes = counted_polls = 0;
    board_from_fen(search_shared.root_position, "8/8/3k4/8/3r4/8/3QK3/8 w - - 0 1");  // four men: every node asks
    search_clear();
    control.poll_interval = PollInterval;
    control.poll_countdown = PollInterval;
    search_shared.limits.depth_limited = true;
    search_shared.limits.depth_limit = 9;
    movegen_legal(search_shared.root_list, search_shared.root_position);
    search_shared.limits.multipv = 0;
    lines_clear(1, 1);
    tt_new_search();
    search_read_settings();
    search_iterate(search_threads[0]);
    search_shared.bitbase_probe = nullptr;
    search_main_poll = saved;
    const std::uint64_t nodes = search_threads[0].current.nodes.load();
    ASSERT_GT(counted_probes, 20 * PollInterval / ProbePollCost) << "too small a search to tell";
    // By nodes alone there would be about nodes / PollInterval polls; each probe counts too.
    EXPECT_GT(counted_polls, static_cast<int>(nodes / PollInterval) + counted_probes / (2 * ProbePollCost));
    // At most one poll a node, however close the probes come.
    control.poll_countdown = 3;
    search_shared.bitbase_probe = table_of_nothing;
    int value = 0;
    EXPECT_FALSE(search_node_bitbase_value(search_shared.root_position, 1, value, search_threads[0]));
    search_shared.bitbase_probe = nullptr;
    EXPECT_EQ(control.poll_countdown, 1);
}

TEST_F(Search, FiftyMoveDrawUnlessTheLastMoveMated) {
    SearchMove pv[PvBufferSize];
    set("k7/1Q6/1K6/8/8/8/8/8 b - - 100 80");
    EXPECT_EQ(search_full(pos, -ValueMate, ValueMate, 2, 1, pv, NodePV, false, search_threads[0]), -ValueMate + 1);
    set("k7/8/1K6/8/8/8/1Q6/8 b - - 100 80");
    EXPECT_EQ(search_full(pos, -ValueMate, ValueMate, 2, 1, pv, NodePV, false, search_threads[0]), 0);
}

TEST_F(Search, RepetitionIsADraw) {
    SearchMove pv[PvBufferSize];
    set(StartFen);
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
        UndoRecord undo;
        board_make_move(pos, move(m), undo);
    }
    EXPECT_EQ(search_full(pos, -ValueMate, ValueMate, 3, 4, pv, NodePV, false, search_threads[0]), 0);
    EXPECT_EQ(search_quiesce(pos, -ValueMate, ValueMate, 0, 4, pv, 0, search_threads[0]), 0);
}

TEST_F(Search, MateDistancePruningClosesHopelessWindows) {
    set(StartFen);
    int alpha = ValueMate - 10;
    int beta = ValueMate;
    int value = 0;
    // At height 12 nothing better than mate in 11 plies is possible: 30000 - 13 < alpha.
    EXPECT_TRUE(search_mate_distance_prune(pos, 12, alpha, beta, value));
    EXPECT_EQ(value, ValueMate - 13);
    alpha = -100;
    beta = 100;
    EXPECT_FALSE(search_mate_distance_prune(pos, 12, alpha, beta, value));
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
}

TEST_F(Search, NewDepthExtensions) {
    struct Case {
        const char* fen;
        const char* move;
        bool single_reply;
        bool in_pv;
        bool extended;
        int expected;  // child depth from 5
        bool capture_extension;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", false, true, false, 4, false},   // quiet
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", true, false, false, 5, false},   // single reply
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, false, false, 5, false},  // safe check
        {"7k/8/2q5/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, false, false, 4, false}, // check losing the rook
        {"7k/8/2q5/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, true, false, 5, false},  // ... on the PV
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", false, true, false, 5, false},   // passed push
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", false, false, false, 4, false},  // ... off the PV
        {"4k3/1p6/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", false, true, false, 4, false}, // not passed
        {"4k3/4p3/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", false, true, false, 5, true},  // capture
        {"4k3/4p3/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", false, true, true, 4, false},  // not twice
        {"4k3/4p3/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", false, false, false, 4, false},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", false, true, true, 5, false},  // into a pawn ending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        set(c.fen);
        bool capture_extension = !c.capture_extension;
        EXPECT_EQ(search_new_depth(5, move(c.move), pos, c.single_reply, c.in_pv, c.extended, capture_extension),
                  c.expected);
        EXPECT_EQ(capture_extension, c.capture_extension);
    }
}

TEST_F(Search, PassedPushSeesOwnAndEnemyPawnsAhead) {
    struct Case {
        const char* fen;
        const char* move;
        bool passed;
    } cases[] = {
        {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", true},
        {"4k3/1p6/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", false},   // enemy pawn on the next file
        {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a2a3", false},   // still ahead of a3
        {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a2a4", true},    // level with a4 is not in front
        {"4k3/8/8/8/8/1p6/P7/4K3 w - - 0 1", "a2a4", true},    // b3 is behind a4
        {"4k3/8/P7/8/8/8/P7/4K3 w - - 0 1", "a2a3", false},    // own pawn in front
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1q", true},     // Black reads the board mirrored
        {"4k3/8/8/8/8/8/p5P1/4K3 b - - 0 1", "a2a1q", true},
        {"4k3/8/8/8/8/1P6/p7/4K3 b - - 0 1", "a2a1q", true},   // b3 is behind a1 for Black
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", false},     // not a pawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        set(c.fen);
        EXPECT_EQ(search_is_passed_push(pos, move(c.move)), c.passed);
    }
}

// ----- Root driver ----------------------------------------------------------------------------

TEST_F(Search, FixedDepthSearchIsDeterministic) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const Result first = search_to(fen, 5);
    tt_clear();
    const Result second = search_to(fen, 5);
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.move, second.move);
    EXPECT_EQ(first.value, second.value);
    EXPECT_EQ(first.depth, 5);
    EXPECT_GT(first.nodes, 1000u);
}

TEST_F(Search, RootListStartsWithTheBestMove) {
    search_to("r3k3/8/8/1N6/8/8/6P1/4K3 w - - 0 1", 1);
    const MoveList& list = search_threads[0].root.list;
    ASSERT_GE(list.count, 2);
    EXPECT_EQ(list.moves[0], search_threads[0].best_lines[0].move);
    // At depth 1 every move has its exact value, so the list is in value order.
    for (int i = 1; i < list.count; ++i) EXPECT_GE(list.scores[i - 1], list.scores[i]);
    EXPECT_EQ(list.scores[0], search_threads[0].best_lines[0].value);
}

namespace {

// Runs the search with standard output captured and returns its lines.
std::vector<std::string> captured_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

bool is_number(const std::string& word) {
    size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
    }
    return true;
}

struct ReportedLine {
    int number;
    int depth;
    std::string score_kind;
    int score;
    std::string first_move;
};

// "info multipv N depth D seldepth S score cp|mate V [lowerbound|upperbound] time T nodes N nps X pv ..."
bool parse_multipv(const std::string& line, ReportedLine& out) {
    const std::vector<std::string> w = tokens(line);
    if (w.size() < 17 || w[0] != "info" || w[1] != "multipv" || w[3] != "depth" || w[5] != "seldepth" ||
        w[7] != "score" || (w[8] != "cp" && w[8] != "mate")) {
        return false;
    }
    size_t i = 10;
    if (w[i] == "lowerbound" || w[i] == "upperbound") ++i;
    if (w.size() < i + 8 || w[i] != "time" || w[i + 2] != "nodes" || w[i + 4] != "nps" || w[i + 6] != "pv") {
        return false;
    }
    for (size_t n : {size_t{2}, size_t{4}, size_t{6}, size_t{9}, i + 1, i + 3, i + 5}) {
        if (!is_number(w[n])) return false;
    }
    out = {std::stoi(w[2]), std::stoi(w[4]), w[8], std::stoi(w[9]), w[i + 7]};
    return true;
}

// "info depth D seldepth S time T nodes N nps X tbhits H": returns D, or -1.
int parse_iteration(const std::string& line) {
    const std::vector<std::string> w = tokens(line);
    if (w.size() != 13 || w[0] != "info" || w[1] != "depth" || w[3] != "seldepth" || w[5] != "time" ||
        w[7] != "nodes" || w[9] != "nps" || w[11] != "tbhits") {
        return -1;
    }
    for (int n : {2, 4, 6, 8, 10, 12}) {
        if (!is_number(w[n])) return -1;
    }
    return std::stoi(w[2]);
}

}  // namespace

TEST_F(Search, MultipvPrintsSortedLinesHeadedByTheBestMoveAtEveryDepth) {
    search_shared.quiet = false;
    testing::internal::CaptureStdout();
    const Result r = search_to("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 3);
    const std::vector<std::string> lines = captured_lines(testing::internal::GetCapturedStdout());

    // The multipv lines printed since the last iteration line, per depth.
    std::vector<ReportedLine> group;
    int depths_seen = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        ReportedLine reported;
        const int depth = parse_iteration(line);
        if (depth >= 2) {
            ASSERT_GE(group.size(), 3u);
            // The last three printed lines are the complete set of this depth.
            const size_t base = group.size() - 3;
            for (int j = 0; j < 3; ++j) {
                const ReportedLine& g = group[base + j];
                EXPECT_EQ(g.number, j + 1);
                EXPECT_EQ(g.depth, depth);
                EXPECT_EQ(g.score_kind, "cp");
                if (j > 0) {
                    EXPECT_GE(group[base + j - 1].score, g.score);
                }
            }
            EXPECT_NE(group[base].first_move, group[base + 1].first_move);
            EXPECT_NE(group[base].first_move, group[base + 2].first_move);
            EXPECT_NE(group[base + 1].first_move, group[base + 2].first_move);
            if (depth == 4) {
                EXPECT_EQ(group[base].first_move, text(r.move));
            }
            ++depths_seen;
            group.clear();
        } else if (depth == 1) {
            EXPECT_EQ(group.size(), 3u);  // depth 1: printed once, after its last line
            group.clear();
        } else if (parse_multipv(line, reported)) {
            group.push_back(reported);
        } else if (line.rfind("info multipv", 0) == 0) {
            ADD_FAILURE() << "malformed";
        }
    }
    EXPECT_EQ(depths_seen, 3);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info depth 4"), lines.end());
}

TEST_F(Search, MateIsReportedInMoves) {
    search_shared.quiet = false;
    testing::internal::CaptureStdout();
    search_to("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("info multipv 1 depth 3 seldepth"), std::string::npos);
    EXPECT_NE(out.find("score mate 1 time"), std::string::npos) << out;
    EXPECT_EQ(out.find("score cp 29999"), std::string::npos);
}

// "stop" seen at a poll ends even the first line of depth 1. The move to play is then the best
// root move completed so far or, before any is complete, the first of the ordered list.
TEST_F(Search, StopDuringTheFirstLineOfDepthOneKeepsALegalMove) {
    int before_any = 0;
    int after_some = 0;
    for (const char* fen : {StartFen, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
                            "QQQQQQQQ/Q3K3/8/8/8/8/q3k3/qqqqqqqq w - - 0 1"}) {
        for (int interval : {1, 2, 5, 20, 200, 3000}) {
            SCOPED_TRACE(std::string(fen) + " every " + std::to_string(interval));
            board_from_fen(search_shared.root_position, fen);
            search_clear();
            movegen_legal(search_shared.root_list, search_shared.root_position);
            search_threads[0].control.poll_interval = interval;
            search_threads[0].control.poll_countdown = interval;
            search_threads[0].control.stop.store(true);
            tt_new_search();
            search_iterate(search_threads[0]);

            const RootState& root = search_threads[0].root;
            const BestLine& line = search_threads[0].best_lines[0];
            ASSERT_GT(root.list.count, 0);
            EXPECT_EQ(root.depth, 1);
            if (search_threads[0].control.may_abort) {
                // No poll came before depth 1 was complete: the driver stopped after it.
                EXPECT_EQ(line.depth, 1);
                EXPECT_EQ(line.move, root.list.moves[0]);
            } else if (root.move_pos == 0) {
                ++before_any;
                EXPECT_EQ(line.move, root.list.moves[0]);
                EXPECT_EQ(line.depth, 0);
            } else {
                ++after_some;
                EXPECT_EQ(line.depth, 1);
                bool completed = false;
                for (int i = 0; i < root.move_pos; ++i) completed = completed || root.list.moves[i] == line.move;
                EXPECT_TRUE(completed) << text(line.move);
            }
            EXPECT_EQ(line.pv[0], line.move);
            bool legal = false;
            const MoveList& list = search_shared.root_list;
            for (int i = 0; i < list.count; ++i) legal = legal || list.moves[i] == line.move;
            EXPECT_TRUE(legal) << text(line.move);
        }
    }
    // The table of intervals reaches both cases.
    EXPECT_GT(before_any, 0);
    EXPECT_GT(after_some, 0);
}

// Without a poll the driver sees the stop flag only after the first line.
TEST_F(Search, StopBeforeTheSearchStillFinishesTheFirstLineOfDepthOne) {
    board_from_fen(search_shared.root_position, StartFen);
    search_clear();
    never_poll();
    movegen_legal(search_shared.root_list, search_shared.root_position);
    tt_new_search();
    search_threads[0].control.stop.store(true);
    search_iterate(search_threads[0]);
    EXPECT_EQ(search_threads[0].best_lines[0].depth, 1);
    EXPECT_NE(search_threads[0].best_lines[0].move, NoMove);
}

// An abort thrown by the poll lands in search_iterate at once: the node count stops exactly at
// the poll that threw, and the finished lines stay.
TEST_F(Search, AbortLeavesTheTreeAtThePoll) {
    // The poll looks at standard input: give it an empty pipe so that it finds no command.
    StdinPipe input;

    board_from_fen(search_shared.root_position, StartFen);
    search_clear();
    movegen_legal(search_shared.root_list, search_shared.root_position);
    constexpr int Interval = 1000;
    search_threads[0].control.poll_interval = Interval;
    search_threads[0].control.poll_countdown = Interval;
    search_shared.limits.node_limited = true;
    search_shared.limits.node_limit = 30000;
    tt_new_search();
    search_read_settings();
    search_iterate(search_threads[0]);

    const std::uint64_t nodes = search_threads[0].current.nodes.load();
    EXPECT_GE(nodes, 30000u);
    EXPECT_EQ(nodes % Interval, 0u);
    const BestLine& line = search_threads[0].best_lines[0];
    EXPECT_GE(line.depth, 1);
    EXPECT_LT(line.depth, MaxIterationDepth);
    bool legal = false;
    const MoveList& list = search_shared.root_list;
    for (int i = 0; i < list.count; ++i) legal = legal || list.moves[i] == line.move;
    EXPECT_TRUE(legal);
}

namespace {

// What the root search does when a line gets a new best move, without searching.
void report_line(int k, Move move, int value, int depth) {
    search_threads[0].current.multipv = k;
    search_threads[0].best_lines[k] = one_move_line(move, value, depth);
    search_update_best(search_threads[0]);
}

std::string shown(int j) {
    const LineReport& report = search_shared.line_reports[j];
    return std::string(report.pv_text) + " " + std::to_string(report.value) + " @" + std::to_string(report.depth);
}

}  // namespace

// The lines of one depth stand in the order of their values, a later line before the first
// when it is better; a line that improves moves rather than repeats; older lines fill the rest
// with moves not shown yet.
TEST_F(Search, LinesOfOneDepthAreSortedByValue) {
    set(StartFen);
    search_clear();
    search_shared.limits.multipv = 2;
    lines_clear(3, 3);
    const Move a = move("e2e4"), b = move("d2d4"), c = move("g1f3");

    report_line(0, a, 50, 3);
    report_line(1, b, 10, 3);
    report_line(2, c, 30, 3);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "e2e4 50 @3, g1f3 30 @3, d2d4 10 @3");
    EXPECT_EQ(lines_entry(0)->move, a);

    report_line(2, c, 70, 3);  // better than the first line: now ahead of it
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "g1f3 70 @3, e2e4 50 @3, d2d4 10 @3");
    EXPECT_EQ(lines_entry(0)->move, c);
    EXPECT_EQ(lines_entry(0)->value, 70);

    report_line(1, b, 20, 2);  // a line of an older depth is not recorded
    EXPECT_EQ(shown(2), "d2d4 10 @3");

    // A new depth: its first line, then the lines of depth 3 that name other moves.
    report_line(0, b, 20, 4);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "d2d4 20 @4, g1f3 70 @3, e2e4 50 @3");
    report_line(1, a, 15, 4);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "d2d4 20 @4, e2e4 15 @4, g1f3 70 @3");
    report_line(2, c, 5, 4);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "d2d4 20 @4, e2e4 15 @4, g1f3 5 @4");
    report_line(2, c, 18, 4);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "d2d4 20 @4, g1f3 18 @4, e2e4 15 @4");

    // Line 1 changes its move within the depth: the move it left comes back from depth 4's
    // block as it stood, never twice.
    report_line(0, a, 40, 5);
    report_line(1, c, 12, 5);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "e2e4 40 @5, g1f3 12 @5, d2d4 20 @4");
    report_line(1, b, 25, 5);
    EXPECT_EQ(shown(0) + ", " + shown(1) + ", " + shown(2), "e2e4 40 @5, d2d4 25 @5, g1f3 18 @4");
    EXPECT_EQ(lines_count(), 3);
}

// Line 0 of the same depth only replaces a worse one; two lines of one move show once.
TEST_F(Search, FirstLineFilterAndOneMoveShownOnce) {
    set(StartFen);
    search_clear();
    search_shared.limits.multipv = 2;
    lines_clear(3, 2);
    const Move a = move("e2e4"), b = move("d2d4"), c = move("g1f3");
    report_line(0, a, 50, 3);
    report_line(0, b, 40, 3);  // as deep, worse: refused
    EXPECT_EQ(shown(0), "e2e4 50 @3");
    EXPECT_EQ(lines_count(), 1);
    report_line(0, b, 60, 3);
    EXPECT_EQ(shown(0), "d2d4 60 @3");
    report_line(1, b, 30, 3);  // another thread's line 0 named the move this line finds
    report_line(2, c, 10, 3);
    EXPECT_EQ(shown(0) + ", " + shown(1), "d2d4 60 @3, g1f3 10 @3");
    EXPECT_EQ(lines_count(), 2);
    EXPECT_EQ(lines_shown(), 2);
    EXPECT_EQ(lines_entry(2), nullptr);
}
