// search/lines.cpp: the reported lines. The lines of the depth in progress are held apart from
// the block shown when the depth began; each change composes the block anew, so that it always
// names distinct root moves and lists the lines of one depth in the order of their values.
#include "search/lines.h"

#include <algorithm>
#include <cstdio>

#include "board/move.h"
#include "search/tbline.h"

namespace {

struct HeldLine {
    LineReport report;
    BestLine line;
};

// All guarded by search_shared.report_lock.
int searched_lines = 1;
int shown_lines = 1;
int current_depth = 0;               // depth of the lines in `current`; 0 before the first line
HeldLine current[MaxLines];          // by line index, at current_depth
bool current_used[MaxLines];
HeldLine earlier[MaxLines];          // the block as it stood when current_depth began
int earlier_count = 0;
HeldLine block[MaxLines];            // the block shown, mirrored in search_shared.line_reports
int block_count = 0;
double block_time_ms = 0.0;          // the figures of the block printed last
std::uint64_t block_nodes = 0;

int mate_distance(int value) {
    if (value < -ValueMateBound) return -((value + ValueMate) / 2);
    if (value > ValueMateBound) return (ValueMate + 1 - value) / 2;
    return tbline_mate_moves(value);
}

void pv_to_text(const Move* pv, char* text) {
    int length = 0;
    text[0] = '\0';
    for (int i = 0; i <= MaxPvMoves && pv[i] != NoMove; ++i) {
        if (PvTextSize - length < 6) break;
        char move_text[8];
        move_to_uci(pv[i], move_text, sizeof move_text);
        const int room = PvTextSize - length;
        const int written = std::snprintf(text + length, room, "%s%s", length > 0 ? " " : "", move_text);
        if (written < 0 || written >= room) {
            text[length] = '\0';  // a move is shown whole or not at all
            break;
        }
        length += written;
    }
}

void hold(HeldLine& held, const BestLine& line, int seldepth, double time_ms, std::uint64_t nodes) {
    held.line = line;
    tbline_extend(held.line);  // a table result goes on to its mate
    LineReport& report = held.report;
    report.mate = mate_distance(line.value);
    report.depth = line.depth;
    report.seldepth = seldepth;
    report.value = line.value;
    report.time_ms = time_ms;
    report.nodes = nodes;
    pv_to_text(held.line.pv, report.pv_text);
}

bool names_move(const HeldLine* lines, int count, Move move) {
    for (int j = 0; j < count; ++j) {
        if (lines[j].line.move == move) return true;
    }
    return false;
}

// The lines of the current depth by decreasing value (a tie keeps the lower line index first),
// then the earlier block's lines whose moves are not among them. The earlier block names
// searched_lines distinct moves once it is complete, so the block is complete as well.
void compose() {
    int order[MaxLines];
    int count = 0;
    for (int k = 0; k < searched_lines; ++k) {
        if (current_used[k]) order[count++] = k;
    }
    std::stable_sort(order, order + count,
                     [](int a, int b) { return current[a].line.value > current[b].line.value; });

    block_count = 0;
    for (int i = 0; i < count; ++i) {
        // Two threads may find the same move for different lines; the better one stands.
        if (!names_move(block, block_count, current[order[i]].line.move)) block[block_count++] = current[order[i]];
    }
    for (int j = 0; j < earlier_count && block_count < searched_lines; ++j) {
        if (!names_move(block, block_count, earlier[j].line.move)) block[block_count++] = earlier[j];
    }
    for (int j = 0; j < MaxLines; ++j) search_shared.line_reports[j] = j < block_count ? block[j].report : LineReport{};
}

}  // namespace

void lines_clear(int searched, int shown) {
    searched_lines = std::clamp(searched, 1, MaxLines);
    shown_lines = std::clamp(shown, 1, searched_lines);
    current_depth = 0;
    for (bool& used : current_used) used = false;
    earlier_count = 0;
    block_count = 0;
    block_time_ms = 0.0;
    block_nodes = 0;
    for (LineReport& report : search_shared.line_reports) report = LineReport{};
}

void lines_block_figures(double& time_ms, std::uint64_t& nodes) {
    if (time_ms < block_time_ms) time_ms = block_time_ms;
    if (nodes < block_nodes) nodes = block_nodes;
    block_time_ms = time_ms;
    block_nodes = nodes;
}

bool lines_record(int k, const BestLine& line, int seldepth, double time_ms, std::uint64_t nodes) {
    if (k < 0 || k >= searched_lines) return false;
    if (k == 0) {
        // The deepest line of any thread, then the best one.
        const bool deeper = line.depth > current_depth;
        const bool better = line.depth == current_depth &&
                            (!current_used[0] || current[0].line.value < line.value);
        if (!deeper && !better) return false;
        if (deeper) {
            for (int j = 0; j < block_count; ++j) earlier[j] = block[j];
            earlier_count = block_count;
            for (bool& used : current_used) used = false;
            current_depth = line.depth;
        }
    } else if (line.depth != current_depth) {
        return false;  // the first line has moved on to another depth
    }
    hold(current[k], line, seldepth, time_ms, nodes);
    current_used[k] = true;
    compose();
    return true;
}

int lines_count() { return block_count; }

int lines_shown() { return std::min(shown_lines, block_count); }

const BestLine* lines_entry(int j) { return j >= 0 && j < block_count ? &block[j].line : nullptr; }
