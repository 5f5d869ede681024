// tools/tool_book.cpp: "varnel-tool book FILE FEN" lists what a book holds for a position.
// Each entry is shown in file order with the legal move "go" would play for it, if any.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/position.h"
#include "protocol/book.h"
#include "tool.h"

namespace {

// The book's own move text: squares 0..63 from a1, and the promotion piece 1..4 (knight to
// queen) in bits 12..14; castling stays as the king taking its own rook.
std::string book_move_text(unsigned move) {
    static const char PromotionLetters[8] = {'\0', 'n', 'b', 'r', 'q', '?', '?', '?'};
    const unsigned to = move & 63;
    const unsigned from = (move >> 6) & 63;
    std::string text;
    text += static_cast<char>('a' + from % 8);
    text += static_cast<char>('1' + from / 8);
    text += static_cast<char>('a' + to % 8);
    text += static_cast<char>('1' + to / 8);
    const char promotion = PromotionLetters[(move >> 12) & 7];
    if (promotion != '\0') text += promotion;
    return text;
}

int tool_book(const std::vector<std::string>& args) {
    if (args.size() < 2) return tool_usage("book");
    std::string fen = args[1];
    for (size_t i = 2; i < args.size(); ++i) fen += " " + args[i];  // a FEN given as several words

    book_open(args[0].c_str());
    if (!book_is_open()) {
        std::fprintf(stderr, "varnel-tool book: cannot open \"%s\"\n", args[0].c_str());
        return 1;
    }
    Position pos;
    board_from_fen(pos, fen.c_str());

    int shown = 0;
    for (int64_t i = book_find_first(pos.key); i < book_entry_count(); ++i) {
        const BookEntry entry = read_entry(i);
        if (entry.key != pos.key) break;
        // Weight 0 is never drawn; promotion bits and castling never match a legal move.
        const Move move = entry.weight == 0 ? NoMove : book_match_move(pos, entry.move);
        char played[16] = "not played";
        if (move != NoMove) move_to_uci(move, played, sizeof played);
        std::printf("%s %u -> %s\n", book_move_text(entry.move).c_str(), static_cast<unsigned>(entry.weight),
                    played);
        ++shown;
    }
    std::fprintf(stderr, "key %016" PRIx64 ": %d entries of %" PRId64 "\n", pos.key, shown, book_entry_count());
    book_close();
    return 0;
}

}  // namespace

static const ToolCommand Register{"book", "book FILE FEN", tool_book};
