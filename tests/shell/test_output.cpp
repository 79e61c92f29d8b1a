/*
 * Tests the text helpers and the output lock. trim and trim_right change the string in place and
 * also return it. is_blank accepts a narrower set of characters than trim removes.
 * format_log_timestamp turns a count of nanoseconds into local time with unpadded milliseconds.
 * LOCK_OUTPUT and UNLOCK_OUTPUT, written into a stream, take and release the recursive
 * output_mutex, so a line written between them stays whole.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <thread>
#include <vector>

#include "base/output.h"
#include "shell/text.h"

namespace {

TEST(TextHelpers, TrimRemovesWhiteSpaceAtBothEnds) {
    struct Case {
        std::string text, trimmed, right_trimmed;
    };
    const Case cases[] = {
        {"  a b \t\r\n", "a b", "  a b"},
        {" \t\n\v\f\r", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"\rC:\\x\\y \f", "C:\\x\\y", "\rC:\\x\\y"},
    };
    for (const Case& c : cases) {
        std::string both = c.text, right = c.text;
        EXPECT_EQ(trim(both), c.trimmed);
        EXPECT_EQ(both, c.trimmed);  // in place
        EXPECT_EQ(trim_right(right), c.right_trimmed);
    }
}

TEST(TextHelpers, BlankMeansOnlyBlanksTabsAndNewlines) {
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {" \t\n ", true}, {" \r ", false}, {"\f", false}, {"\v", false}, {" a ", false},
    };
    for (const auto& [text, blank] : cases)
        EXPECT_EQ(is_blank(text), blank) << '"' << text << '"';
}

TEST(TextHelpers, BackslashesBecomeForwardSlashes) {
    std::string path = "C:\\books\\main.bin";
    EXPECT_EQ(to_forward_slashes(path), "C:/books/main.bin");
    EXPECT_EQ(path, "C:/books/main.bin");
}

TEST(TextHelpers, TimestampHasUnpaddedMilliseconds) {
    // With TZ set to UTC, local time matches the moment built by timegm. tm_mon 2 is March.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm moment{};
    moment.tm_year = 2021 - 1900;
    moment.tm_mon = 2;
    moment.tm_mday = 4;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 7;
    const int64_t seconds = int64_t(timegm(&moment));
    const std::pair<int64_t, std::string> cases[] = {
        {42, "2021.03.04-09.05.07.42"},
        {8, "2021.03.04-09.05.07.8"},
        {0, "2021.03.04-09.05.07.0"},
        {999, "2021.03.04-09.05.07.999"},
    };
    // The argument is in nanoseconds. The extra 123456 nanoseconds are dropped and not rounded, so
    // 999 ms stays 999.
    for (const auto& [millis, text] : cases)
        EXPECT_EQ(format_log_timestamp(seconds * 1000000000 + millis * 1000000 + 123456), text);
}

// 4 threads each write 300 lines, giving 1200 lines in all. The lock is held from the first word
// through endl, so each line is written whole.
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
    EXPECT_EQ(count, 1200);
}

TEST(OutputLock, IsRecursiveForItsHolder) {
    std::ostringstream out;
    // The same thread takes the lock twice. Since the mutex is recursive, the inner lock does not
    // block.
    out << LOCK_OUTPUT << "outer " << LOCK_OUTPUT << "inner" << UNLOCK_OUTPUT << std::endl << UNLOCK_OUTPUT;
    EXPECT_EQ(out.str(), "outer inner\n");
    // released as often as taken: another thread gets it
    std::thread other([] { std::lock_guard<std::recursive_mutex> guard(output_mutex()); });
    other.join();
}

}  // namespace
