// search/full.cpp: the full-width principal-variation search below the root, with null move and
// its verification, razoring, internal iterative deepening, pruning, reductions and extensions.
#include "board/attack.h"
#include "board/exchange.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "eval/eval.h"
#include "search/history.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"

namespace {

constexpr int RazorMargin = 300;        // centipawns below beta that send depth 1 to quiescence
constexpr int IidMinDepth = 3;          // PV nodes without a table move search depth / 2 first
constexpr int HistoryPruneMaxDepth = 6;
constexpr int FutilityMaxDepth = 5;
// Futility: the margin grows by this much at odd depths (centipawns), and the estimate falls by
// margin x 10 / 200 for every move searched, starting 30 / 200 margins above the base.
constexpr int FutilityOddDepthExtra = 100;
constexpr int FutilityStep = 10;
constexpr int FutilityOffset = 30;
constexpr int FutilityDivisor = 200;
constexpr int ReductionMinDepth = 3;
constexpr int ReductionMinPlayed = 3;
constexpr int PvReductionMinPlayed = 6; // PV nodes reduce from the seventh move searched on
constexpr int ExtensionSeeFloor = -100; // centipawns: checks and captures losing more are not extended

bool is_capture_or_promotion(Move move, const Position& pos) {
    const int kind = move_kind(move);
    return kind == PromoteFlag || kind == EnPassantFlag || pos.cells[move_to(move)] != Empty;
}

// The key the move leads to, as far as it is cheap to know: side, castling rights, the en passant
// square that goes, the mover and its victim. Only a prefetch uses it, so the rarer changes (a
// new en passant square, promotions, the castling rook) may be missing.
PositionKey child_key_estimate(const Position& pos, Move move) {
    const Square from = move_from(move);
    const Square to = move_to(move);
    const Piece mover = pos.cells[from];
    PositionKey key = pos.key ^ Random64[Random64Turn] ^ zobrist_piece_key(mover, from) ^ zobrist_piece_key(mover, to);
    const int rights = pos.castling & CastleKeepMask[from] & CastleKeepMask[to];
    key ^= CastleKey[pos.castling ^ rights];
    if (pos.ep_target != NoSquare) key ^= zobrist_ep_key(pos.ep_target);
    if (pos.cells[to] != Empty) key ^= zobrist_piece_key(pos.cells[to], to);
    return key;
}

}  // namespace

void search_pv_join(SearchMove* pv, SearchMove move, const SearchMove* child) {
    pv[0] = move;
    int i = 0;
    for (; i < PvBufferSize - 2 && child[i] != NoMove; ++i) pv[i + 1] = child[i];
    pv[i + 1] = NoMove;
}

bool search_is_passed_push(const Position& pos, SearchMove move) {
    const Piece mover = pos.cells[move_from(move)];
    if (!piece_is_pawn(mover)) return false;
    const int side = pos.side;
    const Square to = move_to(move);
    const int column = square_file(to);
    const int row = square_row(to) ^ RankMirror[side];
    const int ahead = RowBitsAbove[row];
    if (pos.pawn_rank_mask[side][column] & ahead) return false;
    const int* enemy = pos.pawn_rank_mask[side ^ 1];
    // The enemy masks read from the enemy's side; reversed they read from the mover's.
    for (int c = column - 1; c <= column + 1; ++c) {
        if (RowMaskReverse[enemy[c]] & ahead) return false;
    }
    return true;
}

