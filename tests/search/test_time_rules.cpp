// The iteration rules of the time manager. Under "Nodes Time" the elapsed
// time is the node count, so each rule is met at an exact count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/notation.h"
#include "search/iterate.h"
#include "search/search_settings.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "search_fixture.h"

namespace {

// The moves of the principal variation every case uses.
const char* const LINE[3] = {"e2e4", "e7e5", "g1f3"};

// The main thread as an iteration at the start position leaves it: two
// root moves (or one), the first with LINE as its line, and the given
// count as the elapsed time.
struct RulesAtStart {
    MainSearchThread& main;
    std::vector<Move> line;

    explicit RulesAtStart(size_t root_move_count = 2) : main((init_search_engine(), *main_thread())) {
        main.root_position = search_position(START_FEN);
        Position& pos = main.root_position;
        PositionState states[3];
        for (int i = 0; i < 3; ++i) {
            line.push_back(uci_to_move(LINE[i], pos));
            pos.make_move(line.back(), states[i]);
        }
        for (int i = 0; i < 3; ++i)
            pos.unmake_move();
        main.root_moves.clear();
        main.root_moves.emplace_back(line[0]);
        main.root_moves[0].pv = line;
        if (root_move_count > 1)
            main.root_moves.emplace_back(uci_to_move("d2d4", pos));
        search_settings = SearchSettings();
        search_settings.nodes_time = 1;
        pv_line_count = 1;
        main.time_budget = TimeBudget();
        main.time_budget.optimum_ms = 1000;
        main.best_move_changes = 0.0;
        main.failed_low_at_root = false;
        main.previous_score = 0;
        main.predicted_move_stop = false;
        main.predicted_line.clear();
    }
    ~RulesAtStart() {
        main.root_position.node_count = 0;
        main.root_moves.clear();
        main.time_budget = TimeBudget();
        main.predicted_line.clear();
        main.predicted_move_stop = false;
        main.previous_score = INFINITE_VALUE;
        search_settings = SearchSettings();
    }
    void set_elapsed(uint64_t nodes) { main.root_position.node_count = nodes; }
};

TEST(TimeRules, StopBetweenIterationsAtTheScaledSoftLimit) {
    // A soft limit of 1000 allots 1010; the factor is 1 after a fail low
    // with a worse score and falls to 0.35938 for a steady, better one.
    struct Case {
        size_t root_moves;
        bool failed_low;
        Value best;  // against a previous score of 0
        bool aspiration;
        double best_move_changes;
        bool predicted;  // the last search predicted LINE[0]
        uint64_t elapsed;
        bool stop, predicted_stop;
        const char* why;
    } cases[] = {
        {1, false, 0, false, 0.0, false, 0, true, false, "a single legal move is played at once"},
        {2, false, 0, false, 0.0, false, 363, true, false, "steady and no worse: 1010 x 0.35938"},
        {2, false, 0, false, 0.0, false, 362, false, false, "just below it"},
        {2, false, -1, false, 0.0, false, 758, true, false, "worse score: 1010 x 0.75"},
        {2, false, -1, false, 0.0, false, 757, false, false, "just below it"},
        {2, true, 0, false, 0.0, false, 812, true, false, "failed low: 1010 x 0.80313"},
        {2, true, 0, false, 0.0, false, 811, false, false, "just below it"},
        {2, true, -1, false, 0.0, false, 1011, true, false, "failed low and worse: the whole 1010"},
        {2, true, -1, false, 0.0, false, 1010, false, false, "not beyond it"},
        {2, false, 0, true, 0.5, false, 545, true, false, "unstable: 1515 x 0.35938"},
        {2, false, 0, true, 0.5, false, 544, false, false, "just below it"},
        {2, false, 0, false, 0.0, true, 123, true, true, "the predicted reply: 1010 x 0.12135"},
        {2, false, 0, false, 0.0, true, 122, false, false, "just below it"},
        {2, false, 0, false, 0.03, true, 123, false, false, "the prediction needs a settled best move"},
    };
    for (const Case& c : cases) {
        RulesAtStart rules(c.root_moves);
        rules.main.failed_low_at_root = c.failed_low;
        rules.main.best_move_changes = c.best_move_changes;
        rules.set_elapsed(c.elapsed);
        const Move predicted = c.predicted ? rules.line[0] : NO_MOVE;
        EXPECT_EQ(stop_after_iteration(rules.main, c.aspiration, c.best, predicted), c.stop) << c.why;
        EXPECT_EQ(rules.main.predicted_move_stop, c.predicted_stop) << c.why;
        EXPECT_EQ(rules.main.time_budget.unstable_factor, c.aspiration ? 1.0 + c.best_move_changes : 1.0) << c.why;
    }
}

TEST(TimeRules, PredictedLineCarriesTheReplyToTheNextSearch) {
    RulesAtStart rules;
    rules.set_elapsed(0);
    ASSERT_FALSE(stop_after_iteration(rules.main, false, 0, NO_MOVE));
    const PredictedLine& line = rules.main.predicted_line;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line.moves[i], rules.line[i]);
    EXPECT_EQ(line.stable_count, 0);
    ASSERT_FALSE(stop_after_iteration(rules.main, false, 0, NO_MOVE));
    EXPECT_EQ(line.stable_count, 1) << "the same third move again";

