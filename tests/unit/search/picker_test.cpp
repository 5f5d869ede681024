// The staged move picker: which moves it hands out, in which order, and the scores it sorts by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "search/history.h"
#include "search/picker.h"
#include "search/thread.h"

namespace {

// Awkward positions: castling both ways, en passant, promotions with and without capture,
// pins, checks (single and double) and a crowded middle game.
const char* const SampleFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/8/4p3/Q2n4/2P5/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1",
    "4k3/8/5n2/8/8/8/4r3/4K3 w - - 0 1",
    "8/8/8/2k5/3Pp3/8/8/4K2R b K d3 0 1",
};

// Every field, and the key history up to its length (later entries are scratch).
bool same_position(const Position& a, const Position& b) {
    const size_t used = offsetof(Position, history) + sizeof(PositionKey) * static_cast<size_t>(a.history_len);
    return std::memcmp(&a, &b, used) == 0;
}

class Picker : public testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }
    void SetUp() override { history_clear(search_threads[0]); }

    void set(const char* fen) {
        board_from_fen(pos, fen);
        attack_checkers(checkers, pos);
    }
    Move move(const char* text) { return move_from_uci(text, pos); }
    std::string text(Move m) {
        char buffer[8];
        move_to_uci(m, buffer, sizeof buffer);
        return buffer;
    }

    std::vector<Move> drain(MovePicker& picker) {
        std::vector<Move> out;
        for (Move m = picker_next(picker, search_threads[0]); m != NoMove; m = picker_next(picker, search_threads[0])) out.push_back(m);
        return out;
    }
    std::vector<Move> main_moves(int height = 0, Move trans = NoMove) {
        MovePicker picker;
        picker_init(picker, pos, checkers, 4, height, trans, search_threads[0]);
        return drain(picker);
    }
    std::vector<Move> quiesce_moves(int slot) {
        MovePicker picker;
        picker_init_quiesce(picker, pos, checkers, slot);
        return drain(picker);
    }
    std::vector<std::string> texts(const std::vector<Move>& moves) {
        std::vector<std::string> out;
        for (Move m : moves) out.push_back(text(m));
        return out;
    }
    std::vector<Move> legal() {
        MoveList list;
        movegen_legal(list, pos);
        return std::vector<Move>(list.moves, list.moves + list.count);
    }
    static std::vector<Move> sorted(std::vector<Move> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    bool is_capture(Move m) { return move_is_en_passant(m) || pos.cells[move_to(m)] != Empty; }

    Position pos;
    CheckerSet checkers;
};

}  // namespace

// Whatever the table move and the killers say, the main picker hands out every legal move
// exactly once and nothing else, and leaves the position as it found it.
TEST_F(Picker, MainSearchYieldsEachLegalMoveOnce) {
    for (const char* fen : SampleFens) {
        SCOPED_TRACE(fen);
        set(fen);
        const std::vector<Move> expected = sorted(legal());
        const Position before = pos;
        // Stale or foreign hints: a move of another position, a legal move, garbage bits.
        std::vector<Move> hints = {NoMove, move("a1a8"), move("e1g1"), move("e2e4"), 0x7FFF};
        if (!expected.empty()) hints.push_back(expected[expected.size() / 2]);
        for (Move hint : hints) {
            SCOPED_TRACE(text(hint));
            search_threads[0].history.killers[3][0] = hint;
            search_threads[0].history.killers[3][1] = expected.empty() ? NoMove : expected.front();
            EXPECT_EQ(sorted(main_moves(3, hint)), expected);
            EXPECT_TRUE(same_position(before, pos));
        }
    }
}

