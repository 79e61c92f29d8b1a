// The search-thread record. The pool and the search complete it.
#pragma once

#include "eval/eval_caches.h"

struct SearchThread {
    virtual ~SearchThread() = default;

    // life of the thread
    EvalCaches eval_caches;
};

// Element 0 of the pool; owner of the game position.
SearchThread* main_thread();
