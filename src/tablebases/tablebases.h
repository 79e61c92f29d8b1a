// Syzygy endgame tablebases: what the shell and the search call.
//
// Results are for the side to move. WdlScore: -2 loss, -1 loss saved by the
// fifty-move rule, 0 draw, 1 win spoiled by the fifty-move rule, 2 win.
// DtzScore: 0 draw, positive for a win, negative for a loss; its magnitude
// is the distance in plies to the next capture or pawn move (plus 100 when
// the fifty-move rule decides), exact to one ply where the files store
// halved values.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "board/root_move.h"

using WdlScore = int;
using DtzScore = int;
using ProbeStatus = int;

constexpr ProbeStatus PROBE_FAILED = 0;        // a table is missing or unreadable: ignore the value
constexpr ProbeStatus PROBE_FROM_TABLE = 1;    // the value is the table's
constexpr ProbeStatus PROBE_FROM_CAPTURE = 2;  // a capture at least as good decides it

// (Re)registers the tables under syzygy_path and prints the count found.
// Only while no search runs.
void init_tablebases();

// Largest piece count among the registered tables; 0 when none.
int tablebase_max_pieces();

// Both make and unmake moves on pos and leave it as it was. lookup_wdl may
// run in every search thread at once; lookup_dtz, the root filters and the
// root step belong to the main search thread. The tables hold no castling
// rights, so a position with any fails.
WdlScore lookup_wdl(Position& pos, ProbeStatus* status);
DtzScore lookup_dtz(Position& pos, ProbeStatus* status);

// Rank the root moves (their score), set tablebase_root_score to the
// root's result and keep the moves that preserve it, in their order. A list
// without every legal move (as "searchmoves" leaves it) is the root's whole
// choice: the result is that of its best move. False when a probe failed or
// no move would be kept; the list is then as it was.
bool filter_root_moves_dtz(Position& root, RootMoves& root_moves);
bool filter_root_moves_wdl(Position& root, RootMoves& root_moves);

// The three "Syzygy" limits as this search uses them; the root step takes
// the copy made when the search began and may lower it.
struct TablebaseLimits {
    int16_t probe_depth = 1;
    int32_t piece_limit = 6;
    bool use_rule50 = true;
};

// One search's tablebase state: set by the root step before the helper
// threads are woken, read by the search and the "info" lines.
extern TablebaseLimits tablebase_limits;
extern bool root_in_tablebase;
extern int tablebase_root_score;  // 32767 until the first root probe
extern std::atomic<uint64_t> tablebase_hits;  // the root step's alone

// The root step of the main search thread at the start of every search,
// before the other threads are woken.
void tablebase_root_step(Position& root, RootMoves& root_moves, const TablebaseLimits& limits);
