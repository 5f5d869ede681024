// Move generation: exact emission orders, the staged generators against movegen_all, evasions,
// quiet checks, pseudo-legality of foreign moves and the game-end tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {


std::string texts(const MoveList& list) {
    std::string out;
    for (int i = 0; i < list.count; ++i) {
        if (i > 0) out += ' ';
        out += move_text(list.moves[i]);
    }
    return out;
}

std::vector<Move> sorted(const MoveList& list) {
    std::vector<Move> v(list.moves, list.moves + list.count);
    std::sort(v.begin(), v.end());
    return v;
}

bool contains(const MoveList& list, Move move) {
    return std::find(list.moves, list.moves + list.count, move) != list.moves + list.count;
}

// Legality and checks decided the slow way: make the move and look at the kings.
bool leaves_king_safe(Position& pos, Move move) {
    UndoRecord undo;
    board_make_move(pos, move, undo);
    const bool safe = !attack_square_by(pos, pos.piece_squares[pos.side ^ 1][0], pos.side);
    board_unmake_move(pos, move, undo);
    return safe;
}

bool checks_after_make(Position& pos, Move move) {
    UndoRecord undo;
    board_make_move(pos, move, undo);
    const bool check = attack_square_by(pos, pos.piece_squares[pos.side][0], pos.side ^ 1);
    board_unmake_move(pos, move, undo);
    return check;
}

bool is_quiet_kind(const Position& pos, Move move) {
    return move_kind(move) == 0 && pos.cells[move_to(move)] == Empty;
}

class MoveGen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }

    Position& from_fen(const char* fen) {
        board_from_fen(pos, fen);
        return pos;
    }
    Move parse(const char* text) {
        const Move move = move_from_uci(text, pos);
        EXPECT_NE(move, NoMove) << text;
        return move;
    }

    // The perft positions and every position one legal move away from them: in check, en
    // passant, castling and promotion cases all occur.
    template <typename Check>
    void for_each_sample(Check check) {
        for_each_board_sample(pos, [&] { check(pos); });
    }

    Position pos;
};

// ---------------------------------------------------------------------------------------------
// Emission orders.

TEST_F(MoveGen, StartPositionOrderIsKnightsThenPawnsInListOrder) {
    from_fen(StartFen);
    MoveList list;
    movegen_all(list, pos);
    EXPECT_EQ(texts(list),
              "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 "
              "g2g3 g2g4 h2h3 h2h4");
}

TEST_F(MoveGen, AllFollowsListAndStepOrder) {
    // King, queen, rook, bishop, knight; each slider walks every direction outwards, a capture
    // ends the ray; then the pawns (captures left then right, push, double push), en passant,
    // castling.
    from_fen("r3k3/8/8/1pP5/8/8/8/R3K1NB w Qq b6 0 1");
    MoveList list;
    movegen_all(list, pos);
    EXPECT_EQ(texts(list),
              "e1d1 e1f1 e1d2 e1e2 e1f2 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1g2 h1f3 "
              "h1e4 h1d5 h1c6 h1b7 h1a8 g1e2 g1f3 g1h3 c5c6 c5b6 e1c1");
}

TEST_F(MoveGen, PromotionsComeQueenKnightRookBishop) {
    from_fen("3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1");
    MoveList captures;
    captures.count = 0;
    movegen_captures(captures, pos);
    EXPECT_EQ(texts(captures), "e7d8q e7d8n e7d8r e7d8b e7e8q e7e8n e7e8r e7e8b");
    MoveList quiet;
    quiet.count = 0;
    movegen_quiet(quiet, pos);
    EXPECT_EQ(texts(quiet), "e1d1 e1f1 e1d2 e1e2 e1f2");
}

TEST_F(MoveGen, BlackPawnsPromoteOnRankOne) {
    from_fen("4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1");
    MoveList list;
    movegen_all(list, pos);
    EXPECT_EQ(texts(list), "e8d7 e8e7 e8f7 e8d8 e8f8 b2a1q b2a1n b2a1r b2a1b b2b1q b2b1n b2b1r b2b1b");
}

