// The time plan at the two ends of the clock: ample clocks keep the spread
// over the coming moves, low clocks stay within what the clock can pay, and
// the node budget of "Nodes Time" stays within the clock range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "search/search_settings.h"
#include "search/time_manager.h"
#include "search_fixture.h"

namespace {

struct PlanInput {
    int64_t time, increment;
    int movestogo = 0;
    bool ponder = true;
    int ply = 30;
};

TimeBudget plan_for(const PlanInput& in) {
    init_search_engine();
    search_limits = SearchLimits();
    search_limits.clocks[WHITE].time = in.time;
    search_limits.clocks[WHITE].increment = in.increment;
    search_limits.movestogo = uint8_t(in.movestogo);
    search_settings = SearchSettings();
    search_settings.ponder_enabled = in.ponder;
    TimeBudget budget;
    plan_time(budget, WHITE, in.ply);
    search_limits = SearchLimits();
    search_settings = SearchSettings();
    return budget;
}

TEST(TimePlan, TableOfPlans) {
    struct Case {
        int64_t wtime, winc;
        int movestogo;
        bool ponder;
        int64_t optimum, maximum;
    } cases[] = {
        // no clock, or one already out of time: nothing to pay, so no time
        // beyond the first iteration
        {0, 0, 0, true, 0, 0},
        {0, 0, 0, false, 0, 0},
        {-900, 0, 0, false, 0, 0},
        {10000, 0, 1, true, 12412, 9930},
        {10000, 0, 1, false, 9930, 9930},
        {INT64_MAX, INT64_MAX, 0, false, -1, -1},  // no overflow; just finite and positive
    };
    for (const Case& c : cases) {
        const TimeBudget budget = plan_for({c.wtime, c.winc, c.movestogo, c.ponder, 0});
        if (c.optimum < 0) {
            EXPECT_GT(budget.maximum_ms, 0);
            EXPECT_GE(budget.optimum_ms, budget.maximum_ms);
            continue;
        }
        EXPECT_EQ(budget.optimum_ms, c.optimum) << c.wtime;
        EXPECT_EQ(budget.maximum_ms, c.maximum) << c.wtime;
    }
    // movestogo beyond the horizon counts as the horizon
    EXPECT_EQ(plan_for({60000, 0, 80, true, 20}).maximum_ms, plan_for({60000, 0, 0, true, 20}).maximum_ms);
}

// From a second up the plan is the spread over the coming moves as it has
// always been: these limits were read from it before the low-clock rules.
TEST(TimePlan, AmpleClocksKeepTheSpreadOverTheComingMoves) {
    struct Case {
        int64_t time, increment;
        int movestogo;
        bool ponder;
        int64_t optimum, maximum;
    } cases[] = {
        {1000, 0, 0, true, 25, 20},         {1000, 0, 0, false, 20, 20},
        {1000, 0, 1, true, 1162, 930},      {1000, 0, 5, true, 237, 190},
        {1000, 50, 0, true, 105, 84},       {1000, 50, 1, true, 1162, 930},
        {1500, 10, 0, true, 55, 44},        {3000, 10, 0, false, 99, 99},
        {10000, 0, 0, true, 412, 330},      {10000, 50, 5, true, 2726, 2181},
        {60000, 0, 1, true, 74911, 59929},  {60000, 50, 0, true, 2742, 2194},
    };
    for (const Case& c : cases) {
        const TimeBudget b = plan_for({c.time, c.increment, c.movestogo, c.ponder});
        EXPECT_EQ(b.optimum_ms, c.optimum) << c.time << "+" << c.increment << " movestogo " << c.movestogo;
        EXPECT_EQ(b.maximum_ms, c.maximum) << c.time << "+" << c.increment << " movestogo " << c.movestogo;
    }
}

TEST(TimePlan, LowClocksAtTheirLimits) {
    struct Case {
        int64_t time, increment;
        int64_t optimum, maximum;
    } cases[] = {
        {1, 10, 0, 0},      // at or below the reserve: the first iteration answers
        {10, 10, 0, 0},     //
        {20, 0, 0, 0},      // no increment and hardly a clock: nothing to spare
        {200, 0, 0, 0},     // a share of the clock the poll could not keep
        {20, 10, 10, 10},   // the increment, within what the clock can pay
        {25, 50, 15, 15},   // the minimum thinking time, cut to the clock
        {100, 10, 12, 10},  // the increment, not the minimum thinking time
        {600, 0, 17, 14},   // a share of the clock where there is no increment
        {200, 50, 60, 48},  // the spread over the coming moves, below the increment
    };
    for (const Case& c : cases) {
        const TimeBudget b = plan_for({c.time, c.increment});
        EXPECT_EQ(b.optimum_ms, c.optimum) << c.time << "+" << c.increment;
        EXPECT_EQ(b.maximum_ms, c.maximum) << c.time << "+" << c.increment;
    }
}

// Every clock from 1 to 200 ms with every increment to 50 ms, with and
// without pondering and "movestogo": neither limit passes the clock less the
// reserve, and a hard limit is one the poll can keep or none (the first
// iteration answers); and a game whose every move takes its whole hard limit keeps a
// clock with an increment above the reserve and the increment, so it
// settles instead of draining to zero.
TEST(TimePlan, LowClocksNeverPassWhatTheClockCanPay) {
    for (int movestogo : {0, 1, 10})
        for (bool ponder : {true, false})
            for (int64_t increment = 0; increment <= 50; ++increment)
                for (int64_t time = 1; time <= 200; ++time) {
                    const TimeBudget b = plan_for({time, increment, movestogo, ponder});
                    const int64_t payable = std::max<int64_t>(time - BESTMOVE_RESERVE_MS, 0);
                    const bool first_iteration = b.maximum_ms == 0 && b.optimum_ms == 0;
                    if (b.maximum_ms < 0 || b.maximum_ms > payable || b.optimum_ms < 0 || b.optimum_ms > payable ||
                        (!first_iteration && b.maximum_ms <= HARD_LIMIT_MARGIN_MS)) {
                        ADD_FAILURE() << time << "+" << increment << " movestogo " << movestogo << " ponder "
                                      << ponder << ": optimum " << b.optimum_ms << ", maximum " << b.maximum_ms;
                        return;
                    }
                    if (increment == 0 || movestogo != 0 || time % 10 != 0)
                        continue;
                    int64_t clock = time;
                    for (int move = 1; move <= 400; ++move) {
                        clock += increment - plan_for({clock, increment, 0, ponder, 30 + 2 * move}).maximum_ms;
                        if (clock <= 0 || (move >= 100 && clock < BESTMOVE_RESERVE_MS + increment)) {
                            ADD_FAILURE() << time << "+" << increment << ": the clock drains to " << clock
                                          << " at move " << move;
                            return;
                        }
                    }
                }
}

// "go" after "go" with a huge increment under "Nodes Time": the budget
// carried from move to move stays within the clock range, so no later plan
// overflows (the sanitizer build reports it); an ordinary budget is carried
// as before.
TEST(TimePlan, NodeBudgetStaysWithinTheClockRange) {
    init_search_engine();
    MainSearchThread& main = *main_thread();
    main.time_budget = TimeBudget();
    search_settings = SearchSettings();
    search_settings.nodes_time = 10000;
    for (int round = 0; round < 1000; ++round) {
        search_limits = SearchLimits();
        search_limits.clocks[WHITE] = {1000, INT64_MAX};
        plan_time(main.time_budget, WHITE, 0);
        update_available_nodes(WHITE);
        ASSERT_LE(main.time_budget.available_nodes, CLOCK_LIMIT_MS) << round;
        ASSERT_GT(main.time_budget.maximum_ms, 0) << round;
    }

    main.time_budget = TimeBudget();
    search_settings.nodes_time = 1000;
    search_limits = SearchLimits();
    search_limits.clocks[WHITE] = {60000, 500};
    plan_time(main.time_budget, WHITE, 0);
    EXPECT_EQ(main.time_budget.available_nodes, 60000000);
    EXPECT_EQ(search_limits.clocks[WHITE].time, 60000000);
    // the nodes of the last search the pool ran, if any, are spent
    const int64_t spent = int64_t(search_threads.total_nodes());
    update_available_nodes(WHITE);
    EXPECT_EQ(main.time_budget.available_nodes, 60500000 - spent);

    main.time_budget = TimeBudget();
    search_limits = SearchLimits();
    search_settings = SearchSettings();
}

}  // namespace
