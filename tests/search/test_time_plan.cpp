// The time plan at the two ends of the clock: ample clocks keep the spread
// over the coming moves, low clocks are spent but last and stay within what
// the clock can pay, and under "Nodes Time" the plan counts in nodes and its
// node budget stays within the clock range.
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
    int nodes_time = 0;
};

TimeBudget plan_for(const PlanInput& in) {
    init_search_engine();
    search_limits = SearchLimits();
    search_limits.clocks[WHITE].time = in.time;
    search_limits.clocks[WHITE].increment = in.increment;
    search_limits.movestogo = uint8_t(in.movestogo);
    search_settings = SearchSettings();
    search_settings.ponder_enabled = in.ponder;
    search_settings.nodes_time = in.nodes_time;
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

// At and above the line where the overheads take no more than a quarter of
// what the clock and the increments give over the coming moves, the plan is
// the spread as it has always been: these limits were read from it before
// the low-clock rules. The rows at the line itself pin it there.
TEST(TimePlan, AmpleClocksKeepTheSpreadOverTheComingMoves) {
    struct Case {
        int64_t time, increment;
        int movestogo;
        bool ponder;
        int64_t optimum, maximum;
    } cases[] = {
        {1000, 0, 1, true, 1162, 930},      {1000, 0, 5, true, 237, 190},
        {1000, 50, 1, true, 1162, 930},     {10000, 0, 0, true, 412, 330},
        {10000, 50, 5, true, 2726, 2181},   {60000, 0, 1, true, 74911, 59929},
        {60000, 50, 0, true, 2742, 2194},
        // at the line: 4 x (60 + 30 x 40) = 5040 over the last of 50 moves
        {5040, 0, 0, true, 192, 154},       {5040, 0, 0, false, 154, 154},
        {4650, 10, 0, true, 196, 157},      {3090, 50, 0, true, 206, 165},
        {1140, 100, 0, true, 195, 156},     {360, 120, 0, true, 168, 135},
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
        const char* why;
    } cases[] = {
        {1, 10, 0, 0, "within the reserve: the first iteration answers"},
        {28, 0, 0, 0, "within the reserve"},
        {54, 0, 0, 0, "no hard limit the poll can keep beyond the reserve"},
        {55, 0, 1, 19, "a millisecond of iterations, the least hard limit above it"},
        {100, 0, 2, 20, "the same, kept well above the reserve"},
        {200, 0, 5, 23, "a thirtieth of the clock beyond the least reserve: a low clock must last"},
        {600, 0, 19, 37, "the same, with more to spend"},
        {1000, 0, 32, 50, "the spread no longer comes to nothing"},
        {5039, 0, 166, 184, "one below the line"},
        {64, 2, 0, 0, "four increments kept as well"},
        {65, 2, 3, 19, "most of the increment, within what the clock can spend"},
        {100, 10, 0, 0, "an increment lifts the clock back: answer at once while it is high"},
        {101, 10, 10, 19, "most of the increment"},
        {200, 10, 13, 31, "a thirtieth of the clock beyond the least reserve and most of the increment"},
        {1000, 10, 40, 59, "the same at a second: the spread's hard limit stands higher"},
        {200, 50, 0, 0, "a clock below its four increments answers at once and climbs"},
        {4649, 10, 161, 179, "one below the line"},
    };
    for (const Case& c : cases) {
        const TimeBudget b = plan_for({c.time, c.increment});
        EXPECT_EQ(b.optimum_ms, c.optimum) << c.time << "+" << c.increment << ": " << c.why;
        EXPECT_EQ(b.maximum_ms, c.maximum) << c.time << "+" << c.increment << ": " << c.why;
    }
}

// Every clock from 20 ms to the line, with increments of 0, 2 and 10 ms,
// with and without pondering, without "movestogo", with one move to go and
// with a few: either the first iteration answers, or the hard limit leaves
// the clock's reserve (at least LOW_CLOCK_RESERVE_MS, and more as the clock
// and the increment grow) for a reply held up on its way. Above the line the
// spread keeps more than that by itself.
TEST(TimePlan, EveryLowClockKeepsItsReserveBeyondTheHardLimit) {
    for (int movestogo : {0, 1, 3})
        for (bool ponder : {true, false})
            for (int64_t increment : {0, 2, 10})
                for (int64_t time = 20; time <= 5040; ++time) {
                    const TimeBudget b = plan_for({time, increment, movestogo, ponder});
                    const bool first_iteration = b.maximum_ms == 0 && b.optimum_ms == 0;
                    const int64_t kept = time - b.maximum_ms;
                    if (!first_iteration && (kept < LOW_CLOCK_RESERVE_MS || b.maximum_ms <= LEAST_HARD_LIMIT_MS)) {
                        ADD_FAILURE() << time << "+" << increment << " movestogo " << movestogo << " ponder "
                                      << ponder << ": maximum " << b.maximum_ms << " keeps " << kept << " ms";
                        return;
                    }
                }
}

// Below the line (a second, and any increment to 10 ms): a clock answers
// after the first iteration exactly when what it can spend beyond its
// reserve is no hard limit the poll can keep, and otherwise the hard limit
// leaves the poll's margin above the soft one wherever the clock can spend
// it, so that the poll never cuts the iterations the soft limit allows.
TEST(TimePlan, LowClocksGetTheirIterations) {
    for (bool ponder : {true, false})
        for (int64_t increment : {0, 2, 10})
            for (int64_t time = 1; time < AMPLE_CLOCK_MS; ++time) {
                const TimeBudget b = plan_for({time, increment, 0, ponder});
                const int64_t spendable = std::max<int64_t>(time - low_clock_reserve(time, increment, 1), 0);
                const bool first_iteration = b.maximum_ms == 0 && b.optimum_ms == 0;
                if (first_iteration != (spendable <= LEAST_HARD_LIMIT_MS) ||
                    (!first_iteration &&
                     (b.optimum_ms <= 0 || b.maximum_ms > spendable ||
                      b.maximum_ms < std::min(spendable, b.optimum_ms + HARD_LIMIT_MARGIN_MS)))) {
                    ADD_FAILURE() << time << "+" << increment << " ponder " << ponder << ": optimum " << b.optimum_ms
                                  << ", maximum " << b.maximum_ms;
                    return;
                }
            }
}

// A game whose every move takes its soft limit, from a low clock and from a
// second: with an increment the clock settles well above its reserve (where
// a delay of some tens of milliseconds no longer loses on time), and
// without one it lasts through a long game and never reaches the reserve.
TEST(TimePlan, LowClocksLastAndSettleAboveTheReserve) {
    for (int64_t increment : {0, 2, 4, 10, 20})
        for (int64_t start : {30, 200, 1000}) {
            int64_t clock = start;
            for (int move = 1; move <= 300; ++move) {
                clock += increment - plan_for({clock, increment, 0, true, 30 + 2 * move}).optimum_ms;
                // settled: at least where the first iteration answers, which
                // keeps the reserve and four increments
                const int64_t floor = move < 200 || increment == 0
                                          ? std::min(start, LOW_CLOCK_RESERVE_MS)
                                          : LOW_CLOCK_RESERVE_MS + LEAST_HARD_LIMIT_MS + INCREMENTS_KEPT * increment;
                if (clock < floor) {
                    ADD_FAILURE() << start << "+" << increment << ": the clock falls to " << clock << " at move "
                                  << move;
                    return;
                }
            }
        }
}

// Every clock from 1 to 200 ms with every increment to 50 ms, with and
// without pondering and "movestogo": neither limit passes the clock less its
// reserve, and a hard limit is one the poll can keep or none (the first
// iteration answers); and a game whose every move takes its whole hard
// limit keeps a clock with an increment above the reserve and the
// increment, so it settles instead of draining to zero.
TEST(TimePlan, LowClocksNeverPassWhatTheClockCanPay) {
    for (int movestogo : {0, 1, 10})
        for (bool ponder : {true, false})
            for (int64_t increment = 0; increment <= 50; ++increment)
                for (int64_t time = 1; time <= 200; ++time) {
                    const TimeBudget b = plan_for({time, increment, movestogo, ponder});
                    const int64_t spendable = std::max<int64_t>(time - low_clock_reserve(time, increment, 1), 0);
                    const bool first_iteration = b.maximum_ms == 0 && b.optimum_ms == 0;
                    if (b.maximum_ms < 0 || b.maximum_ms > spendable || b.optimum_ms < 0 || b.optimum_ms > spendable ||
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
                        if (clock <= 0 || (move >= 100 && clock < LOW_CLOCK_RESERVE_MS + increment)) {
                            ADD_FAILURE() << time << "+" << increment << ": the clock drains to " << clock
                                          << " at move " << move;
                            return;
                        }
                    }
                }
}

// Under "Nodes Time" the plan's own times count in nodes like the clock:
// its reserves, the poll's margin, the line between a low and
// an ample clock and the overheads. So a clock of n x t nodes gets n times
// the plan of t milliseconds, up to rounding, and never more than the clock.
TEST(TimePlan, NodesTimePlansInNodesWhatItPlansInMilliseconds) {
    const int n = 1000;
    for (int movestogo : {0, 1, 10})
        for (int64_t increment : {0, 10})
            for (int64_t time : {5, 19, 20, 100, 200, 999, 1000, 5040, 10000, 60000}) {
                const TimeBudget ms = plan_for({time, increment, movestogo});
                const TimeBudget nodes = plan_for({time, increment, movestogo, true, 30, n});
                SCOPED_TRACE(std::to_string(time) + "+" + std::to_string(increment) + " movestogo " +
                             std::to_string(movestogo));
                EXPECT_NEAR(double(nodes.optimum_ms), double(ms.optimum_ms * n), 2.0 * n);
                EXPECT_NEAR(double(nodes.maximum_ms), double(ms.maximum_ms * n), 2.0 * n);
                EXPECT_LE(nodes.maximum_ms, std::max<int64_t>(time - BESTMOVE_RESERVE_MS, 0) * n);
                if (nodes.maximum_ms != 0)
                    EXPECT_GE(time * n - nodes.maximum_ms, LOW_CLOCK_RESERVE_MS * n);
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
