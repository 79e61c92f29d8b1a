// The small book made by the standard book builder from a few short games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "book_fixture.h"

namespace {

// Reads every record in file order; a failed read is reported as a test failure, and that slot
// keeps its default-constructed entry.
std::vector<BookEntry> all_records(BookFile& book) {
    std::vector<BookEntry> entries(book.record_count());
    for (uint64_t i = 0; i < book.record_count(); ++i)
        EXPECT_TRUE(book.read_book_entry(i, entries[i]));
    return entries;
}

TEST(BookSmall, KeysMatchTheBoardsPositionKeys) {
    EXPECT_EQ(load(START_FEN).position_key(), START_KEY);
    BookFile book;
    ASSERT_TRUE(book.open_book(book_small_path()));
    EXPECT_EQ(book.record_count(), 379u);
    EXPECT_EQ(book_choice(book_small_path(), load(START_FEN), true), "e2e4");
    // e7e5 and c7c5 both weigh 6: the later one in the file
    const Position after_e4 = load("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(after_e4.position_key(), AFTER_E4_KEY);
    EXPECT_EQ(book_choice(book_small_path(), after_e4, true), "c7c5");
}

TEST(BookSmall, EveryRecordIsFoundByItsKey) {
    BookFile book;
    ASSERT_TRUE(book.open_book(book_small_path()));
    const std::vector<BookEntry> entries = all_records(book);
    for (uint64_t i = 0; i < entries.size(); ++i) {
        // find_book_entry must give the first record of a run of equal keys: if records 5, 6 and 7
        // share a key, each of them yields 5, and record 4 must have a smaller key, so the file is
        // sorted by ascending key.
        const uint64_t first = book.find_book_entry(entries[i].key);
        ASSERT_LE(first, i);
        EXPECT_EQ(entries[first].key, entries[i].key);
        EXPECT_TRUE(first == 0 || entries[first - 1].key < entries[i].key) << i;
    }
}

// Following every book move from the start, each record reached stands for
// a legal move of its position.
void walk_book(BookFile& book, Position& pos, int plies, int& positions, std::set<int>& kinds) {
    const uint64_t first = book.find_book_entry(pos.position_key());
    BookEntry e;
    std::vector<uint16_t> moves;
    // Collects the run of records for this position; the loop stops at the first other key, or
    // when a read past the last record fails.
    for (uint64_t i = first; book.read_book_entry(i, e) && e.key == pos.position_key(); ++i)
        moves.push_back(e.move);
    // A position missing from the book is a leaf and is not counted.
    if (moves.empty())
        return;
    ++positions;
    // The check context is built once per position, before any move is made, because gives_check
    // needs it for each book move.
    CheckContext ci;
    pos.build_check_context(ci);
    for (uint16_t bm : moves) {
        const Move m = book_move_to_legal(pos, bm);
        ASSERT_NE(m, NO_MOVE) << pos.to_fen() << " book move " << bm;
        kinds.insert(move_kind(m));
        // At the last ply the moves are still checked for legality, but the walk goes no deeper.
        if (plies == 0)
            continue;
        PositionState st;
        // Making the move, recursing and then unmaking it leaves pos as it was for the next book
        // move; st stays alive on this frame for the whole recursion.
        pos.make_move(m, st, pos.gives_check(m, ci));
        walk_book(book, pos, plies - 1, positions, kinds);
        pos.unmake_move();
    }
}

TEST(BookSmall, EveryReachedRecordIsALegalMove) {
    BookFile book;
    ASSERT_TRUE(book.open_book(book_small_path()));
    Position pos = load(START_FEN);
    int positions = 0;
    std::set<int> kinds;
    // Positions up to 16 plies after the start have their book moves checked.
    walk_book(book, pos, 16, positions, kinds);
    EXPECT_GT(positions, 100);
    EXPECT_TRUE(kinds.count(MOVE_CASTLING)) << "castling stored as king takes rook";
}

TEST(BookSmall, RandomChoicePlaysEveryMoveByItsShare) {
    // The weights sum to 43, the divisor used for each share below.
    const std::map<std::string, int> weights = {{"e2e4", 27}, {"d2d4", 12}, {"c2c4", 3}, {"g1f3", 1}};
    const int draws = sanitized() ? 2000 : 10000;
    const Position start = load(START_FEN);
    seed_book_random(book_entropy_seed());
    std::map<std::string, int> count;
    BookFile book;
    ASSERT_TRUE(book.open_book(book_small_path()));
    for (int i = 0; i < draws; ++i)
        ++count[move_to_uci(book.choose_book_move(start, false), false)];
    // Exactly four distinct moves came out; the per-move checks below then require each of them to
    // be one of the weighted moves.
    EXPECT_EQ(count.size(), weights.size()) << "only book moves, and all of them";
    for (const auto& [move, weight] : weights) {
        const double share = weight / 43.0;
        // Six standard deviations of the observed share: for e2e4 with 10000 draws, 6 * sqrt(0.628
        // * 0.372 / 10000) is about 0.029, and with 2000 draws it is about 0.065.
        const double bound = 6 * std::sqrt(share * (1 - share) / draws);
        EXPECT_NEAR(double(count[move]) / draws, share, bound) << move;
    }
}

// An unsorted file never crashes: a lookup may miss or hit, and a hit is legal.
TEST(BookSmall, UnsortedFileIsSafe) {
    BookFile sorted;
    ASSERT_TRUE(sorted.open_book(book_small_path()));
    std::vector<BookEntry> entries = all_records(sorted);
    // Reversing and then rotating by 100 leaves the keys in neither ascending nor descending
    // order; this needs at least 100 records, and the book has 379.
    std::reverse(entries.begin(), entries.end());
    std::rotate(entries.begin(), entries.begin() + 100, entries.end());
    std::string bytes;
    for (const BookEntry& e : entries)
        bytes += record(e.key, e.move, e.weight, e.learn);
    TempBooks books;
    BookFile book;
    ASSERT_TRUE(book.open_book(books.write("unsorted.bin", bytes)));

    Position pos = load(START_FEN);
    // Each position within 3 plies of the start is queried with both the best-move and the random
    // choice.
    walk_tree(pos, 3, [&](Position& p) {
        for (bool best : {true, false}) {
            const Move m = book.choose_book_move(p, best);
            EXPECT_TRUE(m == NO_MOVE || LegalMoveList(p).contains(m));
        }
    });
}

}  // namespace
