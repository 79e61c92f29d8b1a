// "perft" and "bench": per-move lines on standard output, counts and the
// report on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "engine_process.h"
#include "support/unusable_files.h"
#include "transcript.h"

namespace {

// One position from a perft suite file, paired with the expected leaf count at the depth
// `read_suite` was asked for.
struct SuiteEntry {
    std::string fen;
    uint64_t count;  // leaf nodes at the chosen depth
};

// Entries of a perft suite file ("FEN ;D1 n ;D2 n ...") with the count at depth.
std::vector<SuiteEntry> read_suite(const std::string& name, int depth, const std::string& only_tag = "") {
    std::vector<SuiteEntry> entries;
    // Suite files are read from the `VORLAX_TEST_DATA` directory. Splitting the whole text into
    // lines keeps the loop below simple.
    std::istringstream in(read_file(std::string(VORLAX_TEST_DATA) + "/" + name));
    for (std::string line; std::getline(in, line);) {
        // An empty `only_tag` keeps every line. Otherwise, lines that do not contain the tag
        // anywhere are dropped.
        if (!only_tag.empty() && line.find(only_tag) == std::string::npos)
            continue;
        const size_t cut = line.find(';');
        // The trailing space in the search makes ";D1 " fail to match ";D10 ". Lines that have no
        // ';' or no entry for this depth are skipped.
        const size_t at = line.find(";D" + std::to_string(depth) + " ");
        if (cut == std::string::npos || at == std::string::npos)
            continue;
        std::string fen = line.substr(0, cut);
        // Trailing spaces are trimmed from the FEN before the first ';', so the FEN written to the
        // engine matches its own header line.
        while (!fen.empty() && fen.back() == ' ')
            fen.pop_back();
        // ";D" plus one digit plus a space is four characters, so the count starts at `at + 4`.
        // For "fen ;D1 20 ;D2 400" at depth 2, `stoull` gets "400" and stops at the next space.
        entries.push_back({fen, std::stoull(line.substr(at + 4))});
    }
    return entries;
}

// Returns the lines that begin with `prefix`, in their original order. `rfind(prefix, 0) == 0`
// only checks the start of each line.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// "Leaf nodes: n" for each suite entry, counted through one "bench" run.
void check_suite(const std::string& suite, const std::string& tag, const std::string& setup) {
    // If the variable is set at all, whatever its value, the depth drops to 1 to keep sanitized
    // runs short.
    const int depth = std::getenv("VORLAX_SANITIZED") ? 1 : 2;
    const std::vector<SuiteEntry> entries = read_suite(suite, depth, tag);
    ASSERT_FALSE(entries.empty());
    const TempDir dir;
    std::string file;
    // The suite FENs are written one per line. The engine runs inside `dir`, so the bare name
    // "suite.txt" resolves there.
    for (const auto& e : entries)
        file += e.fen + "\n";
    write_file(dir / "suite.txt", file);
    // The bench words are hash MB, threads, depth, mode and file, the same order
    // `SearchRunSetsTheOptionsFirst` checks with "32 2".
    const Transcript t =
        run_engine_with(setup + "bench 16 1 " + std::to_string(depth) + " perft suite.txt\n", {}, dir.path());
    const auto leaves = lines_starting(t.err_lines(), "Leaf nodes: ");
    // Each entry must produce exactly one "Leaf nodes: " line, in file order, so the counts can be
    // compared by index.
    ASSERT_EQ(leaves.size(), entries.size()) << t.err;
    uint64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(leaves[i], "Leaf nodes: " + std::to_string(entries[i].count)) << entries[i].fen;
        total += entries[i].count;
    }
    // The total is right-aligned in 10 columns after the colon. For example, 97862 has five
    // digits, so five spaces are inserted, giving the line checked in the next test.
    const std::string searched = "Nodes searched  :" + std::string(10 - std::to_string(total).size(), ' ') +
                                 std::to_string(total);
    EXPECT_NE(t.err.find(searched), std::string::npos) << t.err;
    EXPECT_EQ(t.status, 0);
}

