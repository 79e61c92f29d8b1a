// Leaf counts of the legal move tree, the standard test of move generation
// and of making and unmaking moves.
#pragma once

#include <cstdint>

#include "board/position.h"

// Prints one line per root move (SAN, then its count) under the output lock
// and returns the total; the position is unchanged afterwards.
uint64_t perft_divide(Position& pos, int16_t depth);

// The leaf count below the position, without printing; depth 2 or more.
uint64_t perft_count(Position& pos, int16_t depth);
