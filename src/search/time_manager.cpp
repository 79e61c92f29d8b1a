#include "search/time_manager.h"

#include <algorithm>
#include <cmath>

#include "base/output.h"
#include "search/iterate.h"
#include "search/search_settings.h"
#include "search/thread_pool.h"

double move_weight(int ply) {
    const double p = double(int16_t(ply));
    return std::pow(1.0 + std::exp((p - 58.4) / 7.64), -0.183) + 2.2250738585072014e-308;
}

namespace {
// What a millisecond of the plan counts in the clock's unit: nodes under
// "Nodes Time".
int64_t plan_unit() { return search_settings.nodes_time != 0 ? search_settings.nodes_time : 1; }
}  // namespace

bool under_the_clock(const SearchLimits& limits, Color us) {
    if (limits.infinite)
        return false;
    return limits.clocks[us].given ||
           (limits.movetime == 0 && limits.depth == 0 && limits.nodes == 0 && limits.mate == 0);
}

// The plan rewrites us's clock in search_limits: clamped, and under "Nodes
// Time" turned into nodes. The search log's header and the node budget
// (update_available_nodes) read the rewritten clock; the draw values read
// their own copy in milliseconds, taken in root.cpp before the plan.
void plan_time(TimeBudget& budget, Color us, int ply) {
    SideClock& clock = search_limits.clocks[us];
    // a negative clock is a side already out of time, not a large one
    clock.time = clamped_clock(clock.time);
    clock.increment = clamped_clock(clock.increment);

    // Nodes as time: the plan counts nodes, its own times among them
    const int64_t n = search_settings.nodes_time;
    if (n != 0) {
        if (budget.available_nodes == 0)
            budget.available_nodes = clamped_budget(clock.time * n);
        clock.time = clamped_budget(budget.available_nodes);
        clock.increment = clamped_clock(clock.increment * n);
    }
    const int64_t one_ms = plan_unit();
    const int64_t reserve = BESTMOVE_RESERVE_MS * one_ms;
    const int64_t least_hard_limit = LEAST_HARD_LIMIT_MS * one_ms;

    // What this move can pay at most: the clock less the reserve for "bestmove"
    const int64_t payable = std::max<int64_t>(clock.time - reserve, 0);
    // The minimum thinking time where the clock leaves room for it; below,
    // what the increment gives back, or a share of the clock where that is
    // more, so that a low clock settles instead of draining
    const int64_t minimum =
        std::min<int64_t>(MIN_THINKING_MS * one_ms, std::max({one_ms, clock.increment, payable / LOW_CLOCK_MOVES}));

    // The whole clock at first, never below the minimum thinking time
    budget.unstable_factor = 1.0;
    budget.optimum_ms = budget.maximum_ms = std::max<int64_t>(minimum, clock.time);

    // Moves to plan for: those to go, up to the horizon
    const int horizon = search_limits.movestogo ? std::min<int>(search_limits.movestogo, MOVE_HORIZON) : MOVE_HORIZON;

    // The clock spread over the coming moves, each weighed by its ply, less
    // the overheads, which never take more than their share of it
    const double m = move_weight(ply) * search_settings.move_slowness;
    double others = 0.0;
    bool low_clock = false;
    for (int h = 1; h <= horizon; ++h) {
        if (h > 1)
            others += move_weight(ply + 2 * (h - 1));
        const int64_t given = clock.time + clock.increment * (h - 1);
        int64_t overheads = (BASE_OVERHEAD_MS + MOVE_OVERHEAD_MS * std::min<int>(h, OVERHEAD_MOVE_CAP)) * one_ms;
        if (overheads > given / OVERHEAD_SHARE_DIVISOR) {
            overheads = given / OVERHEAD_SHARE_DIVISOR;
            low_clock = true;
        }
        const int64_t t = std::max<int64_t>(given - overheads, 0);
        const int64_t planned = minimum + int64_t(double(t) * m / (m + others));
        budget.optimum_ms = std::min(budget.optimum_ms, planned);
        budget.maximum_ms = std::min(budget.maximum_ms, planned);
    }

    // Pondering leaves time to spare on the opponent's clock
    if (search_settings.ponder_enabled)
        budget.optimum_ms += budget.optimum_ms / 4;

    // Neither limit passes what the clock can pay; an ample clock keeps a
    // soft limit that pondering may lift above it, as the hard limit ends
    // such a search first
    budget.maximum_ms = std::min(budget.maximum_ms, payable);
    if (clock.time < AMPLE_CLOCK_MS * one_ms)
        budget.optimum_ms = std::min(budget.optimum_ms, payable);
    // A low clock must last and keep its reserve: neither limit passes what
    // the clock can spend beyond it, the soft limit aims at no more than a
    // share of the clock beyond the least reserve and most of the
    // increment, and the hard limit stands above it as far as the clock can
    // spend, so that the poll lets the soft limit end the iterations
    if (low_clock) {
        const int64_t spendable =
            std::max<int64_t>(clock.time - low_clock_reserve(clock.time, clock.increment, one_ms), 0);
        const int64_t beyond_least_reserve = std::max<int64_t>(clock.time - LOW_CLOCK_RESERVE_MS * one_ms, 0);
        const int64_t lasting = beyond_least_reserve / std::min<int64_t>(horizon, LASTING_MOVES) + clock.increment -
                                clock.increment / INCREMENT_KEPT_DIVISOR;
        budget.optimum_ms = std::min({budget.optimum_ms, std::max(lasting, one_ms), spendable});
        budget.maximum_ms = std::min(budget.maximum_ms, spendable);
        budget.maximum_ms = std::max(budget.maximum_ms, std::min(spendable, budget.optimum_ms + least_hard_limit));
    }
    // The poll cannot keep a smaller hard limit (its first round may come
    // later still): such a clock answers after the first iteration
    if (budget.maximum_ms <= least_hard_limit)
        budget.optimum_ms = budget.maximum_ms = 0;
}

