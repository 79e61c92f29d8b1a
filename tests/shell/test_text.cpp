/*
 * Checks the trimming, blank and timestamp helpers from shell/text.h. Each test runs table cases
 * against the expected text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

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

// Carriage return, form feed and vertical tab count as not blank, although trim removes them.
TEST(TextHelpers, BlankMeansOnlyBlanksTabsAndNewlines) {
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {" \t\n ", true}, {" \r ", false}, {"\f", false}, {"\v", false}, {" a ", false},
    };
    for (const auto& [text, blank] : cases)
        EXPECT_EQ(is_blank(text), blank) << '"' << text << '"';
}

TEST(TextHelpers, TimestampHasUnpaddedMilliseconds) {
    // TZ is set to UTC so that the local time printed matches the moment timegm builds.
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
    for (const auto& [millis, text] : cases)
        EXPECT_EQ(format_log_timestamp(seconds * 1000000000 + millis * 1000000 + 123456), text);
}

}  // namespace
