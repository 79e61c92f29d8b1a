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

// The "info" lines of the main thread's current results while a depth runs,
// separated by "\n", without a final line end: the lines up to pv_index at
// this depth, the line at pv_index with its bound against (alpha, beta), the
// later ones with what the last completed depth found for their moves.
std::string format_pv_info(Value alpha, Value beta);

// Prints format_pv_info and notes the move it shows first.
void print_pv_info(Value alpha, Value beta);

// The "info" lines once the search has ended, also after a stop: the lines
// its last depth did not finish show the last completed depth's results,
// and none shows a bound.
std::string format_final_pv_info();

// Prints format_final_pv_info, when it has a line, and notes the move it
// shows first.
void print_final_pv_info();

// Writes the moves of the line into the hash table along the line.
void store_pv_in_hash(const RootMove& rm, Position& pos);

// Appends the hash move of the position after pv[0] when it is legal there.
bool ponder_move_from_hash(RootMove& rm, Position& pos);
