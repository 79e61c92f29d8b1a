// Set-up of the search tests: the engine tables, one search thread and a
// 16 MB hash table, built once; a fixed-depth search run to its end.
#pragma once

#include <string>
#include <vector>

#include "base/output.h"
#include "base/settings.h"
#include "board/movegen.h"
#include "search/hash_table.h"
#include "search/search.h"
#include "search/thread_pool.h"
#include "support/test_support.h"

inline void init_search_engine() {
    static const bool done = [] {
        init_engine_tables();
        search_threads.init_threads(1);
        init_search();
        hash_table.set_hash_size(16, true);
        return true;
    }();
    (void)done;
}

// The game position of a test, owned by the main search thread.
inline Position search_position(const std::string& fen, bool chess960 = false) {
    init_search_engine();
    Position pos;
    EXPECT_TRUE(pos.set_from_fen(fen, main_thread(), chess960, true)) << fen;
    return pos;
}

// Searches pos to the limits and waits for the end; the root moves of the
// main thread hold the result.
inline const RootMoves& run_search(const Position& pos, SearchLimits limits) {
    limits.start_ms = now_ms();
    PositionStateQueuePtr none;
    search_threads.begin_search(pos, limits, none);
    search_threads.wait_until_idle();
    return main_thread()->root_moves;
}

inline const RootMoves& search_to_depth(const Position& pos, int depth) {
    SearchLimits limits;
    limits.depth = uint8_t(depth);
    return run_search(pos, limits);
}

// The moves replay as legal moves from pos.
inline bool replays_legally(Position pos, const std::vector<Move>& moves) {
    std::vector<PositionState> states(moves.size());
    for (size_t i = 0; i < moves.size(); ++i) {
        LegalMoveList legal(pos);
        if (!legal.contains(moves[i]))
            return false;
        pos.make_move(moves[i], states[i]);
    }
    return true;
}

// Contempt off: draws score 0 for both sides.
struct NoContempt {
    int16_t fixed = fixed_contempt, timed = timed_contempt, valued = valued_contempt;
    NoContempt() { fixed_contempt = timed_contempt = valued_contempt = 0; }
    ~NoContempt() {
        fixed_contempt = fixed;
        timed_contempt = timed;
        valued_contempt = valued;
    }
};
