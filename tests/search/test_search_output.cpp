// The "info" lines of the main thread's results, while a depth runs and once
// the search has ended, on root move lists as a stopped depth leaves them.
#include <gtest/gtest.h>

#include <sstream>

#include "board/notation.h"
#include "search/iterate.h"
#include "search/search_settings.h"
#include "search_fixture.h"

namespace {

constexpr Value NONE = -INFINITE_VALUE;  // no value from that depth

// One root move as a depth leaves it: its line and value now and at the
// start of the depth.
struct MoveState {
    std::vector<std::string> pv;
    Value score;
    Value previous_score;
    std::vector<std::string> previous_pv = {};
};

std::vector<Move> moves_of(const Position& root, const std::vector<std::string>& texts) {
    Position pos = root;
    std::vector<PositionState> states(texts.size());
    std::vector<Move> moves;
    for (size_t i = 0; i < texts.size(); ++i) {
        moves.push_back(uci_to_move(texts[i], pos));
        pos.play_uci_move(texts[i], states[i]);
    }
    return moves;
}

// The main thread's root, with nodes counted as time so that the text does
// not depend on the clock.
struct OutputScene {
    SearchSettings saved = search_settings;
    uint16_t saved_lines = pv_line_count;
    MainSearchThread& main;

    OutputScene(const std::vector<MoveState>& moves, int lines, int pv_index, int depth, int completed)
        : main((init_search_engine(), *main_thread())) {
        search_settings.nodes_time = 1;
        main.root_position = search_position(START_FEN);
        main.root_position.node_count = 1000;
        main.root_moves.clear();
        for (const MoveState& m : moves) {
            RootMove& rm = main.root_moves.emplace_back(NO_MOVE);
            rm.pv = moves_of(main.root_position, m.pv);
            rm.score = m.score;
            rm.previous_score = m.previous_score;
            rm.previous_pv = moves_of(main.root_position, m.previous_pv.empty() ? m.pv : m.previous_pv);
        }
        pv_line_count = uint16_t(lines);
        main.pv_index = uint16_t(pv_index);
        main.root_depth = int16_t(depth);
        main.completed_depth = int16_t(completed);
        main.selective_depth = 9;
    }
    ~OutputScene() {
        search_settings = saved;
        pv_line_count = saved_lines;
        main.root_position.node_count = 0;
        main.root_moves.clear();
    }
};

// Each line of the text as "depth score [bound] pv...", with its multipv
// number checked.
std::vector<std::string> summary(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        EXPECT_GE(w.size(), 10u) << line;
        EXPECT_EQ(w[2], std::to_string(lines.size() + 1)) << line;
        std::string s = w[4] + " " + w[8] + " " + w[9];
        size_t i = 10;
        if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound"))
            s += " " + w[i];
        while (i < w.size() && w[i] != "pv")
            ++i;
        for (++i; i < w.size(); ++i)
            s += " " + w[i];
        lines.push_back(s);
    }
    return lines;
}

std::string shown(int depth, Value v, const std::string& pv) {
    return std::to_string(depth) + " " + score_to_uci(v) + " " + pv;
}

