// The one-thread benchmark's node count is the engine's signature: the same
// in every build (optimised, sanitized, native or portable) and every run. A
// change that means to alter the search or the evaluation updates it here
// and says so in its commit message.
#include <gtest/gtest.h>

#include <cstdlib>

#include "transcript.h"

namespace {

constexpr uint64_t BENCH_DEPTH_7_NODES = 195361;

uint64_t bench_nodes(const Transcript& t) {
    for (const std::string& line : t.err_lines())
        if (line.rfind("Nodes searched  :", 0) == 0)
            return std::strtoull(line.c_str() + 17, nullptr, 10);
    return 0;
}

TEST(Signature, OneThreadBenchNodeCount) {
    const Transcript t = run_engine_with("", {"bench", "16", "1", "7"});
    EXPECT_EQ(bench_nodes(t), BENCH_DEPTH_7_NODES);
    EXPECT_EQ(t.status, 0);
}

}  // namespace
