// board/rays.h: the first man along a ray from the occupancy word (Position::occupied) instead
// of a walk over the cells, whose length the processor cannot foresee.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

constexpr uint64_t square_bit(Square s) { return uint64_t{1} << square_compact(s); }

// The index of a unit queen step in QueenSteps: -17, -16, -15, -1, 1, 15, 16, 17.
constexpr int ray_index(int u) {
    int i = 0;
    while (QueenSteps[i] != u) ++i;
    return i;
}

// By compact square and ray index: the bits of the squares the ray crosses up to the edge.
inline constexpr auto RayBits = [] {
    std::array<std::array<uint64_t, 8>, 64> rays{};
    for (int i = 0; i < 64; ++i) {
        for (int d = 0; d < 8; ++d) {
            uint64_t bits = 0;
            for (Square q = Square64To256[i] + QueenSteps[d]; square_is_playing(q); q += QueenSteps[d]) {
                bits |= square_bit(q);
            }
            rays[i][d] = bits;
        }
    }
    return rays;
}();

// The first man from the playing square s along the unit step U, or NoSquare (whose cell is
// EdgeCell) when the ray reaches the edge empty. A positive step raises the compact index, so
// the nearest man is the lowest bit of the ray; for a negative step, the highest.
template <int U>
inline Square ray_first_man(const Position& pos, Square s) {
    constexpr int d = ray_index(U);
    const uint64_t men = pos.occupied & RayBits[square_compact(s)][d];
    if (men == 0) return NoSquare;
    return Square64To256[U > 0 ? __builtin_ctzll(men) : 63 - __builtin_clzll(men)];
}

// By step + 33, for every queen and knight step: the index of a queen step in QueenSteps, 0
// for the rest.
inline constexpr auto StepRayIndex = [] {
    std::array<uint8_t, 67> index{};
    for (const int* u = QueenSteps; *u != 0; ++u) index[*u + 33] = static_cast<uint8_t>(ray_index(*u));
    return index;
}();

// Whether the squares strictly between from and to are empty, where the step (a unit queen
// step, or the whole knight or king step) leads from one to the other: the ray from `from`
// less the ray from the square before `to` holds exactly them, and nothing when to - step is
// `from` itself.
inline bool ray_clear_between(const Position& pos, Square from, Square to, int step) {
    const int d = StepRayIndex[step + 33];
    const uint64_t between = RayBits[square_compact(from)][d] ^ RayBits[square_compact(to - step)][d];
    return (pos.occupied & between) == 0;
}

// The first man along a unit queen step known only when running, as ray_first_man<U>.
inline Square ray_first_man(const Position& pos, Square s, int u) {
    const uint64_t men = pos.occupied & RayBits[square_compact(s)][StepRayIndex[u + 33]];
    if (men == 0) return NoSquare;
    return Square64To256[u > 0 ? __builtin_ctzll(men) : 63 - __builtin_clzll(men)];
}

// The occupancy word from the cells, for set-up.
inline uint64_t occupied_from_cells(const Position& pos) {
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        if (pos.cells[Square64To256[i]] != Empty) bits |= uint64_t{1} << i;
    }
    return bits;
}
