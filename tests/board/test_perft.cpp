// Perft counts against the shared suites, and the per-move lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/perft.h"
#include "support/test_support.h"

namespace {

// Full-size counts in the optimised build, small ones under the sanitizers.
uint64_t leaf_limit() { return sanitized() ? 200000 : 4000000; }

// One suite entry. notation keeps the last field that is not a depth count.
struct SuiteLine {
    std::string fen;
    std::vector<uint64_t> counts;  // counts[d - 1] for depth d
    std::string notation;          // trailing tag of the Chess960 suite
};

// Parses lines shaped like "FEN ;D1 20 ;D2 400": the FEN loses trailing spaces. Each field
// starting with D and longer than one character has the number after its first space appended, so
// counts follow file order and must list depths from 1 upward. Blank lines are skipped. A file
// that cannot be opened yields an empty list, which check_suite rejects.
std::vector<SuiteLine> read_suite(const std::string& name) {
    std::vector<SuiteLine> lines;
    std::ifstream in(std::string(VORLAX_TEST_DATA) + "/" + name);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty())
            continue;
        SuiteLine line;
        std::stringstream fields(text);
        std::string field;
        std::getline(fields, line.fen, ';');
        while (!line.fen.empty() && line.fen.back() == ' ')
            line.fen.pop_back();
        while (std::getline(fields, field, ';')) {
            if (field.size() > 1 && field[0] == 'D')
                line.counts.push_back(std::stoull(field.substr(field.find(' ') + 1)));
            else
                line.notation = field;
        }
        lines.push_back(line);
    }
    return lines;
}

// Sends std::cout into text while alive. text is declared first, so it exists before saved's
// initialiser takes its buffer. The destructor puts the old buffer back before text is destroyed,
// since members die after the destructor body.
struct CapturedOutput {
    std::ostringstream text;
    std::streambuf* saved;
    CapturedOutput() : saved(std::cout.rdbuf(text.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(saved); }
};

// Checks depth by depth and stops at the first expected count above leaf_limit, skipping that
// depth and every deeper one of the line. The FEN comparison afterwards shows perft_count leaves
// the position as it found it.
void check_suite(const std::string& name, bool chess960) {
    init_engine_tables();
    std::vector<SuiteLine> lines = read_suite(name);
    ASSERT_FALSE(lines.empty());
    for (const SuiteLine& line : lines) {
        const std::string& fen = line.fen;
        Position pos;
        ASSERT_TRUE(pos.set_from_fen(fen, nullptr, chess960, true)) << fen;
        std::string before = pos.to_fen();
        for (size_t d = 1; d <= line.counts.size(); ++d) {
            if (line.counts[d - 1] > leaf_limit())
                break;
            EXPECT_EQ(perft_count(pos, int16_t(d)), line.counts[d - 1])
                << line.fen << " depth " << d;
        }
        EXPECT_EQ(pos.to_fen(), before);
    }
}

}  // namespace

TEST(Perft, StandardSuite) { check_suite("perft.epd", false); }

TEST(Perft, Chess960Suite) { check_suite("perft960.epd", true); }

// Each divide line is the SAN padded to seven columns, then the count right-aligned in sixteen
// columns filled with dots, then a newline. That makes 7 + 16 + 1 = 24 characters for the a3 line.
TEST(Perft, DivideLinesOfTheStartPosition) {
    init_engine_tables();
    Position pos;
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    CapturedOutput out;
    EXPECT_EQ(perft_divide(pos, 1), 20u);
    std::string lines = out.text.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 20);
    EXPECT_NE(lines.find("\ne4     ...............1\n"), std::string::npos) << lines;
    // the first line is the first legal move: a2-a3
    EXPECT_EQ(lines.substr(0, 24), "a3     ...............1\n");
}

// Each depth gets its own capture so the divide lines stay off the console. The depth-3 run then
// checks two per-move subtotals, each counting the leaves below that first move.
TEST(Perft, DivideTotals) {
    init_engine_tables();
    Position pos;
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    const uint64_t totals[] = {20, 400, 8902, 197281};
    for (int depth = 1; depth <= 4; ++depth) {
        CapturedOutput out;
        EXPECT_EQ(perft_divide(pos, int16_t(depth)), totals[depth - 1]);
    }
    CapturedOutput out;
    perft_divide(pos, 3);
    EXPECT_NE(out.text.str().find("\nNf3    .............440\n"), std::string::npos) << out.text.str();
    EXPECT_NE(out.text.str().find("\ne4     .............600\n"), std::string::npos);
}

// Depths of zero or below count as depth 1, giving the 20 moves of the start position.
TEST(Perft, DepthZeroCountsLikeDepthOne) {
    init_engine_tables();
    Position pos;
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    CapturedOutput out;
    EXPECT_EQ(perft_divide(pos, 0), 20u);
    EXPECT_EQ(perft_divide(pos, -3), 20u);
}

// With no legal move the count is 0 at every depth tried, and no line is printed.
TEST(Perft, NoLegalMovePrintsNothing) {
    init_engine_tables();
    const char* fens[] = {
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                   // stalemate
    };
    for (const char* fen : fens) {
        Position pos;
        ASSERT_TRUE(pos.set_from_fen(fen, nullptr, false, true));
        CapturedOutput out;
        for (int depth = 1; depth <= 3; ++depth)
            EXPECT_EQ(perft_divide(pos, int16_t(depth)), 0u) << fen;
        EXPECT_EQ(out.text.str(), "");
    }
}

// A default-constructed Position has no side to move, and both functions count nothing for it.
TEST(Perft, EmptiedPositionCountsNothing) {
    init_engine_tables();
    Position pos;
    CapturedOutput out;
    EXPECT_EQ(perft_divide(pos, 3), 0u);
    EXPECT_EQ(perft_count(pos, 3), 0u);
    EXPECT_EQ(out.text.str(), "");
}

// std::cout is global and CapturedOutput swaps only its buffer, so the formatting set here would
// outlive the test; it is undone before out is destroyed.
TEST(Perft, StreamFormattingIsLeftAsFound) {
    init_engine_tables();
    Position pos;
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    CapturedOutput out;
    std::cout << std::hex << std::uppercase << std::setfill('0') << std::right;
    std::ios_base::fmtflags flags = std::cout.flags();
    perft_divide(pos, 2);
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.fill(), '0');
    // Printing 255 in width 4 gives 00FF, showing the hex, uppercase, fill and right settings all
    // still apply after perft_divide.
    std::cout << std::setw(4) << 255;
    std::cout << std::dec << std::nouppercase << std::setfill(' ') << std::left;
    std::string lines = out.text.str();
    EXPECT_EQ(lines.substr(lines.size() - 4), "00FF");
    // the counts themselves are decimal whatever the stream was set to
    EXPECT_NE(lines.find("\ne4     ..............20\n"), std::string::npos) << lines;
}
