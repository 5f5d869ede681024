// search/quiesce.cpp: the quiescence search and the node-entry steps every search node shares.
// No table, no killers, no history: only captures, promotions, near-horizon checks, evasions.
#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/recog.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search/types.h"

namespace {

constexpr int EnPassantGain = 100;   // centipawns: the pawn an en passant capture takes
constexpr int RecogniserMen = 4;     // the draw recognizers know endings up to this many men
constexpr int EveryNodeProbeMen = 4; // the bitbases are probed at every node up to this many men
constexpr int BitbaseMen = 5;        // the bitbases cover endings up to this many men

// Moves delta pruning must not judge by material alone: they may change the score by more
// than the piece they take.
bool delta_exempt_by_board(Move move, const Position& pos) {
    const int side = pos.side;
    const Square to = move_to(move);
    const Piece mover = pos.cells[move_from(move)];
    const int relative_row = square_row(to) ^ RankMirror[side];
    // A pawn reaching its seventh or eighth rank (every promotion among them).
    if (piece_is_pawn(mover) && relative_row >= 10) return true;
    if (move_is_en_passant(move)) return false;
    const Piece victim = pos.cells[to];
    if (victim == Empty) return false;
    if (PieceKind6[victim] == 4) return true;  // a queen
    // An enemy pawn one step from promotion: it stands on the mover's first or second rank.
    return piece_is_pawn(victim) && relative_row <= 5;
}

int delta_gain(Move move, const Position& pos) {
    if (move_is_en_passant(move)) return EnPassantGain;
    return PieceValue[pos.cells[move_to(move)]];
}

}  // namespace

void search_node_enter(int height, SearchMove* pv, SearchThread& thread) {
    search_count_node(thread);
    ThreadControl& control = thread.control;
    --control.poll_countdown;
    pv[0] = NoMove;
    SearchCurrent& current = thread.current;
    if (current.seldepth < height) current.seldepth = height;
    if (control.poll_countdown <= 0) {
        control.poll_countdown += control.poll_interval;
        search_poll(thread);
    }
}

bool search_node_is_rule_draw(const Position& pos) { return board_draw_by_rule(pos); }

bool search_node_may_probe(const Position& pos) {
    return search_shared.bitbase_probe != nullptr && pos.ep_target == NoSquare && pos.castling == 0;
}

bool search_node_probed_everywhere(const Position& pos) {
    return pos.men_count <= EveryNodeProbeMen && search_node_may_probe(pos);
}

bool search_bitbase_should_probe(const Position& pos, int height, int iteration_depth, bool quiescence) {
    // The tables cover up to five men, and the probe passes no en passant or castling right:
    // it would answer for another position.
    if (pos.men_count > BitbaseMen || !search_node_may_probe(pos)) return false;
    // Up to four men: every node of either search. The tables are in memory, and nothing
    // (no pruning, no null move) is left between the root and an exact value.
    if (pos.men_count <= EveryNodeProbeMen) return true;
    // Five men: the full-width search alone, and not below two thirds of the iteration depth,
    // where nodes are many and each probe may read the disk. At that height every node is
    // probed; above it, only right after a capture, a promotion or a pawn move, the moments
    // an ending turns into another.
    if (quiescence) return false;
    const int limit = (2 * iteration_depth) / 3;
    if (height > limit) return false;
    return height == limit || pos.last_capture_to != 0 || piece_is_pawn(pos.last_mover);
}

bool search_node_bitbase_value(const Position& pos, int height, int& value, SearchThread& thread) {
    // A probe that decodes a table block costs as much as a hundred nodes or more, and a search
    // among five men may probe at most of its nodes: counted as nodes alone, the polls (and with
    // them the clock) would come tens of milliseconds apart. Each probe brings the poll nearer.
    ThreadControl& control = thread.control;
    control.poll_countdown = control.poll_countdown > ProbePollCost ? control.poll_countdown - ProbePollCost : 1;
    int score;
    if (!thread.shared->bitbase_probe(pos, score)) return false;
    search_count_tb_hit(thread);
    value = score < 0 && board_is_mate(pos) ? -ValueMate + height : tt_value_from(score, height);
    return true;
}

bool search_node_is_recognised_draw(const Position& pos, SearchThread& thread) {
    return pos.men_count <= RecogniserMen && recog_draw(pos, thread.eval);
}

