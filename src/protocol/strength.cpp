// protocol/strength.cpp: the levels of play and the random choice among the searched lines.
// The levels come from a table measured by self-play ("varnel-tool match"); between two rows a
// level is interpolated, the node budget geometrically.
#include "protocol/strength.h"

#include <algorithm>
#include <cmath>

StrengthRandom strength_random = {0};

namespace {

struct StrengthRow {
    int elo;
    std::uint64_t nodes;
    int lines;
    int temperature_cp;
    int max_loss_cp;
};

// Calibrated against Debian's stockfish 15.1 at the same "UCI_Elo" with "UCI_LimitStrength" on
// (its levels span 1350 to 2850) at 10 s + 0.1 s a game, one thread and 16 MB of hash each;
// the top of the range is full strength measured on that scale. The two weakest rows search
// four lines and choose among them at random; above them only the budget grows.
constexpr StrengthRow Levels[] = {
    {1350, 1580, 4, 9, 36},
    {1400, 1580, 4, 8, 32},
    {1650, 3600, 1, 0, 0},
    {1900, 45000, 1, 0, 0},
    {2100, 500000, 1, 0, 0},
    {StrengthEloMax, 1000000, 1, 0, 0},
};

constexpr int LevelCount = static_cast<int>(sizeof Levels / sizeof Levels[0]);
static_assert(Levels[0].elo == StrengthEloMin && Levels[LevelCount - 1].elo == StrengthEloMax);

int lerp(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

}  // namespace

StrengthPlan strength_plan(int elo) {
    // The top of the range is full strength itself.
    if (elo >= StrengthEloMax) return StrengthPlan{};
    elo = std::max(elo, StrengthEloMin);
    int row = 0;
    while (row + 1 < LevelCount - 1 && Levels[row + 1].elo <= elo) ++row;
    const StrengthRow& low = Levels[row];
    const StrengthRow& high = Levels[row + 1];
    const double t = static_cast<double>(elo - low.elo) / (high.elo - low.elo);

    StrengthPlan plan;
    plan.active = true;
    const double nodes = std::exp(std::log(static_cast<double>(low.nodes)) * (1.0 - t) +
                                  std::log(static_cast<double>(high.nodes)) * t);
    plan.nodes = static_cast<std::uint64_t>(std::llround(nodes));
    // Lines step down only at the stronger row, so that no level looks at more than a weaker one.
    plan.lines = t >= 1.0 ? high.lines : low.lines;
    plan.temperature_cp = lerp(low.temperature_cp, high.temperature_cp, t);
    plan.max_loss_cp = lerp(low.max_loss_cp, high.max_loss_cp, t);
    return plan;
}

void strength_seed(StrengthRandom& random, std::uint64_t seed) { random.state = seed; }

// A 64-bit mixing generator: one addition and three multiply-and-shift rounds per number.
std::uint64_t strength_next(StrengthRandom& random) {
    random.state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = random.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int strength_choose(const int* values, int count, const StrengthPlan& plan, StrengthRandom& random) {
    if (!plan.active || count < 2) return 0;
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (values[i] > values[best]) best = i;
    }
    if (plan.temperature_cp <= 0) return best;

    constexpr int MaxChoices = 16;
    double weights[MaxChoices];
    double sum = 0.0;
    const int n = std::min(count, MaxChoices);
    for (int i = 0; i < n; ++i) {
        const long long loss = static_cast<long long>(values[best]) - values[i];
        weights[i] = loss <= plan.max_loss_cp ? std::exp(-static_cast<double>(loss) / plan.temperature_cp) : 0.0;
        sum += weights[i];
    }
    // 53 random bits give a uniform number in [0, sum).
    const double r = static_cast<double>(strength_next(random) >> 11) * (1.0 / 9007199254740992.0) * sum;
    double acc = 0.0;
    for (int i = 0; i < n; ++i) {
        acc += weights[i];
        if (r < acc && weights[i] > 0.0) return i;
    }
    return best;
}
