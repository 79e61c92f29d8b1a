// The limits of one search, filled from the words of "go" (or by the
// benchmark) and copied into search_limits when the search starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/types.h"

struct SideClock {
    int64_t time = 0;       // milliseconds left
    int64_t increment = 0;  // milliseconds added per move
    bool given = false;     // "go" named the time left: a clock, beside any other limit
};

// "ponder" is cleared by the protocol thread while the search reads it.
struct PonderFlag {
    std::atomic<bool> value{false};

    PonderFlag() = default;
    PonderFlag(const PonderFlag& other) : value(other.value.load()) {}
    PonderFlag& operator=(const PonderFlag& other) {
        value = other.value.load();
        return *this;
    }
    PonderFlag& operator=(bool v) {
        value = v;
        return *this;
    }
    operator bool() const { return value.load(); }
};

struct SearchLimits {
    SideClock clocks[2];  // by Color
    int64_t movetime = 0;
    uint8_t movestogo = 0;
    uint8_t depth = 0;
    uint64_t nodes = 0;
    uint8_t mate = 0;
    bool infinite = false;
    PonderFlag ponder;  // cleared by "ponderhit" during the search
    std::vector<Move> searchmoves;  // empty: every legal move
    int64_t start_ms = 0;           // steady clock when "go" was read
};

// Limits of the current search; all zero until the first one starts.
extern SearchLimits search_limits;
