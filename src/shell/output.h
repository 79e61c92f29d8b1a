// The process-wide output lock: protocol lines are written as
//   std::cout << LOCK_OUTPUT << text << std::endl << UNLOCK_OUTPUT;
// so that lines of different threads never mix. Standard error is never locked.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

enum OutputLock { LOCK_OUTPUT = 0, UNLOCK_OUTPUT = 1 };

std::ostream& set_output_lock(std::ostream& os, OutputLock lock);
inline std::ostream& operator<<(std::ostream& os, OutputLock lock) { return set_output_lock(os, lock); }

// The lock itself, for code that must hold it outside a stream expression
// (swapping the console's stream buffers, the fatal-exit flush).
std::recursive_mutex& output_mutex();

// Steady-clock milliseconds; all search timing uses this clock.
int64_t now_ms();

// Text helpers. White space is blank, tab, newline, vertical tab, form feed
// and carriage return; trim and trim_right work in place.
std::string& trim_right(std::string& text);
std::string& trim(std::string& text);
std::string& to_forward_slashes(std::string& text);
// Empty, or only blanks, tabs and newlines.
bool is_blank(const std::string& text);

// Local time of a system-clock instant given in nanoseconds, as
// yyyy.mm.dd-HH.MM.SS.ms with the milliseconds not zero-padded.
std::string format_log_timestamp(int64_t nanoseconds);
