// The search log of whole-program runs: a golden file of fixed-depth
// searches, and the names that write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "engine_process.h"
#include "support/unusable_files.h"

namespace {

// The fields that depend on the speed of the machine: the clock text of the
// iteration lines and the summary's time and speed.
std::string mask_times(const std::string& text) {
    std::istringstream in(text);
    std::string masked;
    for (std::string line; std::getline(in, line);) {
        for (const char* prefix : {"Time (ms)  : ", "Speed (N/s): "})
            if (line.rfind(prefix, 0) == 0)
                line = std::string(prefix) + "#";
        for (size_t i = 0; i + 11 <= line.size(); ++i)
            if (fits(line.substr(i, 11), "##:##:##.##"))
                for (size_t j = i; j < i + 11; ++j)
                    if (line[j] != ':' && line[j] != '.')
                        line[j] = '#';
        masked += line + "\n";
    }
    return masked;
}

// Sends the commands, waiting for "bestmove" after each "go".
void play(EngineProcess& engine, const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        engine.send(command);
        if (command.rfind("go", 0) == 0) {
            ASSERT_TRUE(engine.await("bestmove")) << command;
        }
    }
}

TEST(SearchLogRun, FixedDepthSearchesAppendToTheFile) {
    const TempDir dir;
    write_file(dir / "search.log", "earlier games\n");
    {
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        play(engine, {
                         "setoption name Log File value search.log",
                         "position startpos",
                         "go depth 5",
                         // Black mates in one: the mate count is not turned for Black
                         "position fen r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1",
                         "go depth 3",
                         "setoption name Log File value <empty>",
                         "go depth 2",
                     });
        EXPECT_EQ(engine.quit(), 0);
    }
    const std::string golden_path = std::string(VORLAX_TEST_DATA) + "/search_log.golden";
    const std::string log = mask_times(read_file(dir / "search.log"));
    // the node counts follow the search: a change to it that moves them
    // rewrites the file with VORLAX_WRITE_GOLDEN set
    if (std::getenv("VORLAX_WRITE_GOLDEN")) {
        write_file(golden_path, log);
        GTEST_SKIP() << "golden file written";
    }
    EXPECT_EQ(log, read_file(golden_path));
}

TEST(SearchLogRun, NamesThatWriteNothingLeaveTheSearchAlone) {
    const char* names[] = {"", "<empty>", "   <empty>  "};
    for (const char* name : names) {
        const TempDir dir;
        std::vector<std::string> lines;
        {
            EngineProcess engine(dir.path());
            ASSERT_TRUE(engine.started());
            engine.send("setoption name Log File value " + std::string(name));
            engine.send("position startpos");
            engine.send("go depth 3");
            EXPECT_TRUE(engine.await("bestmove", lines)) << name;
            EXPECT_EQ(engine.quit(), 0) << name;
        }
        EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"stderr.txt"}) << name;
        EXPECT_EQ(read_file(dir / "stderr.txt"), "") << name;
        // no complaint, only the search's own lines
        ASSERT_GT(lines.size(), STARTUP_LINE_COUNT);
        for (size_t i = STARTUP_LINE_COUNT; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].rfind("info multipv ", 0) == 0 || lines[i].rfind("bestmove ", 0) == 0)
                << name << ": " << lines[i];
    }
}

// The notices of the log among the lines.
std::vector<std::string> log_notices(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind("info string Search log", 0) == 0)
            found.push_back(line);
    return found;
}

// A name that cannot be opened as a regular file is named once, at the first
// search, with the reason; the searches run without the log. Before, a pipe
// held the search in the open for good, and the rest went unsaid.
TEST(SearchLogRun, ANameThatCannotBeOpenedIsNamedOnce) {
    std::vector<UnusableCase> cases = refused_kinds();
    cases.push_back({"missing folder", "there is no such folder"});
    for (const UnusableCase& c : cases) {
        const TempDir dir;
        const UnusableFile file(dir, "search.log", c.kind);
        const std::string& name = file.name;
        ASSERT_FALSE(name.empty()) << c.kind;
        const std::optional<PipeReader>& reader = file.reader;
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        engine.send("setoption name Log File value " + name);
        for (int search = 0; search < 3; ++search) {
            engine.send("position startpos");
            engine.send("go depth 3");
            // answered during the search, or after it when it is quicker
            engine.send("isready");
            EXPECT_TRUE(engine.await("bestmove")) << c.kind;
        }
        EXPECT_EQ(engine.quit(), 0) << c.kind;
        EXPECT_EQ(std::count(engine.lines().begin(), engine.lines().end(), "readyok"), 3) << c.kind;
        EXPECT_EQ(log_notices(engine.lines()),
                  std::vector<std::string>{"info string Search log not written to file '" + name + "': " +
                                           c.reason + "."})
            << c.kind;
        if (reader) {
            EXPECT_EQ(reader->drain(), "") << c.kind;
        }
    }
}

// Setting another name, or the same one again after it worked, gives a new
// notice when that fails.
TEST(SearchLogRun, TheNoticeComesAgainForANewFailure) {
    const TempDir dir;
    ASSERT_EQ(make_unusable(dir, "a.log", "directory"), "a.log");
    ASSERT_EQ(make_unusable(dir, "b.log", "directory"), "b.log");
    EngineProcess engine(dir.path());
    ASSERT_TRUE(engine.started());
    auto search_with = [&](const std::string& name) {
        engine.send("setoption name Log File value " + name);
        engine.send("position startpos");
        engine.send("go depth 2");
        EXPECT_TRUE(engine.await("bestmove")) << name;
    };
    search_with("a.log");
    search_with("a.log");
    search_with("b.log");
    search_with("a.log");
    // a.log works for one search, then stands in the way again
    ASSERT_EQ(rmdir((dir / "a.log").c_str()), 0);
    search_with("a.log");
    ASSERT_EQ(unlink((dir / "a.log").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "a.log").c_str(), 0700), 0);
    search_with("a.log");
    search_with("a.log");
    EXPECT_EQ(engine.quit(), 0);
    const std::string a = "info string Search log not written to file 'a.log': it is a directory.";
    const std::string b = "info string Search log not written to file 'b.log': it is a directory.";
    EXPECT_EQ(log_notices(engine.lines()), (std::vector<std::string>{a, b, a, a}));
}

}  // namespace
