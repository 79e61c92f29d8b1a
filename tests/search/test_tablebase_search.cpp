// Searches in tablebase positions with four threads: the root ranked by the
// tables, the probes inside the tree by every thread at once, the tables
// loaded on first use by whichever thread comes first, and a stop in the
// middle. The thread-sanitizer run of this program checks the sharing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board/notation.h"
#include "search/tablebase_probe.h"
#include "search_fixture.h"
#include "tablebases/tablebases.h"

namespace {

const std::string TABLES = std::string(VORLAX_TEST_DATA) + "/syzygy";

// Registering anew unloads every table, so each search loads its own.
void register_tables(const std::string& path) {
    syzygy_path = path;
    testing::internal::CaptureStdout();
    init_tablebases();
    testing::internal::GetCapturedStdout();
}

class TablebaseSearch : public testing::Test {
protected:
    void SetUp() override {
        init_search_engine();
        testing::internal::CaptureStdout();
        search_threads.set_thread_count(4);
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override {
        register_tables("<empty>");
        testing::internal::CaptureStdout();
        search_threads.set_thread_count(1);
        testing::internal::GetCapturedStdout();
    }

    // The move the search chose, with the tables registered afresh.
    Move search(Position& pos, SearchLimits limits, bool stop_early = false) {
        register_tables(TABLES);
        limits.start_ms = now_ms();
        PositionStateQueuePtr none;
        testing::internal::CaptureStdout();
        clear_search();
        search_threads.begin_search(pos, limits, none);
        if (stop_early) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            request_stop();
        }
        search_threads.wait_until_idle();
        output = testing::internal::GetCapturedStdout();
        return main_thread()->root_moves[0].pv[0];
    }

    std::string output;
};

int result_of(Position& pos) {
    ProbeStatus status;
    const int v = lookup_wdl(pos, &status);
    EXPECT_NE(status, PROBE_FAILED) << pos.to_fen();
    return v;
}

int result_after(Position& pos, Move m) {
    PositionState st;
    pos.make_move(m, st);
    const int v = -result_of(pos);
    pos.unmake_move();
    return v;
}

// Four pieces: the tables rank the root, the threads search what is kept.
TEST_F(TablebaseSearch, FourThreadsPlayAMoveThatKeepsTheResult) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1",
        "8/8/3k4/3b4/8/3K4/8/7R b - - 0 1",
        "8/8/8/8/8/2k5/3r4/KQ6 b - - 0 1",
        "8/8/8/4k3/2K5/2P5/8/8 w - - 0 1",
        "8/8/8/8/1pP5/8/8/K6k b - c3 0 1",  // en passant
    };
    SearchLimits limits;
    limits.depth = sanitized() ? 6 : 10;
    for (const char* fen : fens) {
        Position pos = search_position(fen);
        const Move best = search(pos, limits);
        ASSERT_TRUE(LegalMoveList(pos).contains(best)) << fen;
        EXPECT_TRUE(root_in_tablebase) << fen;
        EXPECT_GT(tablebase_hit_count(), 0u) << fen;
        EXPECT_EQ(result_after(pos, best), result_of(pos)) << fen << ": " << move_to_uci(best, false);
    }
}

// Five pieces, beyond the test tables: every thread probes the four-piece
// positions that captures reach, and the won capture is found.
TEST_F(TablebaseSearch, FourThreadsProbeInsideTheTree) {
    struct Case {
        const char* fen;
        const char* best;
    } cases[] = {
        {"r6k/8/8/8/8/8/1P6/R6K w - - 0 1", "a1a8"},
        {"8/8/8/8/3k4/8/2P5/K1r4Q w - - 0 1", "h1c1"},
    };
    SearchLimits limits;
    limits.depth = sanitized() ? 6 : 10;
    for (const Case& c : cases) {
        Position pos = search_position(c.fen);
        const Move best = search(pos, limits);
        EXPECT_EQ(move_to_uci(best, false), c.best) << c.fen;
        EXPECT_FALSE(root_in_tablebase) << c.fen;
        EXPECT_GT(tablebase_hit_count(), 0u) << c.fen;
        EXPECT_GE(main_thread()->root_moves[0].score, TABLEBASE_WIN - MAX_SEARCH_PLY) << c.fen;
        EXPECT_NE(output.find(" tbhits "), std::string::npos);
    }
}

TEST_F(TablebaseSearch, StopInTheMiddleOfProbingSearches) {
    const char* fens[] = {"r6k/8/8/8/8/8/1P6/R6K w - - 0 1", "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1"};
    for (int round = 0; round < (sanitized() ? 2 : 5); ++round) {
        for (const char* fen : fens) {
            Position pos = search_position(fen);
            SearchLimits limits;
            limits.infinite = true;
            const Move best = search(pos, limits, true);
            EXPECT_TRUE(LegalMoveList(pos).contains(best)) << fen;
        }
    }
}

}  // namespace
