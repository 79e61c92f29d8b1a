// The time plan of a search under the clock, the elapsed-time measure, the
// rules that stop the iterations early and the limit poll that stops a
// search from inside.
#pragma once

#include <cstdint>

#include "board/types.h"

struct MainSearchThread;

constexpr int32_t MIN_THINKING_MS = 20;
constexpr int32_t MOVE_OVERHEAD_MS = 30;
constexpr int32_t BASE_OVERHEAD_MS = 60;
constexpr uint8_t OVERHEAD_MOVE_CAP = 40;
constexpr uint8_t MOVE_HORIZON = 50;

// Clock, increment and movestogo values are clamped into this range before
// planning, so no product of the plan can overflow.
constexpr int64_t CLOCK_LIMIT_MS = int64_t(1) << 40;
// A clock value in that range; a negative clock is a side already out of time.
constexpr int64_t clamped_clock(int64_t ms) { return ms < 0 ? 0 : ms > CLOCK_LIMIT_MS ? CLOCK_LIMIT_MS : ms; }
// The node budget of "Nodes Time" may be overdrawn, but no further than
// the clock range either way.
constexpr int64_t clamped_budget(int64_t nodes) {
    return nodes < -CLOCK_LIMIT_MS ? -CLOCK_LIMIT_MS : nodes > CLOCK_LIMIT_MS ? CLOCK_LIMIT_MS : nodes;
}

// On a low clock the plan keeps this much back for "bestmove" to reach the
// controller. A clock at or below it, or one whose hard limit falls within
// the poll's margin, answers after the first iteration.
constexpr int64_t BESTMOVE_RESERVE_MS = 10;
// Below this clock both limits are held within what the clock can pay, and
// the minimum thinking time shrinks to the larger of the increment and the
// clock beyond the reserve spread over LOW_CLOCK_MOVES moves. From here up
// the plan is the plain spread over the coming moves.
constexpr int64_t AMPLE_CLOCK_MS = 1000;
constexpr int64_t LOW_CLOCK_MOVES = 40;
// so that from AMPLE_CLOCK_MS up the share never cuts the minimum thinking time
static_assert((AMPLE_CLOCK_MS - BESTMOVE_RESERVE_MS) / LOW_CLOCK_MOVES >= MIN_THINKING_MS);

// The poll stops a search this far below the hard limit (nodes under "Nodes
// Time", like the limit): polls come thousands of nodes apart, and
// "bestmove" must still reach the controller in time.
constexpr int64_t HARD_LIMIT_MARGIN_MS = 9;

// The time plan of one search under the clock. Both limits are in the unit
// of elapsed_time(): milliseconds, or nodes under "Nodes Time".
struct TimeBudget {
    // The soft limit, which the iteration rules scale (by unstable_factor
    // and by how the last iteration went) and test between iterations.
    // Ponder lifts it by a quarter after the plan and leaves the hard limit
    // as it was, so it may stand above the hard one: a pondering engine
    // gains time on the replies it predicted and may let an unsettled
    // search run on; the hard limit still guards the clock and then ends
    // the search first.
    int64_t optimum_ms = 0;
    // The hard limit, which the poll enforces inside an iteration,
    // HARD_LIMIT_MARGIN_MS before it.
    int64_t maximum_ms = 0;
    double unstable_factor = 1.0;  // 1 + best_move_changes once the rules raise it
    int64_t available_nodes = 0;   // nodes-as-time budget kept across searches
};

double move_weight(int ply);
// Fills the budget for side us at the game ply. The plan rewrites us's
// clock in search_limits (see the definition for who reads which value).
void plan_time(TimeBudget& budget, Color us, int ply);
// What the limits are measured against: milliseconds since "go", or under
// "Nodes Time" the nodes the pool has searched.
int64_t elapsed_time();
// Under "Nodes Time", after a search under the clock: the budget loses the
// nodes searched and gains the increment.
void update_available_nodes(Color us);
// Stops the search at the hard limit, "movetime" or "nodes".
void poll_limits();

// The iteration rules of the main thread under the clock, in the order they
// run: once when the search begins, after every iteration, and at its end.
//
// Resets what the rules gather in one search and returns the reply the last
// search predicted, when the game has followed its line (else NO_MOVE).
Move begin_time_rules(MainSearchThread& main);
// After an iteration: whether the search should stop rather than begin the
// next one. Also updates the instability factor and the predicted line.
bool stop_after_iteration(MainSearchThread& main, bool aspiration, Value best, Move predicted_move);
// The predicted line is kept for the next search only when it has stayed
// the same for long and did not itself stop this search.
void end_time_rules(MainSearchThread& main);