int search_new_depth(int depth, SearchMove move, Position& pos, bool single_reply, bool in_pv,
                     bool extended, bool& capture_extension) {
    capture_extension = false;
    const Piece target = pos.cells[move_to(move)];

    // 1. A piece capture that leaves (nearly) a pawn ending.
    if (in_pv && target != Empty && !piece_is_pawn(target)) {
        const int p0 = pos.piece_count[White];
        const int p1 = pos.piece_count[Black];
        if (p0 + p1 == 3 || (p0 == 3 && p1 == 2) || (p0 == 2 && p1 == 3)) return depth;
    }
    // 2. The only reply.
    if (single_reply) return depth;
    // 3. Checks that do not throw material away.
    const bool check = attack_move_gives_check(move, pos);
    if (check) {
        if (in_pv || exchange_gain_at_least(move, pos, ExtensionSeeFloor)) return depth;
        return depth - 1;
    }
    if (!in_pv) return depth - 1;
    // 4. Passed-pawn pushes on the principal variation.
    if (search_is_passed_push(pos, move)) return depth;
    // 5. Captures on the principal variation, never twice in a row.
    if (target != Empty && !extended && exchange_gain_at_least(move, pos, ExtensionSeeFloor)) {
        capture_extension = true;
        return depth;
    }
    return depth - 1;
}

int search_verify(Position& pos, int alpha, int beta, int depth, int height, SearchMove* pv,
                  SearchMove trans_move, SearchMove& best_move, SearchThread& thread) {
    search_node_enter(height, pv, thread);
    best_move = NoMove;

    CheckerSet checkers;
    attack_checkers(checkers, pos);
    MovePicker picker;
    picker_init(picker, pos, checkers, depth, height, trans_move, thread);

    int best = ValueNone;
    SearchMove child_pv[PvBufferSize];
    for (Move move = picker_next(picker, thread); move != NoMove; move = picker_next(picker, thread)) {
        bool capture_extension;
        const int new_depth = search_new_depth(depth, move, pos, false, false, false, capture_extension);
        UndoRecord undo;
        board_make_move(pos, move, undo);
        if (new_depth > 0) tt_prefetch(pos.key);
        const int value = -search_full(pos, -beta, -alpha, new_depth, height + 1, child_pv, NodeAll,
                                       capture_extension, thread);
        board_unmake_move(pos, move, undo);
        if (value > best) {
            best = value;
            search_pv_join(pv, move, child_pv);
            if (value > alpha) {
                alpha = value;
                best_move = move;
                if (value >= beta) return best;
            }
        }
    }
    return best == ValueNone ? 0 : best;
}

