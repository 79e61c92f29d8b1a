// The search log: its iteration line, header and summary, the names that
// write nothing, and the lines a real search writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "board/notation.h"
#include "search/search_log.h"
#include "search/search_settings.h"
#include "search_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// Reads the whole file through its stream buffer; a file that cannot be opened gives an empty
// string, so a log that was never written compares as empty text.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The main thread's root as a search would leave it, with nodes counted as
// time, so that the elapsed time is the node count and the text is fixed.
struct LogScene {
    // Copied before the constructor body changes nodes_time, and the tests change log_file_name;
    // the destructor copies this back so later tests see the settings they started with.
    SearchSettings saved = search_settings;
    MainSearchThread& main;

    LogScene(const std::string& fen, const std::vector<std::vector<std::string>>& lines, uint64_t nodes)
        : main((init_search_engine(), *main_thread())) {
        // Makes the elapsed time equal the node count: 3723 nodes prints as 00:00:03.72 in the
        // cases below.
        search_settings.nodes_time = 1;
        main.root_position = search_position(fen);
        main.root_moves.clear();
        for (const auto& line : lines) {
            Position pos = main.root_position;
            // Sized once, before any move is played, so no state element moves while the line is
            // played through them.
            std::vector<PositionState> states(line.size());
            std::vector<Move> pv;
            for (size_t i = 0; i < line.size(); ++i) {
                // The UCI text is turned into a move on the position before that move is played,
                // which is the position it is legal in.
                pv.push_back(uci_to_move(line[i], pos));
                pos.play_uci_move(line[i], states[i]);
            }
            // Each line becomes one root move keyed by its first move, with the whole line as its
            // pv; an empty list of lines leaves the root with no moves.
            main.root_moves.emplace_back(pv[0]);
            main.root_moves.back().pv = pv;
        }
        main.root_position.node_count = nodes;
    }
    ~LogScene() {
        search_settings = saved;
        main.root_position.node_count = 0;
    }
};

// The expected strings show the score from White's side (Black's 90 prints as -0.35, and -1 as
// -0.00), node counts switching to K at 1000000 and to M at 1000000000, and the time as hours,
// minutes, seconds and hundredths.
TEST(SearchLog, IterationLineByCase) {
    const std::string start = START_FEN;
    const std::string black = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    struct Case {
        const std::string& fen;
        std::vector<std::string> pv;
        int depth;
        int score;
        uint64_t nodes;  // also the time in milliseconds
        const char* expected;
    };
    const Case cases[] = {
        {start, {"e2e4"}, 12, 90, 3723, "  12   +0.35 00:00:03.72    3723  e4 "},
        {start, {"e2e4", "e7e5", "g1f3"}, 12, 90, 1234567, "  12   +0.35 00:20:34.56   1234K  e4 e5 Nf3 "},
        {black, {"e7e5", "g1f3"}, 7, 90, 0, "   7   -0.35 00:00:00.00       0  e5 Nf3 "},
        {start, {"e2e4"}, 1, 0, 999999, "   1   +0.00 00:16:39.99  999999  e4 "},
        {start, {"e2e4"}, 1, -1, 1000000, "   1   -0.00 00:16:40.00   1000K  e4 "},
        {start, {"e2e4"}, 5, 32636, 3723000, "   5 +126.50 01:02:03.00   3723K  e4 "},
        {start, {"e2e4"}, 5, 32760, 999999999, "   5     #+3277:46:39.99 999999K  e4 "},
        {black, {"e7e5"}, 5, 32760, 1000000000, "   5     #+3277:46:40.00   1000M  e5 "},
        {black, {"e7e5"}, 5, -32761, 5, "   5     #-2 00:00:00.00       5  e5 "},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", {"e1c1", "e8e7", "d1d7"}, 3, 5000, 10, "   3  +19.38 00:00:00.01      10  O-O-O Ke7 Rd7+ "},
    };
    for (const Case& c : cases) {
        LogScene scene(c.fen, {c.pv}, c.nodes);
        // The scene leaves depth and score unset, so each case writes them before formatting.
        scene.main.root_depth = int16_t(c.depth);
        scene.main.root_moves[0].score = c.score;
        EXPECT_EQ(format_pv_line(), c.expected) << c.expected;
    }
}

// Writing SAN such as Rd7+ means playing the line out; the position key, FEN and node count must
// all be as they were afterwards.
TEST(SearchLog, IterationLineLeavesTheRootAsItWas) {
    LogScene scene(START_FEN, {{"g1f3", "d7d5", "d2d4", "g8f6"}}, 777);
    const Key key = scene.main.root_position.position_key();
    format_pv_line();
    EXPECT_EQ(scene.main.root_position.position_key(), key);
    EXPECT_EQ(scene.main.root_position.to_fen(), START_FEN);
    EXPECT_EQ(uint64_t(scene.main.root_position.node_count), 777u);  // the walk counts no nodes
}