TEST(Perft, CountsMatchTheSharedSuite) { check_suite("perft.epd", "", ""); }

TEST(Perft, CountsMatchTheChess960Suite) {
    // Only lines tagged "shredder" are used, and Chess960 castling is switched on before the bench
    // starts.
    check_suite("perft960.epd", ";shredder", "setoption name UCI_Chess960 value true\n");
}

TEST(Perft, CurrentPositionGivesOneLinePerMoveAndTheReport) {
    // "current" counts from the position just set. At depth 3 that position has 48 root moves and
    // 97862 leaves.
    const Transcript t = run_engine_with(
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\nperft 3 current\n");
    const auto moves = replies(t);
    ASSERT_EQ(moves.size(), 48u);
    uint64_t sum = 0;
    for (const auto& m : moves) {
        // the move in 7 columns, the count right-aligned in 16 filled with dots
        ASSERT_EQ(m.size(), 23u) << m;
        // For "O-O    ............2059", the last dot is at 18 and the first non-dot from column 7
        // is 19. This proves the dots run unbroken from column 7 up to the count.
        const size_t dots = m.find_last_of('.');
        ASSERT_GE(dots, 7u) << m;
        EXPECT_EQ(m.find_first_not_of('.', 7), dots + 1) << m;
        EXPECT_TRUE(fits(m.substr(dots + 1), "+")) << m;
        sum += std::stoull(m.substr(dots + 1));
    }
    // The per-move counts must add up to the same figure the report gives on standard error.
    EXPECT_EQ(sum, 97862u);
    EXPECT_NE(std::find(moves.begin(), moves.end(), "O-O    ............2059"), moves.end());
    const auto errors = t.err_lines();
    // The report layout is fixed, line by line, including its blank lines.
    ASSERT_EQ(errors.size(), 12u) << t.err;
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "---------------");
    EXPECT_EQ(errors[2], "Position:  1/1 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    EXPECT_EQ(errors[3], "");
    EXPECT_EQ(errors[4], "Leaf nodes: 97862");
    EXPECT_EQ(errors[5], "");
    EXPECT_EQ(errors[6], "===========================");
    // Time and speed vary between runs, so only their width and label are checked, not their
    // values.
    EXPECT_EQ(errors[7].size(), 27u) << errors[7];
    EXPECT_EQ(errors[7].rfind("Total time (ms) :", 0), 0u) << errors[7];
    EXPECT_EQ(errors[8], "Nodes searched  :     97862");
    EXPECT_EQ(errors[9].size(), 27u) << errors[9];
    EXPECT_EQ(errors[9].rfind("Nodes/second    :", 0), 0u) << errors[9];
    EXPECT_EQ(errors[10], "---------------------------");
    EXPECT_EQ(errors[11], "");
}

// Depths below 1 count one level; beyond the 8-bit depth field they count
// its largest depth: here every root move mates, so only depth 1 has leaves.
TEST(Perft, DepthWordsOutOfRange) {
    const std::string mates = "position fen 4krK1/3r4/4P1pP/2Q5/3BP3/n7/8/1N3Q2 w - - 0 1\n";
    struct Case {
        std::string input;
        std::vector<std::string> leaves;
        size_t positions;
    };
    // Without a depth, or with 0 or a negative depth (even the most negative 64-bit value), one
    // ply from the start position is counted: 20 leaves. On the mating position, 256 and larger
    // depths run past ply 1, where no moves remain, so they count 0.
    const Case cases[] = {
        {"perft current\n", {"Leaf nodes: 20"}, 1},
        {"perft 0 current\n", {"Leaf nodes: 20"}, 1},
        {"perft -3 current\n", {"Leaf nodes: 20"}, 1},
        {"perft -9223372036854775808 current\n", {"Leaf nodes: 20"}, 1},
        {"bench 16 1 -3 perft current\n", {"Leaf nodes: 20"}, 1},
        {"perft 2 current\n", {"Leaf nodes: 400"}, 1},
        {mates + "perft 1 current\n", {"Leaf nodes: 2"}, 1},
        {mates + "perft 256 current\n", {"Leaf nodes: 0"}, 1},
        {mates + "perft 99999999999999999999 current\n", {"Leaf nodes: 0"}, 1},
        {mates + "bench 16 1 512 perft current\n", {"Leaf nodes: 0"}, 1},
    };
    for (const Case& c : cases) {
        const Transcript t = run_engine_with(c.input);
        const auto errors = t.err_lines();
        // Each case is a single position, so exactly one "Position: " header is expected.
        EXPECT_EQ(lines_starting(errors, "Position: ").size(), c.positions) << c.input;
        EXPECT_EQ(lines_starting(errors, "Leaf nodes: "), c.leaves) << c.input;
        EXPECT_EQ(t.status, 0) << c.input;
    }
}

TEST(Perft, WithoutSourceCountsTheBuiltInPositions) {
    const Transcript t = run_engine_with("perft\n");
    const auto errors = t.err_lines();
    // With no file and no "current", 37 built-in positions are counted. The first gives 20 leaves,
    // as the start position does.
    EXPECT_EQ(lines_starting(errors, "Position: ").size(), 37u);
    EXPECT_EQ(lines_starting(errors, "Position: ")[36],
              "Position: 37/37 8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124");
    EXPECT_EQ(lines_starting(errors, "Leaf nodes: ")[0], "Leaf nodes: 20");
    // perft changes no option: no thread or hash notice
    EXPECT_EQ(lines_starting(replies(t), "info string").size(), 0u);
    EXPECT_EQ(t.status, 0);
}

TEST(Bench, ReadsOnlyTheFilledLinesOfAPositionFile) {
    const TempDir dir;
    // The file has CRLF endings, blank lines and whitespace-only lines. Only three lines hold
    // text, so the header reads "/3" even though one of them is not a FEN.
    write_file(dir / "positions.txt",
               "\r\n4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\r\n   \r\n\t\r\n"
               "8/8/8/8/8/8/8/K1k5 b - - 0 1\r\nnot a fen\r\n\r\n");
    const Transcript t = run_engine_with("bench 16 1 1 perft positions.txt\n", {}, dir.path());
    const auto errors = t.err_lines();
    const auto headers = lines_starting(errors, "Position: ");
    ASSERT_EQ(headers.size(), 3u) << t.err;
    EXPECT_EQ(headers[0], "Position:  1/3 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(headers[1], "Position:  2/3 8/8/8/8/8/8/8/K1k5 b - - 0 1");
    EXPECT_EQ(headers[2], "Position:  3/3 not a fen");
    // The invalid line is numbered but gives an ERROR line instead of a leaf count. The total is
    // therefore 6 + 3 = 9, right-aligned in the report.
    EXPECT_EQ(lines_starting(errors, "Leaf nodes: "), (std::vector<std::string>{"Leaf nodes: 6", "Leaf nodes: 3"}));
    EXPECT_EQ(lines_starting(errors, "ERROR: "), std::vector<std::string>{"ERROR: invalid FEN, position skipped"});
    EXPECT_NE(t.err.find("Nodes searched  :         9\n"), std::string::npos);
}

TEST(Bench, MissingFileGivesExactlyTheErrorLine) {
    // `isready` after the failing command shows that the engine keeps reading input. Standard
    // error must hold only the single error line.
    const Transcript t = run_engine_with("bench 16 1 1 depth /no/such/file.fen\nisready\n");
    EXPECT_EQ(t.err, "ERROR: unable to open file ... '/no/such/file.fen'\n");
    EXPECT_EQ(replies(t), std::vector<std::string>{"readyok"});  // no option was changed
}

// A name under which no file can be read ends the command as a missing file
// does, with the same line and nothing else; a device is not read as empty.
TEST(Bench, AnUnreadableFileGivesExactlyTheErrorLine) {
    const char* const kinds[] = {"directory", "loop of links", "dangling link", "device"};
    for (const char* kind : kinds) {
        for (const char* command : {"bench 16 1 1 depth ", "perft 3 "}) {
            const TempDir dir;
            // `/dev/null` stands for the device case. The other kinds are built by `make_unusable`
            // inside the temporary directory, and an empty name means it could not build them.
            const std::string name = kind == std::string("device") ? "/dev/null" : make_unusable(dir, "d", kind);
            ASSERT_FALSE(name.empty()) << kind;
            const Transcript t = run_engine_with(command + name + "\nisready\n", {}, dir.path());
            EXPECT_EQ(t.err, "ERROR: unable to open file ... '" + name + "'\n") << kind << ", " << command;
            EXPECT_EQ(replies(t), std::vector<std::string>{"readyok"}) << kind << ", " << command;
        }
    }
}

// A pipe that nothing writes to holds no positions: the command is not left
// waiting for a writer, and the next one is read.
TEST(Bench, APipeWithoutAWriterReadsAsEmpty) {
    // Each command names the relative pipe "p", which is created fresh in its own directory for
    // each run.
    for (const char* command : {"bench 16 1 1 depth p", "perft 3 p"}) {
        const TempDir dir;
        ASSERT_EQ(make_unusable(dir, "p", "pipe"), "p");
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        engine.send(command);
        // A reply to `ready()` shows the command returned instead of blocking on a pipe with no
        // writer.
        ASSERT_TRUE(engine.ready()) << command;
        EXPECT_EQ(engine.quit(), 0) << command;
        const std::string errors = engine.errors();
        EXPECT_EQ(errors.find("ERROR"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Position:"), std::string::npos) << errors;
        // With no positions read, the report still appears, with a zero node total.
        EXPECT_NE(errors.find("Nodes searched  :         0\n"), std::string::npos) << errors;
    }
}

// A writer that is still writing when the command comes is waited for: all
// it writes until it closes is read.
TEST(Bench, APipeWithAWriterGivesItsPositions) {
    const TempDir dir;
    // the test's reader lets the writer open at once and keeps what it writes
    const UnusableFile pipe(dir, "p", "pipe with a reader");
    ASSERT_EQ(pipe.name, "p");
    // Opening the write end returns at once because the helper already holds the read end.
    const int writer = ::open((dir / "p").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string first = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n";
    const std::string second = "8/8/8/8/8/8/8/K1k5 b - - 0 1\n";
    EngineProcess engine(dir.path());
    ASSERT_TRUE(engine.started());
    // The first FEN is in the pipe before the command arrives, and the second is written only
    // after it. Both are read, because reading continues until `close` ends the stream.
    EXPECT_EQ(::write(writer, first.data(), first.size()), ssize_t(first.size()));
    engine.send("perft 1 p");
    engine.send("isready");
    EXPECT_EQ(::write(writer, second.data(), second.size()), ssize_t(second.size()));
    ::close(writer);
    // "readyok" comes only after perft has read the pipe to its end and counted both positions.
    ASSERT_TRUE(engine.await("readyok"));
    EXPECT_EQ(engine.quit(), 0);
    const auto errors = Transcript::split_lines(engine.errors());
    EXPECT_EQ(lines_starting(errors, "Position: "),
              (std::vector<std::string>{"Position:  1/2 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
                                        "Position:  2/2 8/8/8/8/8/8/8/K1k5 b - - 0 1"}));
    EXPECT_EQ(lines_starting(errors, "Leaf nodes: "), (std::vector<std::string>{"Leaf nodes: 6", "Leaf nodes: 3"}));
}

TEST(Bench, SearchRunSetsTheOptionsFirst) {
    const TempDir dir;
    write_file(dir / "one.txt", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n");
    // The hash and thread notices, then the hash clearing, must appear on standard output before
    // the search reports.
    const Transcript t = run_engine_with("bench 32 2 1 depth one.txt\n", {}, dir.path());
    const auto lines = replies(t);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string Hash 32 MB");
    EXPECT_EQ(lines[1], "info string Thread(s) used 2");
    EXPECT_EQ(lines[2], "info string Hash cleared.");
    EXPECT_NE(t.err.find("Position:  1/1 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), std::string::npos);
    EXPECT_NE(t.err.find("Nodes searched  :"), std::string::npos);
    EXPECT_EQ(t.status, 0);
}

}  // namespace
