// The search-thread records. Each part of a record has its own lifetime and
// its own reset: the evaluation caches live as long as the thread, what a
// game teaches is cleared by clear_search, and what one search uses is set
// anew when a search begins. The handshakes and the resets are defined in
// search_thread.cpp; the searches themselves in iterate.cpp and root.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "board/position.h"
#include "board/root_move.h"
#include "eval/eval_caches.h"
#include "search/history.h"
#include "search/time_manager.h"

// Each record on cache lines of its own: the node count and the poll
// counter are written at every node, and a neighbour's record sharing their
// line would be fetched back and forth between processors.
struct alignas(64) SearchThread {
    SearchThread();
    virtual ~SearchThread();
    SearchThread(const SearchThread&) = delete;
    SearchThread& operator=(const SearchThread&) = delete;

    // The iterative deepening of this thread (iterate.cpp).
    virtual void run_search();

    // Handshakes. Whoever waits for this thread waits on its own condition
    // variable; every notification is made holding its mutex.
    void start_searching();
    void wait_until_idle();
    void worker_loop();

    // Life of the thread
    std::thread os_thread;
    std::mutex mutex;
    std::condition_variable sleep_condition;
    bool alive = true;      // under mutex
    bool searching = true;  // under mutex
    EvalCaches eval_caches;
    uint16_t index = 0;     // place in the pool when created

    // One game: cleared by clear_search
    ThreadHistory history;

    // One search: set when the search begins
    uint16_t pv_index = 0;
    uint16_t selective_depth = 0;
    uint16_t poll_counter = 0;
    Position root_position;  // its node_count is this thread's node count
    // probes inside the tree; a counter of its own, so that threads that
    // probe often do not write one shared line
    NodeCounter tablebase_hits;
    RootMoves root_moves;
    int16_t root_depth = 0;
    int16_t completed_depth = 0;
    std::atomic<bool> poll_reset{false};

    void reset_for_search();
};

// The first three moves of the last search's principal variation and the
// position after the first two, to recognise the predicted reply.
struct PredictedLine {
    Key key = 0;
    Move moves[3] = {NO_MOVE, NO_MOVE, NO_MOVE};
    uint8_t stable_count = 0;

    void clear() { *this = PredictedLine(); }
};

struct MainSearchThread : SearchThread {
    // Root control (root.cpp): time plan, book, draw values, tablebases,
    // the other threads, the wait for "stop" or "ponderhit", and "bestmove".
    void run_search() override;
    // The iterative deepening shared with the other threads.
    void run_iterations() { SearchThread::run_search(); }

    // What the time rules (time_manager.cpp) carry from one search to the next
    bool predicted_move_stop = false;
    bool failed_low_at_root = false;
    bool time_managed = false;
    int previous_score = INFINITE_VALUE;  // none
    TimeBudget time_budget;
    double best_move_changes = 0.0;
    PredictedLine predicted_line;

    // One search: the first move of the last line printed
    Move reported_move = NO_MOVE;
};