TEST_F(MoveGen, AppendingGeneratorsKeepWhatTheCallerLeft) {
    from_fen(StartFen);
    MoveList list;
    list.count = 1;
    list.moves[0] = NullMove;
    movegen_quiet(list, pos);
    ASSERT_EQ(list.count, 21);
    EXPECT_EQ(list.moves[0], NullMove);
    movegen_all(list, pos);
    EXPECT_EQ(list.count, 20);
}

// ---------------------------------------------------------------------------------------------
// Castling.

TEST_F(MoveGen, CastlingNeedsEmptySquaresAndASafeCrossing) {
    struct Case {
        const char* fen;
        const char* castles;
    } const cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1 e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8 e8c8"},
        {"4k3/8/b7/8/8/8/8/4K2R w K - 0 1", ""},         // f1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1"},    // only d1 must be safe, not b1
        {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", ""},         // d1 attacked
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", ""},      // b1 and g1 occupied
        {"4k3/8/8/8/8/8/4p3/R3K2R w KQ - 0 1", ""},      // the pawn on e2 attacks d1 and f1
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", ""},       // no rights
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        from_fen(c.fen);
        MoveList list;
        list.count = 0;
        movegen_castling(list, pos);
        EXPECT_EQ(texts(list), c.castles);
        for (int i = 0; i < list.count; ++i) EXPECT_TRUE(move_is_castle(list.moves[i]));
    }
}

TEST_F(MoveGen, CastlingComesOnlyFromAllAndCastling) {
    from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    MoveList list;
    movegen_all(list, pos);
    EXPECT_EQ(move_text(list.moves[list.count - 2]), "e1g1");
    EXPECT_EQ(move_text(list.moves[list.count - 1]), "e1c1");
    MoveList quiet;
    quiet.count = 0;
    movegen_quiet(quiet, pos);
    movegen_captures(quiet, pos);
    movegen_quiet_checks(quiet, pos);
    for (int i = 0; i < quiet.count; ++i) EXPECT_FALSE(move_is_castle(quiet.moves[i])) << move_text(quiet.moves[i]);
}

TEST_F(MoveGen, NoCastlingOutOfCheck) {
    // The bishop on b4 checks the king: the legal moves come from the evasions, which never
    // castle, although movegen_castling itself would offer e1g1 here.
    from_fen("4k3/8/8/8/1b6/8/8/4K2R w K - 0 1");
    MoveList legal;
    movegen_legal(legal, pos);
    ASSERT_GT(legal.count, 0);
    for (int i = 0; i < legal.count; ++i) EXPECT_FALSE(move_is_castle(legal.moves[i])) << move_text(legal.moves[i]);
    EXPECT_EQ(texts(legal), "e1d1 e1f1 e1e2 e1f2");  // d2 stays on the bishop's line
}

// ---------------------------------------------------------------------------------------------
// The staged generators against movegen_all.

TEST_F(MoveGen, CapturesQuietCastlingAndEnPassantMakeUpAll) {
    for_each_sample([](Position& p) {
        MoveList all;
        movegen_all(all, p);
        MoveList parts;
        parts.count = 0;
        movegen_captures(parts, p);
        for (int i = 0; i < parts.count; ++i) {
            EXPECT_TRUE(move_is_promotion(parts.moves[i]) || p.cells[move_to(parts.moves[i])] != Empty);
        }
        const int captures = parts.count;
        movegen_quiet(parts, p);
        for (int i = captures; i < parts.count; ++i) EXPECT_TRUE(is_quiet_kind(p, parts.moves[i]));
        movegen_castling(parts, p);
        if (p.ep_target != NoSquare) movegen_en_passant(parts, p, p.ep_target);
        EXPECT_EQ(sorted(parts), sorted(all));
    });
}

