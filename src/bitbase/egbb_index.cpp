// bitbase/egbb_index.cpp: the index of a position within its table and back.
#include "bitbase/egbb_index.h"

#include "bitbase/egbb_material.h"

namespace {

// Symmetry k: bit 0 mirrors the files, bit 1 the ranks, bit 2 swaps files and ranks.
constexpr int symmetric(int k, int square) {
    int f = square & 7, r = square >> 3;
    if (k & 1) f = 7 - f;
    if (k & 2) r = 7 - r;
    // The swap comes after the mirrors: with k = 5, b1 (1) is mirrored to g1, then swapped to a7
    // (48).
    if (k & 4) {
        const int t = f;
        f = r;
        r = t;
    }
    return r * 8 + f;
}

// The one symmetry usable with pawns besides the identity: it keeps every rank, and so the pawns'
// direction.
constexpr int FileMirror = 1;

struct IndexTables {
    int8_t sym[8][64];
    int8_t triangle[64];             // 0..9 inside a1-d1-d4, else -1
    int8_t triangle_square[10];
    int8_t lead[64];                 // 0..23 on files a-d, ranks 2-7, else -1
    int8_t lead_square[24];
    int8_t first_sym[64];            // a symmetry that brings the square into the triangle
    int8_t syms_to_triangle[64][3];  // all of them (one or two), -1 after the last
};

constexpr IndexTables make_tables() {
    IndexTables t{};
    for (int k = 0; k < 8; ++k) {
        for (int s = 0; s < 64; ++s) t.sym[k][s] = static_cast<int8_t>(symmetric(k, s));
    }
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7, r = s >> 3;
        t.triangle[s] = -1;
        // Numbered in square order: a1 is 0, d1 is 3, b2 is 4 and d4 is 9.
        if (f < 4 && r <= f) {
            t.triangle[s] = static_cast<int8_t>(n);
            t.triangle_square[n++] = static_cast<int8_t>(s);
        }
    }
    n = 0;
    for (int s = 0; s < 64; ++s) {
        const int f = s & 7, r = s >> 3;
        t.lead[s] = -1;
        if (f < 4 && r >= 1 && r <= 6) {
            t.lead[s] = static_cast<int8_t>(n);
            t.lead_square[n++] = static_cast<int8_t>(s);
        }
    }
    for (int s = 0; s < 64; ++s) {
        int m = 0;
        for (int k = 0; k < 8; ++k) {
            // A square on a long diagonal has two such symmetries, for a1 k = 0 and k = 4; any
            // other square has one.
            if (t.triangle[symmetric(k, s)] >= 0) t.syms_to_triangle[s][m++] = static_cast<int8_t>(k);
        }
        t.first_sym[s] = t.syms_to_triangle[s][0];
        // At least one -1 always remains, which ends the loop in egbb_index_canonical.
        for (; m < 3; ++m) t.syms_to_triangle[s][m] = -1;
    }
    return t;
}

constexpr IndexTables Tables = make_tables();

// The index under symmetry k, the men's squares given in index order.
inline uint32_t index_with(const EgbbMaterial& m, int k, int white_king, int black_king, const int* men) {
    // A number in mixed radix, the last man being the lowest digit. In KQK with kings on b1 (1)
    // and e5 (36) and the queen on d4 (27), k = 0 gives (1 * 64 + 36) * 64 + 27 = 6427. The caller
    // must choose a k that brings the leading man into its region, or the -1 in the table spoils
    // the index.
    const int8_t* s = Tables.sym[k];
    uint32_t index;
    int first = 0;
    if (m.lead < 0) {
        index = static_cast<uint32_t>(Tables.triangle[s[white_king]]) * 64 + static_cast<uint32_t>(s[black_king]);
    } else {
        index = static_cast<uint32_t>(Tables.lead[s[men[0]]]);
        index = (index * 64 + static_cast<uint32_t>(s[white_king])) * 64 + static_cast<uint32_t>(s[black_king]);
        first = 1;
    }
    for (int i = first; i < m.men; ++i) {
        if (m.kind[m.order[i]] == KindPawn) {
            // Pawns stand on squares 8 to 55, which become 0 to 47.
            index = index * PawnSquares + static_cast<uint32_t>(s[men[i]] - 8);
        } else {
            index = index * 64 + static_cast<uint32_t>(s[men[i]]);
        }
    }
    return index;
}

}  // namespace

uint32_t egbb_index_of(const EgbbMaterial& m, const EgbbBoard& b) {
    int men[EgbbTableMen];
    for (int i = 0; i < m.men; ++i) men[i] = b.square[2 + m.order[i]];
    // Any symmetry that fits will do for reading, since all forms of a position hold the same
    // value.
    const int k = m.lead < 0 ? Tables.first_sym[b.square[0]] : ((men[0] & 7) >= 4 ? FileMirror : 0);
    return index_with(m, k, b.square[0], b.square[1], men);
}

uint32_t egbb_index_canonical(const EgbbMaterial& m, const EgbbBoard& b) {
    int men[EgbbTableMen];
    for (int i = 0; i < m.men; ++i) men[i] = b.square[2 + m.order[i]];
    uint32_t best = UINT32_MAX;
    // Two men alike may stand in either order.
    for (int swap = 0; swap <= (m.alike ? 1 : 0); ++swap) {
        if (swap) {
            const int t = men[0];
            men[0] = men[1];
            men[1] = t;
        }
        // The mirror is chosen anew after a swap, because the other pawn now leads. With White
        // pawns on a2 and h2 both orders give the same pawn digits, and the kings decide: a White
        // king on e1 counts 4 unmirrored but 3 mirrored, so the mirrored form wins.
        if (m.lead >= 0) {
            const uint32_t index = index_with(m, (men[0] & 7) >= 4 ? FileMirror : 0, b.square[0], b.square[1], men);
            if (index < best) best = index;
            continue;
        }
        for (const int8_t* k = Tables.syms_to_triangle[b.square[0]]; *k >= 0; ++k) {
            const uint32_t index = index_with(m, *k, b.square[0], b.square[1], men);
            if (index < best) best = index;
        }
    }
    return best;
}

void egbb_index_decode(const EgbbMaterial& m, uint32_t index, int side, EgbbBoard& b) {
    b.side = side;
    // Must come first: the loop below reads each slot's kind to choose its divisor.
    egbb_material_place_men(m, b);
    const int first = m.lead < 0 ? 0 : 1;
    // Takes the digits off in the reverse order of index_with: 6427 gives 27, then 36, and leaves
    // 1, the triangle number of b1.
    for (int i = m.men - 1; i >= first; --i) {
        const int slot = 2 + m.order[i];
        if (b.kind[slot] == KindPawn) {
            b.square[slot] = static_cast<int>(index % PawnSquares) + 8;
            index /= PawnSquares;
        } else {
            b.square[slot] = static_cast<int>(index % 64);
            index /= 64;
        }
    }
    b.square[1] = static_cast<int>(index % 64);
    index /= 64;
    if (m.lead < 0) {
        // What is left is below 10 only if the index was below side_size; nothing here checks it.
        b.square[0] = Tables.triangle_square[index];
    } else {
        b.square[0] = static_cast<int>(index % 64);
        index /= 64;
        b.square[2 + m.order[0]] = Tables.lead_square[index];
    }
}
