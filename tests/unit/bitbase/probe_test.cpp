// The library's entry points as the engine uses them: the men in any order, every kind of input
// that is no position refused, every form of a position read alike. (Threads probing at once:
// tests/threads.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "bitbase/egbb_api.h"
#include "table_check.h"
#include "test_tables.h"

namespace {

// Asks probe_egbb_5men about random legal positions and then about the same positions rearranged,
// mirrored or with colours exchanged, and expects the same score each time. sample draws the
// positions as Probe values, transformed and colours_swapped make altered copies, and ask() turns
// a Probe into one library call. Hand-built inputs that break a rule must answer 99999 instead.
// Each test loads the test tables before its first probe.
constexpr int NoInformation = 99999;

// The arguments of one call: side 0 is White, squares count from a1 = 0 to h8 = 63, and a pair
// with code 0 and square 0 is empty.
struct Probe {
    int side, white_king, black_king;
    std::array<int, 3> pieces, squares;
    int ask() const {
        return probe_egbb_5men(side, white_king, black_king, pieces[0], squares[0], pieces[1], squares[1], pieces[2],
                               squares[2]);
    }
};

// Legal positions of the material, drawn at random with a fixed seed.
std::vector<Probe> sample(const char* material, int count, uint32_t seed) {
    const std::vector<Piece> pieces = test_material_pieces(material);
    std::mt19937 random(seed);
    std::vector<Probe> out;
    // Draws until enough positions are legal, so a material with no legal placement would loop
    // forever. men has four slots, which limits a material to two kings and two other men.
    while (static_cast<int>(out.size()) < count) {
        TestMan men[4];
        int n = 0;
        men[n++] = {WhiteKing, 0};
        men[n++] = {BlackKing, 0};
        for (Piece p : pieces) {
            if (!piece_is_king(p)) men[n++] = {p, 0};
        }
        bool clash = false;
        for (int i = 0; i < n; ++i) {
            men[i].square = static_cast<int>(random() % 64);
            // A clash does not stop the drawing, so each attempt uses one random number per man
            // and one for the side.
            for (int j = 0; j < i; ++j) clash = clash || men[i].square == men[j].square;
        }
        const int side = static_cast<int>(random() % 2);
        if (clash || !test_position_legal(men, n, side)) continue;
        Probe p{side, men[0].square, men[1].square, {0, 0, 0}, {0, 0, 0}};
        // The kings have fields of their own, so man 2 goes to pair 0 and man 3 to pair 1. Pairs
        // left over keep code 0 and square 0.
        for (int i = 2; i < n; ++i) {
            p.pieces[static_cast<size_t>(i - 2)] = test_library_code(men[i].piece);
            p.squares[static_cast<size_t>(i - 2)] = men[i].square;
        }
        out.push_back(p);
    }
    return out;
}

// The position under a board symmetry (bit 0 files, bit 1 ranks, bit 2 the diagonal).
int transform(int k, int square) {
    // The flips come before the swap: with k = 5, c1 (square 2) has file 2 turned to 5, then file
    // and rank change places, giving square 40, a6.
    int f = square & 7, r = square >> 3;
    if (k & 1) f = 7 - f;
    if (k & 2) r = 7 - r;
    if (k & 4) std::swap(f, r);
    return r * 8 + f;
}

Probe transformed(const Probe& p, int k) {
    Probe t = p;
    t.white_king = transform(k, p.white_king);
    t.black_king = transform(k, p.black_king);
    for (size_t i = 0; i < 3; ++i) {
        // An empty pair must keep square 0. Mirroring it with k = 1 would give square 7, and an
        // empty pair with a square is refused.
        if (p.pieces[i] != 0) t.squares[i] = transform(k, p.squares[i]);
    }
    return t;
}

// Exchanging colours also turns the board over, so pawns still move towards their promotion rank.
// XOR 56 flips the rank alone: c1 (2) becomes c8 (58).
Probe colours_swapped(const Probe& p) {
    Probe t = p;
    t.side = p.side ^ 1;
    t.white_king = p.black_king ^ 56;
    t.black_king = p.white_king ^ 56;
    for (size_t i = 0; i < 3; ++i) {
        if (p.pieces[i] == 0) continue;
        // White's codes 2 to 6 and Black's 8 to 12 lie six apart: a White queen 2 becomes 8, a
        // Black pawn 12 becomes 6.
        t.pieces[i] = p.pieces[i] >= 8 ? p.pieces[i] - 6 : p.pieces[i] + 6;
        t.squares[i] = p.squares[i] ^ 56;
    }
    return t;
}

}  // namespace

