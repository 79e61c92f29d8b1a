// Text helpers of the shell: option texts, file names, log time stamps.
#pragma once

#include <cstdint>
#include <string>

// Text helpers. White space is blank, tab, newline, vertical tab, form feed
// and carriage return; trim and trim_right work in place.
std::string& trim_right(std::string& text);
std::string& trim(std::string& text);
// Empty, or only blanks, tabs and newlines.
bool is_blank(const std::string& text);

// Local time of a system-clock instant given in nanoseconds, as
// yyyy.mm.dd-HH.MM.SS.ms with the milliseconds not zero-padded.
std::string format_log_timestamp(int64_t nanoseconds);
