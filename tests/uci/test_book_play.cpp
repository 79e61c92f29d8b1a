// The opening book as a controlling program sees it: "go" answers from the
// book at once, or searches when the book has nothing to say.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine_process.h"
#include "support/unusable_files.h"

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

// The book's notices among the lines.
std::vector<std::string> book_notices(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind("info string Book", 0) == 0)
            found.push_back(line);
    return found;
}

// Searches from the start position with the book on, each answered.
void search_with_book(EngineProcess& engine, const std::string& name, int searches, const char* what) {
    engine.send("setoption name OwnBook value true");
    engine.send("setoption name Book File value " + name);
    for (int i = 0; i < searches; ++i) {
        engine.send("position startpos");
        engine.send("go depth 2");
        // answered during the search, or after it when it is quicker
        engine.send("isready");
        EXPECT_TRUE(engine.await("bestmove")) << what;
    }
}

// A book that cannot be used is named with the reason when the book is
// first needed, not at every move, and the engine searches. Before, every
// one of these was passed over in silence.
TEST(BookPlay, AnUnusableBookIsNamedOnce) {
    std::vector<UnusableCase> cases = refused_kinds();
    cases.insert(cases.end(), {{"missing folder", "there is no such file"},
                               {"dangling link", "there is no such file"},
                               {"empty file", "it is empty"},
                               {"short file", "it is shorter than one entry"}});
    for (const UnusableCase& c : cases) {
        const TempDir dir;
        const UnusableFile file(dir, "book.bin", c.kind);
        const std::string& name = file.name;
        ASSERT_FALSE(name.empty()) << c.kind;
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        search_with_book(engine, name, 3, c.kind);
        EXPECT_EQ(engine.quit(), 0) << c.kind;
        EXPECT_EQ(std::count(engine.lines().begin(), engine.lines().end(), "readyok"), 3) << c.kind;
        EXPECT_EQ(book_notices(engine.lines()),
                  std::vector<std::string>{"info string Book not read from file '" + name + "': " + c.reason + "."})
            << c.kind;
    }
}

// Another name gives a new notice; "<empty>" names no book and gets none;
// the same name gives one again when it fails after it worked.
TEST(BookPlay, TheNoticeComesAgainForANewFailure) {
    const TempDir dir;
    ASSERT_EQ(make_unusable(dir, "a.bin", "directory"), "a.bin");
    EngineProcess engine(dir.path());
    ASSERT_TRUE(engine.started());
    search_with_book(engine, "a.bin", 2, "a");
    search_with_book(engine, "b.bin", 2, "b");
    search_with_book(engine, "<empty>", 2, "<empty>");
    search_with_book(engine, "a.bin", 1, "a again");
    ASSERT_EQ(rmdir((dir / "a.bin").c_str()), 0);
    write_file(dir / "a.bin", std::string(16, '\0'));
    search_with_book(engine, "a.bin", 1, "a works");
    write_file(dir / "a.bin", "");
    search_with_book(engine, "a.bin", 2, "a empty");
    EXPECT_EQ(engine.quit(), 0);
    EXPECT_EQ(book_notices(engine.lines()), (std::vector<std::string>{
                                                "info string Book not read from file 'a.bin': it is a directory.",
                                                "info string Book not read from file 'b.bin': there is no such file.",
                                                "info string Book not read from file 'a.bin': it is a directory.",
                                                "info string Book not read from file 'a.bin': it is empty.",
                                            }));
}

}  // namespace
