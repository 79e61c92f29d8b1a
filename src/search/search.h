// The alpha-beta and quiescence searches, their constant tables and the
// process-wide values they read.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "search/ply_frame.h"
#include "search/search_rules.h"

// Fills the search's constant tables; once at start-up.
void init_search();

// Forgets what earlier searches learnt: the hash table (unless "Retain
// Hash"), the history tables and the previous score of the time rules. The
// caller has stopped any search.
void clear_search();

Value alpha_beta(NodeKind kind, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, bool cut_node);
Value quiescence_search(NodeKind kind, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth,
                        bool in_check);

// pv = move followed by child; kept as it is only when it already is that
// line, move for move.
void extend_pv(std::vector<Move>& pv, Move move, const std::vector<Move>& child);

// Draw values by colour: read at every node while the main thread moves
// them between iterations.
extern std::atomic<int> draw_score[2];
extern int root_draw_score[2];
// Ten pawns: a draw is never worth a mate or a tablebase win, whatever the
// contempt options and the clocks say.
constexpr Value DRAW_VALUE_LIMIT = 10 * PAWN_UNIT;
constexpr Value bounded_draw_value(int64_t v) {
    return Value(v < -DRAW_VALUE_LIMIT ? -DRAW_VALUE_LIMIT : v > DRAW_VALUE_LIMIT ? DRAW_VALUE_LIMIT : v);
}
extern Color root_color;
// The current "go" has a "mate" limit: nothing is pruned.
extern bool mate_search_mode;

// Selective-search tables
extern int32_t futility_margins[FUTILITY_MARGIN_COUNT];
extern const int32_t razor_margins[RAZOR_MARGIN_COUNT];
extern uint8_t late_move_limits[2][LATE_MOVE_LIMIT_DEPTHS];  // [improving][depth]
// [PV][improving][depth][move number]
extern int16_t reduction_table[2][2][REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];
