/*
 * Tests book_root_step, which decides from BookSettings and BookLimits whether to consult the book
 * at the root and returns whether a book move was taken. When a move is taken it is swapped to the
 * front of the root moves, with the book's reply as its second PV move and no searched score. It
 * is taken only when the book's choice is among the given root moves. Other checks cover the
 * full-move limit, rereading the file on every step, notices for an unusable book printed once per
 * name, and current_book_settings copying the global options. small_book points at the test book
 * with best-move choice and no move limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "base/settings.h"
#include "book/book_root.h"
#include "book_fixture.h"
#include "support/captured_output.h"

namespace {

// The position after e2e4, with Black to move and the full-move number still 1.
const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// The root moves of a position, in legal-list order, or only the listed ones.
RootMoves root_moves_of(Position& pos, std::vector<std::string> only = {}) {
    RootMoves moves;
    const LegalMoveList legal(pos);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e) {
        const std::string text = move_to_uci(e->move, pos.chess960);
        if (only.empty() || std::find(only.begin(), only.end(), text) != only.end())
            moves.emplace_back(e->move);
    }
    return moves;
}

std::vector<std::string> texts(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (Move m : moves)
        out.push_back(move_to_uci(m, false));
    return out;
}

std::vector<std::vector<Move>> pvs(const RootMoves& moves) {
    std::vector<std::vector<Move>> out;
    for (const RootMove& rm : moves)
        out.push_back(rm.pv);
    return out;
}

BookSettings small_book() {
    BookSettings s;
    s.own_book = true;
    s.file_name = book_small_path();
    s.move_best = true;
    s.upto_move = 0;
    return s;
}

// The number comes from the FEN's last field and is the same for either side to move.
TEST(BookRoot, FullMoveNumber) {
    const std::pair<const char*, int> cases[] = {
        {START_FEN, 1}, {AFTER_E4, 1}, {"4k3/8/8/8/8/8/8/4K3 w - - 0 20", 20}, {"4k3/8/8/8/8/8/8/4K3 b - - 0 20", 20}};
    for (const auto& [fen, number] : cases)
        EXPECT_EQ(full_move_number(load(fen)), number) << fen;
}

// When the step is taken; when it is not, the root moves stay as they were.
TEST(BookRoot, SettingsAndLimitsDecideTheStep) {
    struct Case {
        const char* name;
        const char* fen;
        void (*change)(BookSettings&, BookLimits&);
        const char* expected;  // first move afterwards, nullptr: not taken
    };
    using S = BookSettings;
    using L = BookLimits;
    // The upto limit includes the move itself: move 20 is taken for both sides and move 21 is not.
    // A limit of 0 means no limit, even at move 9000. Black's book move at the 20th move is c7c5.
    const Case cases[] = {
        {"book on", START_FEN, [](S&, L&) {}, "e2e4"},
        {"OwnBook off", START_FEN, [](S& s, L&) { s.own_book = false; }, nullptr},
        {"no file name", START_FEN, [](S& s, L&) { s.file_name.clear(); }, nullptr},
        {"missing file", START_FEN, [](S& s, L&) { s.file_name += ".gone"; }, nullptr},
        {"go infinite", START_FEN, [](S&, L& l) { l.infinite = true; }, nullptr},
        {"go mate", START_FEN, [](S&, L& l) { l.mate = true; }, nullptr},
        {"upto 20 at move 20", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 20",
         [](S& s, L&) { s.upto_move = 20; }, "e2e4"},
        {"upto 20 at Black's 20th", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 20",
         [](S& s, L&) { s.upto_move = 20; }, "c7c5"},
        {"upto 20 at move 21", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 21",
         [](S& s, L&) { s.upto_move = 20; }, nullptr},
        {"upto 20 at Black's 21st", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 21",
         [](S& s, L&) { s.upto_move = 20; }, nullptr},
        {"upto 0: no limit", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 9000",
         [](S& s, L&) { s.upto_move = 0; }, "e2e4"},
        {"position outside the book", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", [](S&, L&) {}, nullptr},
    };
    for (const Case& c : cases) {
        Position root = load(c.fen);
        BookSettings settings = small_book();
        BookLimits limits;
        c.change(settings, limits);
        RootMoves moves = root_moves_of(root);
        const auto before = pvs(moves);
        const bool taken = book_root_step(root, moves, settings, limits);
        EXPECT_EQ(taken, c.expected != nullptr) << c.name;
        if (c.expected) {
            EXPECT_EQ(texts(moves[0].pv)[0], c.expected) << c.name;
        } else {
            // When the step is not taken, every PV is left exactly as it was.
            EXPECT_EQ(pvs(moves), before) << c.name;
        }
    }
}

TEST(BookRoot, BookMoveGoesFirstWithTheBooksReply) {
    Position root = load(START_FEN);
    RootMoves moves = root_moves_of(root);
    const auto before = pvs(moves);
    // This is the index of e2e4 in legal-list order. It must not be 0, or the swap check below
    // would prove nothing.
    const size_t e4 = size_t(std::find_if(moves.begin(), moves.end(), [](const RootMove& rm) {
                                 return move_to_uci(rm.pv[0], false) == "e2e4";
                             }) - moves.begin());
    ASSERT_GT(e4, 0u);
    ASSERT_TRUE(book_root_step(root, moves, small_book(), BookLimits{}));
    EXPECT_EQ(texts(moves[0].pv), (std::vector<std::string>{"e2e4", "c7c5"}));
    // a swap: the old first takes the book move's place, the rest stay
    for (size_t i = 1; i < moves.size(); ++i)
        EXPECT_EQ(moves[i].pv, i == e4 ? before[0] : before[i]) << i;
    EXPECT_EQ(moves[0].score, -INFINITE_VALUE) << "a book move has no searched score";
    EXPECT_EQ(moves[0].previous_score, -INFINITE_VALUE);
    // The reply belongs to the position after the book move, yet the root is left as it was
    // loaded.
    EXPECT_EQ(root.to_fen(), START_FEN);
}

TEST(BookRoot, SearchmovesRestrictTheBook) {
    Position root = load(START_FEN);
    // the heaviest move e2e4 is not among the root moves
    RootMoves moves = root_moves_of(root, {"d2d4", "g1f3"});
    const auto before = pvs(moves);
    EXPECT_FALSE(book_root_step(root, moves, small_book(), BookLimits{}));
    EXPECT_EQ(pvs(moves), before);

    moves = root_moves_of(root, {"g1f3", "e2e4"});
    EXPECT_TRUE(book_root_step(root, moves, small_book(), BookLimits{}));
    EXPECT_EQ(texts(moves[0].pv)[0], "e2e4");
    // The former first move, g1f3, takes e2e4's old slot.
    EXPECT_EQ(texts(moves[1].pv), std::vector<std::string>{"g1f3"});

    RootMoves none;
    // With no root moves the step is not taken.
    EXPECT_FALSE(book_root_step(root, none, small_book(), BookLimits{}));
    EXPECT_TRUE(none.empty());
}

TEST(BookRoot, NoReplyLeavesTheBookMoveAlone) {
    TempBooks books;
    BookSettings settings = small_book();
    // The file holds only the start position's record, so there is no reply and the PV stays one
    // move long.
    settings.file_name = books.write("start.bin", records_of(START_KEY, {{book_move("d2d4"), 1}}));
    Position root = load(START_FEN);
    RootMoves moves = root_moves_of(root);
    ASSERT_TRUE(book_root_step(root, moves, settings, BookLimits{}));
    EXPECT_EQ(texts(moves[0].pv), std::vector<std::string>{"d2d4"});
}

TEST(BookRoot, FileIsReadAfreshEachTime) {
    TempBooks books;
    BookSettings settings = small_book();
    settings.file_name = books.write("changing.bin", records_of(START_KEY, {{book_move("e2e4"), 1}}));
    Position root = load(START_FEN);
    const std::pair<std::string, const char*> files[] = {
        {records_of(START_KEY, {{book_move("e2e4"), 1}}), "e2e4"},
        {records_of(START_KEY, {{book_move("d2d4"), 1}}), "d2d4"},
        {records_of(1, {{book_move("d2d4"), 1}}) + records_of(START_KEY, {{book_move("g1f3"), 1}}), "g1f3"},
        {"", nullptr},
    };
    for (const auto& [bytes, expected] : files) {
        // The same path is rewritten before each step and the result follows its current contents,
        // so nothing is kept from the previous read. An empty file gives no move.
        books.write("changing.bin", bytes);
        RootMoves moves = root_moves_of(root);
        EXPECT_EQ(book_root_step(root, moves, settings, BookLimits{}), expected != nullptr);
        if (expected) {
            EXPECT_EQ(texts(moves[0].pv)[0], expected);
        }
    }
}

// An unusable book is named once for its name, again after another name or
// after it has worked; a search without the book needs no book and no word.
TEST(BookRoot, AnUnusableBookIsNamedOnce) {
    TempBooks books;
    BookSettings settings = small_book();
    settings.file_name = books.dir + "/late.bin";
    const std::string notice = "info string Book not read from file '" + settings.file_name + "': ";
    Position root = load(START_FEN);
    // Returns everything the step printed.
    auto step = [&](const BookLimits& limits = {}) {
        return captured_output([&] {
            RootMoves moves = root_moves_of(root);
            book_root_step(root, moves, settings, limits);
        });
    };
    // Sequence of notices: a missing file is named, then the same name stays silent even after the
    // file turns empty. After the book has worked once, or when a step does not need the book, an
    // empty file is named again. The "<empty>" name prints nothing, and switching to another name
    // and back prints the notice again.
    EXPECT_EQ(step(), notice + "there is no such file.\n");
    EXPECT_EQ(step(), "");
    books.write("late.bin", "");
    EXPECT_EQ(step(), "") << "one name, one notice";
    books.write("late.bin", records_of(START_KEY, {{book_move("e2e4"), 1}}));
    EXPECT_EQ(step(), "");
    books.write("late.bin", "");
    EXPECT_EQ(step(BookLimits{true, false}), "") << "go infinite needs no book";
    EXPECT_EQ(step(), notice + "it is empty.\n");

    const std::string first = settings.file_name;
    settings.file_name = "<empty>";
    EXPECT_EQ(step(), "") << "no book is named";
    settings.file_name = books.dir;
    EXPECT_EQ(step(), "info string Book not read from file '" + books.dir + "': it is a directory.\n");
    settings.file_name = first;
    EXPECT_EQ(step(), notice + "it is empty.\n");
}

TEST(BookRoot, RandomChoiceAtTheRoot) {
    BookSettings settings = small_book();
    settings.move_best = false;
    Position root = load(START_FEN);
    std::set<std::string> played;
    // A fixed seed makes the run repeatable. The loop stops once all four book moves have been
    // played or after 2000 steps.
    seed_book_random(7);
    for (int i = 0; i < 2000 && played.size() < 4; ++i) {
        RootMoves moves = root_moves_of(root);
        ASSERT_TRUE(book_root_step(root, moves, settings, BookLimits{}));
        played.insert(texts(moves[0].pv)[0]);
    }
    EXPECT_EQ(played, (std::set<std::string>{"c2c4", "d2d4", "e2e4", "g1f3"}));
}

TEST(BookRoot, SettingsAreCopied) {
    const bool saved_own = own_book, saved_best = book_move_best;
    const std::string saved_name = book_file_name;
    const int16_t saved_upto = book_upto_move;
    own_book = true, book_file_name = "books/a.bin", book_move_best = false, book_upto_move = 7;
    // The settings are a copy: changing book_file_name afterwards leaves s as it was.
    const BookSettings s = current_book_settings();
    book_file_name = "other.bin";
    EXPECT_TRUE(s.own_book);
    EXPECT_EQ(s.file_name, "books/a.bin");
    EXPECT_FALSE(s.move_best);
    EXPECT_EQ(s.upto_move, 7);
    // The globals are restored so that later tests see their original values.
    own_book = saved_own, book_file_name = saved_name, book_move_best = saved_best, book_upto_move = saved_upto;
}

}  // namespace