TEST_F(Picker, QuiescenceEntriesYieldTheirShareOfTheLegalMoves) {
    for (const char* fen : SampleFens) {
        SCOPED_TRACE(fen);
        set(fen);
        const std::vector<Move> all = legal();
        if (checkers.checker_count != 0) {
            EXPECT_EQ(sorted(quiesce_moves(PickerEntryQuiesceEvasions)), sorted(all));
            continue;
        }
        // Captures only: no under-promotion, no capture that loses material by exchange.
        std::vector<Move> captures;
        for (Move m : all) {
            const bool tactical = is_capture(m) || move_is_promotion(m);
            if (!tactical || (move_is_promotion(m) && move_promotion_field(m) != 3)) continue;
            const bool safe = move_is_en_passant(m) ||
                              (pos.cells[move_to(m)] != Empty &&
                               (move_is_promotion(m) || PieceValue[pos.cells[move_to(m)]] >= PieceValue[pos.cells[move_from(m)]]));
            if (safe || exchange_move_gain(m, pos) >= 0) captures.push_back(m);
        }
        const std::vector<Move> got = quiesce_moves(PickerEntryQuiesceCaptures);
        EXPECT_EQ(sorted(got), sorted(captures));

        // With checks: the same captures first, then quiet checks that do not lose material.
        const std::vector<Move> with_checks = quiesce_moves(PickerEntryQuiesceChecks);
        ASSERT_GE(with_checks.size(), got.size());
        EXPECT_EQ(std::vector<Move>(with_checks.begin(), with_checks.begin() + got.size()), got);
        for (size_t i = got.size(); i < with_checks.size(); ++i) {
            const Move m = with_checks[i];
            SCOPED_TRACE(text(m));
            EXPECT_NE(std::find(all.begin(), all.end(), m), all.end());
            EXPECT_FALSE(is_capture(m) || move_is_promotion(m));
            EXPECT_TRUE(attack_move_gives_check(m, pos));
            EXPECT_GE(exchange_move_gain(m, pos), 0);
        }
    }
}

TEST_F(Picker, StagesComeInOrder) {
    // White can take the knight three ways and the b5 pawn safely; taking on a4 loses material.
    set("6k1/8/8/1p1n4/p3P3/2N5/8/3Q2K1 w - - 0 1");
    ThreadHistory& h = search_threads[0].history;
    h.killers[2][0] = move("g1h1");
    h.killers[2][1] = move("d1d2");
    h.history[history_index(move("c3e2"), pos)] = 500;
    h.history[history_index(move("d1e1"), pos)] = 200;
    const std::vector<std::string> got = texts(main_moves(2, move("d1h5")));

    const std::vector<std::string> head = {"d1h5", "e4d5", "c3d5", "d1d5", "c3b5", "g1h1", "d1d2", "c3e2", "d1e1"};
    ASSERT_GE(got.size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + head.size()), head);
    EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()), (std::vector<std::string>{"c3a4", "d1a4"}));
    EXPECT_EQ(got.size(), legal().size());
}

TEST_F(Picker, StaleTableMoveAndDuplicateKillerAreSkipped) {
    set("6k1/8/8/8/8/8/8/R5K1 w - - 0 1");
    const Move stale = move("d1d8");  // no man on d1
    const Move rook = move("a1a5");
    search_threads[0].history.killers[0][0] = rook;
    search_threads[0].history.killers[0][1] = stale;
    const std::vector<Move> got = main_moves(0, rook);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), rook);
    EXPECT_EQ(std::count(got.begin(), got.end(), rook), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), stale), 0);
    EXPECT_EQ(sorted(got), sorted(legal()));
}

TEST_F(Picker, KillerMustFitThePosition) {
    // A castling killer only when castling is generated here; a killer onto an occupied square,
    // with a promotion flag, or a pawn push onto the last rank is refused.
    set("r3k3/6P1/8/8/8/8/8/R3K2R w Kq - 0 1");
    const Move castle = move("e1g1");
    const Move long_castle = move("e1c1");  // the right is gone
    ThreadHistory& h = search_threads[0].history;
    h.killers[1][0] = long_castle;
    h.killers[1][1] = castle;
    MovePicker picker;
    picker_init(picker, pos, checkers, 3, 1, NoMove, search_threads[0]);
    std::vector<Move> got = drain(picker);
    EXPECT_EQ(std::count(got.begin(), got.end(), long_castle), 0);
    EXPECT_EQ(sorted(got), sorted(legal()));

    h.killers[1][0] = move("a1a8");  // a capture
    h.killers[1][1] = static_cast<Move>(move("g7g8") & ~MoveKindMask);  // push to the last rank without promoting
    got = main_moves(1);
    EXPECT_EQ(sorted(got), sorted(legal()));
}

