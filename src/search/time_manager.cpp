#include "search/time_manager.h"

#include <algorithm>
#include <cmath>

#include "base/output.h"
#include "search/search_settings.h"
#include "search/threads.h"

double move_weight(int ply) {
    const double p = double(int16_t(ply));
    return std::pow(1.0 + std::exp((p - 58.4) / 7.64), -0.183) + 2.2250738585072014e-308;
}

void plan_time(TimeBudget& budget, Color us, int ply) {
    SideClock& clock = search_limits.clocks[us];
    // a negative clock is a side already out of time, not a large one
    clock.time = std::clamp<int64_t>(clock.time, 0, CLOCK_LIMIT_MS);
    clock.increment = std::clamp<int64_t>(clock.increment, 0, CLOCK_LIMIT_MS);

    // Nodes as time: the plan counts nodes
    const int64_t n = search_settings.nodes_time;
    if (n != 0) {
        if (budget.available_nodes == 0)
            budget.available_nodes = clock.time * n;
        clock.time = budget.available_nodes;
        clock.increment *= n;
    }

    // The whole clock at first, never below the minimum thinking time
    budget.unstable_factor = 1.0;
    budget.optimum_ms = budget.maximum_ms = std::max<int64_t>(MIN_THINKING_MS, clock.time);

    // Moves to plan for: those to go, up to the horizon
    const int horizon = search_limits.movestogo ? std::min<int>(search_limits.movestogo, MOVE_HORIZON) : MOVE_HORIZON;

    // The clock spread over the coming moves, each weighed by its ply
    const double m = move_weight(ply) * search_settings.move_slowness;
    double others = 0.0;
    for (int h = 1; h <= horizon; ++h) {
        if (h > 1)
            others += move_weight(ply + 2 * (h - 1));
        int64_t t = clock.time + clock.increment * (h - 1) - BASE_OVERHEAD_MS -
                    MOVE_OVERHEAD_MS * std::min<int>(h, OVERHEAD_MOVE_CAP);
        t = std::max<int64_t>(t, 0);
        const int64_t planned = MIN_THINKING_MS + int64_t(double(t) * m / (m + others));
        budget.optimum_ms = std::min(budget.optimum_ms, planned);
        budget.maximum_ms = std::min(budget.maximum_ms, planned);
    }

    // Pondering leaves time to spare on the opponent's clock
    if (search_settings.ponder_enabled)
        budget.optimum_ms += budget.optimum_ms / 4;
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
    budget.available_nodes += search_limits.clocks[us].increment - int64_t(search_threads.total_nodes());
}

void poll_limits() {
    const int64_t e = elapsed_time();
    // no limit ends a pondering search, nor one that waits for "stop"
    if (search_limits.ponder || search_limits.infinite)
        return;
    const MainSearchThread* main = main_thread();
    if ((main->time_managed && e >= main->time_budget.maximum_ms - 9) ||
        (search_limits.movetime != 0 && e >= search_limits.movetime) ||
        (search_limits.nodes != 0 && search_threads.total_nodes() >= search_limits.nodes))
        stop_requested = true;
}
