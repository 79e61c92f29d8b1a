// One "go" on the main search thread: everything around the iterative
// deepening, from the time plan to "bestmove".
#include <algorithm>
#include <cstdint>
#include <sstream>

#include "base/output.h"
#include "board/notation.h"
#include "search/book_step.h"
#include "search/hash_table.h"
#include "search/iterate.h"
#include "search/search.h"
#include "search/search_log.h"
#include "search/search_settings.h"
#include "search/skill.h"
#include "search/tablebase_probe.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"

namespace {

void set_draw_values(const MainSearchThread& main, const int64_t clock_ms[2]) {
    // a clock that "go" left out is no lead or deficit of the other side
    int64_t t = 0;
    const bool both_clocks = search_limits.clocks[WHITE].given && search_limits.clocks[BLACK].given;
    if (search_settings.timed_contempt != 0 && main.time_managed && both_clocks) {
        const int64_t d = (clock_ms[root_color] - clock_ms[root_color ^ 1]) / 1000;
        t = d / search_settings.timed_contempt;
    }
    // 64 bits hold any clamped clock difference; the bound saturates it, so
    // a huge clock lead never wraps into the other sign
    const Value c = bounded_draw_value((t + search_settings.fixed_contempt) * PAWN_UNIT / 100);
    root_draw_score[root_color] = -c;
    root_draw_score[root_color ^ 1] = c;
    draw_score[root_color] = -c;
    draw_score[root_color ^ 1] = c;
}

}  // namespace

void MainSearchThread::run_search() {
    const bool skill_on = search_settings.skill_level < FULL_STRENGTH_SKILL_LEVEL;
    skill_handicap.level = uint8_t(search_settings.skill_level);
    reset_for_search();
    reported_move = NO_MOVE;

    // Root colour, clocks, time plan and mate mode
    root_color = root_position.side_to_move;
    // the draw values compare the clocks as "go" gave them, in milliseconds:
    // the time plan below may rewrite its own clock into nodes, which the
    // search log and the node budget then read
    int64_t clock_ms[2];
    for (Color c : {WHITE, BLACK})
        clock_ms[c] = clamped_clock(search_limits.clocks[c].time);
    time_managed = under_the_clock(search_limits, root_color);
    if (time_managed)
        plan_time(time_budget, root_color, root_position.game_ply);
    mate_search_mode = search_limits.mate != 0;

    // Search log
    open_search_log();

    bool searched = false;
    if (root_moves.empty()) {
        // Mate or stalemate at the root
        root_moves.emplace_back(NO_MOVE);
        print_line(std::string("info depth 0 score ") + score_to_uci(root_position.checkers() ? -MATE_VALUE : 0) +
                   " time 0");
    } else if (!book_root_step(root_position, root_moves)) {
        // No book move: draw values, then the tablebases
        set_draw_values(*this, clock_ms);
        tablebase_root_step(root_position, root_moves, search_settings.tablebase_limits);

        // Set once before the other threads start, so they all see the
        // same generation and line count
        hash_table.new_search(root_position.game_ply);
        const size_t lines = skill_on ? std::max<size_t>(search_settings.multi_pv, 4) : search_settings.multi_pv;
        pv_line_count = uint16_t(std::min(root_moves.size(), lines));

        // Hand over the root
        for (size_t i = 1; i < search_threads.size(); ++i) {
            SearchThread& t = search_threads[i];
            t.reset_for_search();
            t.root_position = root_position;
            t.root_position.owner_thread = &t;
            t.root_moves = root_moves;
            t.start_searching();
        }

        // The main thread's own iterations, then the nodes-as-time account
        run_iterations();
        if (time_managed)
            update_available_nodes(root_color);
        searched = true;
    }

    // A pondering or infinite search waits for "stop" or "ponderhit";
    // the decision to wait is taken under the lock that "ponderhit" takes
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!stop_requested && (search_limits.infinite || search_limits.ponder)) {
            stop_at_ponderhit = true;
            sleep_condition.wait(lock, [] { return stop_requested.load(); });
        }
    }

    // Collect the other threads
    stop_requested = true;
    for (size_t i = 1; i < search_threads.size(); ++i)
        search_threads[i].wait_until_idle();

    // A deeper result of another thread, as good or better, is taken
    if (searched && !predicted_move_stop && pv_line_count == 1 && !skill_on) {
        SearchThread* best = this;
        for (size_t i = 1; i < search_threads.size(); ++i) {
            SearchThread& t = search_threads[i];
            if (t.completed_depth > best->completed_depth && t.root_moves[0].score >= best->root_moves[0].score)
                best = &t;
        }
        if (best != this) {
            pv_index = best->pv_index;
            selective_depth = best->selective_depth;
            root_moves = best->root_moves;
            root_depth = best->root_depth;
            completed_depth = best->completed_depth;
            print_final_pv_info();
        }
    }

    // A stopped iteration can leave a new best move that no line showed;
    // the controller sees the line of the move it gets. A search stopped
    // before any move got a score has no line to show.
    if (searched && root_moves[0].score != -INFINITE_VALUE && root_moves[0].pv[0] != reported_move)
        print_final_pv_info();

    // The score the next search's time rules compare with, and the log's summary
    // a book move or a root without moves is no searched score
    if (time_managed)
        previous_score = searched ? root_moves[0].score : INFINITE_VALUE;
    close_search_log();

    // "bestmove", with the ponder move from the line or the hash table
    RootMove& first = root_moves[0];
    const Move best_move = first.pv[0];
    std::string line = "bestmove " + move_to_uci(best_move, search_settings.chess960);
    if (is_move_ok(best_move) && (first.pv.size() > 1 || ponder_move_from_hash(first, root_position)))
        line += " ponder " + move_to_uci(first.pv[1], search_settings.chess960);
    print_line(line);
}
