// King safety (shelter, storm, attackers) and piece activity (mobility, outposts, files, the
// seventh rank, queen proximity, pieces in the enemy half).
#include "eval_fixture.h"
#include "support.h"

namespace {

struct TermCase {
    const char* name;
    const char* fen;
    int opening;  // what the term adds, White minus Black
    int endgame;
};

EvalTerm king_term(const Position& pos) {
    EvalTerm t = {0, 0};
    eval_king_shelter(pos, material_compute(pos), test_tables().shelter, t.opening, t.endgame);
    return t;
}

EvalTerm pieces_term(const Position& pos) {
    EvalTerm t = {0, 0};
    eval_pieces(pos, material_compute(pos), pawn_compute(pos), t.opening, t.endgame);
    return t;
}

// Black's queen on d8 with the knight on b8 gives White's king safety a reason to count, while
// neither bears on g1.
const TermCase KingCases[] = {
    // f2 g2 h2 in front of g1: the sum is 0 and becomes 11; no castling: (11 + 11) / 2.
    {"full shelter", "1n1qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", -11, 0},
    // No g-pawn: king's file 72, f-file (table A) and h-file (table B) 0.
    {"missing g-pawn", "1n1qk3/8/8/8/8/8/5P1P/6K1 w - - 0 1", -72, 0},
    // g4 is row 8 in Black's orientation: storm 20 in the shelter, and 20 once more.
    {"storming g-pawn", "1n1qk3/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", -51, 0},
    // e1 without d- and e-pawns: 72 + 36 (d, table B) + 0 (f2, table B) = 108.
    {"open centre, no castling", "1n1qk3/8/8/8/8/8/PPP2P1P/R3K3 w - - 0 1", -108, 0},
    // Queen side still possible: b1 behind a2 b2 c2 gives 11, so (108 + 11) / 2 = 59.
    {"open centre, queen side possible", "1n1qk3/8/8/8/8/8/PPP2P1P/R3K3 w Q - 0 1", -59, 0},
    // Queen h4 (through h3) and knight f4 (through g2) bear: count 2, units 5: 5 x 20 x 128 / 256.
    {"queen and knight bearing", "4k3/8/8/8/5n1q/8/5PPP/6K1 w - - 0 1", -11 - 50, 0},
    // Queen h6 comes near along the h-file (h3 is two steps from g1): count 2 again.
    {"queen from afar", "4k3/8/7q/8/5n2/8/5PPP/6K1 w - - 0 1", -11 - 50, 0},
    // A bishop on h5 ends that walk: the knight alone bears, and one attacker weighs 0.
    {"queen walk blocked", "4k3/8/7q/7b/5n2/8/5PPP/6K1 w - - 0 1", -11, 0},
    // No queen on the board: nobody's king safety counts.
    {"no queen", "1n1rk3/8/8/8/8/8/5P1P/6K1 w - - 0 1", 0, 0},
    // A queen alone is not enough: it needs one more piece.
    {"queen alone", "3qk3/8/8/8/8/8/5P1P/6K1 w - - 0 1", 0, 0},
};

}  // namespace

TEST_F(EvalTest, KingSafetyCases) {
    for (const TermCase& c : KingCases) {
        SCOPED_TRACE(c.name);
        const EvalTerm t = king_term(setup(c.fen));
        EXPECT_EQ(t.opening, c.opening);
        EXPECT_EQ(t.endgame, c.endgame);
    }
}

TEST_F(EvalTest, ShelterCacheAnswersAsTheFreshPenalty) {
    // The full cache, and one of a single slot that every structure fights over: a hit must
    // never hand out the penalty of other pawns, kings or castling rights.
    ShelterEntry one_slot;
    EvalCache<ShelterEntry> tiny = {&one_slot, 1, 0};
    shelter_table_clear(tiny);
    EvalCache<ShelterEntry>& full = test_tables().shelter;
    Position pos;
    int positions = 0;
    for_each_board_sample(pos, [&] {
        ++positions;
        for (const int colour : {White, Black, White}) {  // the second White probe hits
            const int fresh = shelter_penalty(pos, colour);
            ASSERT_GE(fresh, 0);
            ASSERT_EQ(shelter_probe(pos, colour, full), fresh) << colour;
            ASSERT_EQ(shelter_probe(pos, colour, tiny), fresh) << colour;
        }
    });
    EXPECT_GT(positions, 1000);

    // Same pawns, the king one square over, or one right fewer: each is its own structure.
    const char* const fens[] = {
        "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w KQkq - 0 1",
        "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w Kkq - 0 1",
        "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w Qkq - 0 1",
        "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R4RK1 w kq - 0 1",
        "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R4K1R w kq - 0 1",
        "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w KQkq - 0 1",
    };
    for (int round = 0; round < 2; ++round) {
        for (const char* fen : fens) {
            SCOPED_TRACE(fen);
            const Position p = setup(fen);
            EXPECT_EQ(shelter_probe(p, White, tiny), shelter_penalty(p, White));
            EXPECT_EQ(shelter_probe(p, White, full), shelter_penalty(p, White));
        }
    }
    EXPECT_NE(shelter_penalty(setup(fens[0]), White), shelter_penalty(setup(fens[3]), White));
    EXPECT_NE(shelter_penalty(setup(fens[3]), White), shelter_penalty(setup(fens[4]), White));
}

