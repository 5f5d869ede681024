// The library's own small move generator against the engine's: the same positions one move on,
// moves taken back that lead back, and the same en passant rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitbase/egbb_rules.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "table_check.h"

namespace {

// Library kinds: queen 0, rook 1, bishop 2, knight 3, pawn 4, king 5; engine kinds by PieceKind6.
constexpr int KindFromEngine[6] = {4, 3, 2, 1, 0, 5};
// The mapping swaps 0 with 4 and 1 with 3 and is its own inverse, so both directions hold the same
// numbers.
constexpr int EngineFromKind[6] = {4, 3, 2, 1, 0, 5};

// PieceFromLetter is indexed by twice the engine kind plus the colour. A library knight (3) of
// colour 1 becomes engine kind 1 and index 3, the Black knight.
Piece engine_piece(int kind, int colour) {
    return PieceFromLetter[2 * EngineFromKind[kind] + colour];
}

// Men keep their slots, so the caller decides the order. The callers here put the White king in
// slot 0 and the Black king in slot 1.
EgbbBoard library_board(const TestMan* men, int count, int side) {
    EgbbBoard b{};
    b.side = side;
    b.count = count;
    for (int i = 0; i < count; ++i) {
        b.kind[i] = KindFromEngine[PieceKind6[men[i].piece]];
        b.colour[i] = piece_colour(men[i].piece);
        b.square[i] = men[i].square;
    }
    return b;
}

// Square first, then the letter, as in "12P". Sorting such texts puts "12P" before "5K", which
// does no harm because both sides of a comparison are sorted alike.
std::string man_text(Piece piece, int square) {
    std::string text = std::to_string(square);
    text += PieceLetters[PieceIndex12[piece]];
    return text;
}

// A placement written as text, men sorted: equal texts are equal positions.
std::string text_of(const EgbbBoard& b) {
    std::vector<std::string> men;
    for (int i = 0; i < b.count; ++i) {
        men.push_back(man_text(engine_piece(b.kind[i], b.colour[i]), b.square[i]));
    }
    // A move or a rebuilt board may leave the men in other slots; sorting takes the slot order out
    // of the comparison.
    std::sort(men.begin(), men.end());
    std::string text = b.side == 0 ? "w" : "b";
    for (const std::string& m : men) {
        text += ' ';
        text += m;
    }
    return text;
}

// Writes the same format as the library version, so the two can be compared directly. Castling, en
// passant rights and move counters are left out: equal texts mean equal men and side to move,
// nothing more.
std::string text_of(const Position& pos) {
    std::vector<std::string> men;
    for (int s = 0; s < 64; ++s) {
        const Piece p = pos.cells[Square64To256[s]];
        if (p != Empty) men.push_back(man_text(p, s));
    }
    std::sort(men.begin(), men.end());
    std::string text = pos.side == White ? "w" : "b";
    for (const std::string& m : men) {
        text += ' ';
        text += m;
    }
    return text;
}

// Random legal placements of a material, kings in slots 0 and 1.
std::vector<std::vector<TestMan>> placements(const char* material, int count, uint32_t seed, std::vector<int>& sides) {
    // sides is appended to, not cleared, so the caller must hand in an empty vector for sides[n]
    // to belong to the n-th placement returned.
    const std::vector<Piece> pieces = test_material_pieces(material);
    std::mt19937 random(seed);
    std::vector<std::vector<TestMan>> out;
    while (static_cast<int>(out.size()) < count) {
        std::vector<TestMan> men = {{WhiteKing, 0}, {BlackKing, 0}};
        for (Piece p : pieces) {
            if (!piece_is_king(p)) men.push_back({p, 0});
        }
        bool clash = false;
        for (size_t i = 0; i < men.size(); ++i) {
            // Pawns often stand near promotion or on their start squares: the moves that matter.
            const bool pawn = piece_is_pawn(men[i].piece);
            // About half the pawns get rank index 1 or 6 (0 * 5 + 1 or 1 * 5 + 1). The rest draw
            // from all eight ranks, and a pawn on rank 0 or 7 is thrown out by test_position_legal
            // below.
            const int rank = pawn && random() % 2 ? static_cast<int>(random() % 2) * 5 + 1 : static_cast<int>(random() % 8);
            men[i].square = rank * 8 + static_cast<int>(random() % 8);
            for (size_t j = 0; j < i; ++j) clash = clash || men[i].square == men[j].square;
        }
        const int side = static_cast<int>(random() % 2);
        // The side is pushed together with its placement, after this test, so that the two vectors
        // stay in step.
        if (clash || !test_position_legal(men.data(), static_cast<int>(men.size()), side)) continue;
        out.push_back(men);
        sides.push_back(side);
    }
    return out;
}

const char* const Materials[] = {"KQKR", "KRPK", "KPKP", "KBNK", "KQPK", "KPPK", "KNKP", "KQKQ", "KPK"};

}  // namespace