TEST_F(MoveGen, LegalIsTheMovesThatLeaveTheKingSafe) {
    for_each_sample([](Position& p) {
        MoveList all;
        movegen_all(all, p);
        std::vector<Move> expected;
        for (int i = 0; i < all.count; ++i) {
            // Castling out of check is never legal; the generator trusts its callers there.
            CheckerSet checkers;
            attack_checkers(checkers, p);
            if (move_is_castle(all.moves[i]) && checkers.checker_count != 0) continue;
            if (leaves_king_safe(p, all.moves[i])) expected.push_back(all.moves[i]);
        }
        std::sort(expected.begin(), expected.end());
        MoveList legal;
        movegen_legal(legal, p);
        EXPECT_EQ(sorted(legal), expected);
    });
}

TEST_F(MoveGen, FilterKeepsOrderAndScores) {
    // The bishop on e2 is pinned: its moves drop out, the rest keep their order and scores.
    from_fen("k3r3/8/8/8/8/8/4B3/4K3 w - - 0 1");
    MoveList list;
    movegen_all(list, pos);
    for (int i = 0; i < list.count; ++i) list.scores[i] = static_cast<int16_t>(100 + i);
    std::vector<std::pair<Move, int16_t>> expected;
    for (int i = 0; i < list.count; ++i) {
        if (leaves_king_safe(pos, list.moves[i])) expected.emplace_back(list.moves[i], list.scores[i]);
    }
    movelist_filter_legal(list, pos);
    ASSERT_EQ(list.count, static_cast<int>(expected.size()));
    for (int i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.moves[i], expected[i].first);
        EXPECT_EQ(list.scores[i], expected[i].second);
    }
    EXPECT_EQ(texts(list), "e1d1 e1f1 e1d2 e1f2");
}

TEST_F(MoveGen, LegalOutOfCheckIsAllFilteredInTheSameOrder) {
    // movegen_legal decides legality as it generates; the list must be exactly what the
    // generator and the filter give, order included (the root and the book see it).
    int pinned = 0;
    for_each_sample([&pinned](Position& p) {
        CheckerSet checkers;
        attack_checkers(checkers, p);
        if (checkers.checker_count != 0) return;
        MoveList expected;
        movegen_all(expected, p);
        movelist_filter_legal(expected, p);
        for (const int32_t* sq = p.piece_squares[p.side] + 1; *sq != NoSquare; ++sq) {
            if (attack_pin_step(p, *sq, p.piece_squares[p.side][0]) != 0) ++pinned;
        }
        const Position before = p;
        MoveList legal;
        movegen_legal(legal, p);
        EXPECT_TRUE(same_position(before, p));
        ASSERT_EQ(legal.count, expected.count);
        for (int i = 0; i < legal.count; ++i) EXPECT_EQ(legal.moves[i], expected.moves[i]) << i;
    });
    EXPECT_GT(pinned, 0);  // the samples hold pinned pieces, so the pinned walk was taken
}