TEST_F(Picker, InCheckOrder) {
    // Black knight d3 (guarded by e4) checks: the pawn takes it for free, the queen would lose.
    set("4k3/8/8/8/4p3/Q2n4/2P5/4K3 w - - 0 1");
    ASSERT_EQ(checkers.checker_count, 1);
    ThreadHistory& h = search_threads[0].history;
    h.killers[1][0] = move("e1d1");
    h.killers[1][1] = move("e1f1");
    h.history[history_index(move("e1d2"), pos)] = 50;
    EXPECT_EQ(texts(main_moves(1, move("e1e2"))),
              (std::vector<std::string>{"e1e2", "c2d3", "e1d1", "e1f1", "e1d2", "a3d3"}));
}

TEST_F(Picker, UnderPromotionsAreBadCapturesInTheMainSearchAndAbsentInQuiescence) {
    set("6k1/P7/8/8/8/8/8/K7 w - - 0 1");
    const std::vector<std::string> got = texts(main_moves());
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.front(), "a7a8q");
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()), (std::vector<std::string>{"a7a8r", "a7a8b", "a7a8n"}));
    EXPECT_EQ(texts(quiesce_moves(PickerEntryQuiesceCaptures)), std::vector<std::string>{"a7a8q"});
    // A capturing under-promotion is dropped too.
    set("1n4k1/P7/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(texts(quiesce_moves(PickerEntryQuiesceCaptures)), (std::vector<std::string>{"a7b8q", "a7a8q"}));
}

