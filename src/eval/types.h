// eval/types.h: the evaluation's records: weights, the per-thread cache entries, the breakdown.
// Scores inside the evaluation are White-positive pairs (opening, endgame) until the driver blends them.
#pragma once

#include <cstdint>
#include <type_traits>

// Working values of the evaluation options; percentages are scaled so that 256 = 100 %.
// Written by the option readers between searches only; every search thread reads it.
struct EvalWeights {
    int32_t material;
    int32_t exchange_bonus_cp;
    int32_t pawn_ending_bonus_cp;
    int32_t rook_ending_penalty_cp;
    int32_t pawn_structure;
    int32_t piece_square;
    int32_t king_safety;
    int32_t piece_activity;
    int32_t passed_pawns;
    int32_t lazy_on;  // 0 or 1
    int32_t lazy_margin_cp;
    int32_t lazy_mobility_margin_cp;
};

// A score stored in a 16-bit field. Only absurd promoted material at a 400 % weight can leave
// the range; it saturates (symmetrically, so a colour flip still negates) instead of wrapping.
inline int16_t score16(int value) {
    if (value > 32767) return 32767;
    if (value < -32767) return -32767;
    return static_cast<int16_t>(value);
}

// MaterialEntry flags.
constexpr int MaterialRecognizerCandidate = 1;   // bit 0: recog_draw may know this configuration
constexpr int MaterialOppositeBishops = 2;       // bit 1: one bishop each, pawn counts within 2

// ColourFlags, per colour S.
constexpr int ColourOnlyBishopsAndPawns = 1;   // bit 0: S has pawns and no piece but bishops
constexpr int ColourWrongBishopCandidate = 2;  // bit 1: as bit 0, at most one bishop, O has a piece
constexpr int ColourKnightPawnOnly = 4;        // bit 2: S has exactly a knight and a pawn, O a piece
constexpr int ColourFacesQueenAttack = 8;      // bit 3: O has a queen and one more piece

constexpr int DrawScaleFull = 16;  // draw scales are in sixteenths

struct MaterialEntry {
    uint32_t lock;           // high half of the material key; 0 marks an empty slot
    uint8_t endgame_class;   // 0..27
    uint8_t flags;
    uint8_t colour_flags[2];
    uint8_t draw_scale[2];   // sixteenths, White then Black
    int16_t phase;           // 0 all pieces .. 256 none
    int16_t opening;         // weighted, White-positive
    int16_t endgame;
};

struct PawnEntry {
    uint32_t lock;              // high half of the pawn key; 0 marks an empty slot
    int16_t opening;            // weighted, White-positive
    int16_t endgame;
    uint8_t second_rank[2];     // bit 0: a pawn on the colour's own second rank
    uint8_t passed_files[2];    // bit f: a passed pawn on file f (a = 0)
    uint8_t single_file_square[2];  // most advanced pawn when all stand on one file, else 0
};

// The pawn-and-king part of a colour's king safety (shelter and storm), which only the pawns,
// the king squares and the castling rights decide. The key is checked whole, so two
// structures never share an entry.
struct ShelterEntry {
    uint64_t key;        // pawn key with the kings and the castling rights folded in
    int16_t penalty[2];  // White, Black; ShelterUnknown until worked out
};

constexpr int16_t ShelterUnknown = -1;  // penalties are never negative

static_assert(sizeof(MaterialEntry) == 16, "256 material entries per thread fill 4 KB");
static_assert(std::is_trivially_copyable_v<MaterialEntry> && std::is_trivially_copyable_v<PawnEntry> &&
                  std::is_trivially_copyable_v<ShelterEntry>,
              "tables are cleared bytewise and entries returned by value");

// A per-thread cache: entries from the allocation routine, a power-of-two size and its mask.
template <typename Entry>
struct EvalCache {
    Entry* entries;  // nullptr while unallocated
    uint32_t size;
    uint32_t mask;
};

// What one search thread owns of the evaluation: its material, pawn and shelter caches. The
// search thread's record holds one; the evaluation touches no other thread's tables.
struct EvalThread {
    EvalCache<MaterialEntry> material;
    EvalCache<PawnEntry> pawns;
    EvalCache<ShelterEntry> shelter;
};

// One evaluation term as the driver adds it: White-positive opening and endgame parts.
struct EvalTerm {
    int opening;
    int endgame;
};

// What eval_position computed, term by term, for the evaluation tool and the tests.
struct EvalBreakdown {
    EvalTerm material;
    EvalTerm piece_square;
    EvalTerm pawns;
    EvalTerm tempo;
    EvalTerm patterns;
    EvalTerm king_safety;
    EvalTerm passed_pawns;
    EvalTerm pieces;
    int phase;
    int draw_scale[2];     // working scales after the draw rules and the opposite-bishop halving
    bool both_scales_zero;  // the driver returned 0 before any later term
    int blended;           // White-positive, before the draw scaling and the clamp
    int score;             // the returned value, for the side to move
};
