// The book step at the root of a search: play a book move without searching.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"
#include "board/root_move.h"

// The book options as they stood when the search started.
struct BookSettings {
    bool own_book = false;
    std::string file_name;  // trimmed, forward slashes
    bool move_best = true;
    int16_t upto_move = 0;  // 0: no limit
};

// Copies the option-backed book settings; called when a search starts, on
// the thread that writes the options, so the search reads its own copy.
BookSettings current_book_settings();

// The facts of the "go" the step needs. Pondering uses the book as usual.
struct BookLimits {
    bool infinite = false;
    bool mate = false;  // a "mate" limit was given
};

// 1 + the moves both sides completed: Black's move n and White's move n share n.
int full_move_number(const Position& pos);

// Consults the book file afresh when the settings and limits allow it. On a
// book move that is one of the root moves, that RootMove is swapped to the
// front, its pv becomes the book move followed by the book's reply when
// there is one, and the answer is true: the search is then skipped. Otherwise
// root_moves is left exactly as it was and the answer is false. Scores are
// not touched: a book move carries no searched score. A book that cannot be
// used (no regular file, no whole record) gets one "info string" naming it
// and the reason, not one at every move. A name of "<empty>" is no book.
bool book_root_step(const Position& root, RootMoves& root_moves, const BookSettings& settings,
                    const BookLimits& limits);
