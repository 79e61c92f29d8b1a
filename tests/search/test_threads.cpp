#include <gtest/gtest.h>

#include <future>

#include "search/search_settings.h"
#include "search_fixture.h"
#include "support/captured_output.h"

namespace {

TEST(ThreadPool, GrowsAndShrinksFromTheBackAndReportsEveryTime) {
    init_search_engine();
    EXPECT_EQ(captured_output([] { search_threads.set_thread_count(4); }), "info string Thread(s) used 4\n");
    ASSERT_EQ(search_threads.size(), 4u);
    for (uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(search_threads[i].index, i);
    SearchThread* first = &search_threads[1];
    EXPECT_EQ(captured_output([] { search_threads.set_thread_count(2); }), "info string Thread(s) used 2\n");
    ASSERT_EQ(search_threads.size(), 2u);
    EXPECT_EQ(&search_threads[1], first);  // the last ones went
    EXPECT_EQ(captured_output([] { search_threads.set_thread_count(2); }), "info string Thread(s) used 2\n");
    EXPECT_EQ(&search_threads[0], main_thread());
    captured_output([] { search_threads.set_thread_count(1); });
}

// Starts and waits many times over; a lost wake-up hangs here, which the
// timeout turns into a failure.
TEST(ThreadPool, ManyStartWaitCyclesEnd) {
    init_search_engine();
    captured_output([] { search_threads.set_thread_count(3); });
    const int cycles = sanitized() ? 200 : 1000;
    auto run = std::async(std::launch::async, [cycles] {
        Position pos = search_position("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
        for (int i = 0; i < cycles; ++i) {
            SearchLimits limits;
            limits.depth = 1;
            limits.start_ms = now_ms();
            PositionStateQueuePtr none;
            search_threads.begin_search(pos, limits, none);
            if (i % 2)
                request_stop();
            search_threads.wait_until_idle();
        }
        return true;
    });
    bool ended = false;
    captured_output([&] { ended = run.wait_for(std::chrono::seconds(120)) == std::future_status::ready; });
    ASSERT_TRUE(ended);
    captured_output([] { search_threads.set_thread_count(1); });
}

// An infinite or pondering search waits for "stop" or "ponderhit"; neither
// may be lost however early it comes.
TEST(ThreadPool, PonderhitAndStopAreNeverLost) {
    init_search_engine();
    auto run = std::async(std::launch::async, [] {
        Position pos = search_position(START_FEN);
        for (int i = 0; i < 300; ++i) {
            SearchLimits limits;
            limits.depth = 1;
            limits.ponder = i % 3 != 2;
            limits.infinite = i % 3 == 2;
            limits.start_ms = now_ms();
            PositionStateQueuePtr none;
            search_threads.begin_search(pos, limits, none);
            if (i % 3 == 2)
                request_stop();
            else
                ponder_hit();
            if (i % 3 == 1)
                ponder_hit();  // a second one after the first cleared the flag
            search_threads.wait_until_idle();
        }
        return true;
    });
    bool ended = false;
    captured_output([&] { ended = run.wait_for(std::chrono::seconds(120)) == std::future_status::ready; });
    ASSERT_TRUE(ended);
}

}  // namespace

namespace {

// What a search reads is copied when it begins, never read from the settings
// that "setoption" writes meanwhile.
TEST(SearchSettings, CopiedWhenASearchBegins) {
    init_search_engine();
    const uint8_t saved_clock = draw_clock_setting;
    const int16_t saved_lines = multi_pv;
    draw_clock_setting = 30;
    multi_pv = 3;
    EXPECT_EQ(draw_clock_plies, 100);
    Position pos = search_position(START_FEN);
    captured_output([&] { search_to_depth(pos, 1); });
    EXPECT_EQ(draw_clock_plies, 30);
    EXPECT_EQ(search_settings.multi_pv, 3);
    draw_clock_setting = saved_clock;
    multi_pv = saved_lines;
    captured_output([&] { search_to_depth(pos, 1); });
    EXPECT_EQ(draw_clock_plies, saved_clock);
}

}  // namespace
