// bitbase/egbb_five_index.cpp: the five-men index and back.
#include "bitbase/egbb_five_index.h"

#include <algorithm>
#include <utility>

#include "bitbase/egbb_five_material.h"

namespace {

// Turns a five-men position into its place in the table and back. The index is one number in mixed
// radix: the king pair is the leading digit, and each run of alike men adds a digit, the rank of
// its set of squares among all sets of that size. Both directions read the same tables T, built at
// compile time, so the pair numbers and binomials agree. Encoding first maps the squares by a
// symmetry that brings the kings to a numbered pair; decoding takes the digits off in reverse
// order and returns that mapped form.
constexpr int symmetric(int k, int square) {
    int f = square & 7, r = square >> 3;
    if (k & 1) f = 7 - f;
    if (k & 2) r = 7 - r;
    if (k & 4) std::swap(f, r);
    return r * 8 + f;
}

constexpr bool kings_apart(int a, int b) {
    const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    return df > 1 || df < -1 || dr > 1 || dr < -1;
}

struct Tables {
    int8_t sym[8][64];
    int16_t plain[64][64];    // pair number without pawns, or -1
    int16_t pawn[64][64];     // pair number with pawns, or -1
    int8_t plain_syms[64][64][3];  // the symmetries that bring a pair to a numbered one, -1 after the last
    int8_t plain_king[462][2];
    int8_t pawn_king[1806][2];
    uint32_t choose[65][4];
};

constexpr Tables make_tables() {
    Tables t{};
    for (int k = 0; k < 8; ++k) {
        for (int s = 0; s < 64; ++s) t.sym[k][s] = static_cast<int8_t>(symmetric(k, s));
    }
    int plain = 0, pawn = 0;
    for (int w = 0; w < 64; ++w) {
        const int wf = w & 7, wr = w >> 3;
        for (int b = 0; b < 64; ++b) {
            t.plain[w][b] = t.pawn[w][b] = -1;
            if (w == b || !kings_apart(w, b)) continue;
            const int bf = b & 7, br = b >> 3;
            if (wf < 4 && wr <= wf && (wr != wf || br <= bf)) {
                t.plain_king[plain][0] = static_cast<int8_t>(w);
                t.plain_king[plain][1] = static_cast<int8_t>(b);
                t.plain[w][b] = static_cast<int16_t>(plain++);
            }
            if (wf < 4) {
                t.pawn_king[pawn][0] = static_cast<int8_t>(w);
                t.pawn_king[pawn][1] = static_cast<int8_t>(b);
                t.pawn[w][b] = static_cast<int16_t>(pawn++);
            }
        }
    }
    for (int w = 0; w < 64; ++w) {
        for (int b = 0; b < 64; ++b) {
            int n = 0;
            for (int k = 0; k < 8; ++k) {
                if (w != b && kings_apart(w, b) && t.plain[symmetric(k, w)][symmetric(k, b)] >= 0) {
                    t.plain_syms[w][b][n++] = static_cast<int8_t>(k);
                }
            }
            // At most two symmetries fit a pair: one as a rule, two when both kings end on the
            // long diagonal. The third entry thus stays -1 and ends the walk in egbb_five_index.
            for (; n < 3; ++n) t.plain_syms[w][b][n] = -1;
        }
    }
    for (uint32_t n = 0; n <= 64; ++n) {
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t r = 1;
            // Multiplying before dividing keeps every step whole: for n = 5 and k = 2, 1 * 5 / 1 =
            // 5, then 5 * 4 / 2 = 10.
            for (uint32_t i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
            t.choose[n][k] = k > n ? 0 : r;
        }
    }
    return t;
}

constexpr Tables T = make_tables();
static_assert(T.plain_king[461][0] >= 0 && T.pawn_king[1805][0] >= 0, "pair counts");

// The index with the squares already mapped: kings, then the men in material order.
uint32_t index_of(const EgbbFiveMaterial& m, int pair, const int* men) {
    uint32_t index = static_cast<uint32_t>(pair);
    int first = 0;
    for (int g = 0; g < m.groups; ++g) {
        const int size = m.group_size[g];
        const int offset = m.kind[first] == KindPawn ? 8 : 0;
        int s[3];
        // Sorting makes the code independent of the order in which alike men are listed. Their
        // squares must differ: 5 and 5 would give 15, the code of 0 and 6.
        for (int i = 0; i < size; ++i) {
            int v = men[first + i] - offset;
            int j = i;
            while (j > 0 && s[j - 1] > v) {
                s[j] = s[j - 1];
                --j;
            }
            s[j] = v;
        }
        uint32_t code = 0;
        // The squares 2 and 5 give C(2, 1) + C(5, 2) = 2 + 10 = 12. The sets of one size fill 0 to
        // group_span - 1 without gaps.
        for (int i = 0; i < size; ++i) code += T.choose[s[i]][i + 1];
        index = index * m.group_span[g] + code;
        first += size;
    }
    return index;
}

}  // namespace

