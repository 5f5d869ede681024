// eval/material.cpp: what follows from the piece counts alone, cached per thread.
// A probe always replaces its slot: configurations change rarely, so one slot per index is enough.
#include "eval/cache.h"
#include "eval/material.h"

#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "eval/weights.h"
#include "platform/platform.h"

namespace {

// Material values in centipawns, opening and endgame.
constexpr int PawnOpening = 70, KnightOpening = 325, BishopOpening = 325, RookOpening = 490,
              QueenOpening = 975;
constexpr int PawnEndgame = 90, KnightEndgame = 305, BishopEndgame = 320, RookEndgame = 510,
              QueenEndgame = 1000;
// Granted once per side from two bishops up, so a third bishop adds only its own value; the
// squares' colours are not looked at.
constexpr int BishopPairOpening = 45, BishopPairEndgame = 65;

// Minor units of the starting pieces (minor 1, rook 2, queen 4): the phase counts what is gone.
constexpr int PhaseFull = 24;

// Piece counts of one side.
struct SideCount {
    int p, n, b, r, q;
    int t;  // all men but the king
    int m;  // minors
    // The starting pieces give 4 + 2 * 2 + 4 = 12 per side, so both sides together make up
    // PhaseFull. Pawns do not count here.
    int u;  // minor units: N + B + 2R + 4Q
    int j;  // major units: R + 2Q
};

// kind_count keeps the two colours of a kind side by side, so the even offset picks the kind and
// colour (0 or 1) the side.
SideCount side_count(const Position& pos, int colour) {
    SideCount c;
    c.p = pos.kind_count[0 + colour];
    c.n = pos.kind_count[2 + colour];
    c.b = pos.kind_count[4 + colour];
    c.r = pos.kind_count[6 + colour];
    c.q = pos.kind_count[8 + colour];
    c.t = c.p + c.n + c.b + c.r + c.q;
    c.m = c.n + c.b;
    c.u = c.n + c.b + 2 * c.r + 4 * c.q;
    c.j = c.r + 2 * c.q;
    return c;
}

// The single man of a side with one man besides its king: 'P', 'N', 'B', 'R', 'Q'.
char lone_man(const SideCount& c) {
    // Valid only when c.t == 1: exactly one count is then set and the order of the tests does not
    // matter. An empty side would also fall through to 'Q'.
    if (c.p) return 'P';
    if (c.n) return 'N';
    if (c.b) return 'B';
    if (c.r) return 'R';
    return 'Q';
}

// Branches on the number of men first, so that naming one or two counts fixes the whole side: with
// w.t == 2, one bishop and one pawn leave room for nothing else. A side with three or more men
// ends at ClassNone.
int endgame_class(const SideCount& w, const SideCount& b) {
    if (w.t == 0) {
        if (b.t == 0) return ClassKK;
        if (b.t == 1) {
            if (b.b == 1) return ClassKKB;
            if (b.n == 1) return ClassKKN;
            if (b.p == 1) return ClassKKP;
            return ClassNone;
        }
        if (b.t == 2) {
            if (b.b == 1 && b.p == 1) return ClassKKBP;
            if (b.n == 1 && b.p == 1) return ClassKKNP;
        }
        return ClassNone;
    }
    if (w.t == 1) {
        if (b.t == 0) {
            if (w.b == 1) return ClassKBK;
            if (w.n == 1) return ClassKNK;
            if (w.p == 1) return ClassKPK;
            return ClassNone;
        }
        if (b.t == 1) {
            const char x = lone_man(w);
            const char y = lone_man(b);
            if (x == 'Q' && y == 'Q') return ClassKQKQ;
            if (x == 'Q' && y == 'P') return ClassKQKP;
            if (x == 'P' && y == 'Q') return ClassKPKQ;
            if (x == 'R' && y == 'R') return ClassKRKR;
            if (x == 'R' && y == 'P') return ClassKRKP;
            if (x == 'P' && y == 'R') return ClassKPKR;
            if (x == 'B' && y == 'B') return ClassKBKB;
            if (x == 'B' && y == 'P') return ClassKBKP;
            if (x == 'P' && y == 'B') return ClassKPKB;
            if (x == 'N' && y == 'N') return ClassKNKN;
            if (x == 'N' && y == 'P') return ClassKNKP;
            if (x == 'P' && y == 'N') return ClassKPKN;
            // Unequal pieces, such as queen against rook or bishop against knight, have no class
            // of their own.
            return ClassNone;
        }
        if (b.t == 2) {
            if (w.r == 1 && b.r == 1 && b.p == 1) return ClassKRKRP;
            if (w.b == 1 && b.b == 1 && b.p == 1) return ClassKBKBP;
        }
        return ClassNone;
    }
    if (w.t == 2) {
        if (b.t == 0) {
            if (w.b == 1 && w.p == 1) return ClassKBPK;
            if (w.n == 1 && w.p == 1) return ClassKNPK;
            return ClassNone;
        }
        if (b.t == 1) {
            if (w.r == 1 && w.p == 1 && b.r == 1) return ClassKRPKR;
            if (w.b == 1 && w.p == 1 && b.b == 1) return ClassKBPKB;
        }
    }
    return ClassNone;
}

// Draw scale of side s against side o, in sixteenths.
int draw_scale(const SideCount& s, const SideCount& o) {
    // Exactly two knights and no other piece; u ignores pawns, so the test serves the one-pawn
    // case below as well.
    const bool knights_only = s.u == 2 && s.n == 2;
    if (s.p == 0) {
        if (s.u == 1) return 0;  // a single minor piece cannot win
        // Two knights cannot force mate on a bare king; a defender with pawns but no pieces keeps
        // a sixteenth, since its pawn moves can spare it the stalemate.
        if (knights_only) return (o.u == 0 && o.p >= 1) ? 1 : 0;
        // Has to come before the general rule, which would see a lead of only 2 - 1 = 1 unit and
        // return 2.
        if (s.u == 2 && s.b == 2 && o.u == 1 && o.n == 1) return 8;
        // Without pawns a side needs two minor units more, or major units of at least 3 such as
        // queen and rook. Rook against bishop leads by 2 - 1 = 1 and gets 2; rook against a bare
        // king leads by 2 and keeps 16.
        return (s.u - o.u < 2 && s.j < 3) ? 2 : 16;
    }
    if (s.p == 1) {
        if (o.m > 0) {
            // The defender can give its minor piece for the last pawn, and what remains here
            // cannot force a win.
            if (s.u == 1 || knights_only) return 4;
            if (s.u > o.u) return 16;
            return s.j < 3 ? 8 : 16;
        }
        if (o.r == 0) return 16;
        if (s.u == 1 || knights_only) return 4;
        // Against rooks without minors equal units are enough, unlike the strict lead asked for
        // above: rook and pawn against rook is 2 >= 2 and keeps 16.
        if (s.u >= o.u) return 16;
        return s.j < 3 ? 8 : 16;
    }
    return 16;
}

int colour_flags(const SideCount& s, const SideCount& o) {
    int flags = 0;
    const bool bishops_and_pawns = s.t == s.p + s.b && s.p >= 1;
    const bool other_has_piece = o.p < o.t;
    if (bishops_and_pawns) flags |= ColourOnlyBishopsAndPawns;
    // Also holds for a side with pawns and no bishop at all, because s.b < 2 includes zero.
    if (bishops_and_pawns && s.b < 2 && other_has_piece) flags |= ColourWrongBishopCandidate;
    if (s.t == 2 && s.n == 1 && s.p == 1 && other_has_piece) flags |= ColourKnightPawnOnly;
    // Set on the side under attack, not on the one owning the queen. A queen needs one more piece,
    // and a second queen will do. eval_king_shelter skips a colour without this flag.
    if (o.q >= 1 && o.r + o.q + o.m >= 2) flags |= ColourFacesQueenAttack;
    return flags;
}

int opening_pieces(const SideCount& c) {
    // Bishops are priced as knights through c.m, which is right only while KnightOpening equals
    // BishopOpening.
    return KnightOpening * c.m + RookOpening * c.r + QueenOpening * c.q;
}

}  // namespace

