/*
 * Checks the LOCK_OUTPUT and UNLOCK_OUTPUT stream markers, which take and release the recursive
 * mutex returned by output_mutex(). Threads that write whole lines between the markers never mix
 * their lines, and one holder may nest the lock as long as it releases it as often as it took it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/output.h"

namespace {

TEST(OutputLock, LinesOfDifferentThreadsNeverMix) {
    std::ostringstream out;
    const std::string words[] = {"alpha ", "beta ", "gamma ", "delta"};
    auto writer = [&] {
        for (int i = 0; i < 300; ++i) {
            out << LOCK_OUTPUT;
            for (const auto& w : words)
                out << w;
            out << std::endl << UNLOCK_OUTPUT;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(writer);
    for (auto& t : threads)
        t.join();
    std::istringstream in(out.str());
    int count = 0;
    for (std::string line; std::getline(in, line); ++count)
        ASSERT_EQ(line, "alpha beta gamma delta");
    // Four writers of 300 lines each make 1200 lines; a line torn by another thread fails the
    // comparison above, and a lost line shows up here.
    EXPECT_EQ(count, 1200);
}

TEST(OutputLock, IsRecursiveForItsHolder) {
    std::ostringstream out;
    out << LOCK_OUTPUT << "outer " << LOCK_OUTPUT << "inner" << UNLOCK_OUTPUT << std::endl << UNLOCK_OUTPUT;
    EXPECT_EQ(out.str(), "outer inner\n");
    // released as often as taken: another thread gets it
    std::thread other([] { std::lock_guard<std::recursive_mutex> guard(output_mutex()); });
    other.join();
}

}  // namespace
