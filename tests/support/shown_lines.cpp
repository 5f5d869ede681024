// tests/support/shown_lines.cpp: parsing and checking the "info multipv" blocks.
#include "shown_lines.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "gtest/gtest.h"

// Turns printed search output back into data and checks it. Text is split at white space by
// words_of, parse_shown builds one ShownLine from the words, blocks_of groups those into blocks,
// and expect_sound_blocks tests the blocks and the final bestmove. Nothing is kept between calls.
// Unsound output shows up as a gtest failure, but a non-number where a number is due makes
// std::stoll throw.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Compares whole words, so "depth" does not match "seldepth". A word that ends the line has no
// number after it and also gives -1.
long long number_after(const std::string& line, const std::string& word) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == word) return std::stoll(w[i + 1]);
    }
    return -1;
}

ShownLine parse_shown(const std::string& line) {
    ShownLine s;
    s.text = line;
    const std::vector<std::string> w = words_of(line);
    s.number = static_cast<int>(number_after(line, "multipv"));
    s.depth = static_cast<int>(number_after(line, "depth"));
    for (size_t i = 0; i + 2 < w.size(); ++i) {
        if (w[i] != "score") continue;
        const long long v = std::stoll(w[i + 2]);
        s.score = w[i + 1] + " " + w[i + 2];
        // Keeps mates far from ordinary centipawn scores and ranks them by length: mate 3 gives
        // 999997 and beats mate 5 at 999995, while mate -2 gives -999998 and ranks below mate -10
        // at -999990.
        s.order = w[i + 1] == "cp" ? v : (v > 0 ? 1000000 - v : -1000000 - v);
    }
    const auto pv = std::find(w.begin(), w.end(), "pv");
    if (pv != w.end() && pv + 1 != w.end()) s.move = *(pv + 1);
    return s;
}

std::string best_move_of(const std::vector<std::string>& lines) {
    const std::vector<std::string> w = words_of(lines.empty() ? "" : lines.back());
    return w.size() >= 2 && w[0] == "bestmove" ? w[1] : "";
}

std::vector<std::vector<ShownLine>> blocks_of(const std::vector<std::string>& lines) {
    std::vector<std::vector<ShownLine>> blocks;
    for (const std::string& line : lines) {
        if (line.rfind("info multipv ", 0) != 0) continue;
        const ShownLine s = parse_shown(line);
        if (s.number == 1) blocks.emplace_back();
        if (blocks.empty()) {
            ADD_FAILURE() << "a block that does not start with line 1: " << line;
            continue;
        }
        EXPECT_EQ(s.number, static_cast<int>(blocks.back().size()) + 1) << line;
        blocks.back().push_back(s);
    }
    return blocks;
}

void expect_sound_blocks(const std::vector<std::string>& lines, int wanted, int depth, int moves) {
    const std::vector<std::vector<ShownLine>> blocks = blocks_of(lines);
    ASSERT_FALSE(blocks.empty());
    const size_t size = static_cast<size_t>(std::min(wanted, moves));
    for (const std::vector<ShownLine>& block : blocks) {
        SCOPED_TRACE(block.front().text);
        EXPECT_EQ(block.size(), size);
        std::set<std::string> seen;
        for (size_t j = 0; j < block.size(); ++j) {
            EXPECT_TRUE(seen.insert(block[j].move).second) << "twice: " << block[j].text;
            if (j == 0) continue;
            EXPECT_LE(block[j].depth, block[j - 1].depth) << block[j].text;
            // Depths may not rise down the block, so this floor leaves only two values: with 8 on
            // the first line, the others are 8 or 7.
            EXPECT_GE(block[j].depth, block[0].depth - 1) << block[j].text;
            if (block[j].depth == block[j - 1].depth) {
                EXPECT_LE(block[j].order, block[j - 1].order) << block[j - 1].text << " / " << block[j].text;
            }
        }
    }
    for (const ShownLine& s : blocks.back()) EXPECT_EQ(s.depth, depth) << s.text;
    EXPECT_EQ(best_move_of(lines), blocks.back().front().move);
}
