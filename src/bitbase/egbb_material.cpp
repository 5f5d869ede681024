// bitbase/egbb_material.cpp: the list of materials, their names and sizes, and the lookup
// from the men of a position to the table that holds it.
#include "bitbase/egbb_material.h"

#include <array>
#include <utility>

#include "bitbase/egbb_index.h"

namespace {

constexpr char KindLetters[] = "QRBNP";
constexpr int NoMan = 5;  // an empty place in a lookup key

constexpr EgbbMaterial make_material(int w0, int w1, int b0) {
    EgbbMaterial m{};
    int n = 0;
    for (int k : {w0, w1}) {
        if (k == NoMan) continue;
        m.kind[n] = k;
        m.colour[n++] = EgbbWhite;
    }
    if (b0 != NoMan) {
        m.kind[n] = b0;
        m.colour[n++] = EgbbBlack;
    }
    m.men = n;
    int c = 0;
    m.name[c++] = 'K';
    for (int i = 0; i < n; ++i) {
        if (m.colour[i] == EgbbWhite) m.name[c++] = KindLetters[m.kind[i]];
    }
    m.name[c++] = 'K';
    for (int i = 0; i < n; ++i) {
        if (m.colour[i] == EgbbBlack) m.name[c++] = KindLetters[m.kind[i]];
    }
    m.lead = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (m.kind[i] == KindPawn) m.lead = i;
    }
    int k = 0;
    if (m.lead >= 0) m.order[k++] = m.lead;
    for (int i = 0; i < n; ++i) {
        if (i != m.lead) m.order[k++] = i;
    }
    m.alike = n == 2 && m.kind[0] == m.kind[1] && m.colour[0] == m.colour[1];
    m.side_size = egbb_index_side_size(m);
    return m;
}

// Three men, then two men for White, then one man a side; weaker kinds later in each group.
constexpr std::array<EgbbMaterial, EgbbMaterialCount> make_materials() {
    std::array<EgbbMaterial, EgbbMaterialCount> list{};
    int n = 0;
    for (int a = KindQueen; a <= KindPawn; ++a) list[n++] = make_material(a, NoMan, NoMan);
    for (int a = KindQueen; a <= KindPawn; ++a) {
        for (int b = a; b <= KindPawn; ++b) list[n++] = make_material(a, b, NoMan);
    }
    for (int a = KindQueen; a <= KindPawn; ++a) {
        for (int b = a; b <= KindPawn; ++b) list[n++] = make_material(a, NoMan, b);
    }
    return list;
}

constexpr std::array<EgbbMaterial, EgbbMaterialCount> Materials = make_materials();

// Key of a colour's men sorted strongest first, two places with NoMan for an empty one.
constexpr int side_key(int first, int second) { return first * 6 + second; }

// By White's key and Black's key: the table and whether the colours must be swapped.
struct Lookup {
    int8_t id[36][36];
    bool swap[36][36];
};

constexpr Lookup make_lookup() {
    Lookup t{};
    for (auto& row : t.id) {
        for (auto& v : row) v = -1;
    }
    for (int id = 0; id < EgbbMaterialCount; ++id) {
        const EgbbMaterial& m = Materials[id];
        int white[2] = {NoMan, NoMan}, black[2] = {NoMan, NoMan};
        int nw = 0, nb = 0;
        for (int i = 0; i < m.men; ++i) {
            if (m.colour[i] == EgbbWhite) {
                white[nw++] = m.kind[i];
            } else {
                black[nb++] = m.kind[i];
            }
        }
        const int wk = side_key(white[0], white[1]), bk = side_key(black[0], black[1]);
        t.id[wk][bk] = static_cast<int8_t>(id);
        t.swap[wk][bk] = false;
        if (t.id[bk][wk] < 0) {
            t.id[bk][wk] = static_cast<int8_t>(id);
            t.swap[bk][wk] = true;
        }
    }
    return t;
}

constexpr Lookup MaterialLookup = make_lookup();

int letter_kind(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int k = 0; k < 5; ++k) {
        if (KindLetters[k] == c) return k;
    }
    return -1;
}

// The board with the man in `slot` taken off and the men after it moved up one slot.
EgbbBoard without_man(const EgbbBoard& board, int slot) {
    EgbbBoard out = board;
    out.count = board.count - 1;
    for (int j = slot; j < out.count; ++j) {
        out.kind[j] = board.kind[j + 1];
        out.colour[j] = board.colour[j + 1];
    }
    return out;
}

}  // namespace

const EgbbMaterial& egbb_material(int id) {
    return Materials[id];
}