// Three blocks are written in turn after a line already in the file, so opening the log must
// append rather than truncate; clearing the hash table fixes Hash-full at 0.
TEST(SearchLog, BlocksAreAppendedWithHeaderLinesAndSummary) {
    init_search_engine();
    hash_table.clear();
    const TempDir dir;
    const std::string path = dir / "search.log";
    {
        std::ofstream(path) << "earlier games\n";
    }
    // The header prints the limits of the side to move, so White's and Black's clocks differ to
    // show which one was taken.
    const SearchLimits saved_limits = search_limits;
    search_limits = SearchLimits();
    search_limits.clocks[WHITE] = {1000, 10};
    search_limits.clocks[BLACK] = {2000, 20};
    search_limits.movestogo = 12;
    search_limits.ponder = true;

    const std::string black = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    const std::string header_end =
        " Depth Score    Time       Nodes  PV\n"
        "-----------------------------------------------------------\n";
    std::string expected = "earlier games\n";
    {
        // an iteration, then a best move with its reply
        LogScene scene(black, {{"e7e5", "g1f3"}, {"d7d5"}}, 5000);
        search_settings.log_file_name = path;
        // The header, with RootSize taken from the root moves present at this point, is written on
        // open; the summary is written on close.
        open_search_log();
        scene.main.root_depth = 3;
        scene.main.root_moves[0].score = -20;
        write_search_log_line();
        close_search_log();
        // Speed is nodes per second: 5000 nodes over 5000 ms gives 1000; Black's -20 prints as
        // +0.08, and the Ponder Move appears because the best line has a second move.
        expected += "----------->\nRootPos  : " + black +
                    "\nRootSize : 2\nInfinite : false\nPonder   : true\nClockTime: 2000\nIncrement: 20\n"
                    "MoveTime : 0\nMovesToGo: 12\n" +
                    header_end +
                    "   3   +0.08 00:00:05.00    5000  e5 Nf3 \n"
                    "Time (ms)  : 5000\nNodes (N)  : 5000\nSpeed (N/s): 1000\nHash-full  : 0\n"
                    "Best Move  : e5\nPonder Move: Nf3\n\n";
    }
    {
        // no iteration, a best move without a known reply
        LogScene scene(START_FEN, {{"e2e4"}}, 250);
        search_settings.log_file_name = path;
        open_search_log();
        close_search_log();
        expected += "----------->\nRootPos  : " + std::string(START_FEN) +
                    "\nRootSize : 1\nInfinite : false\nPonder   : true\nClockTime: 1000\nIncrement: 10\n"
                    "MoveTime : 0\nMovesToGo: 12\n" +
                    header_end +
                    "Time (ms)  : 250\nNodes (N)  : 250\nSpeed (N/s): 1000\nHash-full  : 0\n"
                    "Best Move  : e4\n\n";
    }
    {
        // checkmated at the root, no time elapsed: the time counts as 1
        const std::string mated = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
        // No root moves, so RootSize is 0; a NO_MOVE root move added before closing prints as
        // "(none)", and a zero time is written as 1 ms, giving speed 0.
        LogScene scene(mated, {}, 0);
        search_settings.log_file_name = path;
        open_search_log();
        scene.main.root_moves.emplace_back(NO_MOVE);
        close_search_log();
        expected += "----------->\nRootPos  : " + mated +
                    "\nRootSize : 0\nInfinite : false\nPonder   : true\nClockTime: 2000\nIncrement: 20\n"
                    "MoveTime : 0\nMovesToGo: 12\n" +
                    header_end +
                    "Time (ms)  : 1\nNodes (N)  : 0\nSpeed (N/s): 0\nHash-full  : 0\n"
                    "Best Move  : (none)\n\n";
    }
    search_limits = saved_limits;
    EXPECT_EQ(file_text(path), expected);
}

// Runs inside the temporary directory, so any relative name that did create a file would show up
// in entries_of.
TEST(SearchLog, NamesThatWriteNothing) {
    const TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string names[] = {"", "   ", " \t\n", "<empty>", dir / "missing/search.log", dir.path()};
    for (const std::string& name : names) {
        LogScene scene(START_FEN, {{"e2e4"}}, 10);
        search_settings.log_file_name = name;
        open_search_log();
        write_search_log_line();
        close_search_log();
        EXPECT_TRUE(entries_of(dir.path()).empty()) << "'" << name << "'";
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// The iteration lines of the log, after the header.
std::vector<std::string> iteration_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // Checked before the push, so the summary line itself is never kept.
        if (line.rfind("Time (ms)", 0) == 0)
            inside = false;
        if (inside)
            lines.push_back(line);
        // Checked after the push, so the dashed rule itself is never kept.
        if (line.rfind("-----------------------------------------------------------", 0) == 0)
            inside = true;
    }
    return lines;
}

TEST(SearchLog, ASearchWritesOneLinePerCompletedIteration) {
    const TempDir dir;
    const std::string path = dir / "search.log";
    const std::string saved_name = log_file_name;
    log_file_name = path;
    const Position pos = search_position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");

    // Each of depths 1 to 4 completes and writes one line, the depth right-aligned in four
    // columns.
    search_to_depth(pos, 4);
    std::vector<std::string> lines = iteration_lines(file_text(path));
    ASSERT_EQ(lines.size(), 4u);
    for (int d = 1; d <= 4; ++d)
        EXPECT_EQ(lines[d - 1].substr(0, 4), "   " + std::to_string(d)) << lines[d - 1];

    // a node limit stops inside an iteration, which writes no line
    std::remove(path.c_str());
    SearchLimits limits;
    limits.nodes = sanitized() ? 3000 : 20000;
    run_search(pos, limits);
    lines = iteration_lines(file_text(path));
    // Only completed depths write a line, so the count of lines must equal completed_depth.
    const int completed = main_thread()->completed_depth;
    ASSERT_EQ(int(lines.size()), completed);
    ASSERT_GT(completed, 0);
    // Depths of 10 or more take one fewer leading space.
    EXPECT_EQ(lines.back().substr(0, 4), (completed < 10 ? "   " : "  ") + std::to_string(completed));

    log_file_name = saved_name;
}

}  // namespace