TEST_F(EvalTest, KingSafetyWeight) {
    set_option("King Safety", "50");
    EXPECT_EQ(king_term(setup("1n1qk3/8/8/8/8/8/5P1P/6K1 w - - 0 1")).opening, -36);
    set_option("King Safety", "33");  // -11 x 84 / 256 = -3.6
    EXPECT_EQ(king_term(setup("1n1qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1")).opening, -3);
    set_option("King Safety", "0");
    EXPECT_EQ(king_term(setup("4k3/8/8/8/5n1q/8/5PPP/6K1 w - - 0 1")).opening, 0);
}

TEST_F(EvalTest, KingSafetyOfBlackMirrorsWhite) {
    for (const TermCase& c : KingCases) {
        SCOPED_TRACE(c.name);
        const EvalTerm t = king_term(setup(flip_fen(c.fen)));
        EXPECT_EQ(t.opening, -c.opening);
    }
}

namespace {

const TermCase PieceCases[] = {
    // Knight d5 with eight free targets: 16 / 16; beyond the fourth rank: 1 x 2.
    {"free knight", "7k/8/8/3N4/8/8/8/K7 w - - 0 1", 18, 16},
    // Defended twice from c4 and e4, no enemy pawn attacks d5: outpost 10 twice.
    {"knight outpost", "7k/8/8/3N4/2P1P3/8/8/K7 w - - 0 1", 38, 16},
    // A black pawn on e6 attacks d5: no outpost.
    {"outpost attacked", "7k/8/4p3/3N4/2P1P3/8/8/K7 w - - 0 1", 18, 16},
    // Knight in the corner: two targets.
    {"corner knight", "7k/8/8/8/8/8/8/N6K w - - 0 1", -8, -8},
    // Bishop c1 shut in by b2 and d2: no square, -30.
    {"blocked bishop", "7k/8/8/8/8/8/1P1P4/2B4K w - - 0 1", -30, -30},
    // Bishop d4: 11 empty squares and the enemy king on h8; a1 holds its own king.
    {"central bishop", "7k/8/8/8/3B4/8/8/K7 b - - 0 1", 30, 30},
    // Rook d1 on an open file: 13 squares (a1's own king stops it), -10 + 10 + 10.
    {"rook on an open file", "7k/8/8/8/8/8/8/K2R4 w - - 0 1", 12 + 10, 24 + 10},
    // A black pawn on d7: half-open for White: 12 squares, -10 + 10.
    {"rook on a half-open file", "7k/3p4/8/8/8/8/8/K2R4 w - - 0 1", 10 - 10 + 10, 20 - 10 + 10},
    // Behind its own pawn on d2: 6 squares, -10.
    {"rook behind its pawn", "7k/8/8/8/8/8/3P4/K2R4 w - - 0 1", -2 - 10, -4 - 10},
    // Queen d7 beside the king on e8: 10 - 2, seventh rank (king on the last rank) 10 / 20,
    // beyond the fourth rank: 4 x 2.
    {"queen on the seventh", "4k3/3Q4/8/8/8/8/8/K7 b - - 0 1", 8 + 10 + 8, 8 + 20},
    // Rook on the seventh without pawns there and the king off the last rank: no bonus, but
    // still one piece in the enemy half (2 units x 2). 14 squares.
    {"empty seventh", "8/1R6/8/8/8/4k3/8/K7 w - - 0 1", 14 - 10 + 20 + 4, 28 - 10 + 20},
    // With a black pawn on its second rank the seventh is worth 20 / 40.
    {"rook on the seventh", "7k/pR6/8/8/8/8/8/K7 w - - 0 1", 14 - 10 + 20 + 20 + 4, 28 - 10 + 20 + 40},
    // Knights d5 and f5 and rook a5 beyond the fourth rank: count 3, units 4, 4 x 8.
    {"three pieces in the enemy half", "7k/8/8/R2N1N2/8/8/8/7K w - - 0 1", 14 + 16 + 16 + 32,
     18 + 16 + 16},
};

}  // namespace

