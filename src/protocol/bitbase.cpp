// protocol/bitbase.cpp: loading the outside bitbase library and probing it.
// A library that lacks either export is released at once and never called.
#include "protocol/bitbase.h"

#include <cstring>

#include "board/types.h"
#include "platform/platform.h"

bool bitbase_loaded = false;
const char BitbaseDefaultPath[] = "c:/egbb/";

namespace {

using LoadFunction = int (*)(char* path, int cache_size, int load_options);
using ProbeFunction = int (*)(int player, int w_king, int b_king, int piece1, int square1, int piece2, int square2,
                              int piece3, int square3);

void* Library = nullptr;
ProbeFunction Probe = nullptr;

void release_library() {
    library_close(Library);
    Library = nullptr;
    Probe = nullptr;
}

}  // namespace

bool bitbase_load(const char* directory, int32_t cache_bytes) {
    release_library();
    char path[BitbasePathBufferSize];
    const std::size_t dir_length = std::strlen(directory);
    const std::size_t name_length = std::strlen(BitbaseLibraryName);
    // Refused rather than cut short: a shortened path could load some other library.
    if (dir_length + name_length + 1 > sizeof path) return false;
    std::memcpy(path, directory, dir_length);
    std::memcpy(path + dir_length, BitbaseLibraryName, name_length + 1);

    void* library = library_open(path);
    if (library == nullptr) return false;
    auto load = reinterpret_cast<LoadFunction>(library_symbol(library, "load_egbb_5men"));
    auto probe = reinterpret_cast<ProbeFunction>(library_symbol(library, "probe_egbb_5men"));
    if (load == nullptr || probe == nullptr) {
        library_close(library);
        return false;
    }
    Library = library;
    Probe = probe;
    // The library may keep the text, so it lives as long as the library does.
    static char directory_copy[BitbasePathBufferSize];
    std::memcpy(directory_copy, directory, dir_length + 1);
    load(directory_copy, cache_bytes, 1);
    return true;
}

namespace {

// The library's piece codes of White's men, queen to pawn; Black's are 6 more.
constexpr int WhiteCodes[5] = {2, 3, 4, 5, 6};

// One legal position per material, White to move: White king a1, Black king h8, the other men on
// e3, c5 and f5 (no man there attacks h8, a1 or a neighbour of either king's square, and a pawn
// stands well inside the board). men lists codes in the library's order.
bool probe_material(const int* men, int count) {
    static constexpr int Squares[3] = {20, 34, 37};
    int pairs[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < count; ++i) {
        pairs[i][0] = men[i];
        pairs[i][1] = Squares[i];
    }
    return Probe(0, 0, 63, pairs[0][0], pairs[0][1], pairs[1][0], pairs[1][1], pairs[2][0], pairs[2][1]) !=
           BitbaseNoResult;
}

void report_tables(const char* directory) {
    const BitbaseTableCounts counts = bitbase_count_tables();
    if (counts.total == 0) {
        send_line("info string Bitbases loaded from %s: no tables found", directory);
        return;
    }
    send_line("info string Bitbases loaded from %s: %d table%s (%d of 3 men, %d of 4 men, %d of 5 men)", directory,
              counts.total, counts.total == 1 ? "" : "s", counts.men[3], counts.men[4], counts.men[5]);
}

}  // namespace

BitbaseTableCounts bitbase_count_tables() {
    BitbaseTableCounts counts{{0, 0, 0, 0, 0, 0}, 0};
    if (Probe == nullptr) return counts;
    // Every material up to the colours: the stronger side's men (a multiset of queen .. pawn,
    // written in decreasing order) against the weaker side's, the weaker having no more men and,
    // with as many, no greater set. Codes ascend from queen, so the sets compare by their codes.
    for (int white_count = 1; white_count <= 3; ++white_count) {
        for (int black_count = 0; black_count <= 3 - white_count && black_count <= white_count; ++black_count) {
            int w[3] = {0, 0, 0};
            int b[3] = {0, 0, 0};
            // Indices into WhiteCodes, each set non-decreasing.
            const auto next = [](int* set, int count) {
                for (int i = count - 1; i >= 0; --i) {
                    if (set[i] < 4) {
                        ++set[i];
                        for (int j = i + 1; j < count; ++j) set[j] = set[i];
                        return true;
                    }
                }
                return false;
            };
            do {
                for (int i = 0; i < 3; ++i) b[i] = 0;
                do {
                    if (black_count == white_count) {
                        // With as many men, one of the two orders: White's set first.
                        bool black_after = false;
                        bool equal = true;
                        for (int i = 0; i < white_count && equal; ++i) {
                            if (b[i] != w[i]) {
                                equal = false;
                                black_after = b[i] > w[i];
                            }
                        }
                        if (!equal && !black_after) continue;
                    }
                    int men[3];
                    for (int i = 0; i < white_count; ++i) men[i] = WhiteCodes[w[i]];
                    for (int i = 0; i < black_count; ++i) men[white_count + i] = WhiteCodes[b[i]] + 6;
                    const int total_men = 2 + white_count + black_count;
                    if (probe_material(men, white_count + black_count)) {
                        ++counts.men[total_men];
                        ++counts.total;
                    }
                } while (black_count > 0 && next(b, black_count));
            } while (next(w, white_count));
        }
    }
    return counts;
}

void bitbase_load_reported(const char* directory, int32_t cache_bytes) {
    bitbase_loaded = bitbase_load(directory, cache_bytes);
    const char* from = directory;
    char program_folder[BitbasePathBufferSize];
    if (!bitbase_loaded && std::strcmp(directory, BitbaseDefaultPath) == 0 &&
        program_directory(program_folder, sizeof program_folder)) {
        bitbase_loaded = bitbase_load(program_folder, cache_bytes);
        from = program_folder;
    }
    if (!bitbase_loaded) {
        send_line("EgbbProbe not Loaded!");
        return;
    }
    report_tables(from);
}

namespace {

// The library's piece numbers: White queen 2 .. pawn 6, Black queen 8 .. pawn 12.
int bitbase_piece_code(Piece piece) {
    int code;
    switch (piece & ~3) {
        case SliderBits: code = 2; break;
        case RookBit: code = 3; break;
        case BishopBit: code = 4; break;
        case KnightBit: code = 5; break;
        default: code = 6; break;
    }
    return piece_colour(piece) == White ? code : code + 6;
}

}  // namespace

bool bitbase_probe(const Position& pos, int& score) {
    if (Probe == nullptr) return false;
    // Three slots besides the kings: a larger position is outside what the library knows.
    int men[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    int count = 0;
    const auto add = [&](Square square) {
        if (count == 3) return false;
        men[count][0] = bitbase_piece_code(pos.cells[square]);
        men[count][1] = Square256To64[square];
        ++count;
        return true;
    };
    for (int colour = White; colour <= Black; ++colour) {
        // The king stands first in the piece list.
        for (int i = 1; pos.piece_squares[colour][i] != NoSquare; ++i) {
            if (!add(pos.piece_squares[colour][i])) return false;
        }
        for (int i = 0; pos.pawn_squares[colour][i] != NoSquare; ++i) {
            if (!add(pos.pawn_squares[colour][i])) return false;
        }
    }
    const int result = Probe(pos.side == White ? 0 : 1, Square256To64[pos.piece_squares[White][0]],
                             Square256To64[pos.piece_squares[Black][0]], men[0][0], men[0][1], men[1][0],
                             men[1][1], men[2][0], men[2][1]);
    if (result == BitbaseNoResult) return false;
    score = result;
    return true;
}
