// Move texts both ways, and the "position" command's handling of the move list it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/position.h"
#include "protocol/uci.h"
#include "support.h"

namespace {

// Converts between move values and UCI text, then drives the "position" command end to end.
// Notation supplies boards built from FEN, squares built from names and printed moves, and
// PositionCommand inherits these and adds the command itself. A command line goes through the UCI
// code into the global game_position, which the tests then compare with a board set up another way
// or with the number of keys in its history. Because that board is global, a test must load or
// reset it before trying a new move.
class Notation : public ::testing::Test {
protected:
    // Runs once before the first test of each suite, PositionCommand's included, because that
    // class inherits it.
    static void SetUpTestSuite() { engine_init(); }
    static Position from_fen(const char* fen) {
        Position pos;
        board_from_fen(pos, fen);
        return pos;
    }
    // 'a' is 97 and '1' is 49, so file and rank both run from 4 to 11: "e2" gives (8, 5). The name
    // is not checked, so pass only a to h and 1 to 8.
    static Square sq(const char* name) { return square_make(name[0] - 93, name[1] - 45); }
    static std::string text(Move move) {
        // Five characters for a promotion such as "e7e8q", plus the terminator.
        char buffer[6];
        EXPECT_TRUE(move_to_uci(move, buffer, sizeof buffer));
        return buffer;
    }
};

TEST_F(Notation, EncodingOfTheFields) {
    // Spells out the layout by hand: the destination in the low six bits, the origin in the six
    // above, and the kind with its promotion piece in the top four.
    const Move queen = static_cast<Move>(0xB000 | square_compact(sq("e7")) << 6 | square_compact(sq("e8")));
    EXPECT_EQ(move_make(sq("e7"), sq("e8"), PromoteQueen), queen);
    EXPECT_EQ(move_from(queen), sq("e7"));
    EXPECT_EQ(move_to(queen), sq("e8"));
    EXPECT_TRUE(move_is_promotion(queen));
    EXPECT_EQ(move_promotion_piece(queen), WhiteQueen);
    // The move carries no colour, so the piece's side has to follow from the squares: a promotion
    // on e8 is White's, one on a1 Black's.
    EXPECT_EQ(move_promotion_piece(move_make(sq("b2"), sq("a1"), PromoteKnight)), BlackKnight);
    EXPECT_EQ(move_make(sq("a1"), sq("a1")), NoMove);
    // The null move borrows a1 to d2, a step no piece can make, so it cannot collide with a real
    // move.
    EXPECT_EQ(move_make(sq("a1"), sq("d2")), NullMove);
    // The two tables must stay in the same order, or a letter would no longer come back from its
    // own piece.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(piece_letter(PieceFromLetter[i]), PieceLetters[i]);
}

TEST_F(Notation, MovesPrintAsUciText) {
    struct Case {
        Move move;
        const char* text;
    };
    // The castling and en passant flags leave no trace in the text, so reading it back needs the
    // position. Only a promotion adds a letter, in lower case for both sides.
    const Case cases[] = {
        {move_make(sq("e7"), sq("e8"), PromoteQueen), "e7e8q"},
        {move_make(sq("e2"), sq("e1"), PromoteQueen), "e2e1q"},
        {move_make(sq("a7"), sq("b8"), PromoteKnight), "a7b8n"},
        {move_make(sq("h2"), sq("h1"), PromoteRook), "h2h1r"},
        {move_make(sq("c7"), sq("c8"), PromoteBishop), "c7c8b"},
        {move_make(sq("e1"), sq("g1"), CastleFlag), "e1g1"},
        {move_make(sq("e8"), sq("c8"), CastleFlag), "e8c8"},
        {move_make(sq("e5"), sq("d6"), EnPassantFlag), "e5d6"},
        {move_make(sq("h8"), sq("a1")), "h8a1"},
        {NullMove, "null"},
        {NoMove, "a1a1"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.move), c.text);
}

TEST_F(Notation, ShortBufferWritesNothing) {
    for (Move move : {NoMove, NullMove, move_make(sq("e2"), sq("e4")), move_make(sq("e7"), sq("e8"), PromoteQueen)}) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        // Five bytes would hold "e2e4" and its terminator, yet they are refused too: the size
        // needed does not depend on the move.
        EXPECT_FALSE(move_to_uci(move, buffer, 5));
        EXPECT_FALSE(move_to_uci(move, buffer, 0));
        for (char c : buffer) EXPECT_EQ(c, 'x');
    }
}

