/*
 * Trims white space from strings in place, tests whether a line is blank, and formats log time
 * stamps from nanosecond instants.
 */
#include "shell/text.h"

#include <ctime>

namespace {
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

std::string& trim_right(std::string& text) {
    size_t end = text.size();
    while (end > 0 && is_white_space(text[end - 1]))
        --end;
    text.erase(end);
    return text;
}

std::string& trim(std::string& text) {
    trim_right(text);
    size_t begin = 0;
    while (begin < text.size() && is_white_space(text[begin]))
        ++begin;
    text.erase(0, begin);
    return text;
}

// Checks only blank, tab and newline, a narrower set than trim uses: a line holding just "\r" is
// not blank.
bool is_blank(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            return false;
    return true;
}

std::string format_log_timestamp(int64_t nanoseconds) {
    const int64_t seconds = nanoseconds / 1000000000;
    const std::time_t whole = std::time_t(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    // With a four-digit year, the 19 characters of yyyy.mm.dd-HH.MM.SS plus the terminator fit in
    // 23.
    char text[23] = {};
    std::strftime(text, sizeof text, "%Y.%m.%d-%H.%M.%S", &local);
    // The remainder in whole milliseconds: 7,250,000 ns past the second gives "7", not "007".
    const long long millis = (nanoseconds - seconds * 1000000000) / 1000000;
    return std::string(text) + "." + std::to_string(millis);
}
