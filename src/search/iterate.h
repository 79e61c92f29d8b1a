// The output of the iterative deepening and the hash-table operations on
// principal variations.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"
#include "board/root_move.h"

// What only a long search is worth showing waits this long into it: the
// lines of a window that failed, every line of a multi-PV depth before the
// last, and the move being searched at the root.
constexpr int64_t OUTPUT_DELAY_MS = 3000;

// Lines searched per iteration; set once per search before the threads start.
extern uint16_t pv_line_count;

// The "info" lines of the main thread's current results, one per line
// searched, separated by "\n", without a final line end.
std::string format_pv_info(Value alpha, Value beta);

// Prints format_pv_info and notes the move it shows first.
void print_pv_info(Value alpha, Value beta);

// Writes the moves of the line into the hash table along the line.
void store_pv_in_hash(const RootMove& rm, Position& pos);

// Appends the hash move of the position after pv[0] when it is legal there.
bool ponder_move_from_hash(RootMove& rm, Position& pos);
