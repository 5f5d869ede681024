// tools/match/game.h: what the match runner and the play-out runner share: the rules' end of a
// game by varnel's board code, moves as text, and an engine program started for a game.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/types.h"
#include "process.h"

constexpr double StartDeadline = 20.0;  // seconds an engine has to answer "uci" and "isready"

struct EngineSetup {
    std::string name;
    std::string command;
    std::vector<std::string> options;  // OPTION=VALUE
};

enum class Outcome { WhiteWins, BlackWins, Draw };

std::string text_of(Move move);

// Plays the legal move written as text; false when no legal move has that text.
bool play_text(Position& pos, const std::string& text);

bool insufficient_material(const Position& pos);
int repetitions(const Position& pos);

// The rules' end of the game in pos, if it has ended: mate, stalemate, fifty moves, threefold
// repetition, insufficient material.
bool game_over(Position& pos, Outcome& outcome, std::string& reason);

// Starts an engine and waits until it is ready for the game ("-both" options first, then its
// own); nullptr with a reason when it fails.
std::unique_ptr<UciProcess> start_engine(const EngineSetup& setup, const std::vector<std::string>& both, int core,
                                         std::string& failure);

// The word after key in line ("bestmove e2e4 ponder e7e5", "bestmove" gives "e2e4").
std::string first_word_after(const std::string& line, const std::string& key);

// Processors as "8-12" or "8,9" (lists and ranges); false when the text is not such a list.
bool read_cores(const std::string& text, std::vector<int>& cores);
