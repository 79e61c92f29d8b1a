// Commands of the UCI loop run line by line inside the test program.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "shell/benchmark.h"
#include "shell/uci.h"
#include "shell_setup.h"
#include "support/temp_dir.h"

namespace {

// The key expected for the start position. It is checked both in the text that "keys" prints and
// at the root of a copied chain of states.
constexpr Key START_KEY = 0x463B96181691FC9CULL;

struct UciCommandsTest : ::testing::Test {
    static void SetUpTestSuite() { prepare_engine(); }
    // Resets the game to the start position with a fresh history, so the next test begins from the
    // same state.
    void TearDown() override {
        execute_uci_line("position startpos");
        position_history.reset();
    }
};

TEST_F(UciCommandsTest, KeysLeaveTheConsoleFlagsAsTheyWere) {
    // Octal output and a '*' fill are set first, so the test can see whether "keys" restores the
    // stream's flags and fill after printing a hex key.
    std::cout << std::oct << std::setfill('*');
    const std::ios::fmtflags flags = std::cout.flags();
    testing::internal::CaptureStdout();
    execute_uci_line("position startpos");
    execute_uci_line("keys");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.fill(), '*');
    std::cout << std::dec << std::setfill(' ');
    EXPECT_NE(out.find("\nPosi key: 463B96181691FC9C\n"), std::string::npos) << out;
}

TEST_F(UciCommandsTest, ACopiedChainSurvivesTheNextPosition) {
    // The knights go out and come back, so the fourth state repeats the start position.
    execute_uci_line("position startpos moves g1f3 g8f6 f3g1 f6g8");
    const Position root = game_position;  // what a search copies
    const PositionStateQueuePtr held = std::move(position_history);  // what "go" hands over
    execute_uci_line("position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    execute_uci_line("flip");

    const PositionState* st = root.state();
    int records = 0;
    // The loop walks back from the copied root to the first state, counting one record for each of
    // the four moves.
    for (; st->previous_state; st = st->previous_state)
        ++records;
    EXPECT_EQ(records, 4);
    EXPECT_EQ(st->position_key, START_KEY);
    // The repetition of the start position is found only because the held history still backs the
    // copy after the later position and flip commands.
    EXPECT_TRUE(root.is_draw());  // the start position came back
}

TEST_F(UciCommandsTest, BenchmarkRunsThroughFilesOfManyLines) {
    // more lines than a 16-bit index can count; stalemate, so nothing is printed per move
    const TempDir dir;
    const std::string path = dir / "many_positions.fen";
    // The file has 65537 lines, one more than 2^16.
    constexpr size_t LINES = 65537;
    {
        std::ofstream file(path);
        for (size_t i = 0; i < LINES; ++i)
            file << "k7/8/1Q6/8/8/8/8/7K b - - 0 1\n";
    }
    std::istringstream words("16 1 1 perft " + path);
    testing::internal::CaptureStderr();
    run_benchmark(words, game_position);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Position: 65537/65537 k7/"), std::string::npos);
    EXPECT_NE(err.find("Nodes searched  :         0\n"), std::string::npos);
}

}  // namespace