TEST_F(Picker, EnPassantScores) {
    set("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const Move ep = move("e5d6");
    ASSERT_TRUE(move_is_en_passant(ep));
    EXPECT_EQ(capture_score(ep, pos), ScoreEnPassant);
    MovePicker picker;
    picker_init(picker, pos, checkers, 2, 0, NoMove, search_threads[0]);
    ASSERT_EQ(picker_next(picker, search_threads[0]), ep);
    EXPECT_EQ(picker.kind, StageCaptures);
    EXPECT_EQ(picker.list.scores[picker.next - 1], 5);
}

TEST_F(Picker, CaptureScores) {
    set("6k1/1P6/8/3q4/4P3/2N5/8/R5K1 w - - 0 1");
    struct Case {
        const char* move;
        int score;
    } cases[] = {
        {"e4d5", 6 * 4 - 0 + 5 + ScoreGoodCapture},  // pawn takes queen
        {"c3d5", 6 * 4 - 1 + 5 + ScoreGoodCapture},  // knight takes queen
        {"b7b8q", 4 - 5 + ScoreGoodCapture},         // queen promotion on a safe square
        {"b7b8n", 1 - 5 + ScoreBadCapture},          // under-promotion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        EXPECT_EQ(capture_score(move(c.move), pos), c.score);
    }
    // A queen taking a guarded pawn loses by exchange.
    set("4k3/8/8/8/8/1p6/p7/Q5K1 w - - 0 1");
    EXPECT_EQ(capture_score(move("a1a2"), pos), 6 * 0 - 4 + 5 + ScoreBadCapture);
}

TEST_F(Picker, QuietHistoryValueIsSuccessOverTries) {
    set("6k1/8/8/8/8/8/8/R5K1 w - - 0 1");
    const Move first = move("a1a2");
    const Move cut = move("a1a3");
    const Move played[] = {first, cut};
    MovePicker picker;
    picker_init(picker, pos, checkers, 2, 0, NoMove, search_threads[0]);
    for (Move m = picker_next(picker, search_threads[0]); m != NoMove; m = picker_next(picker, search_threads[0])) {
        if (m == first) {
            EXPECT_EQ(picker_history_value(picker, search_threads[0]), HistoryUnit);  // never tried: 1 / 1
        }
    }
    history_update_cutoff(played, 2, pos, search_threads[0]);  // one failure for a1a2
    picker_init(picker, pos, checkers, 2, 0, NoMove, search_threads[0]);
    bool seen = false;
    for (Move m = picker_next(picker, search_threads[0]); m != NoMove; m = picker_next(picker, search_threads[0])) {
        if (m == first) {
            EXPECT_EQ(picker_history_value(picker, search_threads[0]), HistoryUnit / 2);
            seen = true;
        }
        if (m == cut) {
            EXPECT_EQ(picker_history_value(picker, search_threads[0]), HistoryUnit);  // 2 / 2
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(Picker, HistoryBelowAgreesWithTheRoundedRatio) {
    // The pruning test compares without dividing; it must answer as the rounded-down ratio
    // would, at and around every boundary, and for moves outside the quiet stage.
    set("6k1/8/8/8/8/8/8/R5K1 w - - 0 1");
    const Move quiet = move("a1a2");
    const int index = history_index(quiet, pos);
    struct Counts { std::uint16_t success, tries; };
    const Counts counts[] = {{1, 1}, {1, 3}, {2, 3}, {7, 9}, {1, 16383}, {16383, 16383}, {5, 16000}};
    for (const Counts& c : counts) {
        search_threads[0].history.success[index] = c.success;
        search_threads[0].history.tries[index] = c.tries;
        MovePicker picker;
        picker_init(picker, pos, checkers, 2, 0, NoMove, search_threads[0]);
        Move m = picker_next(picker, search_threads[0]);
        while (m != NoMove && m != quiet) m = picker_next(picker, search_threads[0]);
        ASSERT_EQ(m, quiet);
        const int value = picker_history_value(picker, search_threads[0]);
        EXPECT_EQ(value, c.success * HistoryUnit / c.tries);
        for (const int bound : {-1, 0, 1, value - 1, value, value + 1, HistoryUnit, HistoryUnit + 1, 1 << 30}) {
            EXPECT_EQ(picker_history_below(picker, bound, search_threads[0]), value < bound)
                << c.success << "/" << c.tries << " against " << bound;
        }
    }
    // A capture reports the full ratio.
    set("6k1/8/8/8/8/8/p7/R5K1 w - - 0 1");
    MovePicker picker;
    picker_init(picker, pos, checkers, 2, 0, NoMove, search_threads[0]);
    ASSERT_EQ(picker_next(picker, search_threads[0]), move("a1a2"));
    EXPECT_EQ(picker_history_value(picker, search_threads[0]), HistoryUnit);
    EXPECT_FALSE(picker_history_below(picker, HistoryUnit, search_threads[0]));
    EXPECT_TRUE(picker_history_below(picker, HistoryUnit + 1, search_threads[0]));
}

TEST_F(Picker, SortIsStableAndDescending) {
    MoveList list;
    list.count = 6;
    const std::int16_t scores[] = {3, -5, 3, 9, -32767, 3};
    for (int i = 0; i < 6; ++i) {
        list.moves[i] = static_cast<Move>(100 + i);
        list.scores[i] = scores[i];
    }
    sort_moves(list);
    const Move expected[] = {103, 100, 102, 105, 101, 104};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.moves[i], expected[i]) << i;
}

// Against the library's stable sort, with many ties, the extreme scores, moves of every bit
// pattern and lists up to the largest: each move keeps its score, ties keep generation order.
TEST_F(Picker, SortMatchesStableSortOfPairs) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const int count : {0, 1, 2, 3, 17, 40, 218, MaxMoves}) {
        for (int round = 0; round < 20; ++round) {
            MoveList list;
            list.count = count;
            std::vector<std::pair<Move, std::int16_t>> pairs;
            for (int i = 0; i < count; ++i) {
                const std::uint32_t r = next();
                const std::int16_t score = (r & 3) == 0   ? std::int16_t{-32768}
                                           : (r & 3) == 1 ? std::int16_t{32767}
                                                          : static_cast<std::int16_t>(static_cast<int>(r >> 8) % 7 - 3);
                list.moves[i] = static_cast<Move>(next() >> 16);
                list.scores[i] = score;
                pairs.emplace_back(list.moves[i], score);
            }
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            sort_moves(list);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(list.moves[i], pairs[i].first) << count << " moves, place " << i;
                ASSERT_EQ(list.scores[i], pairs[i].second) << count << " moves, place " << i;
            }
        }
    }
}
