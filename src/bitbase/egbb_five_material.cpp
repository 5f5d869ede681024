// bitbase/egbb_five_material.cpp: the five-men materials, their lookup and what follows them.
#include "bitbase/egbb_five_material.h"

#include <array>
#include <cstddef>
#include <utility>

#include "bitbase/egbb_material.h"

namespace {

// Builds the list of five-men materials at compile time and finds a material's number from a name
// or a board. A material's place in the list is its id, and the lookup tables are filled from that
// list, so the two agree. A lookup wants sorted kinds and the side with more men as White; the
// name and board searches therefore sort first and try again with the sides exchanged. The
// successors come from changing a material man by man and asking for the number of what results.
constexpr char KindLetters[] = "QRBNP";

constexpr uint32_t choose(uint32_t n, uint32_t k) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
    return r;
}

constexpr EgbbFiveMaterial make_material(int a, int b, int c, bool three_white) {
    EgbbFiveMaterial m{};
    const int kinds[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        m.kind[i] = kinds[i];
        m.colour[i] = (three_white || i < 2) ? EgbbWhite : EgbbBlack;
    }
    int n = 0;
    m.name[n++] = 'K';
    for (int i = 0; i < 3; ++i) {
        if (m.colour[i] == EgbbWhite) m.name[n++] = KindLetters[m.kind[i]];
    }
    m.name[n++] = 'K';
    for (int i = 0; i < 3; ++i) {
        if (m.colour[i] == EgbbBlack) m.name[n++] = KindLetters[m.kind[i]];
    }
    bool pawn[2] = {false, false};
    for (int i = 0; i < 3; ++i) {
        if (m.kind[i] == KindPawn) pawn[m.colour[i]] = true;
    }
    m.pawns = pawn[0] || pawn[1];
    m.en_passant = pawn[0] && pawn[1];
    m.groups = 0;
    for (int i = 0; i < 3; ++i) {
        // Alike men are neighbours because the kinds come sorted within a colour. KQQKQ still has
        // two groups, of 2 and 1, as the colour differs.
        if (i > 0 && m.kind[i] == m.kind[i - 1] && m.colour[i] == m.colour[i - 1]) {
            ++m.group_size[m.groups - 1];
        } else {
            m.group_size[m.groups++] = 1;
        }
    }
    int first = 0;
    m.king_pairs = m.pawns ? 1806 : 462;
    m.side_size = m.king_pairs;
    for (int g = 0; g < m.groups; ++g) {
        // Pawns have 48 squares, ranks 2 to 7. KQQPK gets 1806 * 2016 * 48 = 174763008 entries a
        // side.
        const uint32_t domain = m.kind[first] == KindPawn ? 48 : 64;
        m.group_span[g] = choose(domain, static_cast<uint32_t>(m.group_size[g]));
        m.side_size *= m.group_span[g];
        first += m.group_size[g];
    }
    return m;
}

// Three men for White, then two against one; weaker kinds later in each group.
constexpr std::array<EgbbFiveMaterial, EgbbFiveCount> make_materials() {
    std::array<EgbbFiveMaterial, EgbbFiveCount> list{};
    int n = 0;
    // These loops give 35 materials with three White men and the next ones 15 * 5 = 75 with two
    // against one. The order fixes the ids, so changing it renumbers whatever is kept by id.
    for (int a = KindQueen; a <= KindPawn; ++a) {
        for (int b = a; b <= KindPawn; ++b) {
            for (int c = b; c <= KindPawn; ++c) list[n++] = make_material(a, b, c, true);
        }
    }
    for (int a = KindQueen; a <= KindPawn; ++a) {
        for (int b = a; b <= KindPawn; ++b) {
            for (int c = KindQueen; c <= KindPawn; ++c) list[n++] = make_material(a, b, c, false);
        }
    }
    return list;
}

constexpr std::array<EgbbFiveMaterial, EgbbFiveCount> Materials = make_materials();

// By sorted kinds: three White men (a*25 + b*5 + c) and two against one.
struct Lookup {
    int8_t three[125];
    int8_t two_one[125];
};

constexpr Lookup make_lookup() {
    Lookup t{};
    for (int i = 0; i < 125; ++i) t.three[i] = t.two_one[i] = -1;
    for (int id = 0; id < EgbbFiveCount; ++id) {
        const EgbbFiveMaterial& m = Materials[static_cast<std::size_t>(id)];
        // KQRPK and KQRKP share the key 0 * 25 + 1 * 5 + 4 = 9, so the third man's colour picks
        // the table. Keys with White's kinds out of order keep -1.
        const int key = m.kind[0] * 25 + m.kind[1] * 5 + m.kind[2];
        if (m.colour[2] == EgbbWhite) {
            t.three[key] = static_cast<int8_t>(id);
        } else {
            t.two_one[key] = static_cast<int8_t>(id);
        }
    }
    return t;
}

constexpr Lookup MaterialLookup = make_lookup();

int letter_kind(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The place of a letter in KindLetters is the kind itself, so the string must follow the
    // numbering of the kinds.
    for (int k = 0; k < 5; ++k) {
        if (KindLetters[k] == c) return k;
    }
    return -1;
}

// Each side's kinds must be sorted. Other splits, one against two among them, give -1, and the
// callers then exchange the sides.
int lookup(const int* white, int nw, const int* black, int nb) {
    if (nw == 3 && nb == 0) return MaterialLookup.three[white[0] * 25 + white[1] * 5 + white[2]];
    if (nw == 2 && nb == 1) return MaterialLookup.two_one[white[0] * 25 + white[1] * 5 + black[0]];
    return -1;
}