int egbb_five_symmetric(int symmetry, int square) {
    return T.sym[symmetry][square];
}

// The symmetry is written only along with an index: on EgbbFiveNoIndex it keeps its old value.
uint32_t egbb_five_index(const EgbbFiveMaterial& m, const EgbbBoard& b, int* symmetry) {
    const int wk = b.square[0], bk = b.square[1];
    int men[EgbbFiveMen];
    if (m.pawns) {
        const int k = (wk & 7) >= 4 ? 1 : 0;
        const int pair = T.pawn[T.sym[k][wk]][T.sym[k][bk]];
        if (pair < 0) return EgbbFiveNoIndex;
        for (int i = 0; i < EgbbFiveMen; ++i) men[i] = T.sym[k][b.square[2 + i]];
        if (symmetry != nullptr) *symmetry = k;
        return index_of(m, pair, men);
    }
    uint32_t best = EgbbFiveNoIndex;
    // Kings that touch or coincide have -1 as their first entry, so the loop does not run and best
    // stays EgbbFiveNoIndex.
    for (const int8_t* k = T.plain_syms[wk][bk]; *k >= 0; ++k) {
        const int8_t* s = T.sym[*k];
        for (int i = 0; i < EgbbFiveMen; ++i) men[i] = s[b.square[2 + i]];
        const uint32_t index = index_of(m, T.plain[s[wk]][s[bk]], men);
        if (index < best) {
            best = index;
            if (symmetry != nullptr) *symmetry = *k;
        }
    }
    return best;
}

void egbb_five_decode(const EgbbFiveMaterial& m, uint32_t index, int side, EgbbBoard& b) {
    b.side = side;
    b.count = 5;
    b.kind[0] = b.kind[1] = KindKing;
    b.colour[0] = EgbbWhite;
    b.colour[1] = EgbbBlack;
    int last = EgbbFiveMen;
    // The last group is the lowest digit, so it comes off first; what is left of index after the
    // loop is the king pair. An index of side_size or more would read past the king tables.
    for (int g = m.groups - 1; g >= 0; --g) {
        const int size = m.group_size[g];
        const int first = last - size;
        uint32_t code = index % m.group_span[g];
        index /= m.group_span[g];
        const int offset = m.kind[first] == KindPawn ? 8 : 0;
        // The largest square first: the combination's top element, the largest square at most
        // `top` whose count of combinations does not pass the code (found by halving: every node
        // of every table is decoded, most more than once).
        int top = m.kind[first] == KindPawn ? 47 : 63;
        for (int i = size - 1; i >= 0; --i) {
            if (i == 0) {
                top = std::min(top, static_cast<int>(code));
            } else {
                int low = 0;
                while (low < top) {
                    // Rounded up so that low = middle makes progress; rounded down, low and top
                    // one apart would loop for ever. For code 12 and i = 1 the search ends at 5,
                    // since C(5, 2) = 10 fits and C(6, 2) = 15 does not; the remaining 2 is the
                    // lower square.
                    const int middle = (low + top + 1) / 2;
                    if (T.choose[middle][i + 1] <= code) {
                        low = middle;
                    } else {
                        top = middle - 1;
                    }
                }
            }
            code -= T.choose[top][i + 1];
            b.square[2 + first + i] = top + offset;
            --top;
        }
        for (int i = first; i < last; ++i) {
            b.kind[2 + i] = m.kind[i];
            b.colour[2 + i] = m.colour[i];
        }
        last = first;
    }
    const int8_t* kings = m.pawns ? T.pawn_king[index] : T.plain_king[index];
    b.square[0] = kings[0];
    b.square[1] = kings[1];
}
