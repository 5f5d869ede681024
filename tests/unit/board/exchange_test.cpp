// Static exchange evaluation: the values of typical exchanges, x-rays, promotions on the way,
// and a square crowded with more attackers than any real game has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/exchange.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

class Exchange : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_init(); }

    // The move must be pseudo-legal here, so that a typo in a case cannot pass by accident.
    int gain(const char* fen, const char* text) {
        board_from_fen(pos, fen);
        const Move move = move_from_uci(text, pos);
        EXPECT_TRUE(legal_move_pseudo_ok(move, pos)) << fen << " " << text;
        const Position before = pos;
        const int value = exchange_move_gain(move, pos);
        EXPECT_EQ(std::memcmp(&before, &pos, sizeof pos), 0) << "the position was written";
        return value;
    }

    Position pos;
};

TEST_F(Exchange, Values) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
        const char* what;
    } const cases[] = {
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325, "pawn takes an undefended knight"},
        {"4k3/2p5/3p4/8/4N3/8/8/4K3 w - - 0 1", "e4d6", -225, "knight takes a pawn defended by a pawn"},
        {"3q2k1/8/8/3r4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 500, "the rook behind wins the queen back"},
        {"3q2k1/8/8/3r4/8/8/3R4/6K1 w - - 0 1", "d2d5", 0, "without it the queen's recapture evens out"},
        {StartFen, "g1f3", 0, "quiet move to an unattacked square"},
        {"4k3/8/8/2p5/8/8/8/3QK3 w - - 0 1", "d1d4", -1000, "queen onto a pawn-guarded square"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 900, "promotion onto an unattacked square"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 1400, "capturing promotion, unattacked"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", -100, "the rook takes the new queen"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", -100, "the rook takes the new knight too"},
        {"1r2k3/P7/8/8/8/8/8/R3K3 w - - 0 1", "a7a8q", 400, "the rook behind the pawn retakes"},
        {"1r2k3/P7/8/8/8/8/8/R3K3 w - - 0 1", "a7a8n", 225, "the knight is not worth the rook's while"},
        {"4k3/2p5/8/1N1pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100, "en passant, attacked once, defended once"},
        {"4k3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100, "en passant, undefended pawn taken"},
        {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100, "en passant opens the file for the rook behind"},
        {"4k3/8/8/8/1b6/8/3n4/4K3 w - - 0 1", "e1d2", 325 - 10000, "king takes a defended knight"},
        {"4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1d2", 325, "king takes an undefended knight"},
        {"4k3/8/8/8/8/8/4p3/R2n2K1 w - - 0 1", "a1d1", 325 - 500 - 900, "the pawn recaptures and promotes"},
        {"4k3/8/8/8/8/8/4p3/R2n1RK1 w - - 0 1", "a1d1", 325 - 500 - 900 + 1000, "and the queen is taken back"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0, "castling is the king's move"},
        {"4k3/8/8/8/1p6/2p5/8/B3K3 w - - 0 1", "a1c3", -225, "bishop takes a pawn defended by a pawn"},
        {"4k3/8/8/8/3b4/8/8/Q3K3 w - - 0 1", "a1b2", -1000, "the queen steps into a bishop"},
        {"4k3/8/4p3/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -300, "the second rook retakes too late"},
        {"4k3/8/4p3/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2d5", -800, "queen first, rook behind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.fen + " " + c.move);
        EXPECT_EQ(gain(c.fen, c.move), c.value);
    }
}

TEST_F(Exchange, TheMoverIsTheColourOfTheManThatMoves) {
    // The evaluation asks about pawn steps of both colours: the value of a move must not
    // depend on which side is to move.
    board_from_fen(pos, "4k3/8/2p5/3p4/2P1P3/8/8/4K3 b - - 0 1");
    EXPECT_EQ(exchange_move_gain(move_from_uci("e4d5", pos), pos), 100);  // exd5 cxd5 cxd5
    EXPECT_EQ(exchange_move_gain(move_from_uci("e4e5", pos), pos), 0);    // a safe step
    EXPECT_EQ(exchange_move_gain(move_from_uci("d5d4", pos), pos), 0);    // Black's own move
    board_from_fen(pos, "4k3/8/2p5/3p4/4P3/8/8/4K3 b - - 0 1");
    EXPECT_EQ(exchange_move_gain(move_from_uci("e4d5", pos), pos), 0);    // exd5 cxd5
    board_from_fen(pos, "4k3/8/8/3p4/2P5/8/8/4K3 b - - 0 1");
    EXPECT_EQ(exchange_move_gain(move_from_uci("c4c5", pos), pos), 0);
    EXPECT_EQ(exchange_move_gain(move_from_uci("c4d5", pos), pos), 100);

    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                            "2r1r1k1/pb2Bppp/3p4/QB1q1P2/N1Ppn3/8/PP4PP/R3K2R b KQ c3 0 19"}) {
        SCOPED_TRACE(fen);
        board_from_fen(pos, fen);
        MoveList list;
        movegen_all(list, pos);
        Position flipped = pos;
        flipped.side ^= 1;
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(exchange_move_gain(list.moves[i], pos), exchange_move_gain(list.moves[i], flipped))
                << static_cast<int>(list.moves[i]);
        }
    }
}

