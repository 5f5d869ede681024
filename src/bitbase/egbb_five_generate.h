// bitbase/egbb_five_generate.h: building a five-men table by retrograde analysis.
// A five-men table keeps, for each position and side to move, the exact result under the rules
// alone (no castling, no fifty-move rule, stalemate a draw, en passant exact) and the distance to
// conversion: the plies to the next mate, capture or promotion that keeps the result, the winner
// taking the shortest way and the loser the longest. Captures and promotions lead into other
// tables, of which only the result is needed: the smaller tables and, for a promotion without a
// capture, other five-men tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_table.h"

// A five-men table's stored symbol per position: 0 a draw, 2c - 1 a win in c plies (c >= 1),
// 2c + 2 a loss in c plies (c >= 0: mated now), EgbbFiveDontCare for a position that cannot
// stand (any value will do: the probe refuses such positions first).
using EgbbSymbol = uint16_t;
constexpr EgbbSymbol EgbbFiveDontCare = 0xFFFF;
// Given to the writer in place of the values a capture or a promotion settles, which the probe
// finds again by looking at those moves: a win at 1 that one of them makes (the file keeps any
// value there), and a draw that one of them holds (the file keeps a draw or any loss there).
constexpr EgbbSymbol EgbbFiveConvertsToWin = 0xFFFD;
constexpr EgbbSymbol EgbbFiveConvertsToDraw = 0xFFFC;
constexpr int EgbbFiveMaxDistance = 4000;  // plies; far beyond any five-men ending

constexpr bool egbb_symbol_win(EgbbSymbol s) { return (s & 1) != 0 && s != EgbbFiveDontCare; }
constexpr bool egbb_symbol_loss(EgbbSymbol s) { return s != 0 && (s & 1) == 0; }
constexpr int egbb_symbol_distance(EgbbSymbol s) { return (s & 1) ? (s + 1) / 2 : (s - 2) / 2; }
constexpr EgbbSymbol egbb_symbol_of_win(int c) { return static_cast<EgbbSymbol>(2 * c - 1); }
constexpr EgbbSymbol egbb_symbol_of_loss(int c) { return static_cast<EgbbSymbol>(2 * c + 2); }

// Results only, two bits a position: 0 draw, 1 the side to move wins, 2 it loses, 3 cannot stand.
struct EgbbFiveResults {
    std::vector<uint8_t> packed;  // 2 x side_size entries, White to move first
    int get(uint64_t position) const { return (packed[position >> 2] >> ((position & 3) * 2)) & 3; }
};

struct EgbbFiveSources {
    const EgbbTableSet* small = nullptr;              // the 3- and 4-men tables
    const EgbbFiveResults* five[EgbbFiveCount] = {};  // the five-men tables a promotion leads to
};

// What the captures and promotions of a position do for its side to move.
constexpr uint8_t EgbbFiveConvertsNothing = 0;  // none draws or wins, or there are none
constexpr uint8_t EgbbFiveConvertsDraw = 1;     // one draws, none wins
constexpr uint8_t EgbbFiveConvertsWin = 2;      // one wins

struct EgbbFiveGenerated {
    std::vector<EgbbSymbol> symbols;  // 2 x side_size, White to move first
    std::vector<uint8_t> conversions;  // 2 x side_size, as symbols: EgbbFiveConverts...
    int longest_win[2];               // by side to move, in plies; -1 for none
    uint32_t example[2];              // an index of a longest win, by side to move
    uint64_t wins[2], draws[2], losses[2];  // legal positions by result, each form once
};

// Called from the calling thread now and then: what is being done and the share of the table
// done (0 to 1).
using EgbbFiveProgress = std::function<void(const char* phase, double done)>;

// Builds the table of five-men material `id` on `threads` threads (at least 1). The result does
// not depend on the number of threads. On failure, error says why.
bool egbb_five_generate(int id, const EgbbFiveSources& sources, int threads, const EgbbFiveProgress& progress,
                        EgbbFiveGenerated& result, std::string& error);

// Gives the symbols the marks the writer takes (EgbbFiveConvertsToWin, EgbbFiveConvertsToDraw)
// from the conversions the generation saw, as egbb_five_mark_conversions does from the library;
// the conversions are let go.
void egbb_five_mark_generated(EgbbFiveGenerated& generated, int threads);

// The results of a table's symbols (for the tables that need this one).
EgbbFiveResults egbb_five_results(const EgbbFiveMaterial& m, const std::vector<EgbbSymbol>& symbols);
