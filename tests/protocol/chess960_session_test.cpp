// Chess960 on the real programs: varnel-tool perft against independently computed counts, and
// the engine over its pipes with "UCI_Chess960": castling as the king taking its own rook, in
// and out, every reported line legal, bad castling fields refused, and no book. This process
// reads the engine's moves with its own board code, set up as the engine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <unistd.h>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support.h"

namespace {

constexpr int Prompt = 10000;      // ms: generous, the sanitizer build is slow to start
constexpr int SearchWait = 60000;  // ms: a shallow search, with room for the sanitizer build

bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// This process reads and writes moves as the engine does with "UCI_Chess960" true.
void chess960_board() {
    board_tables_ready();
    board_set_chess960_fen(true);
    move_set_chess960_text(true);
}

// Plays the move texts on the position; false at the first one that is not legal there.
bool play(Position& pos, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        MoveList list;
        movegen_legal(list, pos);
        bool found = false;
        for (int i = 0; i < list.count && !found; ++i) {
            if (move_text(list.moves[i]) != text) continue;
            UndoRecord undo;
            board_make_move(pos, list.moves[i], undo);
            board_trim_history(pos);
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

// Lines up to and including "bestmove".
std::vector<std::string> run_go(EngineProcess& engine, const std::string& go) {
    std::vector<std::string> lines;
    engine.send(go);
    for (;;) {
        const std::string line = engine.wait_for([](const std::string&) { return true; }, SearchWait);
        if (line.empty()) {
            ADD_FAILURE() << "no bestmove after " << go;
            return lines;
        }
        lines.push_back(line);
        if (starts_with(line, "bestmove ")) return lines;
    }
}

// Every "info ... pv" line's moves are a legal line from the position, the bestmove is legal
// there, and its ponder move is legal after it. Returns the bestmove.
std::string expect_legal_reply(const std::vector<std::string>& lines, const Position& start) {
    static Position pos;
    std::string best;
    for (const std::string& line : lines) {
        const std::vector<std::string> w = words(line);
        if (starts_with(line, "bestmove ")) {
            pos = start;
            std::vector<std::string> played = {w[1]};
            if (w.size() == 4 && w[2] == "ponder") played.push_back(w[3]);
            EXPECT_TRUE(play(pos, played)) << line;
            best = w[1];
            continue;
        }
        if (!starts_with(line, "info ")) continue;
        const auto pv = std::find(w.begin(), w.end(), "pv");
        if (pv != w.end()) {
            pos = start;
            EXPECT_TRUE(play(pos, std::vector<std::string>(pv + 1, w.end()))) << line;
        }
        const auto current = std::find(w.begin(), w.end(), "currmove");
        if (current != w.end() && current + 1 != w.end()) {
            pos = start;
            EXPECT_TRUE(play(pos, {*(current + 1)})) << line;
        }
    }
    return best;
}

std::string fen_and_moves(const std::string& fen, const std::vector<std::string>& moves) {
    std::string line = "position fen " + fen;
    if (!moves.empty()) line += " moves";
    for (const std::string& m : moves) line += " " + m;
    return line;
}

void start_chess960(EngineProcess& engine) {
    engine.send("setoption name UCI_Chess960 value true");
    engine.send("isready");
    ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
}

TEST(Chess960Session, ToolPerftMatchesTheReferenceCounts) {
    int checked = 0;
    for (const std::string& line : read_lines(test_data_path("chess960-perft.txt"))) {
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find(';');
        const size_t b = line.find(';', a + 1);
        const std::string fen = line.substr(0, a);
        SCOPED_TRACE(fen);
        const ProcessResult r = run_tool({"perft", line.substr(a + 1, b - a - 1), fen});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\nnodes " + line.substr(b + 1) + "\n"), std::string::npos) << r.out;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// Two games from one Chess960 start position (king d1, rooks b1 and h1): in the first White
// castles on the queen side and Black on the king side, in the second the other way round. The
// engine searches after every ply; all it reports must be legal in the game as played.
TEST(Chess960Session, GamesCastlingOnBothWingsReportOnlyLegalMoves) {
    chess960_board();
    const std::string start = "nrnkqbbr/pppppppp/8/8/8/8/PPPPPPPP/NRNKQBBR w HBhb - 0 1";
    const std::vector<std::vector<std::string>> games = {
        {"c1b3", "h7h6", "d1b1", "g8h7", "a2a3", "e7e6", "h2h3", "f8e7", "g2g3", "f7f6", "a3a4", "e8f7",
         "h3h4", "d8h8", "g3g4"},
        {"h2h3", "c8b6", "g1h2", "d8b8", "e2e3", "a7a6", "f1e2", "h7h6", "f2f3", "g7g6", "e1f2", "a6a5",
         "d1h1", "h6h5"},
    };
    EngineProcess engine;
    start_chess960(engine);
    for (const std::vector<std::string>& game : games) {
        engine.send("ucinewgame");
        static Position pos;
        for (size_t ply = 0; ply <= game.size(); ++ply) {
            const std::vector<std::string> played(game.begin(), game.begin() + static_cast<long>(ply));
            SCOPED_TRACE(fen_and_moves(start, played));
            board_from_fen(pos, start.c_str());
            ASSERT_TRUE(play(pos, played)) << "the scripted game itself";
            engine.send(fen_and_moves(start, played));
            const std::vector<std::string> reply = run_go(engine, "go depth 3");
            EXPECT_FALSE(expect_legal_reply(reply, pos).empty());
        }
        // Both castlings were played: each king stands on the file castling gave it.
        const int king_files[2] = {square_file(pos.piece_squares[White][0]), square_file(pos.piece_squares[Black][0])};
        EXPECT_NE(king_files[0], king_files[1]);
        for (int c = White; c <= Black; ++c) {
            EXPECT_TRUE(king_files[c] == square_file(SquareG1) || king_files[c] == square_file(SquareC1));
        }
        EXPECT_EQ(pos.castling, 0);
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(Prompt), 0);
}

// Set-ups where castling mates at once and no other move does: the engine must answer with it
// in the king-takes-rook text, and reads the same text back into the mated position.
TEST(Chess960Session, CastlingMateIsWrittenAndReadAsKingTakesRook) {
    chess960_board();
    struct Case {
        const char* fen;
        const char* castle;
    };
    const Case cases[] = {
        {"2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "b1a1"},      // the rook cannot reach d1 alone
        {"rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1", "b8a8"},
        {"4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1", "g1h1"},      // the king already on g1
        {"6kr/8/8/8/8/8/4P1P1/4RKR1 b h - 0 1", "g8h8"},
    };
    EngineProcess engine;
    start_chess960(engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        static Position pos;
        board_from_fen(pos, c.fen);
        engine.send(std::string("position fen ") + c.fen);
        const std::vector<std::string> reply = run_go(engine, "go depth 3");
        EXPECT_EQ(expect_legal_reply(reply, pos), c.castle);
        // After the castling text the side to move is mated: no move to give.
        engine.send(fen_and_moves(c.fen, {c.castle}));
        const std::vector<std::string> mated = run_go(engine, "go depth 3");
        ASSERT_FALSE(mated.empty());
        EXPECT_EQ(mated.back(), "bestmove 0000");
    }
}

// Standard chess under both settings: "e1g1" without the option, "e1h1" with it, both ways.
TEST(Chess960Session, StandardCastlingTextFollowsTheOption) {
    const std::string fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    struct Case {
        const char* value;
        const char* short_castle;
        const char* long_castle;
    };
    const Case cases[] = {{"false", "e1g1", "e8c8"}, {"true", "e1h1", "e8a8"}};
    board_tables_ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        move_set_chess960_text(std::string(c.value) == "true");
        static Position pos;
        EngineProcess engine;
        engine.send(std::string("setoption name UCI_Chess960 value ") + c.value);
        engine.send("setoption name OwnBook value false");
        engine.send("position fen " + fen);
        board_from_fen(pos, fen.c_str());
        std::vector<std::string> reply = run_go(engine, std::string("go depth 2 searchmoves ") + c.short_castle);
        EXPECT_EQ(expect_legal_reply(reply, pos), c.short_castle);
        // Read back: after White's castling Black castles the long way, by the same text rule.
        engine.send("position fen " + fen + " moves " + c.short_castle);
        ASSERT_TRUE(play(pos, {c.short_castle}));
        reply = run_go(engine, std::string("go depth 2 searchmoves ") + c.long_castle);
        EXPECT_EQ(expect_legal_reply(reply, pos), c.long_castle);
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(Prompt), 0);
    }
}

TEST(Chess960Session, BadCastlingFieldEndsTheEngineAtTheOffendingLetter) {
    struct Case {
        const char* fen;
        int pos;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w AH - 0 1", 24},     // no rook on the h file
        {"r3k3/8/8/8/8/8/8/4K3 w Ha - 0 1", 23},     // nor here, White having no rook at all
        {"r3k3/8/8/8/8/8/8/4K3 w h - 0 1", 23},      // no Black rook on h8
        {"4k3/8/8/8/8/8/8/R3K3 w E - 0 1", 23},      // the king's own file
        {"4k3/8/8/8/8/8/8/RR2K3 w AB - 0 1", 25},    // both rooks on one side of the king
        {"4k3/8/8/8/8/8/8/R3K2R w HK - 0 1", 25},    // the king side named twice
        {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1", 24},    // no king on the back rank
    };
    for (const char* chess960 : {"true", "false"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fen) + " UCI_Chess960 " + chess960);
            const ProcessResult r = run_engine(std::string("setoption name UCI_Chess960 value ") + chess960 +
                                                   "\nposition fen " + c.fen + "\nisready\n",
                                               30000);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "board_from_fen(): bad FEN (pos=" + std::to_string(c.pos) + ")\n");
            EXPECT_EQ(r.out.find("readyok"), std::string::npos);
        }
    }
}

// A book holding moves for the start position and for a Chess960 start position: consulted in
// standard chess only.
TEST(Chess960Session, BookIsNotConsultedInChess960) {
    board_tables_ready();
    board_set_chess960_fen(true);
    const std::string chess960_start = "nrnkqbbr/pppppppp/8/8/8/8/PPPPPPPP/NRNKQBBR w HBhb - 0 1";
    static Position pos;
    struct Entry {
        uint64_t key;
        uint16_t move;  // the book's encoding: from and to squares 0..63 from a1
    };
    board_from_fen(pos, StartFen);
    const Entry start_entry{pos.key, static_cast<uint16_t>((8 + 4) << 6 | (24 + 4))};  // e2e4
    board_from_fen(pos, chess960_start.c_str());
    const Entry chess960_entry{pos.key, static_cast<uint16_t>((8 + 4) << 6 | (24 + 4))};
    const std::string path = testing::TempDir() + "varnel_chess960_book_" + std::to_string(getpid()) + ".bin";
    {
        std::string bytes;
        std::vector<Entry> entries = {start_entry, chess960_entry};
        if (entries[1].key < entries[0].key) std::swap(entries[0], entries[1]);
        for (const Entry& e : entries) {
            for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(e.key >> shift));
            bytes.push_back(static_cast<char>(e.move >> 8));
            bytes.push_back(static_cast<char>(e.move));
            bytes.push_back(0);
            bytes.push_back(1);  // weight 1
            bytes.append(4, '\0');
        }
        std::ofstream(path, std::ios::binary) << bytes;
    }
    struct Case {
        const char* chess960;
        std::string position;
        bool book;
    };
    const Case cases[] = {
        {"false", "position startpos", true},
        {"true", "position startpos", false},
        {"false", "position fen " + chess960_start, false},  // a Chess960 back rank is no book position
        {"true", "position fen " + chess960_start, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position + " UCI_Chess960 " + c.chess960);
        EngineProcess engine;
        engine.send("setoption name OwnBook value true");
        engine.send("setoption name BookFile value " + path);
        engine.send(std::string("setoption name UCI_Chess960 value ") + c.chess960);
        engine.send(c.position);
        engine.send("isready");
        ASSERT_FALSE(engine.wait_for_exact("readyok", Prompt).empty());
        const std::vector<std::string> reply = run_go(engine, "go depth 3");
        ASSERT_FALSE(reply.empty());
        // The book's answer is one depth-1 line of score 1; a search starts with "info depth 1".
        EXPECT_EQ(reply[0] == "info depth 1", !c.book) << reply[0];
        if (c.book) {
            EXPECT_EQ(reply.back(), "bestmove e2e4");
        }
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(Prompt), 0);
    }
    std::remove(path.c_str());
}

}  // namespace
