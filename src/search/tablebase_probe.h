// The search's view of the tablebases: the limits of the current search and
// the in-search probe. Until tables are registered nothing is found.
#pragma once

#include "board/position.h"

inline int tablebase_piece_limit_now() { return 0; }
inline int tablebase_probe_depth_now() { return 1; }
inline bool tablebase_use_rule50_now() { return true; }
inline bool probe_wdl_in_search(Position&, int&) { return false; }

#include <cstdint>

#include "board/root_move.h"

// The root step at search start: limits, hit count and the root filter.
inline void tablebase_root_step(Position&, RootMoves&) {}
inline bool tablebase_root_hit() { return false; }
inline Value tablebase_root_value() { return 0; }
inline uint64_t tablebase_hit_count() { return 0; }
