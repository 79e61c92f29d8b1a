/*
 * Owns the pool of search threads and the state a search shares, and passes the protocol thread's
 * commands to the main search thread. begin_search prepares the main record while it is idle and
 * then wakes it; stop and ponderhit set flags and notify under that record's mutex.
 */
#include "search/thread_pool.h"

#include <algorithm>

#include "base/output.h"
#include "board/movegen.h"
#include "search/search_settings.h"
#include "search/tablebase_probe.h"

ThreadPool search_threads;
PositionStateQueuePtr search_position_history;
SearchLimits search_limits;
std::atomic<bool> stop_requested{false};
std::atomic<bool> stop_at_ponderhit{false};

namespace {
MainSearchThread* main_record = nullptr;

void build_root_moves(RootMoves& root_moves, const Position& pos, const std::vector<Move>& searchmoves) {
    root_moves.clear();
    ScoredMove list[MOVE_LIST_CAPACITY];
    const ScoredMove* end = generate_legal(list, pos);
    // Keeps the legal moves listed in searchmoves, or all of them when it is empty. In the start
    // position, searchmoves {e2e4, e7e5} leaves only e2e4, and a list with no legal move leaves
    // root_moves empty.
    for (const ScoredMove* m = list; m != end; ++m)
        if (searchmoves.empty() || std::find(searchmoves.begin(), searchmoves.end(), m->move) != searchmoves.end())
            root_moves.emplace_back(m->move);
    root_moves.shrink_to_fit();
}
}  // namespace

MainSearchThread* main_thread() { return main_record; }

// The pool

void ThreadPool::init_threads(size_t count) {
    // the main thread's own fields take their start values after its
    // worker has parked
    threads.push_back(std::make_unique<MainSearchThread>());
    main_record = static_cast<MainSearchThread*>(threads.front().get());
    set_thread_count(count);
}

void ThreadPool::set_thread_count(size_t count) {
    // At least one thread, so the main record at element 0 is never popped.
    count = std::max<size_t>(count, 1);
    while (threads.size() < count)
        threads.push_back(std::make_unique<SearchThread>());
    while (threads.size() > count)
        threads.pop_back();
    threads.shrink_to_fit();
    print_info_string("Thread(s) used " + std::to_string(count));
}

void ThreadPool::destroy_threads() {
    // Last to first, so the main record goes last; nulling main_record then makes main_thread()
    // null and makes the wake-up calls return early.
    while (!threads.empty())
        threads.pop_back();
    main_record = nullptr;
}

void ThreadPool::wait_until_idle() {
    if (main_record)
        main_record->wait_until_idle();
}

uint64_t ThreadPool::total_nodes() const {
    uint64_t nodes = 0;
    for (const auto& thread : threads)
        nodes += thread->root_position.node_count;
    return nodes;
}

uint64_t tablebase_hit_count() {
    uint64_t hits = tablebase_hits.load(std::memory_order_relaxed);
    for (size_t i = 0; i < search_threads.size(); ++i)
        hits += search_threads[i].tablebase_hits;
    return hits;
}

void ThreadPool::begin_search(const Position& pos, const SearchLimits& limits, PositionStateQueuePtr& history) {
    MainSearchThread* main = main_record;
    // Waits first, so that no search still winding down is using the fields written below.
    wait_until_idle();
    stop_requested = false;
    stop_at_ponderhit = false;
    search_limits = limits;
    copy_search_settings();
    main->root_position = pos;
    main->root_position.owner_thread = main;
    build_root_moves(main->root_moves, pos, limits.searchmoves);
    // Without a new queue, the one held from the last search is kept.
    if (history)
        search_position_history = std::move(history);
    // Last: taking the main record's mutex here publishes every write above to the worker it
    // wakes.
    main->start_searching();
}

void wake_main_thread() {
    if (!main_record)
        return;
    std::lock_guard<std::mutex> lock(main_record->mutex);
    main_record->sleep_condition.notify_all();
}

void request_stop() {
    stop_requested.exchange(true);
    wake_main_thread();
}

void ponder_hit() {
    if (!main_record)
        return;
    std::lock_guard<std::mutex> lock(main_record->mutex);
    if (stop_at_ponderhit)
        stop_requested.exchange(true);
    else
        search_limits.ponder = false;
    main_record->sleep_condition.notify_all();
}

void stop_search_and_wait() {
    request_stop();
    search_threads.wait_until_idle();
}
