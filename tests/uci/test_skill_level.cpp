// "Skill Level" in whole-program runs: legal moves in time at low levels,
// four lines or more below 32, and an untouched search at 32.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "board/notation.h"
#include "engine_process.h"
#include "support/test_support.h"

namespace {

// This returns the word after the first match of word, or "" when word is absent or comes last.
// For "bestmove e2e4 ponder e7e5", "ponder" gives "e7e5".
std::string word_after(const std::string& line, const std::string& word) {
    std::istringstream words(line);
    for (std::string w; words >> w;)
        if (w == word && words >> w)
            return w;
    return "";
}

// The lines of one search, up to and including "bestmove".
std::vector<std::string> search(EngineProcess& engine, const std::vector<std::string>& commands) {
    // All commands are sent before the wait. The failure message names the last command, usually
    // the "go".
    for (const std::string& command : commands)
        engine.send(command);
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.await("bestmove", lines)) << commands.back();
    return lines;
}

TEST(SkillLevelRun, LowLevelsPlayLegalMovesInTime) {
    const char* fens[] = {
        START_FEN,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "7k/8/8/8/8/8/1q6/K7 w - - 0 1",      // one legal move
        "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1",    // in check, three moves: fewer than four lines
    };
    // The engine writes its stderr.txt here, which must stay empty once the engine has quit.
    const TempDir dir;
    {
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        EXPECT_TRUE(engine.ready());
        // One process plays all twelve searches, so the level is set again before each of them.
        for (int level : {0, 9, 20}) {
            for (const char* fen : fens) {
                // the clock of a fast game: the answer comes well inside the wait
                const std::vector<std::string> lines =
                    search(engine, {"setoption name Skill Level value " + std::to_string(level),
                                    std::string("position fen ") + fen, "go wtime 2000 btime 2000"});
                ASSERT_FALSE(lines.empty());
                Position pos = load(fen);
                // uci_to_move yields NO_MOVE for a move that is not legal in pos, so this checks
                // that bestmove is legal.
                const Move best = uci_to_move(word_after(lines.back(), "bestmove"), pos);
                EXPECT_NE(best, NO_MOVE) << level << " " << fen << ": " << lines.back();
                const std::string ponder = word_after(lines.back(), "ponder");
                // Without a legal bestmove there is no position to check a ponder move in, and
                // without a ponder move there is nothing to check.
                if (best == NO_MOVE || ponder.empty())
                    continue;
                PositionState st;
                // The ponder move must be legal in the position after bestmove, so bestmove is
                // played first.
                pos.play_uci_move(word_after(lines.back(), "bestmove"), st);
                EXPECT_NE(uci_to_move(ponder, pos), NO_MOVE) << level << " " << fen << ": " << lines.back();
            }
        }
        EXPECT_EQ(engine.quit(), 0);
    }
    EXPECT_EQ(read_file(dir / "stderr.txt"), "");
}

TEST(SkillLevelRun, BelowFullStrengthSearchesFourLinesAndPlaysOne) {
    struct Case {
        int level;
        int multi_pv;
        int lines;       // per iteration
        int pick_depth;  // the pick is made after this iteration (level + 1, or the last)
    };
    // pick_depth is level + 1 capped at the searched depth 4: level 0 picks after depth 1 and
    // level 2 after depth 3, while levels 10 and 31 pick after depth 4. The number of lines is the
    // larger of 4 and MultiPV, so MultiPV 6 gives 6.
    const Case cases[] = {{31, 1, 4, 4}, {10, 1, 4, 4}, {10, 6, 6, 4}, {0, 1, 4, 1}, {2, 1, 4, 3}};
    const TempDir dir;
    for (const Case& c : cases) {
        // A fresh engine per case keeps one case's options out of the next.
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        EXPECT_TRUE(engine.ready());
        const std::vector<std::string> lines =
            search(engine, {"setoption name Skill Level value " + std::to_string(c.level),
                            "setoption name MultiPV value " + std::to_string(c.multi_pv), "position startpos",
                            "go depth 4"});
        std::map<int, int> lines_per_depth;
        std::set<std::string> candidates;  // first moves of the lines the pick saw
        for (const std::string& line : lines) {
            if (line.rfind("info multipv ", 0) != 0)
                continue;
            const int depth = std::stoi(word_after(line, "depth"));
            const int line_number = std::stoi(word_after(line, "multipv"));
            // The highest multipv number seen at a depth is the count of lines in that iteration.
            lines_per_depth[depth] = std::max(lines_per_depth[depth], line_number);
            if (depth == c.pick_depth)
                candidates.insert(word_after(line, "pv"));
        }
        EXPECT_EQ(lines_per_depth, (std::map<int, int>{{1, c.lines}, {2, c.lines}, {3, c.lines}, {4, c.lines}}))
            << c.level;
        // As many distinct first moves as lines shows that each line of the picking iteration
        // began with a different move.
        EXPECT_EQ(candidates.size(), size_t(c.lines)) << c.level;
        EXPECT_TRUE(candidates.count(word_after(lines.back(), "bestmove"))) << c.level << ": " << lines.back();
        EXPECT_EQ(engine.quit(), 0);
    }
}

// The search's lines without what the speed of the machine decides.
std::vector<std::string> without_times(const std::vector<std::string>& lines) {
    // Each of "time", "nps" and "hashfull" is dropped together with the value after it, which the
    // extra read consumes. The other words are rejoined with single spaces.
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string text;
        for (std::string w; words >> w;) {
            if (w == "time" || w == "nps" || w == "hashfull")
                words >> w;
            else
                text += (text.empty() ? "" : " ") + w;
        }
        kept.push_back(text);
    }
    return kept;
}

TEST(SkillLevelRun, FullStrengthLeavesTheSearchUntouched) {
    const TempDir dir;
    std::vector<std::vector<std::string>> runs;
    // The first run uses the defaults. The second drops to level 0 and returns to 32, which must
    // restore the full-strength search.
    for (const char* level_lines : {"", "setoption name Skill Level value 0\nsetoption name Skill Level value 32"}) {
        EngineProcess engine(dir.path());
        ASSERT_TRUE(engine.started());
        EXPECT_TRUE(engine.ready());
        std::vector<std::string> commands;
        std::istringstream given(level_lines);
        for (std::string line; std::getline(given, line);)
            commands.push_back(line);
        commands.push_back("position startpos");
        commands.push_back("go depth 6");
        runs.push_back(without_times(search(engine, commands)));
        EXPECT_EQ(engine.quit(), 0);
    }
    // Equal lines, times aside, mean the same search: same depths, scores, nodes and moves.
    EXPECT_EQ(runs[0], runs[1]);
    // At 32 the search shows a single line, with no second principal variation.
    for (const std::string& line : runs[1])
        EXPECT_EQ(line.find("multipv 2"), std::string::npos) << line;
}

}  // namespace
