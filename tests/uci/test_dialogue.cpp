// Start-up, exit, identification, options and the protocol's complaints.
#include <gtest/gtest.h>

#include <filesystem>

#include "transcript.h"

namespace {

// Empty input ends the dialogue at once, so only the start-up lines appear; the first two are
// matched with fits, so their varying parts may differ, while the other three must match word for
// word.
TEST(Startup, FiveLinesBeforeAnyCommandThenExitZero) {
    const Transcript t = run_engine_with("");
    const auto lines = t.out_lines();
    // out_lines holds every line on standard output, start-up lines included, which replies leaves
    // out.
    ASSERT_EQ(lines.size(), STARTUP_LINE_COUNT);
    EXPECT_TRUE(fits(lines[0], "Vorlax ######.32 by Orlemund")) << lines[0];
    EXPECT_TRUE(fits(lines[1], "info string Processor(s) detected +")) << lines[1];
    EXPECT_EQ(lines[2], "info string Thread(s) used 1");
    EXPECT_EQ(lines[3], "info string Syzygy Tablebases found 0");
    EXPECT_EQ(lines[4], "info string Hash 16 MB");
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(t.status, 0);
}

// Every input here ends the engine with status 0, whether through "quit", end of input or
// command-line words.
TEST(Startup, EveryWayOfEndingExitsWithZero) {
    struct Case {
        const char* input;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // Words after "quit" still quit, and the later "isready" gets no reply; command-line words run
    // in place of standard input, so the piped "isready" stays unread.
    const Case cases[] = {
        {"quit\nisready\n", {}, {}},
        {"quit now please\nisready\n", {}, {}},
        {"isready", {}, {"readyok"}},  // end of input without a line end
        {"isready\n", {"isready"}, {"readyok"}},  // the command line wins, stdin unread
        {"", {"setoption", "name", "Threads", "value", "2"}, {"info string Thread(s) used 2"}},
    };
    for (const Case& c : cases) {
        // Each case starts a new engine, so no option set in one case carries into the next.
        const Transcript t = run_engine_with(c.input, c.args);
        EXPECT_EQ(replies(t), c.expected) << c.input;
        EXPECT_EQ(t.status, 0) << c.input;
    }
}

// The listing is compared line by line, so the order of the options is part of what is checked.
TEST(Identification, UciListsTheOptionsAndEndsWithUciok) {
    const Transcript t = run_engine_with("uci\nisready\n");
    const auto lines = replies(t);
    const std::vector<std::string> options = {
        "option name Hash type spin default 16 min 0 max 2048",
        "option name Clear Hash type button",
        "option name Retain Hash type check default false",
        "option name Hash File type string default Hash.dat",
        "option name Save Hash type button",
        "option name Load Hash type button",
        "option name OwnBook type check default false",
        "option name Book File type string default Book.bin",
        "option name Book Move Best type check default true",
        "option name Book Upto Move type spin default 20 min 0 max 50",
        "option name Threads type spin default 1 min 1 max 128",
        "option name Skill Level type spin default 32 min 0 max 32",
        "option name MultiPV type spin default 1 min 1 max 50",
        "option name Fixed Contempt type spin default 0 min -100 max 100",
        "option name Timed Contempt (sec) type spin default 30 min 0 max 900",
        "option name Valued Contempt (cp) type spin default 50 min 0 max 1000",
        "option name Draw Clock Dist type spin default 50 min 5 max 50",
        "option name Move Slowness type spin default 110 min 10 max 1000",
        "option name Nodes Time type spin default 0 min 0 max 10000",
        "option name Ponder type check default true",
        "option name Syzygy Path type string default <empty>",
        "option name Syzygy Depth Limit type spin default 1 min 1 max 100",
        "option name Syzygy Piece Limit type spin default 6 min 0 max 6",
        "option name Syzygy Use Rule 50 type check default true",
        "option name Debug Log type check default false",
        "option name Log File type string default <empty>",
        "option name UCI_Chess960 type check default false",
    };
    // Two id lines, the 27 options, "uciok" and the "readyok" for the trailing "isready": 31 lines
    // in all.
    ASSERT_EQ(lines.size(), 2 + options.size() + 2);
    EXPECT_TRUE(fits(lines[0], "id name Vorlax ######.32")) << lines[0];
    EXPECT_EQ(lines[1], "id author Orlemund");
    // Each option line is offset by the two id lines before it.
    for (size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(lines[2 + i], options[i]);
    EXPECT_EQ(lines[2 + options.size()], "uciok");
    EXPECT_EQ(lines.back(), "readyok");
    // the start-up line and the "uci" reply name the same version
    EXPECT_EQ(t.out_lines()[0], lines[0].substr(8) + " by Orlemund");
}

// The Hash change still lists default 16, so "uci" reports the fixed defaults, not the current
// value.
TEST(Identification, ListingShowsDefaultsNotCurrentValues) {
    const Transcript t = run_engine_with("setoption name Hash value 64\nuci\n");
    const auto lines = replies(t);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string Hash 64 MB");
    // lines[0] is the Hash reply and lines[1] and lines[2] are the id lines, so lines[3] is the
    // first option line.
    EXPECT_EQ(lines[3], "option name Hash type spin default 16 min 0 max 2048");
}

// Option names match in any letter case, and values that are out of range, malformed or missing
// give no reply.
TEST(SetOption, RepliesByCase) {
    struct Case {
        const char* input;
        std::vector<std::string> expected;
    };
    // Hash 100 is reported as 64 MB and Hash 0 as 2048 MB; "TRUE" does not switch Retain Hash on,
    // so the Clear Hash after it still clears.
    const Case cases[] = {
        {"setoption name threads value 4", {"info string Thread(s) used 4"}},
        {"setoption name THREADS value 3", {"info string Thread(s) used 3"}},
        {"setoption name Threads value 0", {}},
        {"setoption name Threads value 129", {}},
        {"setoption name Threads value abc", {}},
        {"setoption name Threads value 2x", {}},
        {"setoption name Threads", {}},
        {"setoption name Hash value 100", {"info string Hash 64 MB"}},
        {"setoption name Hash value 17", {}},  // same table size as 16
        {"setoption name Hash value 0", {"info string Hash 2048 MB"}},
        {"setoption name Hash value 99999999999", {}},
        {"setoption name Clear Hash", {"info string Hash cleared."}},
        {"setoption name clear hash value x", {"info string Hash cleared."}},
        {"setoption name Retain Hash value true\nsetoption name Clear Hash", {}},
        {"setoption name Retain Hash value TRUE\nsetoption name Clear Hash", {"info string Hash cleared."}},
        {"setoption name Book File value my book.bin", {}},
        {"setoption name Syzygy Path value /nowhere", {"info string Syzygy Tablebases found 0"}},
        {"setoption name Syzygy Path value    ", {}},
        {"setoption name Nonsense value 1", {"No such option: 'Nonsense'"}},
        {"setoption name Hash Table value 1", {"No such option: 'Hash Table'"}},
        {"setoption value 1", {}},
        {"setoption", {}},
    };
    // The newline is added here, so each case's input is read as complete lines.
    for (const Case& c : cases) {
        const Transcript t = run_engine_with(std::string(c.input) + "\n");
        EXPECT_EQ(replies(t), c.expected) << c.input;
        EXPECT_EQ(t.status, 0) << c.input;
    }
}

// Runs in a temporary directory, which is passed as the engine's working directory so relative
// file names resolve there.
TEST(SetOption, HashFileGoesThroughALinkAndSaysWhatItRefuses) {
    namespace fs = std::filesystem;
    const TempDir dir;
    fs::create_directory(dir / "real");
    // The link points at a file that does not exist yet, so Save Hash must create the target
    // through the link.
    fs::create_symlink("real/t.dat", dir / "link.dat");
    const Transcript t = run_engine_with(
        "setoption name Hash File value link.dat\n"
        "setoption name Save Hash\n"
        "setoption name Load Hash\n"
        "setoption name Hash File value real\n"
        "setoption name Save Hash\n"
        "setoption name Hash File value missing.dat\n"
        "setoption name Load Hash\n",
        {}, dir.path());
    // Saving and loading through the link both succeed; the directory and the missing file are
    // refused, each with its reason.
    EXPECT_EQ(replies(t), (std::vector<std::string>{
                              "info string Hash saved to file 'link.dat'.",
                              "info string Hash loaded from file 'link.dat'.",
                              "info string Hash not saved to file 'real': it is a directory.",
                              "info string Hash not loaded from file 'missing.dat': there is no such file.",
                          }));
    EXPECT_EQ(t.status, 0);
    // Writing through the link leaves it a link; the table went to its target.
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    // A 16 MB table is 16777216 bytes, and 12 more bytes make up 16777228.
    EXPECT_EQ(fs::file_size(dir / "real/t.dat"), 16777228u);
}

// A string option's value is the text after "value" and one blank, as
// written: runs of blanks and tabs name their own file, and a user's file
// whose name has single blanks where the value has runs is left alone.
TEST(SetOption, FileNamesAreTheValueAsWritten) {
    namespace fs = std::filesystem;
    const TempDir dir;
    write_file(dir / "my notes.dat", "notes\n");
    struct Case {
        const char* value;  // what follows "value "
        const char* file;   // the file it names
    };
    // Trailing blanks, tabs and the carriage return are dropped, as the third case shows, while
    // runs inside the name are kept.
    const Case cases[] = {
        {"my  notes.dat", "my  notes.dat"},
        {"my\tnotes.dat", "my\tnotes.dat"},
        {"my   notes.dat \t \r", "my   notes.dat"},
        {"a b.dat", "a b.dat"},
    };
    // Every case shares one directory, so a later case could overwrite an earlier one's file if
    // two values named the same file.
    for (const Case& c : cases) {
        const Transcript t = run_engine_with("setoption name Hash File value " + std::string(c.value) +
                                                 "\nsetoption name Save Hash\nsetoption name Load Hash\n",
                                             {}, dir.path());
        const std::vector<std::string> lines = replies(t);
        ASSERT_EQ(lines.size(), 2u) << c.value;
        EXPECT_NE(lines[0].find("'" + std::string(c.file) + "'"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("'" + std::string(c.file) + "'"), std::string::npos) << lines[1];
        // The file named by the value must exist as a regular file, made by Save Hash.
        EXPECT_TRUE(fs::is_regular_file(dir / c.file)) << c.value;
        // More than 16 MB means a whole table was written, not just a stub.
        EXPECT_GT(fs::file_size(dir / c.file), 16u << 20) << c.value;
        // "my notes.dat" has one blank; no value with runs of blanks or a tab may touch it.
        EXPECT_EQ(read_file(dir / "my notes.dat"), "notes\n") << c.value;
        EXPECT_EQ(t.status, 0);
    }
}

// Each input is a single line; a trailing carriage return is ignored, and commands match only in
// lower case.
TEST(Dialogue, RepliesToSimpleCommands) {
    struct Case {
        const char* input;
        std::vector<std::string> expected;
    };
    // The echo keeps the line's own leading and trailing blanks, and "stop" and "ponderhit" with
    // no search running get no reply.
    const Case cases[] = {
        {"isready", {"readyok"}},
        {"isready\r", {"readyok"}},
        {"", {}},
        {"   \t ", {}},
        {"ISREADY now", {"Unknown command: 'ISREADY now'"}},
        {"  frobnicate  the  board ", {"Unknown command: '  frobnicate  the  board '"}},
        {"frob\r", {"Unknown command: 'frob'"}},
        {"debug", {"Invalid option."}},
        {"debug maybe", {"Invalid option."}},
        {"debug off", {}},
        {"stop", {}},
        {"ponderhit", {}},
        {"ucinewgame", {"info string Hash cleared."}},
    };
    for (const Case& c : cases) {
        const Transcript t = run_engine_with(std::string(c.input) + "\n");
        EXPECT_EQ(replies(t), c.expected) << c.input;
        EXPECT_EQ(t.status, 0) << c.input;
    }
}

// The trailing "isready" shows that the dialogue goes on after each odd line.
TEST(Dialogue, UnknownLineIsEchoedShortAndWithoutControlCharacters) {
    struct Case {
        std::string input;
        std::string echoed;
    };
    // The first input is built with length 14 so its NUL byte is kept; the NUL, BEL, ESC, tab and
    // DEL bytes are dropped from the echo.
    const Case cases[] = {
        {std::string("bo\0g\x07us\x1b[1m\tx\x7f", 14), "bogus[1mx"},
        {"frob " + std::string(1 << 20, 'x'), "frob " + std::string(195, 'x')},
        {std::string(199, 'y') + "\x01z", std::string(199, 'y')},
    };
    for (const Case& c : cases) {
        const Transcript t = run_engine_with(c.input + "\nisready\n");
        EXPECT_EQ(replies(t), (std::vector<std::string>{"Unknown command: '" + c.echoed + "'", "readyok"}));
        EXPECT_EQ(t.status, 0);
    }
}

// The table is not checked line by line, only that it is followed by the empty line and "readyok".
TEST(Dialogue, EvalPrintsItsTableAndTheDialogueGoesOn) {
    const Transcript t = run_engine_with("eval\nisready\n");
    const auto lines = replies(t);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "readyok");
    EXPECT_EQ(lines[lines.size() - 2], "");  // the table ends in a line end, the reply adds one
    EXPECT_EQ(t.status, 0);
}

}  // namespace
