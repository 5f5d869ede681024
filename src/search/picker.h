// search/picker.h: the staged move picker of one search node and the move scores it sorts by.
// Moves are generated stage by stage; every move handed out is legal in the node's position.
#pragma once

#include <type_traits>

#include "board/types.h"

struct SearchThread;

// Stage codes of the stage program.
enum PickerStage : int {
    StageEvasions,
    StageEnd,
    StageTrans,
    StageCaptures,
    StageKillers,
    StageQuiet,
    StageBadCaptures,
    StageQuiesceEvasions,
    StageQuiesceCaptures,
    StageQuiesceChecks,
};

constexpr int PickerStageCount = 15;

// Entry slots into the stage program.
constexpr int PickerEntryEvasions = 0;          // main search, in check
constexpr int PickerEntryMain = 2;              // main search, not in check
constexpr int PickerEntryQuiesceEvasions = 8;   // quiescence, in check
constexpr int PickerEntryQuiesceChecks = 10;    // quiescence: captures, then quiet checks
constexpr int PickerEntryQuiesceCaptures = 13;  // quiescence: captures only

// Scores the sort puts first and last among the quiet moves and the captures.
constexpr int ScoreTransMove = 32766;
constexpr int ScoreKiller1 = 4;
constexpr int ScoreKiller2 = 2;
constexpr int ScoreQuietBase = -24000;    // quiet moves: history - 24000
constexpr int ScoreGoodCapture = 4000;    // added to winning and even captures
constexpr int ScoreBadCapture = -28000;   // added to losing captures and under-promotions
constexpr int ScoreEnPassant = 4005;      // en passant in evasion and root lists

// The shared stage program, a constant table.
extern const int PickerStages[PickerStageCount];

// Captures the capture stage defers to the end; they need no scores.
struct DeferredMoves {
    int count;
    Move moves[MaxMoves];
};

struct MovePicker {
    int depth;
    int height;
    Move trans_move;
    Move killer1;
    Move killer2;
    int stage_index;
    int kind;           // PickerStage whose moves are handed out
    int next;           // next index in the current list
    int history_slot;   // history index of the quiet move last returned, else -1
    Position* pos;
    const CheckerSet* checkers;
    MoveList list;
    DeferredMoves bad;  // captures deferred by the capture stage
};
// The abort leaves pickers behind on unwound frames: they must own nothing.
static_assert(std::is_trivially_destructible_v<MovePicker>);

// The value of a capture or promotion for evasion and root lists: near +4000 when it does not
// lose material, near -28000 when it does or when it under-promotes.
int capture_score(Move move, const Position& pos);

// Values every move of the list for sorting (lists of fewer than 2 moves are left alone).
void score_moves(MoveList& list, const Position& pos, int height, Move trans_move, SearchThread& thread);

// Stable sort by decreasing score; equal scores keep their order.
void sort_moves(MoveList& list);

// The position and check record must outlive the picker; the position is changed only
// transiently (legality tests make and unmake).
void picker_init(MovePicker& picker, Position& pos, const CheckerSet& checkers, int depth,
                 int height, Move trans_move, SearchThread& thread);
void picker_init_quiesce(MovePicker& picker, Position& pos, const CheckerSet& checkers,
                         int entry_slot);

// The next legal move, or NoMove once the stage program has ended.
Move picker_next(MovePicker& picker, SearchThread& thread);

// The success rate of the move last returned, x 16384: success / tries of a quiet-stage move,
// 16384 for any other. Worked out only when asked, as few moves ever need it; the counters must
// not have changed since the move was returned.
int picker_history_value(const MovePicker& picker, const SearchThread& thread);

// Whether picker_history_value is below the bound, found without dividing.
bool picker_history_below(const MovePicker& picker, int bound, const SearchThread& thread);
