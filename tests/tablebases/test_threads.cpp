// Search threads probe at once, and the first of them loads each table.
#include <thread>

#include "tablebase_fixture.h"
#include "tablebases/probe.h"

namespace {

TEST(Threads, ProbesRacingForTheFirstLoadAgree) {
    use_tables(test_syzygy_dir());
    std::mt19937 rng(6);
    std::vector<Position> positions;
    // For each table of up to four pieces, random positions: two per table under sanitizers, eight
    // otherwise, with the side to move alternating by i & 1.
    for (const std::string& name : table_names_in(test_syzygy_dir(), 4))
        for (int i = 0; i < (sanitized() ? 2 : 8); ++i)
            positions.push_back(random_position(name, rng, Color(i & 1), i % 4 >= 2));

    constexpr int THREADS = 4;
    // Row t belongs to thread t alone, so the threads write their results without a lock.
    std::vector<std::vector<int>> results(THREADS, std::vector<int>(positions.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // each thread has its own positions, as each search thread does
            std::vector<Position> own = positions;
            for (size_t i = 0; i < own.size(); ++i) {
                // Thread t starts 7t places along and wraps, so the threads first reach different
                // tables yet each visits every index once; with 40 positions, thread 2 starts at
                // 14.
                const size_t k = (i + t * 7) % own.size();
                ProbeStatus status = PROBE_FROM_TABLE;
                const int v = probe_wdl_table(own[k], &status);
                // A failed probe is stored as 99, so it shows in the comparison below.
                results[t][k] = status == PROBE_FAILED ? 99 : v;
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    // After the joins, each position is probed once more on this thread, and that value is what
    // every thread's result must match.
    for (size_t i = 0; i < positions.size(); ++i) {
        ProbeStatus status = PROBE_FROM_TABLE;
        const int v = probe_wdl_table(positions[i], &status);
        ASSERT_NE(status, PROBE_FAILED);
        for (int t = 0; t < THREADS; ++t)
            EXPECT_EQ(results[t][i], v) << positions[i].to_fen();
    }
}

}  // namespace
