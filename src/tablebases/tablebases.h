// Syzygy endgame tablebases: what the shell and the search call.
//
// Results are for the side to move. WdlScore: -2 loss, -1 loss saved by the
// fifty-move rule, 0 draw, 1 win spoiled by the fifty-move rule, 2 win.
// DtzScore: 0 draw, positive for a win, negative for a loss; its magnitude
// is the distance in plies to the next capture or pawn move (plus 100 when
// the fifty-move rule decides), exact to one ply where the files store
// halved values.
#pragma once

#include <cstdint>

#include "board/position.h"

using WdlScore = int;
using DtzScore = int;
using ProbeStatus = int;

constexpr ProbeStatus PROBE_FAILED = 0;      // a table is missing or unreadable: ignore the value
constexpr ProbeStatus PROBE_FROM_TABLE = 1;  // the value is the table's

// (Re)registers the tables under syzygy_path and prints the count found.
// Only while no search runs.
void init_tablebases();

// Largest piece count among the registered tables; 0 when none.
int tablebase_max_pieces();
