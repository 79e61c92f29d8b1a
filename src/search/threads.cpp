#include "search/threads.h"

#include <iostream>

#include "base/output.h"

ThreadPool search_threads;
PositionStateQueuePtr search_position_history;
SearchLimits search_limits;
std::atomic<bool> stop_requested{false};
std::atomic<bool> stop_at_ponderhit{false};

SearchThread* main_thread() {
    // null only before init_threads: positions set up then have no owner
    return search_threads.threads.empty() ? nullptr : search_threads.threads.front();
}

void ThreadPool::init_threads(size_t count) {
    threads.push_back(new SearchThread());
    set_thread_count(count);
}

void ThreadPool::set_thread_count(size_t count) {
    while (threads.size() < count)
        threads.push_back(new SearchThread());
    while (threads.size() > count && threads.size() > 1) {
        delete threads.back();
        threads.pop_back();
    }
    threads.shrink_to_fit();
    std::cout << LOCK_OUTPUT << "info string Thread(s) used " << count << std::endl << UNLOCK_OUTPUT;
}

void ThreadPool::destroy_threads() {
    while (!threads.empty()) {
        delete threads.back();
        threads.pop_back();
    }
}

void ThreadPool::wait_until_idle() {
    // no thread searches yet: the pool is always idle
}

uint64_t ThreadPool::total_nodes() const {
    // the threads keep no node counts until they search
    return 0;
}

void ThreadPool::begin_search(const Position& pos, const SearchLimits& limits, PositionStateQueuePtr& history) {
    (void)pos;
    wait_until_idle();
    stop_requested = false;
    stop_at_ponderhit = false;
    search_limits = limits;
    if (history)
        search_position_history = std::move(history);
    // nothing searches yet: the root position and moves wait for the search
}

void wake_main_thread() {
    // the main thread has no wait of its own until the search exists
}

void request_stop() {
    stop_requested.exchange(true);
    wake_main_thread();
}

void stop_search_and_wait() {
    request_stop();
    search_threads.wait_until_idle();
}