namespace {

// What one node has found so far: its best value and move, and the moves it searched (their
// history is lowered when another move cuts off).
struct NodeResult {
    int best = ValueNone;
    Move best_move = NoMove;
    Move played[MaxMoves];
    int played_count = 0;
};

// The move loop's state that the per-move decisions share.
struct LoopState {
    bool in_pv;
    bool in_check;
    bool single_reply;
    bool extended;                 // the move that led to this node had the capture extension
    int futility_base = ValueMate; // not yet computed
    int futility_margin = 0;
    bool captures_first = true;    // still among the captures at the head of the list
    bool pruned = false;           // a move was skipped by history or futility pruning
};

// What the loop does with one move: skip it, or search it at new_depth.
struct MoveDecision {
    bool skip;
    int new_depth;
    bool reduced;           // new_depth is one less than the move would get unreduced
    bool capture_extension;
};

// 9. Null move: not in check, not on the PV, not with pawns alone (zugzwang), and not when
// beta is a mate score the pass could never prove. Returns true when the node is done, with
// its value in value; a verified cut-off instead fills the node's result and sets verified.
bool null_move_step(Position& pos, int alpha, int beta, int depth, int height, SearchMove* pv,
                    int node_type, bool in_check, int old_alpha, Move trans_move, NodeResult& node,
                    bool& verified, int& value, SearchThread& thread) {
    const SearchSettings& settings = thread.shared->settings;
    verified = false;
    if (!settings.null_move_on || depth < 2 || node_type == NodePV || in_check || beta < -ValueMateBound ||
        beta > ValueMateBound || pos.piece_count[pos.side] < 2) {
        return false;
    }
    const int reduction = settings.null_move_reduction;
    // 9.1. The cautious setting passes only when the static score already reaches beta.
    if (settings.null_move_fail_high && depth > reduction + 1 &&
        eval_position(pos, alpha, beta, thread.eval) < beta) {
        return false;
    }

    // 9.2. Pass.
    SearchMove child_pv[PvBufferSize];
    UndoRecord undo;
    board_make_null(pos, undo);
    if (depth - reduction - 1 > 0) tt_prefetch(pos.key);
    int v = -search_full(pos, -beta, -beta + 1, depth - reduction - 1, height + 1, child_pv, -node_type, false,
                         thread);
    board_unmake_null(pos, undo);

    // 9.3. Verification: the same position searched shallower, with real moves.
    const bool verify_depth = settings.verify_on && depth > settings.verify_reduction;
    if (verify_depth && v >= beta && (!settings.verify_endgame_only || board_side_has_few_pieces(pos))) {
        Move verify_move;
        const int w = search_verify(pos, alpha, beta, depth - settings.verify_reduction, height, child_pv,
                                    trans_move, verify_move, thread);
        if (w >= beta) {
            int i = 0;
            for (; i < PvBufferSize - 1 && child_pv[i] != NoMove; ++i) pv[i] = child_pv[i];
            pv[i] = NoMove;
            node.best = w;
            node.best_move = verify_move;
            if (verify_move != NoMove) node.played[node.played_count++] = verify_move;
            verified = true;
        }
        return false;
    }
    if (v < beta) return false;
    // 9.4. Plain cut-off; a pass never proves a mate.
    if (v > ValueMateBound) v = ValueMateBound;
    tt_store(pos.key, NoMove, depth, v, old_alpha, beta, height);
    value = v;
    return true;
}

// 13.1. to 13.4. The extension of one move, then whether history or futility pruning skips
// it, then whether the history reduction takes a ply off. A futility-pruned move may still
// raise the node's best value (to the futility estimate).
MoveDecision decide_move(Position& pos, Move move, int alpha, int depth, SearchMove* pv, LoopState& loop,
                         NodeResult& node, const MovePicker& picker, SearchThread& thread) {
    const SearchSettings& settings = thread.shared->settings;
    MoveDecision d{false, 0, false, false};
    d.new_depth = search_new_depth(depth, move, pos, loop.single_reply, loop.in_pv, loop.extended,
                                   d.capture_extension);
    const bool late_candidate = !loop.in_check && d.new_depth < depth;
    const bool tactical = is_capture_or_promotion(move, pos);
    int passed = -1;  // computed on first need
    auto passed_push = [&]() {
        if (passed < 0) passed = search_is_passed_push(pos, move) ? 1 : 0;
        return passed == 1;
    };

    // 13.2. History pruning: late quiet-looking moves that rarely cut off.
    if (late_candidate && !loop.in_pv && depth <= HistoryPruneMaxDepth && node.played_count > depth &&
        picker_history_below(picker, (2 * settings.history_threshold) / (depth + depth % 2), thread) &&
        !passed_push()) {
        loop.pruned = true;
        d.skip = true;
        return d;
    }

    // 13.3. Futility pruning: quiet moves that cannot lift the static score to alpha.
    if (settings.futility_on && late_candidate && !loop.in_pv && depth <= FutilityMaxDepth && !tactical &&
        !passed_push()) {
        if (loop.futility_base == ValueMate) {
            loop.futility_margin = depth == 1 ? settings.futility_margin
                                              : settings.extended_futility_margin + FutilityOddDepthExtra * (depth % 2);
            loop.futility_base =
                eval_position(pos, alpha - loop.futility_margin, alpha, thread.eval) + loop.futility_margin;
        }
        const int futility_value =
            loop.futility_base -
            ((FutilityStep * node.played_count - FutilityStep * depth - FutilityOffset) * loop.futility_margin) /
                FutilityDivisor;
        if (futility_value <= alpha) {
            if (futility_value > node.best) {
                node.best = futility_value;
                pv[0] = NoMove;
            }
            loop.pruned = true;
            d.skip = true;
            return d;
        }
    }

    // 13.4. History reduction: late moves after the captures are searched one ply less.
    if (settings.history_reduction_on && late_candidate && node.played_count >= ReductionMinPlayed &&
        depth >= ReductionMinDepth && !passed_push()) {
        // Captures at the head of the list are never reduced; the first other move ends that
        // head for good, so later (losing) captures can be reduced.
        if (!(loop.captures_first && tactical)) {
            loop.captures_first = false;
            if (!loop.in_pv || node.played_count >= PvReductionMinPlayed) {
                --d.new_depth;
                d.reduced = true;
            }
        }
    }
    return d;
}

// 13.5. Searches one move as decided: the PV's first move with the open window, later PV moves
// with a null window first; a reduced move that cuts off is searched again at its full depth.
int search_move(Position& pos, Move move, int alpha, int beta, int height, SearchMove* child_pv, int node_type,
                bool first_of_pv, const MoveDecision& d, SearchThread& thread) {
    UndoRecord undo;
    board_make_move(pos, move, undo);
    if (d.new_depth > 0) tt_prefetch(pos.key);
    const bool ext = d.capture_extension;
    int v;
    if (node_type != NodePV) {
        v = -search_full(pos, -beta, -alpha, d.new_depth, height + 1, child_pv, -node_type, ext, thread);
    } else if (first_of_pv) {
        v = -search_full(pos, -beta, -alpha, d.new_depth, height + 1, child_pv, NodePV, ext, thread);
    } else {
        v = -search_full(pos, -alpha - 1, -alpha, d.new_depth, height + 1, child_pv, NodeCut, ext, thread);
        if (v > alpha) v = -search_full(pos, -beta, -alpha, d.new_depth, height + 1, child_pv, NodePV, ext, thread);
    }
    if (d.reduced && v >= beta) {
        v = -search_full(pos, -beta, -alpha, d.new_depth + 1, height + 1, child_pv, -node_type, ext, thread);
    }
    board_unmake_move(pos, move, undo);
    return v;
}

// 10. to 13., 15. The node's moves when no verified null move decided it: razoring, internal
// iterative deepening, then the move loop. Returns true when the node is done without a store
// (razoring, or no legal move), with its value in value.
bool search_moves(Position& pos, int alpha, int beta, int depth, int height, SearchMove* pv, int node_type,
                  bool extended, const CheckerSet& checkers, Move trans_move, NodeResult& node, int& value,
                  SearchThread& thread) {
    const SearchSettings& settings = thread.shared->settings;
    const bool in_check = checkers.checker_count != 0;
    SearchMove child_pv[PvBufferSize];

    // 10. Razoring: far below beta at depth 1, let quiescence decide.
    if (node_type != NodePV && depth == 1 &&
        eval_position(pos, beta - RazorMargin - 1, beta - RazorMargin, thread.eval) < beta - RazorMargin) {
        const int q = search_quiesce(pos, beta - 1, beta, 0, height, pv, 1 - settings.quiescence_check_plies, thread);
        if (q < beta) {
            value = q;
            return true;
        }
    }

    // 11. Internal iterative deepening: find a move to search first.
    if (node_type == NodePV && depth >= IidMinDepth && trans_move == NoMove) {
        const int v = search_full(pos, alpha, beta, depth / 2, height, child_pv, NodePV, false, thread);
        if (v <= alpha) search_full(pos, -ValueMate, beta, depth / 2, height, child_pv, NodePV, false, thread);
        trans_move = child_pv[0];
    }

    // 12. Moves.
    MovePicker picker;
    picker_init(picker, pos, checkers, depth, height, trans_move, thread);
    LoopState loop;
    loop.in_pv = node_type == NodePV;
    loop.in_check = in_check;
    loop.single_reply = in_check && picker.list.count == 1;
    loop.extended = extended;

    // 13. The move loop.
    for (Move move = picker_next(picker, thread); move != NoMove; move = picker_next(picker, thread)) {
        // The child's cluster starts loading now, while the move is judged, rather than only
        // once it is made; below depth 2 the child is mostly quiescence, which has no probe.
        if (depth >= 2) tt_prefetch(child_key_estimate(pos, move));
        const MoveDecision d = decide_move(pos, move, alpha, depth, pv, loop, node, picker, thread);
        if (d.skip) continue;
        const int v = search_move(pos, move, alpha, beta, height, child_pv, node_type, node.best == ValueNone, d,
                                  thread);
        node.played[node.played_count++] = move;

        // 13.6. Fail-soft bookkeeping.
        if (v > node.best) {
            node.best = v;
            search_pv_join(pv, move, child_pv);
            if (v > alpha) {
                alpha = v;
                node.best_move = move;
                if (v >= beta) break;
            }
        }

        // 13.7. An expected cut node that did not cut on its first move is an all node.
        if (node_type == NodeCut) node_type = NodeAll;
    }

    // 15. No legal move: mate or stalemate, never stored.
    if (node.best == ValueNone) {
        value = in_check ? -ValueMate + height : 0;
        return true;
    }

    // A skipped move may be the escape: below beta the value is only a bound, and a bound
    // from pruning never claims a mate, as a null-move cut-off does not. A cut-off of a
    // searched move is proven whatever was skipped and keeps its value.
    if (loop.pruned && node.best < beta && node.best < -ValueMateBound) node.best = -ValueMateBound;
    return false;
}

}  // namespace

