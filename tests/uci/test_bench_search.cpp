// "bench" as a search: its report, its repeatable node count with one
// thread, several threads, and a search left running before it.
#include <gtest/gtest.h>

#include <algorithm>

#include "script.h"
#include "search_output.h"
#include "support/test_support.h"

namespace {

// The FEN of each "Position: i/n FEN" header, in order.
std::vector<std::string> searched_fens(const Transcript& t) {
    std::vector<std::string> fens;
    for (const std::string& line : lines_starting(t.err_lines(), "Position: "))
        fens.push_back(line.substr(line.find(' ', 11) + 1));
    return fens;
}

std::string nodes_line(const Transcript& t) {
    const auto found = lines_starting(t.err_lines(), "Nodes searched  :");
    return found.size() == 1 ? found[0] : "";
}

// The report: 37 headers, the three totals aligned, every search sound.
void check_bench(const Transcript& t) {
    const std::vector<std::string> fens = searched_fens(t);
    ASSERT_EQ(fens.size(), 37u) << t.err;
    check_searches(replies(t), fens);
    const auto errors = t.err_lines();
    ASSERT_GE(errors.size(), 7u);
    const std::vector<std::string> tail(errors.end() - 7, errors.end());
    EXPECT_EQ(tail[0], "");
    EXPECT_EQ(tail[1], "===========================");
    EXPECT_TRUE(tail[2].rfind("Total time (ms) :", 0) == 0 && tail[2].size() == 27) << tail[2];
    EXPECT_TRUE(tail[3].rfind("Nodes searched  :", 0) == 0 && tail[3].size() == 27) << tail[3];
    EXPECT_TRUE(tail[4].rfind("Nodes/second    :", 0) == 0 && tail[4].size() == 27) << tail[4];
    EXPECT_EQ(tail[5], "---------------------------");
    EXPECT_EQ(tail[6], "");
    EXPECT_EQ(t.status, 0);
}

// One thread searches the same trees every time: the node total is the
// engine's signature.
TEST(BenchSearch, OneThreadRepeatsItsNodeCount) {
    const std::string line = sanitized() ? "bench 16 1 6\n" : "bench 16 1 8\n";
    const Transcript first = run_engine_with(line);
    const Transcript second = run_engine_with(line);
    check_bench(first);
    EXPECT_NE(nodes_line(first), "");
    EXPECT_EQ(nodes_line(first), nodes_line(second));
}

TEST(BenchSearch, DefaultsSearchAllPositionsToDepthThirteen) {
    if (sanitized())
        GTEST_SKIP() << "the full benchmark is run by the optimised build only";
    const Transcript t = run_engine_with("bench\n");
    check_bench(t);
    const auto depths = lines_starting(replies(t), "info multipv 1 depth 13 ");
    EXPECT_GE(depths.size(), 30u);  // a few end early: a mate found, one legal move
    RecordProperty("bench_nodes", nodes_line(t));
}

TEST(BenchSearch, FourThreadsRunClean) {
    const Transcript t = run_engine_with(sanitized() ? "bench 16 4 5\n" : "bench 16 4 6\n");
    check_bench(t);
    EXPECT_NE(t.out.find("info string Thread(s) used 4"), std::string::npos);
}

// The running search ends first, with its own "bestmove", then the
// benchmark sets its options and runs (the end of input, read as "quit",
// comes after it: the benchmark holds the command loop).
TEST(BenchSearch, EndsAnInfiniteSearchFirst) {
    const Transcript t = run_script({{"go infinite", "", 200}, {"bench 16 1 4"}});
    const auto lines = replies(t);
    const size_t first_best = size_t(std::find_if(lines.begin(), lines.end(),
                                                  [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }) -
                                     lines.begin());
    const size_t notice = size_t(std::find(lines.begin(), lines.end(), "info string Thread(s) used 1") - lines.begin());
    EXPECT_LT(first_best, notice);
    std::vector<std::string> fens = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"};
    const std::vector<std::string> benched = searched_fens(t);
    fens.insert(fens.end(), benched.begin(), benched.end());
    ASSERT_EQ(fens.size(), 38u);
    check_searches(lines, fens);
    EXPECT_EQ(t.status, 0);
}

}  // namespace