TEST_F(Exchange, ListsKeepDecreasingCodesAndEqualMenGoLastInFirstOut) {
    // Sliders uncovered behind four squares around d5: the queen behind d2, the bishop behind
    // c4, the rook behind e5, then the rook on d2 itself, seen from d4.
    board_from_fen(pos, "4k3/8/8/3p3R/8/1B6/3R4/3QK3 w - - 0 1");
    const Square d5 = 0x87;
    AttackerLists lists;
    lists.count[White] = lists.count[Black] = 0;
    exchange_add_hidden(lists, pos, 0x57, d5);
    exchange_add_hidden(lists, pos, 0x76, d5);
    exchange_add_hidden(lists, pos, 0x88, d5);
    exchange_add_hidden(lists, pos, 0x77, d5);
    ASSERT_EQ(lists.count[White], 4);
    EXPECT_EQ(lists.count[Black], 0);
    EXPECT_EQ(lists.squares[White][0], SquareD1);  // queen
    EXPECT_EQ(lists.squares[White][1], 0x8B);      // rook h5, inserted first
    EXPECT_EQ(lists.squares[White][2], 0x57);      // rook d2, inserted last, so used first
    EXPECT_EQ(lists.squares[White][3], 0x65);      // bishop b3

    // Nothing lies behind a square off every line, or behind an edge.
    exchange_add_hidden(lists, pos, 0x68, d5);  // e3: a knight's jump from d5
    exchange_add_hidden(lists, pos, 0x86, d5);  // c5: a5 and b5 are empty
    EXPECT_EQ(lists.count[White], 4);

    // White takes the pawn with the bishop; Black has nothing to answer.
    EXPECT_EQ(exchange_resolve(lists, pos, White, d5, 100), 100);
    EXPECT_EQ(lists.count[White], 3);
}

TEST_F(Exchange, ResolveDeclinesALosingCapture) {
    // The queen would take a pawn defended by a pawn: the side to capture stops instead.
    board_from_fen(pos, "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
    AttackerLists lists;
    lists.count[White] = lists.count[Black] = 0;
    lists.squares[White][lists.count[White]++] = SquareD1;
    lists.squares[Black][lists.count[Black]++] = 0x96;  // c6
    EXPECT_EQ(exchange_resolve(lists, pos, White, 0x87, 100), 0);
    EXPECT_EQ(gain("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5"), -900);
}

TEST_F(Exchange, CrowdedSquareKeepsWithinTheLists) {
    // All sixteen White men bear on e5, the queen on e1 behind its king; the lists must not
    // overflow.
    const char* fen = "1Q2Q2Q/3N1N2/2N3N1/Q3n2Q/2NPKPN1/3N1n2/2k5/4Q3 w - - 0 1";
    EXPECT_EQ(gain(fen, "d4e5"), 325);
    EXPECT_EQ(gain(fen, "c4e5"), 325);
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        const int value = exchange_move_gain(list.moves[i], pos);
        EXPECT_GE(value, -10000);
        EXPECT_LE(value, 325);  // a knight is the most Black can lose
    }
}

// The threshold test stops early where the first recapture tells; it must agree with the whole
// evaluation for every move (pseudo-legal ones too, and moves of the side not to move) and for
// thresholds on both sides of every gain, over the sampled boards.
TEST_F(Exchange, ThresholdTestAgreesWithTheGain) {
    const int thresholds[] = {-10001, -10000, -1000, -901, -900, -500, -226, -225, -101, -100, -99,
                              -1, 0, 1, 99, 100, 101, 225, 325, 400, 900, 1000, 1400, 1401};
    int moves_seen = 0;
    auto check_all = [&](Position& p) {
        for (int side = White; side <= Black; ++side) {
            Position q = p;
            q.side = side;
            MoveList list;
            movegen_all(list, q);
            for (int i = 0; i < list.count; ++i) {
                const Move move = list.moves[i];
                const int value = exchange_move_gain(move, q);
                for (const int t : thresholds) {
                    ASSERT_EQ(exchange_gain_at_least(move, q, t), value >= t)
                        << static_cast<int>(move) << " threshold " << t << " gain " << value;
                }
                ++moves_seen;
            }
        }
    };
    Position p;
    for_each_board_sample(p, [&] { check_all(p); });
    EXPECT_GT(moves_seen, 40000);
}

}  // namespace
