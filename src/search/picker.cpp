// search/picker.cpp: the staged move picker: table move, good captures, killers, quiet moves by
// history, bad captures; and the quiescence stage sequences. Nothing is generated early.
#include "search/picker.h"

#include "board/attack.h"
#include "board/exchange.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "search/history.h"
#include "search/thread.h"

// The stage program: entry slots index into it, and it never changes, so every thread reads it
// without any need for a writer.
const int PickerStages[PickerStageCount] = {
    StageEvasions,        StageEnd,                                              // 0
    StageTrans,           StageCaptures,        StageKillers,      StageQuiet,   // 2
    StageBadCaptures,     StageEnd,                                              // 6
    StageQuiesceEvasions, StageEnd,                                              // 8
    StageQuiesceCaptures, StageQuiesceChecks,   StageEnd,                        // 10
    StageQuiesceCaptures, StageEnd,                                              // 13
};

namespace {

bool is_capture_or_promotion(Move move, const Position& pos) {
    const int kind = move_kind(move);
    return kind == PromoteFlag || kind == EnPassantFlag || pos.cells[move_to(move)] != Empty;
}

bool is_under_promotion(Move move) {
    return move_is_promotion(move) && move_promotion_field(move) != 3;
}

// The capture-stage order: most valuable victim first, then the least valuable attacker.
int capture_order(Move move, const Position& pos) {
    if (move_is_en_passant(move)) return 5;
    const Piece victim = pos.cells[move_to(move)];
    if (victim != Empty) return 6 * PieceKind6[victim] - PieceKind6[pos.cells[move_from(move)]] + 5;
    return PieceKind6[move_promotion_piece(move)] - 5;
}

// Captures of a man worth at least the capturer, and captures that queen, cannot lose
// material, so they skip the exchange evaluation.
bool wins_outright(Move move, const Position& pos) {
    const Piece victim = pos.cells[move_to(move)];
    if (victim == Empty) return false;
    if (move_is_promotion(move)) return true;
    return PieceValue[victim] >= PieceValue[pos.cells[move_from(move)]];
}

// En passant can uncover an attack along the rank both pawns leave; an evasion generator's
// pin test does not see that, so such a move is made and the king looked at.
bool en_passant_keeps_king_safe(Move move, Position& pos) {
    const int mover = pos.side;
    UndoRecord undo;
    board_make_move(pos, move, undo);
    const bool safe = !attack_square_by(pos, pos.piece_squares[mover][0], pos.side);
    board_unmake_move(pos, move, undo);
    return safe;
}

void generate_captures(MovePicker& picker) {
    MoveList& list = picker.list;
    const Position& pos = *picker.pos;
    list.count = 0;
    movegen_captures(list, pos);
    if (pos.ep_target != NoSquare) movegen_en_passant(list, pos, pos.ep_target);
    for (int i = 0; i < list.count; ++i) list.scores[i] = static_cast<std::int16_t>(capture_order(list.moves[i], pos));
    sort_moves(list);
    picker.bad.count = 0;
}

// Kept apart so that its move list does not weigh on every picker_next frame.
[[gnu::noinline]] bool castling_is_generated(Move move, const Position& pos) {
    MoveList castles;
    castles.count = 0;
    movegen_castling(castles, pos);
    for (int i = 0; i < castles.count; ++i) {
        if (castles.moves[i] == move) return true;
    }
    return false;
}

bool killer_is_playable(Move move, const Position& pos) {
    const int kind = move_kind(move);
    if (kind == PromoteFlag || kind == EnPassantFlag) return false;
    if (kind == CastleFlag) return castling_is_generated(move, pos);
    if (pos.cells[move_to(move)] != Empty) return false;
    return legal_move_pseudo_ok(move, pos);
}

void start_stage(MovePicker& picker, int stage, SearchThread& thread) {
    Position& pos = *picker.pos;
    MoveList& list = picker.list;
    picker.kind = stage;
    picker.next = 0;
    switch (stage) {
        case StageTrans:
            list.count = 0;
            if (picker.trans_move != NoMove) list.moves[list.count++] = picker.trans_move;
            break;
        case StageCaptures:
        case StageQuiesceCaptures:
            generate_captures(picker);
            break;
        case StageKillers:
            list.count = 0;
            if (picker.killer1 != NoMove) list.moves[list.count++] = picker.killer1;
            if (picker.killer2 != NoMove) list.moves[list.count++] = picker.killer2;
            break;
        case StageQuiet: {
            list.count = 0;
            movegen_quiet(list, pos);
            movegen_castling(list, pos);
            const std::uint16_t* history = thread.history.history;
            for (int i = 0; i < list.count; ++i) {
                list.scores[i] = static_cast<std::int16_t>(history[history_index(list.moves[i], pos)] + ScoreQuietBase);
            }
            sort_moves(list);
            break;
        }
        case StageBadCaptures:
            break;  // the list was filled by the capture stage
        case StageQuiesceEvasions:
            movegen_evasions(list, pos, *picker.checkers, true, false);
            for (int i = 0; i < list.count; ++i) {
                const Move move = list.moves[i];
                list.scores[i] = static_cast<std::int16_t>(
                    is_capture_or_promotion(move, pos) ? capture_order(move, pos) : ScoreQuietBase);
            }
            sort_moves(list);
            break;
        case StageQuiesceChecks: {
            list.count = 0;
            movegen_quiet_checks(list, pos);
            // A castling move can give check too: keep those of the castling moves.
            const int first = list.count;
            movegen_castling(list, pos);
            int kept = first;
            for (int i = first; i < list.count; ++i) {
                if (attack_move_gives_check(list.moves[i], pos)) list.moves[kept++] = list.moves[i];
            }
            list.count = kept;
            break;
        }
        default:
            list.count = 0;
            break;
    }
}

// Whether the move of the current stage is handed out; may defer it to the bad captures.
bool accept(MovePicker& picker, Move move) {
    Position& pos = *picker.pos;
    switch (picker.kind) {
        case StageEvasions:
        case StageQuiesceEvasions:
            return !move_is_en_passant(move) || en_passant_keeps_king_safe(move, pos);
        case StageTrans:
            return legal_move_pseudo_ok(move, pos) && legal_move_ok(move, pos);
        case StageCaptures:
            if (move == picker.trans_move) return false;
            if (is_under_promotion(move)) {
                picker.bad.moves[picker.bad.count++] = move;
                return false;
            }
            if (!move_is_en_passant(move) && !wins_outright(move, pos) && !exchange_gain_at_least(move, pos, 0)) {
                picker.bad.moves[picker.bad.count++] = move;
                return false;
            }
            return legal_move_ok(move, pos);
        case StageKillers:
            return move != picker.trans_move && killer_is_playable(move, pos) && legal_move_ok(move, pos);
        case StageQuiet:
            if (move == picker.trans_move || move == picker.killer1 || move == picker.killer2) return false;
            if (!legal_move_ok(move, pos)) return false;
            picker.history_slot = history_index(move, pos);
            return true;
        case StageBadCaptures:
            return legal_move_ok(move, pos);
        case StageQuiesceCaptures:
            if (is_under_promotion(move)) return false;
            if (!move_is_en_passant(move) && !wins_outright(move, pos) && !exchange_gain_at_least(move, pos, 0)) {
                return false;
            }
            return legal_move_ok(move, pos);
        case StageQuiesceChecks:
            return exchange_gain_at_least(move, pos, 0) && legal_move_ok(move, pos);
        default:
            return false;
    }
}

}  // namespace