int egbb_material_by_name(const char* name) {
    // "K", White's men, "K", Black's men.
    int kinds[2][3];
    int counts[2] = {0, 0};
    int colour = -1;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == 'K' || *p == 'k') {
            if (++colour > 1) return -1;
            continue;
        }
        const int kind = letter_kind(*p);
        if (colour < 0 || kind < 0 || counts[colour] == 2) return -1;
        kinds[colour][counts[colour]++] = kind;
    }
    if (colour != 1) return -1;
    for (int c = 0; c < 2; ++c) {
        if (counts[c] == 2 && kinds[c][0] > kinds[c][1]) std::swap(kinds[c][0], kinds[c][1]);
    }
    int keys[2];
    for (int c = 0; c < 2; ++c) {
        keys[c] = side_key(counts[c] > 0 ? kinds[c][0] : NoMan, counts[c] > 1 ? kinds[c][1] : NoMan);
    }
    return MaterialLookup.id[keys[0]][keys[1]];
}

void egbb_material_place_men(const EgbbMaterial& m, EgbbBoard& board) {
    board.count = 2 + m.men;
    board.kind[0] = board.kind[1] = KindKing;
    board.colour[0] = EgbbWhite;
    board.colour[1] = EgbbBlack;
    for (int i = 0; i < m.men; ++i) {
        board.kind[2 + i] = m.kind[i];
        board.colour[2 + i] = m.colour[i];
    }
}

int egbb_material_arrange(const EgbbBoard& board, EgbbBoard& arranged) {
    if (board.count < 3 || board.count > 2 + EgbbTableMen) return -1;
    // Each colour's men, strongest first (an insertion into at most two places).
    int slots[2][EgbbTableMen] = {{0, 0}, {0, 0}};
    int counts[2] = {0, 0};
    for (int i = 2; i < board.count; ++i) {
        const int c = board.colour[i];
        if (counts[c] == EgbbTableMen) return -1;
        int j = counts[c]++;
        while (j > 0 && board.kind[slots[c][j - 1]] > board.kind[i]) {
            slots[c][j] = slots[c][j - 1];
            --j;
        }
        slots[c][j] = i;
    }
    int keys[2];
    for (int c = 0; c < 2; ++c) {
        keys[c] = side_key(counts[c] > 0 ? board.kind[slots[c][0]] : NoMan,
                           counts[c] > 1 ? board.kind[slots[c][1]] : NoMan);
    }
    const int id = MaterialLookup.id[keys[0]][keys[1]];
    if (id < 0) return -1;
    // Swapping the colours also turns the board upside down, so that pawns keep their direction.
    const bool swap = MaterialLookup.swap[keys[0]][keys[1]];
    const int flip = swap ? 56 : 0;
    arranged.side = board.side ^ (swap ? 1 : 0);
    arranged.count = board.count;
    for (int k = 0; k < 2; ++k) {
        const int from = swap ? k ^ 1 : k;
        arranged.kind[k] = KindKing;
        arranged.colour[k] = k;
        arranged.square[k] = board.square[from] ^ flip;
    }
    int n = 2;
    for (int c = 0; c < 2; ++c) {
        const int from = swap ? c ^ 1 : c;
        for (int j = 0; j < counts[from]; ++j) {
            const int slot = slots[from][j];
            arranged.kind[n] = board.kind[slot];
            arranged.colour[n] = c;
            arranged.square[n] = board.square[slot] ^ flip;
            ++n;
        }
    }
    return id;
}

int egbb_material_successors(int id, int* out) {
    const EgbbMaterial& m = Materials[id];
    int n = 0;
    const auto add = [&](const EgbbBoard& b) {
        EgbbBoard arranged;
        const int next = egbb_material_arrange(b, arranged);
        if (next < 0) return;  // bare kings: a draw without a table
        for (int i = 0; i < n; ++i) {
            if (out[i] == next) return;
        }
        out[n++] = next;
    };
    EgbbBoard b{};
    egbb_material_place_men(m, b);
    for (int i = 0; i < m.men; ++i) {
        // A capture of this man (by either side's king or man: the material that is left counts).
        add(without_man(b, 2 + i));
        if (m.kind[i] != KindPawn) continue;
        for (int kind = KindQueen; kind <= KindKnight; ++kind) {
            EgbbBoard promoted = b;
            promoted.kind[2 + i] = kind;
            add(promoted);
            // A promotion with a capture (of a piece: no pawn stands on the last rank).
            for (int j = 0; j < m.men; ++j) {
                if (j == i || m.colour[j] == m.colour[i] || m.kind[j] == KindPawn) continue;
                add(without_man(promoted, 2 + j));
            }
        }
    }
    return n;
}
