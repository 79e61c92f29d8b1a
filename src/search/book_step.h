// The search's view of the opening book: the root step of a search.
#pragma once

#include "book/book_root.h"
#include "search/limits.h"
#include "search/search_settings.h"

// True when a book move was chosen; it is then first in root_moves, with
// the book's reply as its second move when there is one.
inline bool book_root_step(Position& root, RootMoves& root_moves) {
    BookSettings settings;
    settings.own_book = search_settings.own_book;
    settings.file_name = search_settings.book_file_name;
    settings.move_best = search_settings.book_move_best;
    settings.upto_move = int16_t(search_settings.book_upto_move);
    return book_root_step(root, root_moves, settings, BookLimits{search_limits.infinite, search_limits.mate != 0});
}