// Once the search has ended: lines its last depth finished show that depth;
// the others, what the last completed depth found for their moves, best
// first, each move once, never a bound.
TEST(SearchOutput, FinalLinesAfterAStopShowOnlyFinishedResults) {
    const struct Case {
        const char* what;
        std::vector<MoveState> moves;
        int lines, pv_index, depth, completed;
        std::vector<std::string> expected;
    } cases[] = {
        {"stopped in the third line; a move new to the lines has nothing from the last depth",
         {{{"d2d4", "d7d5"}, 80, 60},
          {{"e2e4", "e7e5"}, 75, 90},
          {{"b1c3", "g8f6"}, 50, NONE},
          {{"g1f3", "g8f6"}, NONE, 40, {"g1f3", "d7d5", "d2d4"}},
          {{"c2c4"}, NONE, NONE}},
         3, 2, 6, 5,
         {shown(6, 80, "d2d4 d7d5"), shown(6, 75, "e2e4 e7e5"), shown(5, 40, "g1f3 d7d5 d2d4")}},
        {"stopped in the first line, the best move kept",
         {{{"e2e4", "c7c5"}, 95, 90, {"e2e4", "e7e5"}}, {{"d2d4"}, NONE, 60}, {{"g1f3"}, NONE, 40}},
         3, 0, 6, 5,
         {shown(5, 90, "e2e4 e7e5"), shown(5, 60, "d2d4"), shown(5, 40, "g1f3")}},
        {"stopped in the first line after a new best move: it leads, as it is played",
         {{{"b1c3", "g8f6"}, 120, NONE},
          {{"e2e4", "e7e5"}, 85, 90},
          {{"d2d4"}, NONE, 60},
          {{"g1f3"}, NONE, 40}},
         3, 0, 6, 5,
         {shown(6, 120, "b1c3 g8f6"), shown(5, 90, "e2e4 e7e5"), shown(5, 60, "d2d4")}},
        {"stopped in the first line after a move the last depth ranked lower took the lead unsearched",
         {{{"d2d4"}, 60, 60}, {{"e2e4", "e7e5"}, 30, 90}, {{"g1f3"}, NONE, 40}},
         2, 0, 6, 5,
         {shown(5, 60, "d2d4"), shown(5, 90, "e2e4 e7e5")}},
        {"stopped at depth 1 after the first move", {{{"e2e4"}, 20, NONE}, {{"d2d4"}, NONE, NONE}}, 2, 0, 1, 0,
         {shown(1, 20, "e2e4")}},
        {"stopped at depth 1 before any move", {{{"e2e4"}, NONE, NONE}, {{"d2d4"}, NONE, NONE}}, 2, 0, 1, 0, {}},
        // the tablebase filters leave their ranks where the last depth's
        // values go: no depth has completed, so they are no line of one
        {"stopped at depth 1 with ranks from the tablebase filters",
         {{{"e2e4"}, 20, 1000}, {{"d2d4"}, NONE, 1000}, {{"g1f3"}, NONE, 0}}, 3, 0, 1, 0,
         {shown(1, 20, "e2e4")}},
        {"stopped at depth 1 before any move, ranks from the tablebase filters",
         {{{"e2e4"}, NONE, 1000}, {{"d2d4"}, NONE, 1000}}, 2, 0, 1, 0, {}},
        {"a depth finished", {{{"e2e4"}, 20, 10}, {{"d2d4"}, 15, 25}, {{"g1f3"}, NONE, NONE}}, 2, 2, 7, 7,
         {shown(7, 20, "e2e4"), shown(7, 15, "d2d4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputScene scene(c.moves, c.lines, c.pv_index, c.depth, c.completed);
        EXPECT_EQ(summary(format_final_pv_info()), c.expected);
    }
}

// While a depth runs, the line just searched carries its bound; the later
// lines show the last completed depth's results, not what the running depth
// has left in their places.
TEST(SearchOutput, RunningLinesShowTheLastDepthForTheLinesToCome) {
    {
        OutputScene scene({{{"d2d4", "d7d5"}, 80, 60},
                           {{"b1c3"}, 50, NONE},
                           {{"e2e4", "c7c5"}, NONE, 90, {"e2e4", "e7e5"}},
                           {{"g1f3"}, NONE, 40}},
                          3, 0, 6, 5);
        EXPECT_EQ(summary(format_pv_info(-INFINITE_VALUE, INFINITE_VALUE)),
                  (std::vector<std::string>{shown(6, 80, "d2d4 d7d5"), shown(5, 90, "e2e4 e7e5"),
                                            shown(5, 40, "g1f3")}));
    }
    // a single line that failed out of its window says which way
    OutputScene scene({{{"e2e4"}, 12, 30}, {{"d2d4"}, NONE, 20}}, 1, 0, 8, 7);
    const std::string line = "8 " + score_to_uci(12);
    EXPECT_EQ(summary(format_pv_info(12, 48)), (std::vector<std::string>{line + " upperbound e2e4"}));
    EXPECT_EQ(summary(format_pv_info(-20, 12)), (std::vector<std::string>{line + " lowerbound e2e4"}));
    EXPECT_EQ(summary(format_pv_info(-20, 48)), (std::vector<std::string>{line + " e2e4"}));
}

}  // namespace