TEST(ProbeInterface, MenInAnyOrderGiveOneAnswer) {
    load_test_tables();
    for (const char* material : {"KQKR", "KBNK", "KRKR", "KPK", "KRK"}) {
        for (const Probe& p : sample(material, 300, 11)) {
            const int answer = p.ask();
            // Without this, a table that failed to load would answer 99999 for every arrangement
            // and the comparisons below would pass.
            ASSERT_NE(answer, NoInformation) << material;
            // Every arrangement of the three pairs, empty pairs included.
            std::array<int, 3> slots = {0, 1, 2};
            // slots starts sorted, so the loop runs through all six orders, the unchanged one
            // first, and ends when next_permutation wraps round.
            do {
                Probe q = p;
                for (size_t i = 0; i < 3; ++i) {
                    q.pieces[i] = p.pieces[static_cast<size_t>(slots[i])];
                    q.squares[i] = p.squares[static_cast<size_t>(slots[i])];
                }
                EXPECT_EQ(q.ask(), answer) << material;
            } while (std::next_permutation(slots.begin(), slots.end()));
        }
    }
}

TEST(ProbeInterface, EveryFormOfAPositionReadsAlike) {
    load_test_tables();
    for (const char* material : {"KQKR", "KBNK", "KRKR", "KQK"}) {
        for (const Probe& p : sample(material, 300, 23)) {
            const int answer = p.ask();
            // k = 0 would leave the position as it is, so the loop starts at 1 and covers the
            // other seven symmetries.
            for (int k = 1; k < 8; ++k) EXPECT_EQ(transformed(p, k).ask(), answer) << material << " symmetry " << k;
            EXPECT_EQ(colours_swapped(p).ask(), answer) << material;
        }
    }
    // Pawns only allow the mirror between the a and h files.
    for (const Probe& p : sample("KPK", 300, 29)) {
        EXPECT_EQ(transformed(p, 1).ask(), p.ask());
        EXPECT_EQ(colours_swapped(p).ask(), p.ask());
    }
}

TEST(ProbeInterface, EveryInputThatIsNoPositionAnswers99999) {
    load_test_tables();
    // White: Kc1, Qd3; Black: Kh8, Ra5; White to move, no king in check.
    const Probe base{0, 2, 63, {2, 9, 0}, {19, 32, 0}};
    // The base must have an answer, so that a case differing from it in one value is refused
    // because of that value.
    ASSERT_NE(base.ask(), NoInformation);
    struct Case {
        const char* what;
        Probe probe;
    };
    // Codes 1, 7, 13 and -2 lie outside the ranges 2 to 6 and 8 to 12. In the check case the queen
    // on e5 (36) attacks h8 along f6 and g7 while White is to move.
    const Case cases[] = {
        {"side 2", {2, 2, 63, {2, 9, 0}, {19, 32, 0}}},
        {"side -1", {-1, 2, 63, {2, 9, 0}, {19, 32, 0}}},
        {"White king off the board", {0, 64, 63, {2, 9, 0}, {19, 32, 0}}},
        {"Black king off the board", {0, 2, -1, {2, 9, 0}, {19, 32, 0}}},
        {"man off the board", {0, 2, 63, {2, 9, 0}, {64, 32, 0}}},
        {"man below the board", {0, 2, 63, {2, 9, 0}, {19, -8, 0}}},
        {"piece code 1", {0, 2, 63, {1, 9, 0}, {19, 32, 0}}},
        {"piece code 7", {0, 2, 63, {2, 7, 0}, {19, 32, 0}}},
        {"piece code 13", {0, 2, 63, {2, 13, 0}, {19, 32, 0}}},
        {"piece code -2", {0, 2, 63, {-2, 9, 0}, {19, 32, 0}}},
        {"empty pair with a square", {0, 2, 63, {2, 9, 0}, {19, 32, 5}}},
        {"two men on a square", {0, 2, 63, {2, 9, 0}, {19, 19, 0}}},
        {"a man on a king", {0, 2, 63, {2, 9, 0}, {2, 32, 0}}},
        {"kings on one square", {0, 2, 2, {2, 9, 0}, {19, 32, 0}}},
        {"kings side by side", {0, 2, 11, {2, 9, 0}, {19, 32, 0}}},
        {"side not to move in check", {0, 2, 63, {2, 9, 0}, {36, 32, 0}}},
        {"White pawn on the first rank", {0, 2, 63, {6, 0, 0}, {5, 0, 0}}},
        {"White pawn on the last rank", {0, 2, 63, {6, 0, 0}, {61, 0, 0}}},
        {"Black pawn on the first rank", {0, 2, 63, {12, 0, 0}, {5, 0, 0}}},
        {"Black pawn on the last rank", {0, 2, 63, {12, 0, 0}, {58, 0, 0}}},
        {"five men", {0, 2, 63, {2, 9, 3}, {19, 32, 40}}},
        {"bare kings", {0, 2, 63, {0, 0, 0}, {0, 0, 0}}},
        {"a material whose table is not loaded", {0, 2, 63, {6, 12, 0}, {12, 48, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.probe.ask(), NoInformation) << c.what;
    // The side not to move may not be in check, the side to move may.
    EXPECT_NE((Probe{1, 2, 63, {2, 9, 0}, {36, 32, 0}}).ask(), NoInformation);
}
