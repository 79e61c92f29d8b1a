// The UCI command loop: the engine's only main loop, on the protocol thread.
#pragma once

#include <istream>
#include <string>

#include "board/position.h"
#include "search/limits.h"
#include "search/thread_pool.h"

// The position the controlling program set up.
extern Position game_position;
// Records of the moves of the last "position"; handed to the search by "go".
extern PositionStateQueuePtr position_history;

// Blank argument: reads standard input until "quit" or its end. Otherwise
// runs the argument as its one line. Returns when no search runs.
void uci_command_loop(const std::string& argument);

// Runs one line; false when it was "quit".
bool execute_uci_line(const std::string& line);

// The words of "go" after the command. Numbers keep their absolute value
// (the 8-bit fields its low 8 bits); a number that cannot be read ends the
// reading. Moves of "searchmoves" are checked against pos.
SearchLimits read_go_limits(std::istream& words, Position& pos);