int64_t elapsed_time() {
    if (search_settings.nodes_time != 0)
        return int64_t(search_threads.total_nodes());
    return now_ms() - search_limits.start_ms;
}

void update_available_nodes(Color us) {
    if (search_settings.nodes_time == 0)
        return;
    TimeBudget& budget = main_thread()->time_budget;
    // the increment as the plan rewrote it, in nodes; held in the clock range
    // so that no later plan can overflow
    const int64_t searched = int64_t(std::min<uint64_t>(search_threads.total_nodes(), uint64_t(CLOCK_LIMIT_MS)));
    budget.available_nodes = clamped_budget(budget.available_nodes + search_limits.clocks[us].increment - searched);
}

void poll_limits() {
    const int64_t e = elapsed_time();
    // no limit ends a pondering search, nor one that waits for "stop"
    if (search_limits.ponder || search_limits.infinite)
        return;
    const MainSearchThread* main = main_thread();
    // the margin and "movetime" count in nodes under "Nodes Time", like the
    // limit; "movetime" is clamped as the clock is
    const int64_t one_ms = plan_unit();
    const int64_t margin = HARD_LIMIT_MARGIN_MS * one_ms;
    if ((main->time_managed && e >= main->time_budget.maximum_ms - margin) ||
        (search_limits.movetime != 0 && e >= clamped_budget(clamped_clock(search_limits.movetime) * one_ms)) ||
        (search_limits.nodes != 0 && search_threads.total_nodes() >= search_limits.nodes))
        stop_requested = true;
}

Move begin_time_rules(MainSearchThread& main) {
    main.best_move_changes = 0.0;
    Move predicted_move = NO_MOVE;
    if (main.root_position.position_key() == main.predicted_line.key)
        predicted_move = main.predicted_line.moves[2];
    main.predicted_line.clear();
    main.predicted_move_stop = false;
    return predicted_move;
}

bool stop_after_iteration(MainSearchThread& main, bool aspiration, Value best, Move predicted_move) {
    TimeBudget& budget = main.time_budget;
    RootMoves& root_moves = main.root_moves;

    // A best move that keeps changing earns more time
    if (aspiration && pv_line_count == 1)
        budget.unstable_factor = 1.0 + main.best_move_changes;

    // Stop on a single legal move, on a clock with nothing to spare (no soft
    // limit), on time used up, or on a predicted reply confirmed early
    bool stop;
    if (root_moves.size() == 1 || budget.optimum_ms <= 0)
        stop = true;
    else {
        const auto allotted = [&] { return int64_t(double(budget.optimum_ms) * budget.unstable_factor * 1.01); };
        const double n = main.failed_low_at_root ? 0.0 : 1.0;
        const double b = best >= main.previous_score ? 1.0 : 0.0;
        const double factor = 1.0 - 0.25 * n - b * (0.19687 + 0.19375 * n);
        if (double(elapsed_time()) > double(allotted()) * factor)
            stop = true;
        else if (!root_moves.empty() && root_moves[0].pv_starts_with(predicted_move) &&
                 main.best_move_changes < 0.03 && double(elapsed_time()) > double(allotted()) * 0.12135) {
            main.predicted_move_stop = true;
            stop = true;
        } else {
            stop = false;
            main.predicted_move_stop = false;
        }
    }

    // The line to recognise the opponent's reply by next time
    PredictedLine& line = main.predicted_line;
    if (root_moves.empty() || root_moves[0].pv.size() < 3)
        line.clear();
    else {
        const std::vector<Move>& pv = root_moves[0].pv;
        line.stable_count = pv[2] == line.moves[2] ? uint8_t(line.stable_count + 1) : 0;
        if (pv[0] != line.moves[0] || pv[1] != line.moves[1] || pv[2] != line.moves[2]) {
            std::copy(pv.begin(), pv.begin() + 3, line.moves);
            Position& pos = main.root_position;
            PositionState st[2];
            pos.make_move(pv[0], st[0]);
            pos.make_move(pv[1], st[1]);
            line.key = pos.position_key();
            pos.unmake_move();
            pos.unmake_move();
        }
    }

    // The caller requests the stop, which a pondering search only notes
    return stop;
}

void end_time_rules(MainSearchThread& main) {
    if (!(!main.predicted_move_stop && main.predicted_line.stable_count > 5))
        main.predicted_line.clear();
}
