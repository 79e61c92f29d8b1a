// The pool of search threads and the handshakes by which the protocol
// thread starts, stops and waits for a search.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "board/position.h"
#include "search/limits.h"
#include "search/search_thread.h"

// The records behind the moves of one "position" command; they never move,
// so each record's link to its predecessor stays valid.
using PositionStateQueue = std::deque<PositionState>;
using PositionStateQueuePtr = std::unique_ptr<PositionStateQueue>;

// Element 0 is the main search thread once init_threads has run.
struct ThreadPool {
    std::vector<std::unique_ptr<SearchThread>> threads;

    ThreadPool() = default;
    ~ThreadPool() { destroy_threads(); }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void init_threads(size_t count);
    // Grows or shrinks the pool to count threads and reports the count.
    // The caller has stopped any search first.
    void set_thread_count(size_t count);
    // Last to first.
    void destroy_threads();
    // Until the main search thread (and with it the search) is idle.
    void wait_until_idle();
    uint64_t total_nodes() const;
    // Starts a search of a copy of pos and returns at once. A queue handed
    // in is taken over (the copied root links into its records). The caller
    // has ended any earlier search first (request_stop).
    void begin_search(const Position& pos, const SearchLimits& limits, PositionStateQueuePtr& history);
    size_t size() const { return threads.size(); }
    SearchThread& operator[](size_t i) const { return *threads[i]; }
};

extern ThreadPool search_threads;

// Element 0 of the pool; owner of the game position. Null before the pool
// is built.
MainSearchThread* main_thread();

// The queue the running (or last) search holds.
extern PositionStateQueuePtr search_position_history;

extern std::atomic<bool> stop_requested;
extern std::atomic<bool> stop_at_ponderhit;

// Wakes the main search thread where it waits for "stop" or "ponderhit".
void wake_main_thread();
// What "stop" does: the stop flag, then the wake-up.
void request_stop();
// "ponderhit": stops a search that has already decided to stop, else lets
// the clock rule from now on. Decided under the main thread's lock, so the
// search cannot decide to wait in between.
void ponder_hit();
// Ends a running search as "stop" does and waits until the pool is idle:
// every change of memory a search uses (hash table, threads, tablebases,
// history) goes through here first.
void stop_search_and_wait();
