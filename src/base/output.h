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

// One whole line on standard output under the lock, flushed.
void print_line(const std::string& text);

// "info string " + text as one such line: the one shape of every notice.
void print_info_string(const std::string& text);

// Steady-clock milliseconds; all search timing uses this clock.
int64_t now_ms();