TEST_F(EvalTest, PieceActivityCases) {
    for (const TermCase& c : PieceCases) {
        SCOPED_TRACE(c.name);
        const EvalTerm t = pieces_term(setup(c.fen));
        EXPECT_EQ(t.opening, c.opening);
        EXPECT_EQ(t.endgame, c.endgame);
    }
}

TEST_F(EvalTest, PieceActivityOfBlackMirrorsWhite) {
    for (const TermCase& c : PieceCases) {
        SCOPED_TRACE(c.name);
        const EvalTerm t = pieces_term(setup(c.fen));
        const EvalTerm f = pieces_term(setup(flip_fen(c.fen)));
        EXPECT_EQ(f.opening, -t.opening);
        EXPECT_EQ(f.endgame, -t.endgame);
    }
}

// The king-file bonus needs the other side to face a queen with support, i.e. White to have
// them; the rook term is compared on otherwise equal boards.
TEST_F(EvalTest, RookOnTheEnemyKingFile) {
    const EvalTerm on_file = pieces_term(setup("4k3/8/8/8/8/8/8/1Q1KR3 b - - 0 1"));
    const EvalTerm off_file = pieces_term(setup("4k3/8/8/8/8/8/8/1Q1K1R2 w - - 0 1"));
    const EvalTerm far_file = pieces_term(setup("4k3/8/8/8/8/8/8/1Q1K3R w - - 0 1"));
    const EvalTerm no_queen_on = pieces_term(setup("4k3/8/8/8/8/8/8/1B1KR3 b - - 0 1"));
    const EvalTerm no_queen_off = pieces_term(setup("4k3/8/8/8/8/8/8/1B1K1R2 w - - 0 1"));
    // Rook e1: 7 up + 3 right (f1 g1 h1) = 10 squares; f1: 7 + 1 (e1) + 2 = 10; h1: 7 + 3 = 10.
    // The queen's proximity is the same on the three boards.
    EXPECT_EQ(on_file.opening - off_file.opening, 20 - 10);
    EXPECT_EQ(off_file.opening - far_file.opening, 10);
    EXPECT_EQ(on_file.endgame, far_file.endgame);
    EXPECT_EQ(no_queen_on.opening, no_queen_off.opening);
}

TEST_F(EvalTest, PieceActivityWeight) {
    set_option("Piece Activity", "50");
    const EvalTerm t = pieces_term(setup("7k/8/8/3N4/2P1P3/8/8/K7 w - - 0 1"));
    EXPECT_EQ(t.opening, 19);
    EXPECT_EQ(t.endgame, 8);
    set_option("Piece Activity", "33");  // -30 x 84 / 256 = -9.8
    EXPECT_EQ(pieces_term(setup("7k/8/8/8/8/8/1P1P4/2B4K w - - 0 1")).opening, -9);
}

TEST_F(EvalTest, FixedTablesOfThePieceTerms) {
    for (int s : {White, Black}) {
        EXPECT_EQ(MobilityUnit[s][Empty], 1);
        EXPECT_EQ(MobilityUnit[s][EdgeCell], 0);
        EXPECT_EQ(MobilityUnit[s][ColourPawn[s]], 0);
        EXPECT_EQ(MobilityUnit[s][ColourPawn[s ^ 1]], 1);
        EXPECT_EQ(MobilityUnit[s][s == White ? BlackKing : WhiteKing], 1);
        EXPECT_EQ(MobilityUnit[s][s == White ? WhiteKing : BlackKing], 0);
        EXPECT_EQ(MobilityUnit[s][3], 0);
    }
    EXPECT_EQ(KingAttackUnit[WhiteKnight], 1);
    EXPECT_EQ(KingAttackUnit[BlackBishop], 1);
    EXPECT_EQ(KingAttackUnit[WhiteRook], 2);
    EXPECT_EQ(KingAttackUnit[BlackQueen], 4);
    EXPECT_EQ(KingAttackUnit[WhitePawn], 0);
    EXPECT_EQ(KingAttackUnit[BlackKing], 0);
    EXPECT_EQ(KingAttackUnit[Empty], 0);
}
