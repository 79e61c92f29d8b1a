// The search log of whole-program runs: a golden file of fixed-depth
// searches, and the names that write nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "engine_process.h"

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
    const char* names[] = {"", "<empty>", "   <empty>  ", "no/such/folder/search.log", "."};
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

}  // namespace