TEST_F(Notation, TextsReadWithTheKindThePositionImplies) {
    // The reader settles the kind of a move, not its legality: here e7d8n is read although d8 is
    // empty, and e7e8q although the king stands on e8.
    const Position castle = from_fen("r3k2r/4P3/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    const Position rook_home = from_fen("k7/8/8/8/8/8/8/4RK2 w - - 0 1");
    const Position no_ep = from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    struct Case {
        const char* text;
        // A reference, so the positions above must outlive the table.
        const Position& pos;
        Move expected;
    };
    // The same text can give different moves. "e1g1" is castling when a king stands on e1 and a
    // plain move when a rook does; "e5d6" is en passant only if d6 is the target. Reading stops at
    // a space, so the rest of a move list does no harm.
    const Case cases[] = {
        {"e7e8q", castle, move_make(sq("e7"), sq("e8"), PromoteQueen)},
        {"e7d8n", castle, move_make(sq("e7"), sq("d8"), PromoteKnight)},
        {"e7e8b e1g1", castle, move_make(sq("e7"), sq("e8"), PromoteBishop)},
        {"e7e8r", castle, move_make(sq("e7"), sq("e8"), PromoteRook)},
        {"e7e8Q", castle, NoMove},
        {"e7e8x", castle, NoMove},
        {"e1g1", castle, move_make(sq("e1"), sq("g1"), CastleFlag)},
        {"e1c1 e8g8", castle, move_make(sq("e1"), sq("c1"), CastleFlag)},
        {"e1f1", castle, move_make(sq("e1"), sq("f1"))},
        {"e1g1", rook_home, move_make(sq("e1"), sq("g1"))},
        {"e5d6", castle, move_make(sq("e5"), sq("d6"), EnPassantFlag)},
        {"e5d6", no_ep, move_make(sq("e5"), sq("d6"))},
        {"i2i4", castle, NoMove},
        {"e2e9", castle, NoMove},
        {"e2", castle, NoMove},
        {"", castle, NoMove},
        {"E2E4", castle, NoMove},
        {"e0e4", castle, NoMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(move_from_uci(c.text, c.pos), c.expected);
    }
}

// The "position" command plays its moves up to the first token it cannot play, silently.
class PositionCommand : public Notation {
protected:
    static Position after(const std::string& line) {
        uci_apply_position(line.c_str());
        // Returned by value, so a result kept by a test survives the next command.
        return game_position;
    }
    static void expect_same(const Position& a, const Position& b) {
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(0, std::memcmp(a.cells, b.cells, sizeof a.cells));
        EXPECT_EQ(a.halfmove, b.halfmove);
        EXPECT_EQ(a.history_len, b.history_len);
    }
};

TEST_F(PositionCommand, StartKeywordAndFenGiveTheSamePositions) {
    const Position two = after("position startpos moves e2e4 e7e5");
    expect_same(after("position moves e2e4 e7e5"), two);
    expect_same(after("position fen " + std::string(StartFen) + " moves e2e4   e7e5"), two);
    expect_same(after("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5"), two);
    // The comparisons alone would also pass if every form played nothing; this shows that both
    // moves were made.
    EXPECT_EQ(two.history_len, 2);
    EXPECT_EQ(two.cells[sq("e5")], BlackPawn);
    expect_same(after("position startpos"), from_fen(StartFen));
    expect_same(after("position startpos moves "), from_fen(StartFen));
    expect_same(after("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1"), from_fen("4k3/8/8/8/8/8/8/5RK1 b - - 1 1"));
}

TEST_F(PositionCommand, FirstBadTokenEndsTheList) {
    const Position one = after("position startpos moves e2e4");
    const char* lines[] = {
        "position startpos moves e2e4 e7e5x g1f3",
        "position startpos moves e2e4 e7 g1f3",
        "position startpos moves e2e4 e7e5qq",
        "position startpos moves e2e4 E7E5",
        "position startpos moves e2e4 e2e4",       // no man of the side to move there
        "position startpos moves e2e4 d8d7",       // onto an own man
        "position startpos moves e2e4 e8g8",       // castling through its own men
        "position startpos moves e2e4 d8d1",       // a queen through men
        "position startpos moves e2e4 g8g6",       // a knight moving as a rook
        "position startpos moves e2e4 e7e4",       // a pawn onto an occupied square
        "position startpos moves e2e4 e7e5q",      // promotion letter on an ordinary move
        "position startpos moves e2e4 a7a5 e1e1",  // no move at all
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // Capturing has to start before the command runs and end right after it, so that anything
        // it prints, even an error message, fails the test.
        testing::internal::CaptureStdout();
        const Position pos = after(line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // This line has two good moves before its bad one, so it cannot match the position after
        // e2e4 alone.
        if (std::strstr(line, "a7a5") != nullptr) {
            EXPECT_EQ(pos.history_len, 2);
        } else {
            expect_same(pos, one);
        }
    }
}

TEST_F(PositionCommand, IllegalMovesEndTheList) {
    struct Case {
        const char* fen;
        const char* moves;
        // Moves played before the list ends. Each one adds a key to a history that starts empty
        // after a FEN, so history_len counts them.
        int played;
    };
    // Two rows show that a refused move ends the list and is not just skipped: after a refused
    // "e1g1" the later "e1c1" would be legal, and after "a7a8" so would "a7a8q". In the row with
    // the king on a5, en passant takes both pawns off the fifth rank and opens it to the rook on
    // h5.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1e2 e8e7", 2},            // the king may take
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", 0},                 // but not walk into check
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", 0},               // a pinned knight
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1g1", 0},                 // castling without the right
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "e1c1", 0},              // castling out of check
        {"4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", "e1g1 e8d8 e1c1", 0},    // castling into check
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1 e8e7 c1b1", 3},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", 0},                // en passant not on offer
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6 e8d7", 2},
        {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", "e5d6", 0},               // en passant uncovering the king
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8 a7a8q", 0},            // a promotion needs its letter
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n e8d7", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " moves " + c.moves);
        const Position pos = after(std::string("position fen ") + c.fen + " moves " + c.moves);
        EXPECT_EQ(pos.history_len, c.played);
    }
}

// Every four- and five-character text on varied positions: the command plays exactly the moves
// the generator calls legal, and nothing else.
TEST_F(PositionCommand, AcceptsExactlyTheLegalMoves) {
    int positions = 0;
    for (const std::string& line : read_lines(test_data_path("perft.epd"))) {
        if (line.empty() || line[0] == '#') continue;
        // Without a semicolon find returns npos, and substr then takes the whole line.
        const std::string fen = line.substr(0, line.find(';'));
        SCOPED_TRACE(fen);
        Position start = from_fen(fen.c_str());
        MoveList legal;
        movegen_legal(legal, start);
        std::vector<std::string> expected;
        for (int i = 0; i < legal.count; ++i) expected.push_back(text(legal.moves[i]));
        // Both lists are sorted because the generator's order differs from that of the scan below.
        std::sort(expected.begin(), expected.end());

        std::vector<std::string> accepted;
        const char* suffixes[] = {"", "n", "b", "r", "q"};
        // uci_play_moves works on the global board, so the position is placed there directly,
        // without a command line.
        game_position = start;
        for (int from = 0; from < 64; ++from) {
            for (int to = 0; to < 64; ++to) {
                // Gives 64 * 64 * 5 = 20480 texts for each position, including from and to on the
                // same square and promotion letters on ordinary moves.
                for (const char* suffix : suffixes) {
                    // For a1 to d2 this yields "null", the text of NullMove, so the command must
                    // refuse that word as well.
                    const std::string move = text(move_make(Square64To256[from], Square64To256[to])).substr(0, 4) + suffix;
                    if (uci_play_moves(move.c_str()) == 1) {
                        accepted.push_back(move);
                        EXPECT_EQ(game_position.history_len, start.history_len + 1);
                        // The slot at the old length must hold the key from before the move, which
                        // is what repetition detection looks up.
                        EXPECT_EQ(game_position.history[start.history_len], start.key);
                        // The accepted move changed the board; without this reset the next text
                        // would be tried with the other side to move.
                        game_position = start;
                    } else {
                        // A refused text touches nothing.
                        ASSERT_EQ(game_position.key, start.key);
                        ASSERT_EQ(game_position.history_len, start.history_len);
                    }
                }
            }
        }
        // Compares the whole structure, unused history slots included, so a refused text that
        // wrote anywhere since the last reset is caught even when key and length agree.
        EXPECT_EQ(0, std::memcmp(&game_position, &start, sizeof start));
        std::sort(accepted.begin(), accepted.end());
        EXPECT_EQ(accepted, expected);
        ++positions;
    }
    // Guards against a missing or nearly empty data file, with which the loop would pass without
    // testing much.
    EXPECT_GT(positions, 10);
}

// 13000 moves of knight shuffling: the history stays in bounds and still sees the repetition.
TEST_F(PositionCommand, LongGamesKeepOnlyTheReachableKeys) {
    std::string line = "position startpos moves";
    const char* cycle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    // 13000 is 4 * 3250, so the last cycle is complete and both knights are home again.
    for (int i = 0; i < 13000; ++i) line += cycle[i % 4];
    // The line is 23 + 13000 * 5 = 65023 characters long and has to fit the buffer size for input
    // lines.
    ASSERT_LT(line.size(), static_cast<size_t>(LineBufferSize));
    const Position pos = after(line);
    EXPECT_EQ(pos.key, from_fen(StartFen).key);
    // No pawn move or capture resets the clock, so it must count every move even though old keys
    // are dropped from the history.
    EXPECT_EQ(pos.halfmove, 13000);
    EXPECT_LE(pos.history_len, HistoryCapacity / 2 + 1);
    EXPECT_GE(pos.history_len, HistoryKeep);
    // Each slot holds the key from before a move, so four back is the start of the last cycle, the
    // same position. Two back, both knights are out, so that key must differ.
    EXPECT_EQ(pos.history[pos.history_len - 4], pos.key);
    EXPECT_NE(pos.history[pos.history_len - 2], pos.key);
}

}  // namespace
