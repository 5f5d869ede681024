// search/records.cpp: the shared search records, their reset before every search and the
// search settings read from the options.
#include "protocol/option.h"
#include "search/lines.h"
#include "search/types.h"

SearchLimits search_limits;
SearchSettings search_settings;
SearchCurrent search_current[MaxThreads];
RootState root_state[MaxThreads];
BestLine best_lines[MaxThreads][MaxLines];
LineReport line_reports[MaxLines];
std::mutex report_lock;
ThreadControl thread_control[MaxThreads];
MoveList game_root_list;

std::uint64_t search_total_nodes() {
    std::uint64_t total = 0;
    // Relaxed: the other threads' counts may be a poll interval stale, which a report tolerates.
    for (int t = 0; t < thread_count; ++t) total += search_current[t].nodes.load(std::memory_order_relaxed);
    return total;
}

void search_clear() {
    search_limits = SearchLimits{};
    for (int t = 0; t < MaxThreads; ++t) {
        SearchCurrent& current = search_current[t];
        timer_reset(current.timer);
        current.seldepth = 0;
        current.depth = 0;
        current.multipv = 0;
        current.nodes.store(0, std::memory_order_relaxed);
        current.time = 0.0;
        current.speed.store(0.0, std::memory_order_relaxed);
        current.load = 0.0;

        ThreadControl& control = thread_control[t];
        control.may_abort = false;
        control.stop.store(false);
        control.done.store(false);
        control.exited.store(false);
        control.poll_countdown = PollInterval;
        control.poll_interval = PollInterval;
        control.last_progress_time = 0.0;

        root_state[t] = RootState{};
        for (BestLine& line : best_lines[t]) line = BestLine{};
    }
    lines_clear(1, 1);
}

namespace {

// Which of a combo option's three choices its value names, compared without regard to case.
enum class Choice { First, Second, Third, Other };

Choice read_choice(const char* option, const char* first, const char* second, const char* third) {
    const char* value = option_get(option);
    if (text_equal_nocase(value, first)) return Choice::First;
    if (text_equal_nocase(value, second)) return Choice::Second;
    if (text_equal_nocase(value, third)) return Choice::Third;
    return Choice::Other;
}

}  // namespace

void search_read_settings() {
    SearchSettings& s = search_settings;

    // Any unknown text behaves as the middle choice.
    switch (read_choice("NullMove Pruning", "Always", "Fail High", "Never")) {
        case Choice::First: s.null_move_on = true; s.null_move_fail_high = false; break;
        case Choice::Third: s.null_move_on = false; s.null_move_fail_high = false; break;
        default: s.null_move_on = true; s.null_move_fail_high = true; break;
    }
    s.null_move_reduction = option_get_number("NullMove Reduction");

    switch (read_choice("Verification Search", "Always", "Endgame", "Never")) {
        case Choice::First: s.verify_on = true; s.verify_endgame_only = false; break;
        case Choice::Third: s.verify_on = false; s.verify_endgame_only = false; break;
        default: s.verify_on = true; s.verify_endgame_only = true; break;
    }
    s.verify_reduction = option_get_number("Verification Reduction");

    s.history_reduction_on = option_get_flag("History Pruning");
    // 64-bit: option values are stored unchecked, and a huge one must not overflow.
    s.history_threshold = static_cast<int>(
        (static_cast<std::int64_t>(option_get_number("History Threshold")) * 16384 + 50) / 100);
    s.futility_on = option_get_flag("Futility Pruning");
    s.futility_margin = option_get_number("Futility Margin");
    s.extended_futility_margin = option_get_number("Extended Futility Margin");
    s.delta_on = option_get_flag("Delta Pruning");
    s.delta_margin = option_get_number("Delta Margin");
    s.quiescence_check_plies = option_get_number("Quiescence Check Plies");
}
