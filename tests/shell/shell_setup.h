// What the shell's unit tests need of the start-up: the option table, the
// board tables and a thread pool to own positions.
#pragma once

#include "board/bitboard.h"
#include "board/position.h"
#include "search/thread_pool.h"
#include "shell/options.h"

inline void prepare_engine() {
    static const bool done = [] {
        init_option_table();
        init_bitboards();
        init_psqt();
        search_threads.init_threads(1);
        return true;
    }();
    (void)done;
}
