// Every three-men position, legal or not, with either side to move: the library's answer equals
// that of a forward solver written here on the engine's board code, which knows nothing of
// retrograde analysis, symmetries or the table layout.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "bitbase/egbb_api.h"
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "protocol/uci.h"
#include "table_check.h"

namespace {

constexpr int NodesPerTable = 2 * 64 * 64 * 64;  // side, White king, Black king, the man
constexpr int16_t Illegal = -3;
constexpr int16_t Unknown = -2;
constexpr int16_t Draw = -1;  // values >= 0 are distances to mate in plies

int node_of(int side, int white_king, int black_king, int man) {
    return ((side * 64 + white_king) * 64 + black_king) * 64 + man;
}

// A three-men table solved forwards: each sweep settles the positions whose distance is the
// sweep's number, looking only at positions one move away.
struct ForwardTable {
    std::vector<int16_t> value = std::vector<int16_t>(NodesPerTable, Illegal);
    // Moves by node: a node of this table, or (MoveElsewhere + table slot) << 20 | node.
    std::vector<int32_t> move_start, moves;
};

constexpr int32_t Elsewhere = 1 << 20;  // above every node number
constexpr int32_t BareKings = 7;        // the table slot of a capture that leaves bare kings

using Tables = std::map<Piece, std::unique_ptr<ForwardTable>>;  // by White's piece

int slot_of_piece(Piece piece) { return PieceKind6[piece]; }  // knight 1 .. queen 4

int16_t value_of_move(const ForwardTable& own, const Tables& others, int32_t move) {
    if (move < Elsewhere) return own.value[static_cast<size_t>(move)];
    const int slot = move / Elsewhere;
    if (slot == BareKings) return Draw;
    for (const auto& [piece, table] : others) {
        if (slot_of_piece(piece) == slot) return table->value[static_cast<size_t>(move % Elsewhere)];
    }
    return Unknown;
}

void build_moves(ForwardTable& t, Piece man) {
    auto pos = std::make_unique<Position>();
    t.move_start.assign(NodesPerTable + 1, 0);
    for (int node = 0; node < NodesPerTable; ++node) {
        t.move_start[static_cast<size_t>(node)] = static_cast<int32_t>(t.moves.size());
        const int side = node / (64 * 64 * 64);
        const TestMan men[3] = {{WhiteKing, (node >> 12) & 63}, {BlackKing, (node >> 6) & 63}, {man, node & 63}};
        if (!test_position_legal(men, 3, side)) continue;
        t.value[static_cast<size_t>(node)] = Unknown;
        test_set_up(*pos, men, 3, side);
        MoveList list;
        movegen_legal(list, *pos);
        for (int i = 0; i < list.count; ++i) {
            UndoRecord undo;
            board_make_move(*pos, list.moves[i], undo);
            const int wk = Square256To64[pos->piece_squares[White][0]];
            const int bk = Square256To64[pos->piece_squares[Black][0]];
            int32_t move;
            if (pos->men_count == 2) {
                move = BareKings * Elsewhere;
            } else {
                const Square at = pos->pawn_count[White] ? pos->pawn_squares[White][0] : pos->piece_squares[White][1];
                const int child = node_of(pos->side, wk, bk, Square256To64[at]);
                move = pos->cells[at] == man ? child : slot_of_piece(pos->cells[at]) * Elsewhere + child;
            }
            t.moves.push_back(move);
            board_unmake_move(*pos, list.moves[i], undo);
        }
        if (list.count == 0) {
            CheckerSet checkers;
            attack_checkers(checkers, *pos);
            t.value[static_cast<size_t>(node)] = checkers.checker_count > 0 ? 0 : Draw;
        }
    }
    t.move_start[NodesPerTable] = static_cast<int32_t>(t.moves.size());
}

void solve(ForwardTable& t, const Tables& others) {
    std::vector<int> open;
    for (int node = 0; node < NodesPerTable; ++node) {
        if (t.value[static_cast<size_t>(node)] == Unknown) open.push_back(node);
    }
    // Nothing settles two sweeps after the last one that did, once the moves into other tables
    // are all past: their distances are final already.
    int longest_other = 0;
    for (const auto& [piece, table] : others) {
        for (int16_t v : table->value) longest_other = std::max<int>(longest_other, v);
    }
    int last_settled = 0;
    for (int ply = 1; ply <= std::max(last_settled, longest_other + 1) + 2; ++ply) {
        std::vector<int> still;
        for (int node : open) {
            bool found_loss = false, all_wins = true;
            for (int32_t k = t.move_start[static_cast<size_t>(node)]; k < t.move_start[static_cast<size_t>(node) + 1]; ++k) {
                const int16_t v = value_of_move(t, others, t.moves[static_cast<size_t>(k)]);
                if (v == ply - 1 && v % 2 == 0) found_loss = true;
                if (!(v >= 0 && v % 2 == 1 && v <= ply - 1)) all_wins = false;
            }
            // Within one sweep only wins (odd plies) or only losses (even plies) are set, and
            // neither test reads the kind being set, so settling in place is safe.
            if ((ply % 2 == 1 && found_loss) || (ply % 2 == 0 && all_wins)) {
                t.value[static_cast<size_t>(node)] = static_cast<int16_t>(ply);
                last_settled = ply;
            } else {
                still.push_back(node);
            }
        }
        open.swap(still);
    }
    for (int node : open) t.value[static_cast<size_t>(node)] = Draw;
}

int expected_score(int16_t v) {
    if (v == Draw) return 0;
    const int score = 20000 - 40 * v;
    return v % 2 == 1 ? score : -score;
}

int library_code(Piece piece) {
    static const int ByKind[6] = {6, 5, 4, 3, 2, 0};
    return ByKind[PieceKind6[piece]];
}

}  // namespace

TEST(ThreeMen, EveryPositionAgreesWithAForwardSolver) {
    engine_init();
    char directory[] = VARNEL_EGBB_TEST_DIR;
    ASSERT_GE(load_egbb_5men(directory, 0, 0), 5);

    Tables solved;
    for (Piece man : {WhiteQueen, WhiteRook, WhiteBishop, WhiteKnight, WhitePawn}) {
        SCOPED_TRACE(PieceLetters[PieceIndex12[man]]);
        auto table = std::make_unique<ForwardTable>();
        build_moves(*table, man);
        // The pawn's promotions lead into the four tables solved before it.
        static const Tables none;
        solve(*table, man == WhitePawn ? solved : none);

        const int code = library_code(man);
        int mismatches = 0;
        for (int node = 0; node < NodesPerTable; ++node) {
            const int side = node / (64 * 64 * 64);
            const int wk = (node >> 12) & 63, bk = (node >> 6) & 63, s = node & 63;
            const int16_t v = table->value[static_cast<size_t>(node)];
            const int expected = v == Illegal ? 99999 : expected_score(v);
            // The same position three ways: the man in the first or last pair, and with the colours
            // swapped (the board turned upside down), which must read the same table.
            const int first = probe_egbb_5men(side, wk, bk, code, s, 0, 0, 0, 0);
            const int last = probe_egbb_5men(side, wk, bk, 0, 0, 0, 0, code, s);
            const int swapped = probe_egbb_5men(side ^ 1, bk ^ 56, wk ^ 56, code + 6, s ^ 56, 0, 0, 0, 0);
            if (first != expected || last != expected || swapped != expected) {
                if (++mismatches <= 5) {
                    ADD_FAILURE() << "side " << side << " kings " << wk << " " << bk << " man " << s << ": solver "
                                  << expected << ", library " << first << " " << last << " " << swapped;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        solved[man] = std::move(table);
    }
}