    // the next search, after the two predicted moves, expects the third
    Position& pos = rules.main.root_position;
    PositionState states[2];
    pos.make_move(rules.line[0], states[0]);
    pos.make_move(rules.line[1], states[1]);
    EXPECT_EQ(line.key, pos.position_key());
    EXPECT_EQ(begin_time_rules(rules.main), rules.line[2]);
    EXPECT_EQ(line.key, 0u) << "the line is used once";
    pos.unmake_move();
    pos.unmake_move();

    // any other position predicts nothing
    rules.main.predicted_line.moves[2] = rules.line[2];
    rules.main.predicted_line.key = 1;
    rules.main.best_move_changes = 0.5;
    rules.main.predicted_move_stop = true;
    EXPECT_EQ(begin_time_rules(rules.main), NO_MOVE);
    EXPECT_EQ(rules.main.best_move_changes, 0.0);
    EXPECT_FALSE(rules.main.predicted_move_stop);
}

TEST(TimeRules, OnlyAStableLineThatDidNotStopTheSearchIsKept) {
    struct Case {
        uint8_t stable_count;
        bool predicted_stop;
        bool kept;
    } cases[] = {
        {6, false, true},
        {5, false, false},
        {6, true, false},
        {0, true, false},
    };
    for (const Case& c : cases) {
        RulesAtStart rules;
        rules.main.predicted_line.key = 1;
        rules.main.predicted_line.stable_count = c.stable_count;
        rules.main.predicted_move_stop = c.predicted_stop;
        end_time_rules(rules.main);
        EXPECT_EQ(rules.main.predicted_line.key != 0, c.kept) << int(c.stable_count) << " " << c.predicted_stop;
    }
}

// The poll stops the search its margin below the hard limit; under "Nodes
// Time" the margin counts in nodes like the limit, n for a millisecond.
TEST(TimeRules, PollStopsItsMarginBelowTheHardLimitInTheLimitsUnit) {
    struct Case {
        int nodes_time;
        int64_t maximum;
        uint64_t elapsed;
        bool stop;
    } cases[] = {
        {1, 100, 90, false},          {1, 100, 91, true},
        {1000, 100000, 90999, false}, {1000, 100000, 91000, true},
        {10000, 1000000, 909999, false}, {10000, 1000000, 910000, true},
    };
    for (const Case& c : cases) {
        RulesAtStart rules;
        search_limits = SearchLimits();
        search_settings.nodes_time = c.nodes_time;
        rules.main.time_managed = true;
        rules.main.time_budget.maximum_ms = c.maximum;
        rules.set_elapsed(c.elapsed);
        stop_requested = false;
        poll_limits();
        EXPECT_EQ(stop_requested.load(), c.stop) << c.nodes_time << ": " << c.elapsed << " of " << c.maximum;
        stop_requested = false;
        rules.main.time_managed = false;
    }
}

}  // namespace
