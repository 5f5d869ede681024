// protocol/strength.h: play at a chosen strength ("UCI_LimitStrength", "UCI_Elo"): a node
// budget per move and a random choice among the best lines the search found.
#pragma once

#include <cstdint>

constexpr int StrengthEloMin = 1350;
constexpr int StrengthEloMax = 2150;  // full strength
constexpr int StrengthPollShare = 16;  // a weakened search polls every budget / 16 nodes at least

// What one level of play does to a search. Weaker levels search fewer nodes, look at more
// lines and leave the best one more often, but never for a line that loses more than
// max_loss_cp against the best.
struct StrengthPlan {
    bool active = false;         // false: full strength, nothing below applies
    std::uint64_t nodes = 0;     // node budget of one move
    int lines = 1;               // lines searched to choose from
    int temperature_cp = 0;      // a line loss_cp worse than the best weighs exp(-loss_cp / temperature)
    int max_loss_cp = 0;         // lines further below the best are never chosen
};

// The plan of a level; elo is held within StrengthEloMin .. StrengthEloMax, and the plan of
// StrengthEloMax (or more) is full strength, not active. Stronger levels
// never get fewer nodes, more lines, a higher temperature or a greater loss than weaker ones.
StrengthPlan strength_plan(int elo);

// The generator of the choices: a 64-bit state, the same choices for the same seed.
struct StrengthRandom {
    std::uint64_t state;
};

void strength_seed(StrengthRandom& random, std::uint64_t seed);
std::uint64_t strength_next(StrengthRandom& random);

// Index of the line to play among count lines with these values (centipawns for the side to
// move, any order); 0 when the plan is not active or count is below 2. Uses one number of
// the generator whenever it chooses among two or more lines.
int strength_choose(const int* values, int count, const StrengthPlan& plan, StrengthRandom& random);

// The engine's generator: seeded from the clock at start-up, from 0 in the tools and tests.
extern StrengthRandom strength_random;
