#include "book/book_root.h"

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "base/settings.h"
#include "book/book.h"

namespace {

// A book that cannot be used is named once, not at every move, and again
// when another name is set or the same one fails anew after it worked.
FileNotice book_notice;

}  // namespace

BookSettings current_book_settings() {
    BookSettings s;
    s.own_book = own_book;
    s.file_name = book_file_name;
    s.move_best = book_move_best;
    s.upto_move = book_upto_move;
    return s;
}

int full_move_number(const Position& pos) {
    return 1 + (int(pos.game_ply) - (pos.side_to_move == BLACK ? 1 : 0)) / 2;
}

bool book_root_step(const Position& root, RootMoves& root_moves, const BookSettings& settings,
                    const BookLimits& limits) {
    if (root_moves.empty() || !settings.own_book || !names_a_file(settings.file_name))
        return false;
    // compared in int: a game far past move 32767 must not wrap into the book
    if (settings.upto_move != 0 && full_move_number(root) > settings.upto_move)
        return false;
    if (limits.mate || limits.infinite)
        return false;

    // opened afresh for every search, so a replaced file counts at once
    BookFile book;
    book.open_book(settings.file_name);
    if (!book.unusable_reason().empty()) {
        const std::string& name = settings.file_name;
        book_notice.give(name, "Book not read from file '" + name + "': " + book.unusable_reason() + ".");
        return false;
    }
    book_notice.forget();
    const Move m = book.choose_book_move(root, settings.move_best);
    if (m == NO_MOVE)
        return false;
    // a book move outside "searchmoves" is not played
    auto chosen = std::find_if(root_moves.begin(), root_moves.end(),
                               [m](const RootMove& rm) { return rm.pv_starts_with(m); });
    if (chosen == root_moves.end())
        return false;
    std::iter_swap(root_moves.begin(), chosen);

    Position after(root);
    PositionState st;
    after.make_move(m, st);
    const Move reply = book.choose_book_move(after, settings.move_best);

    RootMove& first = root_moves.front();
    first.pv.resize(1);
    if (reply != NO_MOVE)
        first.pv.push_back(reply);
    return true;
}
