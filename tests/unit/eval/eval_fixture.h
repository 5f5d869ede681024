// tests/unit/eval/eval_fixture.h: engine tables for the evaluation tests, option changes that
// take effect at once, and the colour-flipped and left-right mirrored FEN of a position.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/position.h"
#include "board/types.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pieces.h"
#include "eval/pst.h"
#include "eval/weights.h"
#include "protocol/option.h"
#include "protocol/settings.h"
#include "protocol/uci.h"

// A position set up after the latest piece-square rebuild (its sums use the new table).
inline Position position_from(const std::string& fen) {
    Position pos;
    board_from_fen(pos, fen.c_str());
    return pos;
}

// The material and pawn tables the evaluation tests probe, as one search thread owns them.
inline EvalThread& test_tables() {
    static EvalThread tables = [] {
        EvalThread t{};
        eval_tables_alloc(t);
        return t;
    }();
    return tables;
}

// Every test starts from the default options, freshly read, with empty tables.
class EvalTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool initialised = false;
        if (!initialised) {
            engine_init();
            settings_read_eval();
            eval_prepare();
            initialised = true;
        }
    }

    void SetUp() override {
        option_set_defaults();
        reread();
    }

    // As an idle "setoption" does it, and with the caches emptied: cached entries keep the
    // weights they were computed with.
    static void set_option(const char* name, const char* value) {
        ASSERT_TRUE(option_store(name, value)) << name;
        reread();
    }

    static void reread() {
        pawn_read_options();
        material_read_options();
        pst_build_from_options();
        eval_read_options();
        eval_tables_clear(test_tables());
    }

    static Position setup(const std::string& fen) { return position_from(fen); }
};

// The same position with the colours exchanged: ranks reversed, piece letters swapped in case,
// the other side to move, castling rights and the en passant square mirrored.
inline std::string flip_fen(const std::string& fen) {
    std::string fields[6];
    int count = 0;
    for (size_t i = 0; i < fen.size() && count < 6;) {
        while (i < fen.size() && fen[i] == ' ') ++i;
        size_t end = fen.find(' ', i);
        if (end == std::string::npos) end = fen.size();
        if (end > i) fields[count++] = fen.substr(i, end - i);
        i = end;
    }
    std::string ranks[8];
    int r = 0;
    for (char c : fields[0]) {
        if (c == '/') {
            ++r;
        } else {
            ranks[r] += std::isalpha(static_cast<unsigned char>(c))
                            ? static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c))
                            : c;
        }
    }
    std::string placement;
    for (int i = 7; i >= 0; --i) placement += ranks[i] + (i > 0 ? "/" : "");
    const std::string side = fields[1] == "w" ? "b" : "w";
    std::string castling;
    for (char c : std::string("KQkq")) {
        const char from = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        if (fields[2].find(from) != std::string::npos) castling += c;
    }
    if (castling.empty()) castling = "-";
    std::string ep = fields[3];
    if (ep.size() == 2) ep[1] = static_cast<char>('1' + '8' - ep[1]);
    std::string result = placement + " " + side + " " + castling + " " + ep;
    if (!fields[4].empty()) result += " " + fields[4] + " " + (fields[5].empty() ? "1" : fields[5]);
    return result;
}

// The same position reflected left to right (only meaningful without castling rights).
inline std::string mirror_fen(const std::string& fen) {
    const size_t space = fen.find(' ');
    std::string placement;
    std::string rank;
    auto flush = [&]() {
        std::string squares;
        for (char c : rank) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                squares.append(static_cast<size_t>(c - '0'), '1');
            } else {
                squares += c;
            }
        }
        std::string reversed(squares.rbegin(), squares.rend());
        std::string packed;
        int empty = 0;
        for (char c : reversed) {
            if (c == '1') {
                ++empty;
                continue;
            }
            if (empty) packed += static_cast<char>('0' + empty);
            empty = 0;
            packed += c;
        }
        if (empty) packed += static_cast<char>('0' + empty);
        placement += packed;
        rank.clear();
    };
    for (size_t i = 0; i < space; ++i) {
        if (fen[i] == '/') {
            flush();
            placement += '/';
        } else {
            rank += fen[i];
        }
    }
    flush();
    std::string rest = fen.substr(space);
    // The en passant field follows side and castling: "<side> <castling> <ep>".
    const size_t ep_start = rest.find(' ', rest.find(' ', 1) + 1) + 1;
    if (ep_start < rest.size() && rest[ep_start] >= 'a' && rest[ep_start] <= 'h') {
        rest[ep_start] = static_cast<char>('a' + 'h' - rest[ep_start]);
    }
    return placement + rest;
}

// The FEN of a position (full-move number 1), to rebuild it from scratch or flip it.
inline std::string fen_of(const Position& pos) {
    std::string fen;
    for (int row = 11; row >= 4; --row) {
        int empty = 0;
        for (int column = 4; column <= 11; ++column) {
            const int piece = pos.cells[square_make(column, row)];
            if (piece == Empty) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += PieceLetters[PieceIndex12[piece]];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row > 4) fen += '/';
    }
    fen += pos.side == White ? " w " : " b ";
    std::string castling;
    if (pos.castling & CastleWhiteKing) castling += 'K';
    if (pos.castling & CastleWhiteQueen) castling += 'Q';
    if (pos.castling & CastleBlackKing) castling += 'k';
    if (pos.castling & CastleBlackQueen) castling += 'q';
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    if (pos.ep_target == NoSquare) {
        fen += '-';
    } else {
        fen += static_cast<char>('a' + square_file(pos.ep_target) - 4);
        fen += static_cast<char>('1' + square_row(pos.ep_target) - 4);
    }
    fen += " " + std::to_string(pos.halfmove) + " 1";
    return fen;
}