bool search_mate_distance_prune(const Position& pos, int height, int& alpha, int& beta, int& value) {
    int lower = -ValueMate + height + 2;
    if (lower > alpha && board_is_mate(pos)) lower = -ValueMate + height;
    if (lower > alpha) {
        alpha = lower;
        if (lower >= beta) {
            value = lower;
            return true;
        }
    }
    const int upper = ValueMate - height - 1;
    if (upper < beta) {
        beta = upper;
        if (upper <= alpha) {
            value = upper;
            return true;
        }
    }
    return false;
}

namespace {

// 4. Out of check: the stalemate of a cornered bare king, stand pat and the delta base (the
// score a capture adds its victim to). 5. In check every evasion is searched, from no score.
// Returns true when the node is done, with its value in value.
bool quiesce_stand_pat(Position& pos, bool in_check, int& alpha, int beta, int& best, int& opt, int& value,
                       SearchThread& thread) {
    if (in_check) {
        best = ValueNone;
        opt = ValueMate;
        return false;
    }
    if (pos.piece_count[pos.side] == 1 && attack_cornered_king_stuck(pos, pos.side)) {
        value = 0;
        return true;
    }
    best = eval_position(pos, alpha, beta, thread.eval);
    if (best > alpha) {
        alpha = best;
        if (best >= beta) {
            value = best;
            return true;
        }
    }
    const SearchSettings& settings = thread.shared->settings;
    opt = settings.delta_on ? best + settings.delta_margin : ValueMate;
    return false;
}

// 7.1. Delta pruning: whether a move cannot bring the score back to alpha, so is not searched.
// Its estimate may still raise the best value, with no line.
bool delta_prunes(Move move, Position& pos, int opt, int alpha, int& best, SearchMove* pv) {
    if (delta_exempt_by_board(move, pos)) return false;
    const int estimate = opt + delta_gain(move, pos);
    if (estimate > alpha || attack_move_gives_check(move, pos)) return false;
    if (estimate > best) {
        best = estimate;
        pv[0] = NoMove;
    }
    return true;
}

}  // namespace

int search_quiesce(Position& pos, int alpha, int beta, int qdepth, int height, SearchMove* pv,
                   int check_limit, SearchThread& thread) {
    int value;
    // Node entry: count, poll, draws by rule, the bitbases of the smallest endings (so that a
    // root move followed directly by quiescence gets its exact value too), recognised draws.
    search_node_enter(height, pv, thread);
    if (search_node_is_rule_draw(pos)) return 0;
    if (search_bitbase_should_probe(pos, height, 0, true) && search_node_bitbase_value(pos, height, value, thread)) {
        return value;
    }
    if (search_node_is_recognised_draw(pos, thread)) return 0;
    if (search_mate_distance_prune(pos, height, alpha, beta, value)) return value;

    // 1. Delta pruning is for null-window nodes only.
    const bool null_window = beta == alpha + 1;

    // 2. Checkers; an evasion ply does not use up quiescence depth.
    CheckerSet checkers;
    attack_checkers(checkers, pos);
    const bool in_check = checkers.checker_count != 0;
    if (in_check) ++qdepth;

    // 3. Deepest height: static score.
    if (height >= MaxHeight) return eval_position(pos, alpha, beta, thread.eval);

    // 4., 5.
    int best;
    int opt;
    if (quiesce_stand_pat(pos, in_check, alpha, beta, best, opt, value, thread)) return value;

    // 6. The stage sequence.
    const int entry = in_check               ? PickerEntryQuiesceEvasions
                      : qdepth >= check_limit ? PickerEntryQuiesceChecks
                                              : PickerEntryQuiesceCaptures;
    MovePicker picker;
    picker_init_quiesce(picker, pos, checkers, entry);

    const bool delta_applies = thread.shared->settings.delta_on && null_window && !in_check;
    SearchMove child_pv[PvBufferSize];
    for (Move move = picker_next(picker, thread); move != NoMove; move = picker_next(picker, thread)) {
        // 7.1.
        if (delta_applies && delta_prunes(move, pos, opt, alpha, best, pv)) continue;

        // 7.2. Search it.
        UndoRecord undo;
        board_make_move(pos, move, undo);
        value = -search_quiesce(pos, -beta, -alpha, qdepth - 1, height + 1, child_pv, check_limit, thread);
        board_unmake_move(pos, move, undo);

        // 7.3. Fail-soft bookkeeping.
        if (value > best) {
            best = value;
            search_pv_join(pv, move, child_pv);
            if (value > alpha) {
                alpha = value;
                if (value >= beta) return value;
            }
        }
    }

    // 8. In check without an evasion: mated here.
    if (best == ValueNone) return -ValueMate + height;
    return best;
}