int capture_score(Move move, const Position& pos) {
    if (move_is_en_passant(move)) return ScoreEnPassant;
    const int base = capture_order(move, pos);
    if (is_under_promotion(move)) return base + ScoreBadCapture;
    if (wins_outright(move, pos)) return base + ScoreGoodCapture;
    return exchange_gain_at_least(move, pos, 0) ? base + ScoreGoodCapture : base + ScoreBadCapture;
}

void score_moves(MoveList& list, const Position& pos, int height, Move trans_move, SearchThread& thread) {
    if (list.count < 2) return;
    const ThreadHistory& h = thread.history;
    const Move killer1 = h.killers[height][0];
    const Move killer2 = h.killers[height][1];
    for (int i = 0; i < list.count; ++i) {
        const Move move = list.moves[i];
        int score;
        if (move == trans_move) score = ScoreTransMove;
        else if (is_capture_or_promotion(move, pos)) score = capture_score(move, pos);
        else if (move == killer1) score = ScoreKiller1;
        else if (move == killer2) score = ScoreKiller2;
        else score = h.history[history_index(move, pos)] + ScoreQuietBase;
        list.scores[i] = static_cast<std::int16_t>(score);
    }
}

namespace {

// Lists longer than this (no legal position has more than 218 moves) take the two-array sort.
// The bound keeps the key array within half a page: a frame beyond a page makes the Windows
// build probe its stack pages on every call.
constexpr int SortKeyCapacity = 256;

void sort_parallel_arrays(MoveList& list) {
    for (int i = 1; i < list.count; ++i) {
        const Move move = list.moves[i];
        const std::int16_t score = list.scores[i];
        int j = i;
        for (; j > 0 && list.scores[j - 1] < score; --j) {
            list.moves[j] = list.moves[j - 1];
            list.scores[j] = list.scores[j - 1];
        }
        list.moves[j] = move;
        list.scores[j] = score;
    }
}

}  // namespace

