// protocol/book.h: the Polyglot opening book, looked up by the position key.
// Only the main thread touches the book; the file is read entry by entry, never loaded whole.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/types.h"

// One 16-byte entry as stored in the file, every field big-endian.
struct BookEntry {
    uint64_t key;           // Polyglot position key; the file is sorted by it, ascending
    uint16_t move;          // to (0..5), from (6..11), promotion piece (12..14); castling as king takes rook
    uint16_t weight;        // relative frequency of the move
    uint16_t learn_first;   // read, not used
    uint16_t learn_second;  // read, not used
};

void book_open(const char* file_name);  // an unreadable file is silently no book
void book_close();                      // no book afterwards
void book_reopen();  // close any open book, then open "BookFile" when "OwnBook" is on

bool book_is_open();
int64_t book_entry_count();  // whole entries in the open book; 0 when there is none

// Reads size bytes, most significant first; a failed read is fatal.
uint64_t read_integer(std::FILE* file, int size);

// Entry index of the open book.
BookEntry read_entry(int64_t index);

// Index of the first entry with this key, or the number of entries when the key is absent.
int64_t book_find_first(PositionKey key);

// The legal move whose to and from squares equal the stored book move, or NoMove.
Move book_match_move(const Position& pos, unsigned book_move);

// A legal move from the book chosen at random in proportion to the weights, or NoMove.
Move book_choose_move(const Position& pos);
