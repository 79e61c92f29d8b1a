// Speed of the raw probe, measured on demand and never asserted:
//   tablebases_tests --gtest_also_run_disabled_tests --gtest_filter=*RawProbeSpeed*
#include <chrono>
#include <cstdio>

#include "tablebase_fixture.h"
#include "tablebases/probe.h"

namespace {

TEST(Speed, DISABLED_RawProbeSpeed) {
    use_tables(test_syzygy_dir());
    std::mt19937 rng(7);
    std::vector<Position> positions;
    for (const std::string& name : table_names_in(test_syzygy_dir(), 4))
        if (name.size() == 5)  // four pieces and the "v"
            for (int i = 0; i < 1000; ++i)
                positions.push_back(random_position(name, rng, Color(i & 1), i % 4 >= 2));
    // warm: every table mapped and its pages read once
    ProbeStatus status;
    for (Position& pos : positions)
        probe_wdl_table(pos, &status);

    int64_t sum = 0, probes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 40; ++pass)
        for (Position& pos : positions) {
            status = PROBE_FROM_TABLE;
            sum += probe_wdl_table(pos, &status);
            ++probes;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld raw probes of %zu positions in %.3f s: %.0f probes/s (checksum %lld)\n", (long long)probes,
                positions.size(), seconds, probes / seconds, (long long)sum);
}

}  // namespace
