// tests/support/shown_lines.h: the "info multipv" lines a GUI reads, parsed, and the checks that
// every printed block of them is sound.
#pragma once

#include <string>
#include <vector>

// One "info multipv" line.
struct ShownLine {
    int number = 0;
    int depth = 0;
    long long order = 0;  // the score on one scale: a mate beats every centipawn score
    std::string score;    // "cp 20" or "mate 3"
    std::string move;     // first move of the variation
    std::string text;
};

std::vector<std::string> words_of(const std::string& line);

// The number after the first occurrence of word in line; -1 when there is none.
long long number_after(const std::string& line, const std::string& word);

ShownLine parse_shown(const std::string& line);

// The move "bestmove" names when it is the last of the lines; "" otherwise.
std::string best_move_of(const std::vector<std::string>& lines);

// The printed blocks: each run of "info multipv" lines numbered 1, 2, ... in a row. A block
// that does not start at 1 or skips a number is a test failure.
std::vector<std::vector<ShownLine>> blocks_of(const std::vector<std::string>& lines);

// Every block of a search that ends at depth: as many lines as asked (or as there are moves),
// distinct root moves, the deepest lines first and each depth's lines by decreasing score, at
// most two depths side by side; the last block is all of the final depth and "bestmove" names
// its first line.
void expect_sound_blocks(const std::vector<std::string>& lines, int wanted, int depth, int moves);