void sort_kinds(int* k, int n) {
    for (int i = 1; i < n; ++i) {
        for (int j = i; j > 0 && k[j - 1] > k[j]; --j) std::swap(k[j - 1], k[j]);
    }
}

}  // namespace

const EgbbFiveMaterial& egbb_five_material(int id) {
    return Materials[static_cast<std::size_t>(id)];
}

int egbb_five_by_name(const char* name) {
    int kinds[2][4];
    int counts[2] = {0, 0};
    int colour = -1;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == 'K' || *p == 'k') {
            // Each K opens a side, so a third one fails; a letter before the first K fails too, as
            // colour is still -1.
            if (++colour > 1) return -1;
            continue;
        }
        const int kind = letter_kind(*p);
        if (colour < 0 || kind < 0 || counts[colour] == 3) return -1;
        kinds[colour][counts[colour]++] = kind;
    }
    if (colour != 1) return -1;
    sort_kinds(kinds[0], counts[0]);
    sort_kinds(kinds[1], counts[1]);
    const int direct = lookup(kinds[0], counts[0], kinds[1], counts[1]);
    // KQKRP finds nothing as one against two and is looked up again as KRPKQ.
    return direct >= 0 ? direct : lookup(kinds[1], counts[1], kinds[0], counts[0]);
}

// Slots 0 and 1 of the board must hold the White and the Black king. The arranged board must be a
// separate object: when the sides are exchanged, its squares are written while the board's are
// still being read. On -1 it is left untouched.
int egbb_five_arrange(const EgbbBoard& board, EgbbBoard& arranged) {
    if (board.count != 2 + EgbbFiveMen) return -1;
    int slots[2][EgbbFiveMen] = {{0, 0, 0}, {0, 0, 0}};
    int counts[2] = {0, 0};
    for (int i = 2; i < board.count; ++i) {
        const int c = board.colour[i];
        int j = counts[c]++;
        while (j > 0 && board.kind[slots[c][j - 1]] > board.kind[i]) {
            slots[c][j] = slots[c][j - 1];
            --j;
        }
        slots[c][j] = i;
    }
    int kinds[2][EgbbFiveMen] = {{0, 0, 0}, {0, 0, 0}};
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < counts[c]; ++j) kinds[c][j] = board.kind[slots[c][j]];
    }
    bool swap = false;
    int id = lookup(kinds[0], counts[0], kinds[1], counts[1]);
    if (id < 0) {
        id = lookup(kinds[1], counts[1], kinds[0], counts[0]);
        swap = true;
    }
    if (id < 0) return -1;
    // Swapping the colours also turns the board upside down, so that pawns keep their direction.
    const int flip = swap ? 56 : 0;
    arranged.side = board.side ^ (swap ? 1 : 0);
    arranged.count = board.count;
    for (int k = 0; k < 2; ++k) {
        arranged.kind[k] = KindKing;
        arranged.colour[k] = k;
        arranged.square[k] = board.square[swap ? k ^ 1 : k] ^ flip;
    }
    int n = 2;
    for (int c = 0; c < 2; ++c) {
        const int from = swap ? c ^ 1 : c;
        for (int j = 0; j < counts[from]; ++j) {
            arranged.kind[n] = board.kind[slots[from][j]];
            arranged.colour[n] = c;
            arranged.square[n] = board.square[slots[from][j]] ^ flip;
            ++n;
        }
    }
    return id;
}

EgbbFiveSuccessors egbb_five_successors(int id) {
    const EgbbFiveMaterial& m = Materials[static_cast<std::size_t>(id)];
    EgbbFiveSuccessors out;
    EgbbBoard b{};
    b.count = 5;
    b.kind[0] = b.kind[1] = KindKing;
    b.colour[0] = EgbbWhite;
    b.colour[1] = EgbbBlack;
    for (int i = 0; i < 3; ++i) {
        b.kind[2 + i] = m.kind[i];
        b.colour[2 + i] = m.colour[i];
    }
    const auto add_small = [&out](const EgbbBoard& board) {
        EgbbBoard arranged;
        const int next = egbb_material_arrange(board, arranged);
        if (next < 0) return;
        for (int i = 0; i < out.small_count; ++i) {
            if (out.small[i] == next) return;
        }
        out.small[out.small_count++] = next;
    };
    // The squares are not moved down with the men, since only kinds and colours matter here: the
    // arranged boards are dropped and just their numbers kept.
    const auto without = [](const EgbbBoard& board, int slot) {
        EgbbBoard r = board;
        r.count = board.count - 1;
        for (int j = slot; j < r.count; ++j) {
            r.kind[j] = board.kind[j + 1];
            r.colour[j] = board.colour[j + 1];
        }
        return r;
    };
    for (int i = 0; i < 3; ++i) {
        // Any of the three men may be captured, a pawn en passant included, and the other men stay
        // as they are.
        add_small(without(b, 2 + i));
        if (m.kind[i] != KindPawn) continue;
        for (int kind = KindQueen; kind <= KindKnight; ++kind) {
            EgbbBoard promoted = b;
            promoted.kind[2 + i] = kind;
            EgbbBoard arranged;
            const int next = egbb_five_arrange(promoted, arranged);
            bool known = false;
            // Two pawns of one side promote into the same materials, so a number can come up
            // twice.
            for (int j = 0; j < out.five_count; ++j) known = known || out.five[j] == next;
            if (!known) out.five[out.five_count++] = next;
            for (int j = 0; j < 3; ++j) {
                // A capturing promotion takes an enemy man on the last rank, where no pawn can
                // stand. In KQPKR the pawn may take the rook and become a queen, which leads to
                // KQQK.
                if (j == i || m.colour[j] == m.colour[i] || m.kind[j] == KindPawn) continue;
                add_small(without(promoted, 2 + j));
            }
        }
    }
    return out;
}
