// protocol/bitbase.cpp: loading the outside bitbase library and probing it.
// A library that lacks either export is released at once and never called.
#include "protocol/bitbase.h"

#include <cstring>

#include "board/types.h"
#include "platform/platform.h"

bool bitbase_loaded = false;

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
