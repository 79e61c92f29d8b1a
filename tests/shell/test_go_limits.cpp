/*
 * Checks how read_go_limits turns the words of a UCI "go" line into a SearchLimits, using a start
 * position to judge searchmoves. Each test wraps its words in a stream and reads them against a
 * position that SetUp rebuilds from START_FEN, so no test sees another's changes. The cases cover
 * how numbers are clamped into each field, how readings beyond 64 bits saturate, and how a
 * non-number ends the line. They also cover which clocks count as given, how illegal searchmoves
 * are filtered and reported on standard error, and when the start time is stamped.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "board/notation.h"
#include "base/output.h"
#include "shell/uci.h"
#include "shell_setup.h"

namespace {

struct GoLimitsTest : ::testing::Test {
    // prepare_engine runs once for the whole suite, before any SetUp asks main_thread() for the
    // position.
    static void SetUpTestSuite() { prepare_engine(); }
    // The position is rebuilt for every test. AnEmptiedPositionHasNoSearchmoves empties it, and
    // without this the next test would read its searchmoves against an empty board.
    void SetUp() override { ASSERT_TRUE(start.set_from_fen(START_FEN, main_thread(), false, true)); }

    // Every field that the words do not name keeps its zero or false default, as the empty-line
    // case shows. The position is used only to check searchmoves.
    SearchLimits read(const std::string& words) {
        std::istringstream in(words);
        return read_go_limits(in, start);
    }
    // The position the searchmoves words are checked against. It is left in place between reads
    // within one test.
    Position start;
};

TEST_F(GoLimitsTest, NumbersFillTheirFieldsWithinTheirRanges) {
    // Saturated readings are written in terms of BIG, which is INT64_MAX. For example, 2^63 and
    // 10^20 both read as BIG, and -10^20 reads as -BIG-1.
    constexpr int64_t BIG = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* words;
        int64_t wtime, btime, winc, binc, movetime;
        unsigned movestogo, depth, mate;
        uint64_t nodes;
        bool infinite, ponder;
    };
    // The table also shows rules beyond its notes. A later word replaces an earlier one, so
    // "movestogo 0 movestogo 1" gives 1. An unknown word such as "frobnicate" is skipped, and the
    // words after it still count. A negative mate counts by its size, so -3 gives 3, and a leading
    // plus sign is accepted. A negative wtime is kept as it is, while a negative depth is clamped
    // to 255.
    const Case cases[] = {
        {"wtime -900", -900, 0, 0, 0, 0, 0, 0, 0, 0, false, false},  // out of time, not 900 ms
        {"wtime 1 btime 2 winc 3 binc 4 movetime 5", 1, 2, 3, 4, 5, 0, 0, 0, 0, false, false},
        // an increment below zero adds nothing; movestogo below 1 is none
        {"winc -3 binc -9223372036854775808", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"movestogo -1 wtime 5000", 5000, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"movestogo -9223372036854775808", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"movestogo 0 movestogo 1", 0, 0, 0, 0, 0, 1, 0, 0, 0, false, false},
        // the 8-bit fields take a larger number as their largest value
        {"depth 300", 0, 0, 0, 0, 0, 0, 255, 0, 0, false, false},
        {"depth 256 mate 256 movestogo 256", 0, 0, 0, 0, 0, 255, 255, 255, 0, false, false},
        {"depth 255 mate -255 movestogo 254", 0, 0, 0, 0, 0, 254, 255, 255, 0, false, false},
        {"movestogo 257 mate -3 depth 12", 0, 0, 0, 0, 0, 255, 12, 3, 0, false, false},
        {"mate -9223372036854775808 movestogo 9223372036854775807", 0, 0, 0, 0, 0, 255, 0, 255, 0, false, false},
        {"nodes 123456789012", 0, 0, 0, 0, 0, 0, 0, 0, 123456789012u, false, false},
        {"nodes -9223372036854775808", 0, 0, 0, 0, 0, 0, 0, 0, uint64_t(BIG), false, false},
        {"wtime -9223372036854775808 btime 9223372036854775807", -BIG - 1, BIG, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"depth -9223372036854775808", 0, 0, 0, 0, 0, 0, 255, 0, 0, false, false},
        // a number beyond 64 bits is the largest one, and the words after it count
        {"btime 7 wtime 9223372036854775808 binc 5", BIG, 7, 0, 5, 0, 0, 0, 0, 0, false, false},
        {"wtime 100000000000000000000 btime 1000", BIG, 1000, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"btime -100000000000000000000 winc 99999999999999999999999 depth 4", 0, -BIG - 1, BIG, 0, 0, 0, 4, 0, 0,
         false, false},
        {"nodes 18446744073709551616 movetime 1e3 depth 2", 0, 0, 0, 0, 0, 0, 0, 0, uint64_t(BIG), false, false},
        {"movestogo 99999999999999999999 mate +300 infinite", 0, 0, 0, 0, 0, 255, 0, 255, 0, true, false},
        // a word that is no number ends the line
        {"wtime 12abc btime 5", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"depth x movetime 5 infinite", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"movetime", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"infinite ponder", 0, 0, 0, 0, 0, 0, 0, 0, 0, true, true},
        {"frobnicate depth 3 ponder", 0, 0, 0, 0, 0, 0, 3, 0, 0, false, true},
        {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
    };
    // Each case is read on its own, from a fresh stream against the same start position.
    for (const Case& c : cases) {
        const SearchLimits l = read(c.words);
        EXPECT_EQ(l.clocks[WHITE].time, c.wtime) << c.words;
        EXPECT_EQ(l.clocks[BLACK].time, c.btime) << c.words;
        EXPECT_EQ(l.clocks[WHITE].increment, c.winc) << c.words;
        EXPECT_EQ(l.clocks[BLACK].increment, c.binc) << c.words;
        EXPECT_EQ(l.movetime, c.movetime) << c.words;
        EXPECT_EQ(l.movestogo, c.movestogo) << c.words;
        EXPECT_EQ(l.depth, c.depth) << c.words;
        EXPECT_EQ(l.mate, c.mate) << c.words;
        EXPECT_EQ(l.nodes, c.nodes) << c.words;
        EXPECT_EQ(l.infinite, c.infinite) << c.words;
        EXPECT_EQ(l.ponder, c.ponder) << c.words;
        // No line in the table names searchmoves, so the list must stay empty even after reading
        // stops early.
        EXPECT_TRUE(l.searchmoves.empty()) << c.words;
    }
}

// The timed contempt compares two clocks only when "go" names both.
TEST_F(GoLimitsTest, EachClockKnowsWhetherItWasGiven) {
    // Only wtime and btime set a clock's given flag. A btime of 0 and a wtime of -900 still count
    // as given. winc, binc and movestogo never set it.
    const struct {
        const char* words;
        bool white, black;
    } cases[] = {
        {"", false, false},
        {"wtime 60000", true, false},
        {"btime 0 winc 100 binc 100", false, true},
        {"wtime -900 btime 100000000000000000000", true, true},
        {"winc 10 binc 10 movestogo 5", false, false},
        {"btime x wtime 5", false, false},  // the line ends at x
    };
    // In the last case, reading stops at "x" before btime takes a value, so the later wtime is
    // never reached and neither clock is given.
    for (const auto& c : cases) {
        const SearchLimits l = read(c.words);
        EXPECT_EQ(l.clocks[WHITE].given, c.white) << c.words;
        EXPECT_EQ(l.clocks[BLACK].given, c.black) << c.words;
    }
}

// Each word after "searchmoves" is checked against the start position. "zz" cannot be read as a
// move, and "e7e5" is a Black move with White to move. Both are reported in the order met and
// dropped, while the legal moves keep their order. The depth named before searchmoves is still
// read.
TEST_F(GoLimitsTest, SearchmovesKeepsTheLegalMovesAndReportsTheRest) {
    testing::internal::CaptureStderr();
    const SearchLimits l = read("depth 4 searchmoves e2e4 zz d2d4 e7e5");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Illegal Move 'zz'\nERROR: Illegal Move 'e7e5'\n");
    ASSERT_EQ(l.searchmoves.size(), 2u);
    EXPECT_EQ(move_to_uci(l.searchmoves[0], false), "e2e4");
    EXPECT_EQ(move_to_uci(l.searchmoves[1], false), "d2d4");
    EXPECT_EQ(l.depth, 4);
}

// An emptied board has no legal moves, so even e2e4 is reported and nothing is kept.
TEST_F(GoLimitsTest, AnEmptiedPositionHasNoSearchmoves) {
    start.reset_to_empty();
    testing::internal::CaptureStderr();
    const SearchLimits l = read("searchmoves e2e4");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Illegal Move 'e2e4'\n");
    EXPECT_TRUE(l.searchmoves.empty());
}

// start_ms is stamped while the line is read, so it must lie between the two now_ms readings taken
// around the call.
TEST_F(GoLimitsTest, StartTimeIsTakenWhenTheLineIsRead) {
    const int64_t before = now_ms();
    const SearchLimits l = read("infinite");
    EXPECT_GE(l.start_ms, before);
    EXPECT_LE(l.start_ms, now_ms());
}

}  // namespace
