// The search's use of the tablebases: the probe inside the tree and the
// root step's results that the output shows.
#pragma once

#include "board/position.h"
#include "tablebases/tablebases.h"

// The win/draw/loss of pos for the side to move when the tables have it;
// the caller counts the hit in its own thread's record.
inline bool probe_wdl_in_search(Position& pos, int& wdl) {
    ProbeStatus status;
    wdl = lookup_wdl(pos, &status);
    return status != PROBE_FAILED;
}

inline bool tablebase_root_hit() { return root_in_tablebase; }
inline Value tablebase_root_value() { return tablebase_root_score; }
// The root step's hits and every search thread's (thread_pool.cpp).
uint64_t tablebase_hit_count();
