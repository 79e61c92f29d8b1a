// The debug log in DebugLog.txt of the working directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "engine_process.h"
#include "support/unusable_files.h"

namespace {

const char* const OPENING = "[####.##.##-##.##.##.+] ->";
const char* const CLOSING = "[####.##.##-##.##.##.+] <-";

std::vector<std::string> log_lines(const TempDir& dir) {
    return Transcript::split_lines(read_file(dir / "DebugLog.txt"));
}

TEST(DebugLog, CopiesTheDialogueBetweenOpeningAndClosingLines) {
    const TempDir dir;
    const Transcript t = run_engine_with(
        "debug on\nisready\ndebug on\nbogus\nposition startpos moves e2e5\ndebug off\nisready\n"
        "setoption name Debug Log value true\nisready\nquit\n",
        {}, dir.path());
    EXPECT_EQ(replies(t), (std::vector<std::string>{"readyok", "Unknown command: 'bogus'", "readyok", "readyok"}));
    const auto lines = log_lines(dir);
    ASSERT_EQ(lines.size(), 14u) << read_file(dir / "DebugLog.txt");
    EXPECT_TRUE(fits(lines[0], OPENING)) << lines[0];
    EXPECT_EQ(lines[1], ">> isready");
    EXPECT_EQ(lines[2], "<< readyok");
    EXPECT_EQ(lines[3], ">> debug on");  // a second "on" writes no second opening line
    EXPECT_EQ(lines[4], ">> bogus");
    EXPECT_EQ(lines[5], "<< Unknown command: 'bogus'");
    EXPECT_EQ(lines[6], ">> position startpos moves e2e5");  // standard error is not logged
    EXPECT_EQ(lines[7], ">> debug off");
    EXPECT_TRUE(fits(lines[8], CLOSING)) << lines[8];
    EXPECT_TRUE(fits(lines[9], OPENING)) << lines[9];
    EXPECT_EQ(lines[10], ">> isready");
    EXPECT_EQ(lines[11], "<< readyok");
    // "quit" is read through the log too; the closing line comes at exit
    EXPECT_EQ(lines[12], ">> quit");
    EXPECT_TRUE(fits(lines[13], CLOSING)) << lines[13];
    EXPECT_EQ(t.status, 0);
}

TEST(DebugLog, EndOfInputEndsTheDialogueWhileLogging) {
    const TempDir dir;
    const Transcript t = run_engine_with("debug on\nisready\n", {}, dir.path());
    EXPECT_EQ(replies(t), std::vector<std::string>{"readyok"});
    EXPECT_EQ(t.status, 0);
    const auto lines = log_lines(dir);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], ">> isready");
    EXPECT_EQ(lines[2], "<< readyok");
    EXPECT_TRUE(fits(lines[3], CLOSING));
}

TEST(DebugLog, OffWhileOffCreatesNoFile) {
    const TempDir dir;
    run_engine_with("debug off\nsetoption name Debug Log value false\n", {}, dir.path());
    struct stat info;
    EXPECT_NE(stat((dir / "DebugLog.txt").c_str(), &info), 0);
}

// What stands under the name is refused at the open, with its reason; the
// dialogue and the search go on without the log, and nothing is written
// into a pipe. Before, a pipe held "isready" unanswered for good.
TEST(DebugLog, NoRegularFileLeavesTheDialogueAndTheSearchWorking) {
    const std::string prefix = "info string Unable to write DebugLog.txt, debug log stays off: ";
    for (const UnusableCase& c : refused_kinds()) {
        const TempDir dir;
        const std::string kind = c.kind;
        const UnusableFile file(dir, "DebugLog.txt", kind);
        ASSERT_EQ(file.name, "DebugLog.txt") << c.kind;
        const std::optional<PipeReader>& reader = file.reader;

        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        for (const char* on : {"debug on", "setoption name Debug Log value true"}) {
            std::vector<std::string> seen;
            engine.send(on);
            EXPECT_TRUE(engine.ready()) << c.kind << ", " << on;
            engine.send("position startpos");
            engine.send("go depth 3");
            EXPECT_TRUE(engine.await("bestmove", seen)) << c.kind << ", " << on;
        }
        EXPECT_EQ(engine.quit(), 0) << c.kind;
        std::vector<std::string> notices;
        for (const std::string& line : engine.lines())
            if (line.rfind("info string Unable", 0) == 0)
                notices.push_back(line);
        const std::string expected = prefix + c.reason + ".";
        EXPECT_EQ(notices, (std::vector<std::string>{expected, expected})) << c.kind;
        if (reader) {
            EXPECT_EQ(reader->drain(), "") << c.kind;
        }
    }
}

TEST(DebugLog, AWriteFailureTurnsLoggingOffAndTheDialogueGoesOn) {
    // files may grow to 512 bytes: the log fills first, the replies still fit
    const TempDir dir;
    std::string input = "debug on\n";
    for (int i = 0; i < 30; ++i)
        input += "isready\n";
    const Transcript t = run_engine_with(input, {}, dir.path(), "trap '' XFSZ; ulimit -f 1;");
    const auto lines = replies(t);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "readyok"), 30);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "info string Writing DebugLog.txt failed, debug log stopped"), 1);
    EXPECT_EQ(t.status, 0);
}

}  // namespace
