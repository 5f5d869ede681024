// tests/unit/bitbase/table_check.h: what the endgame table tests share. Positions are set up and
// played with the engine's own board code, never with the library's rules, so every check here
// compares two separate implementations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/types.h"

// A man as the tests place it: an engine piece code on a compact square (a1 = 0).
struct TestMan {
    Piece piece;
    int square;
};

// Whether the men (two kings among them, no two on one square) make a position that can stand
// with `side` to move: no pawn on the first or last rank, kings apart, the side not to move not
// in check. Plain geometry, written for the tests alone.
bool test_position_legal(const TestMan* men, int count, int side);

// Sets up a legal position (test_position_legal) with no castling and no en passant right.
void test_set_up(Position& pos, const TestMan* men, int count, int side);

// The library's code for an engine piece: White's king, queen, rook, bishop, knight, pawn are 0,
// 2, 3, 4, 5, 6; Black's the same plus 6.
int test_library_code(Piece piece);

// The library's answer (probe_egbb_5men) for the position as it stands: its en passant right is
// not passed on. Bare kings answer 0, a draw.
int test_probe(const Position& pos);

// The value with the en passant right counted: the best of the answer and each capture.
int test_probe_with_rights(Position& pos);

// A score one ply earlier, from the other side's point of view.
int test_score_before(int score);

// Five men: the value with the en passant right counted (an en passant capture converts).
int test_five_probe_with_rights(Position& pos);

// Five men: the best of the position's legal moves by the tables (at least one move): a capture
// or a promotion is worth 12000 - 40 to the side that makes it when the side to move after it
// loses, 0 for a draw, the negative when it wins; any other move is worth the value of its
// position one ply later; the best of them kept inside the band of table scores as the library
// keeps it (a conversion beyond 224 plies scores as one at 224). 99999 when a table is missing.
int test_five_by_moves(Position& pos);

// The men of a material name such as "KQKR" (White's king and men, then Black's).
std::vector<Piece> test_material_pieces(const std::string& name);

// Calls visit with every `step`-th position of a material from the `first` on, legal or not:
// without pawns the White king in the triangle a1-d1-d4, with pawns the first pawn on files a
// to d, the other men anywhere (pawns off the first and last ranks), both sides to move. Every
// position of the material is one of these up to the board's symmetries.
using PositionVisit = std::function<void(const TestMan* men, int count, int side)>;
void test_for_each_position(const std::string& material, uint64_t first, uint64_t step, const PositionVisit& visit);

struct TableCheck {
    uint64_t positions = 0;   // legal positions checked
    uint64_t faults = 0;
    std::string first_fault;  // the FEN and the values of the first fault found
    int longest[2] = {-1, -1};  // longest win (five men: to conversion), in plies, by the side to move
};

// Checks positions of a material against their legal moves: each position's answer must be the
// best of its moves' answers one ply earlier (for five men: test_five_by_moves), mates and
// stalemates exactly where no move is legal. Every `stride`-th position of test_for_each_position is checked. The tables the moves
// lead to must be loaded too.
// With `keep`, only the positions it accepts are checked.
using PositionFilter = std::function<bool(const TestMan* men, int count, int side)>;
TableCheck table_check(const std::string& material, uint64_t stride, int threads, const PositionFilter& keep = {});
