// protocol/book.h: the Polyglot opening book.
#pragma once

void book_reopen();  // close any open book, then open "BookFile" when "OwnBook" is on
