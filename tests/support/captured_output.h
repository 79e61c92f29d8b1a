// What the engine prints on standard output while an action runs. The
// stream buffer is swapped under the output lock, which every protocol line
// is printed under, so searching threads may print meanwhile.
#pragma once

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "base/output.h"

template <typename F>
std::string captured_output(F action) {
    std::ostringstream text;
    std::streambuf* saved;
    {
        std::lock_guard<std::recursive_mutex> lock(output_mutex());
        saved = std::cout.rdbuf(text.rdbuf());
    }
    action();
    std::lock_guard<std::recursive_mutex> lock(output_mutex());
    std::cout.rdbuf(saved);
    return text.str();
}