void sort_moves(MoveList& list) {
    // One key per move: the score on top, then the generation index reversed, then the move.
    // Keys are distinct, so a descending sort of them is exactly the stable order by score, and
    // the sort moves one word per step instead of two parallel arrays.
    const int count = list.count;
    if (count < 2) return;
    if (count > SortKeyCapacity) {
        sort_parallel_arrays(list);
        return;
    }
    std::uint64_t keys[SortKeyCapacity];
    for (int i = 0; i < count; ++i) {
        const auto score = static_cast<std::uint16_t>(list.scores[i] ^ std::int16_t{-32768});
        keys[i] = (std::uint64_t{score} << 32) | (std::uint64_t(MaxMoves - 1 - i) << 16) | list.moves[i];
    }
    for (int i = 1; i < count; ++i) {
        const std::uint64_t key = keys[i];
        int j = i;
        for (; j > 0 && keys[j - 1] < key; --j) keys[j] = keys[j - 1];
        keys[j] = key;
    }
    for (int i = 0; i < count; ++i) {
        list.moves[i] = static_cast<Move>(keys[i]);
        list.scores[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(keys[i] >> 32) ^ 0x8000u);
    }
}

void picker_init(MovePicker& picker, Position& pos, const CheckerSet& checkers, int depth,
                 int height, Move trans_move, SearchThread& thread) {
    picker.depth = depth;
    picker.height = height;
    picker.trans_move = trans_move;
    picker.killer1 = thread.history.killers[height][0];
    picker.killer2 = thread.history.killers[height][1];
    picker.next = 0;
    picker.history_slot = -1;
    picker.pos = &pos;
    picker.checkers = &checkers;
    picker.bad.count = 0;
    if (checkers.checker_count != 0) {
        // All at once: the search needs their number (single reply) before the first move.
        movegen_evasions(picker.list, pos, checkers, true, false);
        score_moves(picker.list, pos, height, trans_move, thread);
        sort_moves(picker.list);
        picker.kind = StageEvasions;
        picker.stage_index = PickerEntryEvasions + 1;
    } else {
        picker.list.count = 0;
        picker.kind = StageEnd;
        picker.stage_index = PickerEntryMain;
    }
}

void picker_init_quiesce(MovePicker& picker, Position& pos, const CheckerSet& checkers,
                         int entry_slot) {
    picker.depth = 0;
    picker.height = 0;
    picker.trans_move = NoMove;
    picker.killer1 = NoMove;
    picker.killer2 = NoMove;
    picker.next = 0;
    picker.history_slot = -1;
    picker.pos = &pos;
    picker.checkers = &checkers;
    picker.list.count = 0;
    picker.bad.count = 0;
    picker.kind = StageEnd;
    picker.stage_index = entry_slot;
}

int picker_history_value(const MovePicker& picker, const SearchThread& thread) {
    if (picker.history_slot < 0) return HistoryUnit;
    const ThreadHistory& h = thread.history;
    return h.success[picker.history_slot] * HistoryUnit / h.tries[picker.history_slot];
}

bool picker_history_below(const MovePicker& picker, int bound, const SearchThread& thread) {
    if (picker.history_slot < 0) return HistoryUnit < bound;
    // success x 16384 / tries, rounded down, is below a whole bound exactly when
    // success x 16384 < bound x tries (tries >= 1): no division.
    const ThreadHistory& h = thread.history;
    return static_cast<std::int64_t>(h.success[picker.history_slot]) * HistoryUnit <
           static_cast<std::int64_t>(bound) * h.tries[picker.history_slot];
}

Move picker_next(MovePicker& picker, SearchThread& thread) {
    for (;;) {
        const bool deferred = picker.kind == StageBadCaptures;
        const int count = deferred ? picker.bad.count : picker.list.count;
        const Move* moves = deferred ? picker.bad.moves : picker.list.moves;
        while (picker.next < count) {
            const Move move = moves[picker.next++];
            picker.history_slot = -1;
            if (accept(picker, move)) return move;
        }
        const int stage = PickerStages[picker.stage_index];
        if (stage == StageEnd) {
            picker.kind = StageEnd;
            picker.list.count = 0;
            picker.next = 0;
            return NoMove;  // the stage index stays on "end"
        }
        ++picker.stage_index;
        start_stage(picker, stage, thread);
    }
}
