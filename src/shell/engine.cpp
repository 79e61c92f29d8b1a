/*
 * Prints the start-up line, then initialises the option table, the board, evaluation and search
 * tables, the thread pool, the tablebases and the hash table in a fixed order, and hands control
 * to the UCI loop. shutdown_and_exit ends the process. On the protocol thread it stops and
 * collects the search threads before exit runs static destructors. On any other thread it only
 * flushes the output and leaves with _Exit.
 */
#include "shell/engine.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/pawns.h"
#include "search/hash_table.h"
#include "search/search.h"
#include "search/thread_pool.h"
#include "shell/options.h"
#include "base/output.h"
#include "shell/uci.h"
#include "tablebases/tablebases.h"

namespace {
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr const char* ENGINE_NAME = "Vorlax ";
constexpr const char* ENGINE_AUTHOR = "Orlemund";

// Static initialisation runs on the process's main thread, which becomes
// the protocol thread.
const std::thread::id protocol_thread_id = std::this_thread::get_id();
}  // namespace

// Reads three words as month, day and year. A day "7" prints as "07" and a month "Mar" as 03. Only
// the year's characters after the second are kept, and a year of two characters or fewer pads to
// "00".
std::string version_from_date(const std::string& date) {
    std::istringstream words(date);
    std::string month, day, year;
    words >> month >> day >> year;
    int month_number = 0;
    for (int i = 0; i < 12; ++i)
        if (month == month_names[i])
            month_number = i + 1;
    std::ostringstream text;
    text << std::setfill('0') << std::setw(2) << day << std::setw(2) << month_number << std::setw(2)
         << (year.size() > 2 ? year.substr(2) : std::string());
    return text.str();
}

std::string build_engine_id(bool for_uci) {
    // __DATE__ is the compile date, so the version is fixed when this file is compiled.
    const std::string version = version_from_date(__DATE__) + ".32";
    if (for_uci)
        return std::string("id name ") + ENGINE_NAME + version + "\nid author " + ENGINE_AUTHOR;
    return ENGINE_NAME + version + " by " + ENGINE_AUTHOR;
}

unsigned processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // pid 0 asks for the calling thread's affinity mask. When the call fails or the mask counts no
    // processor, the machine-wide count is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return unsigned(count);
    }
    return std::thread::hardware_concurrency();  // 0 when unknown
}

void run_engine(const std::string& command) {
    // before any search thread exists: the id line needs no lock
    std::cout << build_engine_id(false) << std::endl;
    print_info_string("Processor(s) detected " + std::to_string(processor_count()));

    // The option table comes first, because the Threads and Hash values read below come from it.
    init_option_table();
    init_board_tables();
    init_eval_tables();
    search_threads.init_threads(size_t(engine_options["Threads"].as_int()));
    init_search();
    init_tablebases();
    // no table at any size ends the process in order
    hash_fatal_exit = shutdown_and_exit;
    hash_table.set_hash_size(engine_options["Hash"].as_int(), true);

    uci_command_loop(command);
}

void shutdown_and_exit(int status) {
    if (std::this_thread::get_id() != protocol_thread_id) {
        // a fatal failure inside a search: the other threads are still
        // running, so no static destructor may run under them
        {
            // Taking the output lock waits for any line another thread is writing, so the flush
            // does not split it.
            std::lock_guard<std::recursive_mutex> guard(output_mutex());
            std::cout.flush();
            std::cerr.flush();
        }
        std::fflush(nullptr);
        // _Exit skips atexit handlers and static destructors, so whatever is still buffered is
        // flushed by hand first.
        std::_Exit(status);
    }
    // The stop request comes before the wait, else a search running without a limit would never go
    // idle. The threads are destroyed before the endgame registry and the options are torn down.
    request_stop();
    search_threads.wait_until_idle();
    search_threads.destroy_threads();
    destroy_endgame_registry();
    clear_options();
    // Unlike _Exit, exit runs static destructors, among them the debug logger's, which stops
    // logging.
    std::exit(status);
}