TEST_F(MoveGen, FilterAgreesWithTheOneMoveTestInAnyOrder) {
    // The filter looks up a man's pin once for his moves; shuffled lists, in which his moves are
    // no longer side by side, must still keep exactly the moves legal_move_ok keeps.
    for_each_sample([](Position& p) {
        CheckerSet checkers;
        attack_checkers(checkers, p);
        if (checkers.checker_count != 0) return;  // outside the filter's precondition
        MoveList all;
        movegen_all(all, p);
        for (int stride : {1, 3, 7}) {
            MoveList list;
            list.count = 0;
            for (int start = stride - 1; start >= 0; --start) {
                for (int i = start; i < all.count; i += stride) {
                    list.moves[list.count] = all.moves[i];
                    list.scores[list.count] = static_cast<int16_t>(i);
                    ++list.count;
                }
            }
            std::vector<std::pair<Move, int16_t>> expected;
            for (int i = 0; i < list.count; ++i) {
                if (legal_move_ok(list.moves[i], p)) expected.emplace_back(list.moves[i], list.scores[i]);
            }
            movelist_filter_legal(list, p);
            ASSERT_EQ(list.count, static_cast<int>(expected.size())) << "stride " << stride;
            for (int i = 0; i < list.count; ++i) {
                EXPECT_EQ(list.moves[i], expected[i].first) << "stride " << stride;
                EXPECT_EQ(list.scores[i], expected[i].second) << "stride " << stride;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Evasions.

TEST_F(MoveGen, EvasionsWithTheLegalOptionAreTheLegalMovesInCheck) {
    int in_check = 0;
    for_each_sample([&in_check](Position& p) {
        CheckerSet checkers;
        attack_checkers(checkers, p);
        if (checkers.checker_count == 0) return;
        ++in_check;
        MoveList all;
        movegen_all(all, p);
        std::vector<Move> expected;
        for (int i = 0; i < all.count; ++i) {
            if (!move_is_castle(all.moves[i]) && leaves_king_safe(p, all.moves[i])) expected.push_back(all.moves[i]);
        }
        std::sort(expected.begin(), expected.end());
        MoveList legal;
        EXPECT_FALSE(movegen_evasions(legal, p, checkers, true, false));
        EXPECT_EQ(sorted(legal), expected);

        // Without the legal option: a superset, all of it pseudo-legal.
        MoveList loose;
        movegen_evasions(loose, p, checkers, false, false);
        for (int i = 0; i < legal.count; ++i) EXPECT_TRUE(contains(loose, legal.moves[i])) << move_text(legal.moves[i]);
        for (int i = 0; i < loose.count; ++i) EXPECT_TRUE(contains(all, loose.moves[i])) << move_text(loose.moves[i]);

        // Stop at first: the answer says whether a reply exists, and nothing is stored.
        MoveList none;
        EXPECT_EQ(movegen_evasions(none, p, checkers, true, true), !expected.empty());
        EXPECT_EQ(none.count, 0);
        EXPECT_EQ(movegen_evasions(none, p, checkers, false, true), loose.count != 0);
        EXPECT_EQ(board_is_mate(p), expected.empty());
    });
    EXPECT_GT(in_check, 50);
}

TEST_F(MoveGen, EvasionOrderIsKingThenCapturesThenInterpositions) {
    // The rook on a4 checks along the rank. King steps first (d4 is attacked, f4 lies straight
    // away from the rook), then captures of the rook, then blocks on d4, c4 and b4 in that order.
    // For each square a pawn comes before the pieces.
    from_fen("k7/8/8/8/r3K3/1P6/2N5/3R4 w - - 0 1");
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    ASSERT_EQ(checkers.checker_count, 1);
    EXPECT_EQ(checkers.checker_steps[0], -1);
    MoveList list;
    movegen_evasions(list, pos, checkers, true, false);
    EXPECT_EQ(texts(list), "e4d3 e4e3 e4f3 e4d5 e4e5 e4f5 b3a4 d1d4 c2d4 b3b4 c2b4");
}

TEST_F(MoveGen, DoubleCheckAllowsKingMovesOnly) {
    from_fen("4k3/8/r2N4/8/8/8/8/4RK2 b - - 0 1");
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    ASSERT_EQ(checkers.checker_count, 2);
    MoveList list;
    movegen_evasions(list, pos, checkers, false, false);
    ASSERT_GT(list.count, 0);
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(move_from(list.moves[i]), SquareE8) << move_text(list.moves[i]);
    movegen_evasions(list, pos, checkers, true, false);
    EXPECT_EQ(texts(list), "e8d7 e8d8 e8f8");  // f7 is the knight's
}

TEST_F(MoveGen, EvasionsWithoutACheckerGiveKingMovesOnly) {
    from_fen("4k3/8/8/8/8/8/3P4/R3K3 w Q - 0 1");
    CheckerSet none;
    attack_checkers(none, pos);
    ASSERT_EQ(none.checker_count, 0);
    MoveList list;
    EXPECT_FALSE(movegen_evasions(list, pos, none, true, false));
    EXPECT_EQ(texts(list), "e1d1 e1f1 e1e2 e1f2");
}

TEST_F(MoveGen, EnPassantCapturesACheckingPawn) {
    from_fen("4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
    MoveList list;
    movegen_legal(list, pos);
    ASSERT_TRUE(contains(list, move_make(0x88, 0x97, EnPassantFlag))) << texts(list);
    EXPECT_EQ(texts(list), "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 e5d6");
}

TEST_F(MoveGen, EnPassantEvasionNeverUncoversTheKing) {
    // A set-up no game reaches: the bishop on b7 stands behind the checking pawn, so taking it
    // en passant opens the diagonal to the king. Only make-and-look would otherwise see it.
    from_fen("7k/1b6/8/2Pp4/4K3/8/8/8 w - d6 0 1");
    MoveList legal;
    movegen_legal(legal, pos);
    EXPECT_EQ(texts(legal), "e4d3 e4e3 e4f3 e4d4 e4f4 e4e5 e4f5");
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    MoveList loose;
    movegen_evasions(loose, pos, checkers, false, false);
    EXPECT_TRUE(contains(loose, move_make(0x86, 0x97, EnPassantFlag)));  // still pseudo-legal
    // With the bishop elsewhere the capture is legal again.
    from_fen("7k/8/b7/2Pp4/4K3/8/8/8 w - d6 0 1");
    movegen_legal(legal, pos);
    EXPECT_TRUE(contains(legal, move_make(0x86, 0x97, EnPassantFlag))) << texts(legal);
}

TEST_F(MoveGen, KingNeverStepsAlongAnyCheckersLine) {
    // Three sliders check (a FEN only): stepping straight away from any of them stays attacked.
    from_fen("K7/8/8/R3k3/8/8/1B6/4R3 b - - 0 1");
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    ASSERT_EQ(checkers.checker_count, 3);
    MoveList legal;
    movegen_legal(legal, pos);
    EXPECT_EQ(texts(legal), "e5f4 e5d6");
}

TEST_F(MoveGen, PinnedMenNeverAnswerACheck) {
    // The knight on c2 is pinned by the rook on c8 and could otherwise take the checking rook.
    from_fen("k1r5/8/8/8/8/8/2N5/2K1r3 w - - 0 1");
    MoveList legal;
    movegen_legal(legal, pos);
    EXPECT_EQ(texts(legal), "c1b2 c1d2");
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    MoveList loose;
    movegen_evasions(loose, pos, checkers, false, false);
    EXPECT_TRUE(contains(loose, parse("c2e1")));
}

// ---------------------------------------------------------------------------------------------
// Quiet checks.

TEST_F(MoveGen, QuietChecksAreExactlyTheQuietMovesThatCheck) {
    for_each_sample([](Position& p) {
        MoveList checks;
        checks.count = 0;
        movegen_quiet_checks(checks, p);
        const std::vector<Move> got = sorted(checks);
        EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "a move came twice";

        MoveList quiet;
        quiet.count = 0;
        movegen_quiet(quiet, p);
        for (int i = 0; i < checks.count; ++i) {
            EXPECT_TRUE(contains(quiet, checks.moves[i])) << move_text(checks.moves[i]);
            EXPECT_TRUE(checks_after_make(p, checks.moves[i])) << move_text(checks.moves[i]);
        }
        // A king stepping next to the other king "checks" only in an illegal way, so the
        // completeness side looks at moves that keep the own king safe.
        for (int i = 0; i < quiet.count; ++i) {
            const Move m = quiet.moves[i];
            if (leaves_king_safe(p, m) && checks_after_make(p, m)) {
                EXPECT_TRUE(contains(checks, m)) << move_text(m);
            }
        }
    });
}

TEST_F(MoveGen, AddIfCheckAppendsExactlyTheCheckingMoves) {
    for_each_sample([](Position& p) {
        MoveList all;
        movegen_all(all, p);
        MoveList checks;
        checks.count = 1;
        checks.moves[0] = NullMove;  // what the caller left stays
        std::vector<Move> expected{NullMove};
        const Position before = p;
        for (int i = 0; i < all.count; ++i) {
            movegen_add_if_check(checks, all.moves[i], p);
            if (checks_after_make(p, all.moves[i])) expected.push_back(all.moves[i]);
        }
        EXPECT_EQ(std::vector<Move>(checks.moves, checks.moves + checks.count), expected);
        EXPECT_EQ(std::memcmp(&before, &p, offsetof(Position, history)), 0);
    });
}

TEST_F(MoveGen, QuietChecksByDiscovery) {
    from_fen("8/7k/8/8/8/3N4/8/1B2K3 w - - 0 1");
    MoveList list;
    list.count = 0;
    movegen_quiet_checks(list, pos);
    EXPECT_EQ(texts(list), "d3c1 d3b2 d3f2 d3b4 d3f4 d3c5 d3e5");

    // A king in front of the bishop uncovers the check unless it stays on the diagonal.
    from_fen("8/7k/8/8/8/3K4/8/1B6 w - - 0 1");
    list.count = 0;
    movegen_quiet_checks(list, pos);
    EXPECT_EQ(texts(list), "d3d2 d3e2 d3c3 d3e3 d3c4 d3d4");
}

TEST_F(MoveGen, QuietChecksDirectAndByPawns) {
    // Rook and knight checks, then the pawn pushes onto f4 and d4, the squares from which a
    // White pawn attacks e5 (both double pushes here).
    from_fen("8/8/8/4k3/8/8/3P1P2/R3K1N1 w - - 0 1");
    MoveList list;
    list.count = 0;
    movegen_quiet_checks(list, pos);
    EXPECT_EQ(texts(list), "a1a5 g1f3 f2f4 d2d4");
}

// ---------------------------------------------------------------------------------------------
// Moves from elsewhere.

TEST_F(MoveGen, PseudoOkAcceptsExactlyTheGeneratedMoves) {
    // Every 16-bit value, each kind and promotion field included.
    for_each_sample([](Position& p) {
        MoveList all;
        movegen_all(all, p);
        for (int i = 0; i < all.count; ++i) EXPECT_TRUE(legal_move_pseudo_ok(all.moves[i], p)) << move_text(all.moves[i]);
        std::bitset<0x10000> generated;
        for (int i = 0; i < all.count; ++i) generated.set(all.moves[i]);
        for (int m = 0; m < 0x10000; ++m) {
            const Move move = static_cast<Move>(m);
            if (legal_move_pseudo_ok(move, p) != generated.test(move)) {
                ADD_FAILURE() << move_text(move);
                return;
            }
        }
    });
}

TEST_F(MoveGen, PseudoOkCases) {
    struct Case {
        const char* fen;
        Move move;
        bool ok;
    } const cases[] = {
        {StartFen, move_make(0x54, 0x74), true},  // a2a4
        {"rnbqkb1r/pppppppp/8/8/8/4n3/PPPPPPPP/RNBQKBNR w KQkq - 0 1", move_make(0x58, 0x78), false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", move_make(0x58, 0x78), false},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", move_make(0xA8, 0xB8), false},                  // e7e8 no kind
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", move_make(0xA8, 0xB8, PromoteQueen), true},
        {StartFen, move_make(SquareA1, 0x64), false},                                     // through a2
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", move_make(SquareE1, SquareG1, CastleFlag), true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", move_make(SquareE1, SquareG1, CastleFlag), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", move_make(SquareE1, SquareG1), false},   // kind lost
        {StartFen, NoMove, false},
        {StartFen, NullMove, false},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 1", move_make(0x88, 0x97, EnPassantFlag), true},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 1", move_make(0x88, 0x97), false},
        {StartFen, move_make(0xA4, 0x84), false},  // a black pawn with White to move
        {StartFen, move_make(0x45, 0x64, 0x1000), false},  // b1a3 with a stray promotion field
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 1", move_make(0x88, 0x97, 0xF000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + move_text(c.move));
        from_fen(c.fen);
        EXPECT_EQ(legal_move_pseudo_ok(c.move, pos), c.ok);
    }
}

// ---------------------------------------------------------------------------------------------
// Game-end tests.

TEST_F(MoveGen, MateIsCheckWithoutReply) {
    struct Case {
        const char* fen;
        bool mate;
        int legal;
    } const cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", true, 0},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false, 0},  // stalemate
        {"7k/8/6K1/8/8/8/8/7Q b - - 0 1", false, 1},   // check with one flight
        {"6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", true, 0},  // smothered
        {StartFen, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        from_fen(c.fen);
        EXPECT_EQ(board_is_mate(pos), c.mate);
        MoveList list;
        movegen_legal(list, pos);
        EXPECT_EQ(list.count, c.legal);
    }
}

TEST_F(MoveGen, RepetitionCountsOnlyWithinTheClockWindow) {
    from_fen(StartFen);
    UndoRecord undo[4];
    const char* path[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(board_draw_by_rule(pos)) << i;
        board_make_move(pos, parse(path[i]), undo[i]);
    }
    EXPECT_TRUE(board_draw_by_rule(pos));

    // The same position after passes: the null move restarts the clock.
    from_fen(StartFen);
    board_make_move(pos, parse("g1f3"), undo[0]);
    board_make_null(pos, undo[1]);
    board_make_move(pos, parse("f3g1"), undo[2]);
    board_make_null(pos, undo[3]);
    ASSERT_EQ(pos.key, pos.history[pos.history_len - 4]);
    EXPECT_FALSE(board_draw_by_rule(pos));

}

TEST_F(MoveGen, FiftyMoveRuleLetsAMateStand) {
    struct Case {
        const char* fen;
        bool draw;
    } const cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 100 1", false},  // mated with the hundredth ply
        {"7k/8/6K1/8/8/8/8/7Q b - - 100 1", true},    // merely in check
        {"7k/8/6K1/8/8/8/8/6Q1 b - - 100 1", true},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 101 1", true},
        {"7k/8/6K1/8/8/8/8/6Q1 b - - 99 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        from_fen(c.fen);
        EXPECT_EQ(board_draw_by_rule(pos), c.draw);
    }
}

// ---------------------------------------------------------------------------------------------
// Open bounds: set-ups only a FEN can give.

TEST_F(MoveGen, FifteenQueensFitTheList) {
    // The busiest set-up a search over queen placements found (241 moves, counted by an
    // independent program): sixteen men a side keep every list far below MaxMoves.
    from_fen("k1qq3q/q4q2/3q4/1q4q1/4q3/2q4q/q4qPP/2qq2BK b - - 0 1");
    MoveList list;
    movegen_all(list, pos);
    EXPECT_EQ(list.count, 241);
    for (int i = 0; i < list.count; ++i) EXPECT_TRUE(legal_move_pseudo_ok(list.moves[i], pos)) << move_text(list.moves[i]);
    MoveList legal;
    movegen_legal(legal, pos);
    EXPECT_EQ(legal.count, list.count);  // nothing of Black's is pinned or in check
}

TEST_F(MoveGen, FifteenCheckersFitTheCheckerSet) {
    from_fen("KQ2Q2Q/3N1N2/2N3N1/Q3k2Q/2NP1PN1/3N4/8/4Q3 b - - 0 1");
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    EXPECT_EQ(checkers.checker_count, 15);
    EXPECT_EQ(checkers.checker_squares[15], 0);
    EXPECT_TRUE(board_is_mate(pos));
    MoveList list;
    EXPECT_FALSE(movegen_evasions(list, pos, checkers, false, false));
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(move_from(list.moves[i]), 0x88) << move_text(list.moves[i]);
}

}  // namespace
