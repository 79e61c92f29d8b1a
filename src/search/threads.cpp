/*
 * Holds the search-thread machinery together: the pool and its shared state, the copy of the
 * option-backed settings, the thread records' handshakes and the protocol thread's commands. Each
 * record's worker parks in worker_loop. begin_search fills the main record while it is idle and
 * wakes it, and stop, ponderhit and the destructors reach the worker through the same mutex and
 * condition variable.
 */
#include "search/threads.h"

#include <algorithm>

#include "base/output.h"
#include "base/settings.h"
#include "board/movegen.h"
#include "search/hash_table.h"
#include "search/search_settings.h"

ThreadPool search_threads;
PositionStateQueuePtr search_position_history;
SearchLimits search_limits;
SearchSettings search_settings;
std::atomic<bool> stop_requested{false};
std::atomic<bool> stop_at_ponderhit{false};

namespace {
MainSearchThread* main_record = nullptr;

void build_root_moves(RootMoves& root_moves, const Position& pos, const std::vector<Move>& searchmoves) {
    root_moves.clear();
    ScoredMove list[MOVE_LIST_CAPACITY];
    const ScoredMove* end = generate_legal(list, pos);
    // Filters the legal moves by searchmoves when it is given. In the start position, {e2e4, e7e5}
    // keeps only e2e4, and a list with no legal match leaves root_moves empty.
    for (const ScoredMove* m = list; m != end; ++m)
        if (searchmoves.empty() || std::find(searchmoves.begin(), searchmoves.end(), m->move) != searchmoves.end())
            root_moves.emplace_back(m->move);
    root_moves.shrink_to_fit();
}
}  // namespace

MainSearchThread* main_thread() { return main_record; }

void copy_search_settings() {
    // The draw clock lives outside search_settings but is taken at the same moment.
    draw_clock_plies = draw_clock_setting;
    search_settings.multi_pv = multi_pv;
    search_settings.skill_level = skill_level;
    search_settings.fixed_contempt = fixed_contempt;
    search_settings.timed_contempt = timed_contempt;
    search_settings.valued_contempt = valued_contempt;
    search_settings.chess960 = uci_chess960;
    search_settings.move_slowness = move_slowness;
    search_settings.nodes_time = nodes_time;
    search_settings.ponder_enabled = ponder_enabled;
    search_settings.own_book = own_book;
    search_settings.book_file_name = book_file_name;
    search_settings.book_move_best = book_move_best;
    search_settings.book_upto_move = book_upto_move;
    search_settings.log_file_name = log_file_name;
    search_settings.tablebase_limits = TablebaseLimits{syzygy_depth_limit, syzygy_piece_limit, syzygy_use_rule50};
}

// Thread records

SearchThread::SearchThread() : index(uint16_t(search_threads.size())) {
    // index is search_threads' size before this record is pushed, so the main record, created
    // first, gets 0.
    history.clear();
    std::unique_lock<std::mutex> lock(mutex);
    os_thread = std::thread(&SearchThread::worker_loop, this);
    // searching starts true, so this returns only once the worker has parked and cleared it; the
    // lock, held since before the thread started, keeps the worker waiting until this wait
    // releases it.
    sleep_condition.wait(lock, [this] { return !searching; });
}

SearchThread::~SearchThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        alive = false;
        // A parked worker wakes and returns; one that is searching returns once run_search does.
        sleep_condition.notify_all();
    }
    os_thread.join();
}

void SearchThread::worker_loop() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        // idle: whoever waits for this thread is told so
        searching = false;
        sleep_condition.notify_all();
        sleep_condition.wait(lock, [this] { return !alive || searching; });
        if (!alive)
            return;
        // Released during the search so that start, wait and wake calls can lock.
        lock.unlock();
        run_search();
        lock.lock();
    }
}

void SearchThread::start_searching() {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so the worker cannot miss it between checking its predicate and
    // sleeping.
    searching = true;
    sleep_condition.notify_all();
}

void SearchThread::wait_until_idle() {
    std::unique_lock<std::mutex> lock(mutex);
    sleep_condition.wait(lock, [this] { return !searching; });
}

void SearchThread::reset_for_search() {
    pv_index = 0;
    selective_depth = 0;
    poll_counter = 0;
    root_depth = 0;
    completed_depth = 0;
    poll_reset = false;
}

// The pool

void ThreadPool::init_threads(size_t count) {
    // the main thread's own fields take their start values after its
    // worker has parked
    threads.push_back(std::make_unique<MainSearchThread>());
    main_record = static_cast<MainSearchThread*>(threads.front().get());
    set_thread_count(count);
}

void ThreadPool::set_thread_count(size_t count) {
    // Never fewer than one, since element 0 is the main record.
    count = std::max<size_t>(count, 1);
    while (threads.size() < count)
        threads.push_back(std::make_unique<SearchThread>());
    while (threads.size() > count)
        threads.pop_back();
    threads.shrink_to_fit();
    print_line("info string Thread(s) used " + std::to_string(count));
}

void ThreadPool::destroy_threads() {
    // Last to first, so the main record goes last; nulling main_record then makes the wake-up and
    // wait calls return at once.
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

void ThreadPool::begin_search(const Position& pos, const SearchLimits& limits, PositionStateQueuePtr& history) {
    MainSearchThread* main = main_record;
    // Waits before writing, so no search is still reading these fields.
    wait_until_idle();
    stop_requested = false;
    stop_at_ponderhit = false;
    search_limits = limits;
    copy_search_settings();
    main->root_position = pos;
    main->root_position.owner_thread = main;
    build_root_moves(main->root_moves, pos, limits.searchmoves);
    // A null queue keeps the one the previous search held.
    if (history)
        search_position_history = std::move(history);
    // Last, so the worker wakes to a complete setup; the mutex publishes the writes above.
    main->start_searching();
}

void wake_main_thread() {
    if (!main_record)
        return;
    std::lock_guard<std::mutex> lock(main_record->mutex);
    main_record->sleep_condition.notify_all();
}

void request_stop() {
    // The flag is set before the wake-up, so the woken thread sees it.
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