// Compares complete sorted lists of resulting positions, so a move missing, added or listed twice
// by either generator fails the test.
TEST(LibraryRules, SameMovesAsTheEngine) {
    engine_init();
    auto pos = std::make_unique<Position>();
    for (const char* material : Materials) {
        std::vector<int> sides;
        const auto all = placements(material, 400, 5, sides);
        for (size_t n = 0; n < all.size(); ++n) {
            const std::vector<TestMan>& men = all[n];
            test_set_up(*pos, men.data(), static_cast<int>(men.size()), sides[n]);
            MoveList list;
            movegen_legal(list, *pos);
            std::vector<std::string> engine;
            for (int i = 0; i < list.count; ++i) {
                UndoRecord undo;
                // The text must be taken between making and unmaking the move. Each move in the
                // list belongs to the original position, and the check test at the end of the loop
                // also reads pos, so it has to be restored every time.
                board_make_move(*pos, list.moves[i], undo);
                engine.push_back(text_of(*pos));
                board_unmake_move(*pos, list.moves[i], undo);
            }
            // Built from the same placed men rather than from pos, so a mistake in the engine's
            // bookkeeping cannot leak into the library's input.
            const EgbbBoard board = library_board(men.data(), static_cast<int>(men.size()), sides[n]);
            EgbbChild children[EgbbMaxChildren];
            const int count = egbb_rules_children(board, children);
            std::vector<std::string> library;
            for (int i = 0; i < count; ++i) library.push_back(text_of(children[i].board));
            std::sort(engine.begin(), engine.end());
            std::sort(library.begin(), library.end());
            EXPECT_EQ(library, engine) << material << " " << text_of(board);
            EXPECT_TRUE(egbb_rules_legal(board));
            // Both sides must agree whether the side to move is in check; the move lists alone
            // would not show a wrong check flag.
            CheckerSet checkers;
            attack_checkers(checkers, *pos);
            EXPECT_EQ(egbb_rules_in_check(board, sides[n]), checkers.checker_count > 0);
        }
    }
}

// Checks the two directions against each other inside the library: child to parents first, then
// parent to children. The engine's move generator takes no part here.
TEST(LibraryRules, MovesTakenBackLeadBack) {
    engine_init();
    for (const char* material : Materials) {
        std::vector<int> sides;
        const auto all = placements(material, 300, 7, sides);
        for (size_t n = 0; n < all.size(); ++n) {
            const EgbbBoard board = library_board(all[n].data(), static_cast<int>(all[n].size()), sides[n]);
            // Every move within the material has the position among its children's parents.
            EgbbChild children[EgbbMaxChildren];
            const int count = egbb_rules_children(board, children);
            for (int i = 0; i < count; ++i) {
                // A capture leaves fewer men than the position had, so the parents asked for below
                // are not expected to lead back across it.
                if (children[i].change == ChildCapture) continue;
                EgbbBoard parents[EgbbMaxParents];
                const int found = egbb_rules_parents(children[i].board, -1, false, parents);
                int matches = 0;
                for (int k = 0; k < found; ++k) matches += text_of(parents[k]) == text_of(board);
                // Exactly one match is required: 0 means the move back was missed, 2 means the
                // same parent was produced twice.
                EXPECT_EQ(matches, 1) << material << " " << text_of(board) << " -> " << text_of(children[i].board);
            }
            // Every parent that can stand has the position among its moves.
            EgbbBoard parents[EgbbMaxParents];
            const int found = egbb_rules_parents(board, -1, false, parents);
            for (int k = 0; k < found; ++k) {
                // Taking a move back can give a placement that breaks the rules, for instance with
                // the wrong king in check. Such parents are passed over, since no real move starts
                // from them.
                if (!egbb_rules_legal(parents[k])) continue;
                EgbbChild from_parent[EgbbMaxChildren];
                const int moves = egbb_rules_children(parents[k], from_parent);
                int matches = 0;
                for (int i = 0; i < moves; ++i) {
                    // The count takes in the moves other than captures, matching what the first
                    // half of the test takes back.
                    matches += from_parent[i].change != ChildCapture && text_of(from_parent[i].board) == text_of(board);
                }
                EXPECT_EQ(matches, 1) << material << " " << text_of(parents[k]) << " -> " << text_of(board);
            }
        }
    }
}

