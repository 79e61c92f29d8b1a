/*
 * Runs each search thread: the constructor starts a worker that parks in worker_loop,
 * start_searching wakes it for one search, wait_until_idle blocks until it parks again, and the
 * destructor ends it and joins it.
 */
#include "search/search_thread.h"

#include "search/thread_pool.h"

SearchThread::SearchThread() : index(uint16_t(search_threads.size())) {
    history.clear();
    std::unique_lock<std::mutex> lock(mutex);
    os_thread = std::thread(&SearchThread::worker_loop, this);
    // searching starts true, so this returns only after the worker has parked once and cleared it.
    sleep_condition.wait(lock, [this] { return !searching; });
}

SearchThread::~SearchThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        alive = false;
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
        // Released during the search so that stop and wait calls can take the mutex.
        lock.unlock();
        run_search();
        lock.lock();
    }
}

void SearchThread::start_searching() {
    std::lock_guard<std::mutex> lock(mutex);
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
    tablebase_hits = 0;
    root_depth = 0;
    completed_depth = 0;
    poll_reset = false;
}
