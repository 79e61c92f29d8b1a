/*
 * Holds the one recursive mutex behind the LOCK_OUTPUT and UNLOCK_OUTPUT stream markers, builds
 * the line printers on it, and gives steady-clock milliseconds.
 */
#include "base/output.h"

#include <chrono>
#include <iostream>

std::recursive_mutex& output_mutex() {
    // built on first use, safe when several threads arrive together
    static std::recursive_mutex mutex;
    return mutex;
}

// Being recursive, the mutex lets a thread that already holds output_mutex() still print a line;
// each LOCK_OUTPUT needs its UNLOCK_OUTPUT on the same thread.
std::ostream& set_output_lock(std::ostream& os, OutputLock lock) {
    if (lock == LOCK_OUTPUT)
        output_mutex().lock();
    else if (lock == UNLOCK_OUTPUT)
        output_mutex().unlock();
    return os;
}

// std::endl flushes before the unlock, so the whole line has left before another thread can start
// one.
void print_line(const std::string& text) { std::cout << LOCK_OUTPUT << text << std::endl << UNLOCK_OUTPUT; }

void print_info_string(const std::string& text) { print_line("info string " + text); }

int64_t now_ms() {
    using namespace std::chrono;
    // steady_clock never jumps with wall-clock changes, but its epoch is unspecified, so only
    // differences of these values mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
