// Position keys: the book keys of reference positions, and incremental keys equal to recomputed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "board/makemove.h"
#include "board/move.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

// Keys are checked in two ways: against values stored in data files or written into the tests,
// and, through play, against a full recomputation after each move.
class Keys : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, ahead of any use of the key tables.
    static void SetUpTestSuite() { engine_init(); }

    static Position from_fen(const char* fen) {
        Position pos;
        board_from_fen(pos, fen);
        return pos;
    }

    // Plays the move texts on the position, checking the three keys after every move.
    static void play(Position& pos, const std::vector<const char*>& moves) {
        for (const char* text : moves) {
            SCOPED_TRACE(text);
            const Move move = move_from_uci(text, pos);
            // A fatal assertion leaves only play, not the test that called it; the rest of the
            // line is then skipped, since a text that gives no move cannot be played.
            ASSERT_NE(move, NoMove);
            UndoRecord undo;
            board_make_move(pos, move, undo);
            // The rebuild works on a copy, so a wrong incremental key stays in pos and shows in
            // the comparison instead of being overwritten.
            Position fresh = pos;
            board_init_list(fresh);
            EXPECT_EQ(pos.key, zobrist_position_key(pos));
            EXPECT_EQ(pos.key, fresh.key);
            EXPECT_EQ(pos.pawn_key, fresh.pawn_key);
            EXPECT_EQ(pos.material_key, fresh.material_key);
        }
    }
};

TEST_F(Keys, CompiledTableIsThePublishedOne) {
    int index = 0;
    for (const std::string& line : read_lines(test_data_path("random64.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        // Stops before a file with too many entries makes the next line read past the table; the
        // count after the loop catches a file with too few.
        ASSERT_LT(index, Random64Count);
        EXPECT_EQ(Random64[index], std::strtoull(line.c_str(), nullptr, 16)) << "entry " << index;
        ++index;
    }
    EXPECT_EQ(index, Random64Count);
}

TEST_F(Keys, EveryReferencePositionHasItsBookKey) {
    int checked = 0;
    for (const std::string& line : read_lines(test_data_path("keys.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        // Each line holds a key of 16 hexadecimal digits, one separator and then the FEN, which
        // therefore starts at offset 17.
        const std::string fen = line.substr(17);
        SCOPED_TRACE(fen);
        const Position pos = from_fen(fen.c_str());
        EXPECT_EQ(pos.key, std::strtoull(line.substr(0, 16).c_str(), nullptr, 16));
        ++checked;
    }
    // Without a fixed count, an empty file would pass with nothing checked.
    EXPECT_EQ(checked, 60);
}

TEST_F(Keys, OpeningMovesGiveTheBookKeys) {
    Position pos = from_fen(StartFen);
    EXPECT_EQ(pos.key, 0x463B96181691FC9CULL);
    play(pos, {"e2e4"});
    EXPECT_EQ(pos.ep_target, NoSquare);  // no Black pawn beside e4
    EXPECT_EQ(pos.key, 0x823C9B50FD114196ULL);
    play(pos, {"d7d5", "e4e5", "f7f5"});
    // Column 9 is the f-file and row 9 is rank 6. Unlike after e2e4, the square is kept here, so
    // it also enters the key below.
    EXPECT_EQ(pos.ep_target, square_make(9, 9));  // f6, the e5 pawn stands beside f5
    EXPECT_EQ(pos.key, 0x22A48B5A8E47FF78ULL);
}

TEST_F(Keys, SideToMoveIsOneTableEntry) {
    const Position white = from_fen("4k3/8/8/3p4/8/8/8/R3K3 w Q - 0 1");
    const Position black = from_fen("4k3/8/8/3p4/8/8/8/R3K3 b Q - 0 1");
    // The keys are built by xor, so everything the two positions share cancels out and only the
    // side-to-move entry is left. The pawn and material keys ignore the side altogether.
    EXPECT_EQ(white.key ^ black.key, Random64[Random64Turn]);
    EXPECT_EQ(white.pawn_key, black.pawn_key);
    EXPECT_EQ(white.material_key, black.material_key);
}

// Checking all 256 pairs shows that the xor of two keys is the key of the rights that differ: 15
// and 12 give CastleKey[3]. Lost rights can therefore be taken out of a key in one step.
TEST_F(Keys, CastleKeyCombinesTheFourRights) {
    EXPECT_EQ(CastleKey[0], 0u);
    EXPECT_EQ(CastleKey[15], Random64[768] ^ Random64[769] ^ Random64[770] ^ Random64[771]);
    for (int r = 0; r < 16; ++r) {
        for (int s = 0; s < 16; ++s) EXPECT_EQ(CastleKey[r] ^ CastleKey[s], CastleKey[r ^ s]);
    }
}

TEST_F(Keys, MaterialKeyOfTheStartCountsEveryKind) {
    const int counts[12] = {8, 8, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1};
    PositionKey expected = 0;
    for (int i = 0; i < 12; ++i) {
        // A kind with n men contributes the first n entries of its own block of 16, wherever the
        // men stand: the eight pawns of kind 0 use entries 0 to 7, and the two men of kind 2 use
        // entries 32 and 33.
        for (int j = 0; j < counts[i]; ++j) expected ^= Random64[16 * i + j];
    }
    EXPECT_EQ(from_fen(StartFen).material_key, expected);
}

TEST_F(Keys, PawnKeyHoldsPawnsOnly) {
    // Kings, rooks and castling rights are present so that any of them leaking into the pawn key
    // would show. The pawns stand on f2, g2, h2 and a7, b7, c7.
    const Position pos = from_fen("r3k2r/ppp5/8/8/8/8/5PPP/R3K2R w KQkq - 0 1");
    PositionKey expected = 0;
    for (Square s : {square_make(9, 5), square_make(10, 5), square_make(11, 5)}) expected ^= zobrist_piece_key(WhitePawn, s);
    for (Square s : {square_make(4, 10), square_make(5, 10), square_make(6, 10)}) expected ^= zobrist_piece_key(BlackPawn, s);
    EXPECT_EQ(pos.pawn_key, expected);
}

TEST_F(Keys, SpecialMovesKeepKeysIncrementally) {
    struct Line {
        const char* fen;
        std::vector<const char*> moves;
    };
    // Together the lines cover castling on both wings, rooks taken in their corners, en passant by
    // either colour, and promotions with and without a capture, including to knight and rook.
    const Line lines[] = {
        {"r3k2r/pppq1ppp/8/8/8/8/PPPQ1PPP/R3K2R w KQkq - 0 1", {"e1g1", "e8c8", "f1e1", "d8e8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8", "e8d7", "e1c1"}},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", {"e2e4", "d4e3", "e1d1", "e3e2"}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6", "e8d7"}},
        {"1r2k3/P7/8/8/8/8/1p6/R3K3 b Q - 0 1", {"b2a1n", "a7b8q", "e8e7", "b8b5", "a1b3"}},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8r", "e8d7", "a8a1"}},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.fen);
        Position pos = from_fen(line.fen);
        play(pos, line.moves);
    }
}

}  // namespace
