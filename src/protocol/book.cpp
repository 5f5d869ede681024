// protocol/book.cpp: stand-in until the book lands.
#include "protocol/book.h"

void book_reopen() {}