TEST(LibraryRules, EnPassantRightsAsTheEngineSeesThem) {
    engine_init();
    auto pos = std::make_unique<Position>();
    // Counts the positions where a right was found, so that the check at the end can show that the
    // capture comparison really ran.
    int with_right = 0;
    for (const char* material : {"KPKP", "KPK", "KNKP"}) {
        std::vector<int> sides;
        const auto all = placements(material, 3000, 13, sides);
        for (size_t n = 0; n < all.size(); ++n) {
            test_set_up(*pos, all[n].data(), static_cast<int>(all[n].size()), sides[n]);
            MoveList list;
            movegen_legal(list, *pos);
            for (int i = 0; i < list.count; ++i) {
                const Move move = list.moves[i];
                // Read before the move is made, while the pawn still stands on its starting cell.
                const Piece mover = pos->cells[move_from(move)];
                // Neighbouring ranks lie 16 cells apart on the engine's board, so a difference of
                // 32 is a double step; a single step gives 16 and a capture 15 or 17.
                if (!piece_is_pawn(mover) || std::abs(move_to(move) - move_from(move)) != 32) continue;
                UndoRecord undo;
                board_make_move(*pos, move, undo);
                // The engine's right counts when a legal capture takes it.
                MoveList replies;
                // The engine may note a target square though no pawn can take there, or though the
                // capture would expose its own king. Counting legal replies removes those cases.
                movegen_legal(replies, *pos);
                std::vector<std::string> engine;
                for (int r = 0; r < replies.count; ++r) {
                    if (!move_is_en_passant(replies.moves[r])) continue;
                    UndoRecord reply_undo;
                    board_make_move(*pos, replies.moves[r], reply_undo);
                    engine.push_back(text_of(*pos));
                    board_unmake_move(*pos, replies.moves[r], reply_undo);
                }
                std::vector<TestMan> men;
                // The kings come from the first entry of each piece list, which puts them in slots
                // 0 and 1; the scan below then skips them.
                men.push_back({WhiteKing, Square256To64[pos->piece_squares[White][0]]});
                men.push_back({BlackKing, Square256To64[pos->piece_squares[Black][0]]});
                for (int s = 0; s < 64; ++s) {
                    const Piece p = pos->cells[Square64To256[s]];
                    if (p != Empty && !piece_is_king(p)) men.push_back({p, s});
                }
                const EgbbBoard board = library_board(men.data(), static_cast<int>(men.size()), pos->side);
                // The board passed in says nothing of the double step just made, so the library
                // must tell from the men and the side to move alone. A negative result means no
                // right.
                const int pawn = egbb_rules_en_passant_pawn(board);
                EXPECT_EQ(pawn >= 0, !engine.empty()) << material << " " << text_of(board);
                if (pawn >= 0) {
                    ++with_right;
                    // Two entries suffice, because a pawn has at most one neighbour on either side
                    // that could capture it.
                    EgbbChild captures[2];
                    const int count = egbb_rules_en_passant_children(board, pawn, captures);
                    std::vector<std::string> library;
                    for (int c = 0; c < count; ++c) library.push_back(text_of(captures[c].board));
                    std::sort(engine.begin(), engine.end());
                    std::sort(library.begin(), library.end());
                    EXPECT_EQ(library, engine);
                }
                // The outer loop goes on with moves generated before this one was made, so the
                // position must be back as it was.
                board_unmake_move(*pos, move, undo);
            }
        }
    }
    // Without a minimum, a run in which no right ever came up would pass while proving little.
    EXPECT_GT(with_right, 20);
}