void material_table_alloc(EvalCache<MaterialEntry>& table) {
    eval_cache_alloc(table, MaterialTableSize, MaterialEntry{});
}

void material_table_free(EvalCache<MaterialEntry>& table) { eval_cache_free(table); }

// Entries have eval_weights worked into their scores, so one stored under earlier weights keeps
// being returned until it is replaced or cleared.
void material_table_clear(EvalCache<MaterialEntry>& table) { eval_cache_clear(table, MaterialEntry{}); }

MaterialEntry material_probe(const Position& pos, EvalCache<MaterialEntry>& table) {
    // The low half of the key picks the slot and the high half is the lock, which tells apart
    // configurations that share a slot.
    const uint32_t lock = static_cast<uint32_t>(pos.material_key >> 32);
    MaterialEntry& slot = table.entries[static_cast<uint32_t>(pos.material_key) & table.mask];
    if (slot.lock == lock) return slot;
    slot = material_compute(pos);
    // Must follow the assignment: material_compute leaves the lock at zero and would overwrite one
    // set earlier.
    slot.lock = lock;
    return slot;
}

MaterialEntry material_compute(const Position& pos) {
    const SideCount w = side_count(pos, White);
    const SideCount b = side_count(pos, Black);
    MaterialEntry entry = {};

    // 1. Endgame class.
    const int klass = endgame_class(w, b);
    entry.endgame_class = static_cast<uint8_t>(klass);

    // 2. Draw-recognizer candidate.
    int flags = 0;
    if (w.p + w.r + w.q + b.p + b.r + b.q == 0) {
        // Covers bare kings, a single minor piece, and bishop against bishop; knight against
        // knight is not a candidate.
        if (w.m + b.m < 2 || klass == ClassKBKB) flags |= MaterialRecognizerCandidate;
    } else if (klass == ClassKPK || klass == ClassKKP || klass == ClassKBPK || klass == ClassKKBP) {
        flags |= MaterialRecognizerCandidate;
    }

    // 3. Opposite-bishop candidate.
    const int pawn_difference = w.p > b.p ? w.p - b.p : b.p - w.p;
    // Counts cannot show which square colours the bishops stand on, so the flag marks a
    // possibility. Five pawns against three qualify, five against two do not.
    if (w.n + w.r + w.q + b.n + b.r + b.q == 0 && w.b == 1 && b.b == 1 && pawn_difference <= 2) {
        flags |= MaterialOppositeBishops;
    }
    entry.flags = static_cast<uint8_t>(flags);

    // 4. Draw scales; queen against queen and rook against rook are drawn outright.
    entry.draw_scale[White] = static_cast<uint8_t>(draw_scale(w, b));
    entry.draw_scale[Black] = static_cast<uint8_t>(draw_scale(b, w));
    // Must come after the two draw_scale calls, which give each side 2 in these endings.
    if (klass == ClassKQKQ || klass == ClassKRKR) {
        entry.draw_scale[White] = 0;
        entry.draw_scale[Black] = 0;
    }

    // 5. Colour flags.
    entry.colour_flags[White] = static_cast<uint8_t>(colour_flags(w, b));
    entry.colour_flags[Black] = static_cast<uint8_t>(colour_flags(b, w));

    // 6. Phase: 0 with all pieces, 256 with none; extra promoted pieces cannot make it negative.
    int p = PhaseFull - (w.n + w.b + b.n + b.b) - 2 * (w.r + b.r) - 4 * (w.q + b.q);
    if (p < 0) p = 0;
    // Adding half the divisor rounds to nearest. With only the queens gone p is 8, and (2048 + 12)
    // / 24 gives 85.
    entry.phase = static_cast<int16_t>((256 * p + PhaseFull / 2) / PhaseFull);

    // 7. Raw scores, White minus Black.
    int opening = PawnOpening * (w.p - b.p) + KnightOpening * (w.n - b.n) +
                  BishopOpening * (w.b - b.b) + RookOpening * (w.r - b.r) + QueenOpening * (w.q - b.q);
    int endgame = PawnEndgame * (w.p - b.p) + KnightEndgame * (w.n - b.n) +
                  BishopEndgame * (w.b - b.b) + RookEndgame * (w.r - b.r) + QueenEndgame * (w.q - b.q);

    // 8. Exchange bonus: more piece material for fewer pawns.
    const int pieces_white = opening_pieces(w);
    const int pieces_black = opening_pieces(b);
    const int exchange = eval_weights.exchange_bonus_cp;
    // Both comparisons are strict and the bonus is flat: a rook against knight and pawn earns it
    // (490 > 325, 0 < 1 pawns), while equal pawns earn nothing.
    if (pieces_white > pieces_black && w.p < b.p) {
        opening += exchange;
        endgame += exchange;
    } else if (pieces_black > pieces_white && b.p < w.p) {
        opening -= exchange;
        endgame -= exchange;
    }

    // 9. Bishop pair.
    if (w.b >= 2) {
        opening += BishopPairOpening;
        endgame += BishopPairEndgame;
    }
    if (b.b >= 2) {
        opening -= BishopPairOpening;
        endgame -= BishopPairEndgame;
    }

    // 10. Ending corrections, endgame only.
    if (w.t == w.p) {
        // A bare king counts as a pawns-only side too, since 0 == 0.
        if (b.t == b.p) {
            const int bonus = eval_weights.pawn_ending_bonus_cp;
            // A lead of one pawn earns the bonus once, a lead of two or more twice: 3 against 2
            // adds one bonus, 5 against 3 adds two.
            if (w.p > b.p + 1) {
                endgame += 2 * bonus;
            } else if (w.p > b.p) {
                endgame += bonus;
            }
            if (b.p > w.p + 1) {
                endgame -= 2 * bonus;
            } else if (b.p > w.p) {
                endgame -= bonus;
            }
        }
    } else if (w.t - w.p == 1 && b.t - b.p == 1 && w.r == 1 && b.r == 1) {
        // Each side has exactly one rook besides its pawns. The side with more pawns loses the
        // same amount whatever its lead, which draws the score toward equality.
        const int penalty = eval_weights.rook_ending_penalty_cp;
        if (w.p > b.p) {
            endgame -= penalty;
        } else if (b.p > w.p) {
            endgame += penalty;
        }
    }

    // 11. Weighting.
    entry.opening = score16(opening * eval_weights.material / 256);
    // The weight is in 256ths, so 256 leaves the sum unchanged, and it scales the corrections of
    // steps 8 to 10 along with the material. Multiplying before dividing keeps the precision.
    entry.endgame = score16(endgame * eval_weights.material / 256);
    return entry;
}
