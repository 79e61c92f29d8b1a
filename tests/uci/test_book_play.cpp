// The opening book as a controlling program sees it: "go" answers from the
// book at once, or searches when the book has nothing to say.
#include <gtest/gtest.h>

#include <algorithm>

#include "transcript.h"

namespace {

const std::string BOOK = std::string(VORLAX_TEST_DATA) + "/book-small.bin";

std::string with_book(const std::string& lines) {
    return "setoption name OwnBook value true\nsetoption name Book File value " + BOOK + "\n" + lines;
}

std::vector<std::string> bestmoves(const Transcript& t) {
    std::vector<std::string> found;
    for (const std::string& line : t.out_lines())
        if (line.rfind("bestmove", 0) == 0)
            found.push_back(line);
    return found;
}

bool searched(const Transcript& t) {
    const auto lines = t.out_lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("info multipv", 0) == 0; });
}

TEST(BookPlay, HeaviestMoveAtOnceWithTheBooksReplyAsPonder) {
    const Transcript t = run_engine_with(with_book("position startpos\ngo wtime 60000 btime 60000\n"));
    EXPECT_EQ(bestmoves(t), std::vector<std::string>{"bestmove e2e4 ponder c7c5"});
    EXPECT_FALSE(searched(t));
    EXPECT_EQ(t.status, 0);
}

TEST(BookPlay, WhenTheBookIsLeftOutTheEngineSearches) {
    struct Case {
        const char* lines;
        const char* why;
    } cases[] = {
        {"position startpos\ngo infinite\nstop\n", "infinite"},
        {"position startpos\ngo mate 2 depth 3\n", "mate"},
        {"setoption name OwnBook value false\nposition startpos\ngo depth 3\n", "book off"},
        {"position startpos\ngo depth 3 searchmoves a2a3\n", "book move outside searchmoves"},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo depth 3\n", "position not in the book"},
        {"setoption name Book File value missing.bin\nposition startpos\ngo depth 3\n", "missing file"},
    };
    for (const Case& c : cases) {
        const Transcript t = run_engine_with(with_book(c.lines));
        const auto moves = bestmoves(t);
        ASSERT_EQ(moves.size(), 1u) << c.why;
        // the input ends at once, so the search may be stopped before its
        // first iteration; the book's own answer never comes
        EXPECT_NE(moves[0], "bestmove e2e4 ponder c7c5") << c.why;
        EXPECT_EQ(t.status, 0) << c.why;
    }
}

TEST(BookPlay, PonderUsesTheBookAndWaitsForPonderhit) {
    const Transcript t = run_engine_with(with_book("position startpos\ngo ponder wtime 60000 btime 60000\nponderhit\n"));
    EXPECT_EQ(bestmoves(t), std::vector<std::string>{"bestmove e2e4 ponder c7c5"});
    EXPECT_FALSE(searched(t));
}

TEST(BookPlay, BookUptoMoveEndsTheBook) {
    const Transcript t =
        run_engine_with(with_book("setoption name Book Upto Move value 1\nposition startpos moves e2e4 c7c5\ngo depth 2\n"));
    const auto moves = bestmoves(t);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NE(moves[0], "bestmove g1f3 ponder b8c6");
}

}  // namespace