int search_full(Position& pos, int alpha, int beta, int depth, int height, SearchMove* pv,
                int node_type, bool extended, SearchThread& thread) {
    const SearchSettings& settings = thread.shared->settings;

    // 1. Leaf: quiescence, with quiet checks one ply longer below a PV node.
    if (depth <= 0) {
        const int check_limit = node_type == NodePV ? -settings.quiescence_check_plies
                                                    : 1 - settings.quiescence_check_plies;
        return search_quiesce(pos, alpha, beta, 0, height, pv, check_limit, thread);
    }

    // 2. Node entry and draws by rule.
    search_node_enter(height, pv, thread);
    if (search_node_is_rule_draw(pos)) return 0;

    // 3. Bitbases.
    int value;
    if (search_bitbase_should_probe(pos, height, thread.current.depth, false) &&
        search_node_bitbase_value(pos, height, value, thread)) {
        return value;
    }

    // 4. Recognised dead draws.
    if (search_node_is_recognised_draw(pos, thread)) return 0;

    // 5. Mate distance; the alpha that results is the one every store of this node uses.
    if (search_mate_distance_prune(pos, height, alpha, beta, value)) return value;
    const int old_alpha = alpha;

    // 6. Transposition table: ordering everywhere, cut-offs outside PV nodes.
    const TtProbe probe = tt_probe(pos.key, height);
    const Move trans_move = probe.found ? probe.move : NoMove;
    if (probe.found && node_type != NodePV) {
        int flags = probe.flags;
        if (probe.depth < depth) {
            // Too shallow: only a mate bound still holds.
            if (probe.stored_value < -ValueMateBound && (flags & TtUpper)) flags = TtUpper;
            else if (probe.stored_value > ValueMateBound && (flags & TtLower)) flags = TtLower;
            else flags = 0;
        }
        const int v = probe.value;
        if (flags == BoundExact) return v;
        if ((flags & TtLower) && v >= beta) return v;
        if ((flags & TtUpper) && v <= alpha) return v;
    }

    // 7. Deepest height: static score.
    if (height >= MaxHeight) return eval_position(pos, alpha, beta, thread.eval);

    // 8. Checkers.
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    const bool in_check = checkers.checker_count != 0;

    // 9. to 13., 15.
    NodeResult node;
    bool verified;
    if (null_move_step(pos, alpha, beta, depth, height, pv, node_type, in_check, old_alpha, trans_move, node,
                       verified, value, thread)) {
        return value;
    }
    if (!verified && search_moves(pos, alpha, beta, depth, height, pv, node_type, extended, checkers, trans_move,
                                  node, value, thread)) {
        return value;
    }

    // 14. End of node: history, killers, table.
    if (node.best_move != NoMove && !is_capture_or_promotion(node.best_move, pos)) {
        history_update_best(node.best_move, pos, depth, height, thread);
        if (node.best >= beta) history_update_cutoff(node.played, node.played_count, pos, thread);
    }
    tt_store(pos.key, node.best_move, depth, node.best, old_alpha, beta, height);
    return node.best;
}
