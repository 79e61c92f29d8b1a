// The time plan of a search under the clock, the elapsed-time measure, the
// rules that stop the iterations early and the limit poll that stops a
// search from inside.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/limits.h"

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

// The plan's own times, the minimum thinking time and the overheads above
// and the reserves and margins below, are in milliseconds; under "Nodes
// Time" each counts in nodes like the clock, that many nodes for a
// millisecond, so that the plan never overdraws a clock of nodes.
//
// Neither limit passes the clock less this, kept for "bestmove" to reach
// the controller; above the line the spread keeps far more in any case, and
// below it the low clock's reserve holds.
constexpr int64_t BESTMOVE_RESERVE_MS = 10;
// Below this clock the soft limit too is held within what the clock can
// pay, and the minimum thinking time shrinks to the larger of the increment
// and the clock beyond the reserve spread over LOW_CLOCK_MOVES moves (but
// never below a millisecond).
constexpr int64_t AMPLE_CLOCK_MS = 1000;
constexpr int64_t LOW_CLOCK_MOVES = 40;
// so that from AMPLE_CLOCK_MS up the share never cuts the minimum thinking time
static_assert((AMPLE_CLOCK_MS - BESTMOVE_RESERVE_MS) / LOW_CLOCK_MOVES >= MIN_THINKING_MS);
// The overheads taken off over the coming moves never pass this share of
// what the clock and the increments give over them: beyond it they shrink
// in proportion, so that a low clock is still spread. From the line up (a
// clock of 5040 ms without increment) the plan is the plain spread.
constexpr int64_t OVERHEAD_SHARE_DIVISOR = 4;
// Below the line a clock keeps back what a delay between engine and
// controller can eat, a loaded machine's or an interface's: the least
// reserve, a share of the clock and a few increments. Neither limit passes
// the clock beyond it, so a reply held up by LOW_CLOCK_RESERVE_MS still
// arrives in time. The increments kept let a clock fed by an increment
// answer after the first iteration while it is still high (at 100 ms at an
// increment of 10 ms); the increment lifts it back at once, so such answers
// cost little, whereas a clock without increment must spend what it has.
constexpr int64_t LOW_CLOCK_RESERVE_MS = 30;
constexpr int64_t RESERVE_SHARE_DIVISOR = 8;
constexpr int64_t INCREMENTS_KEPT = 4;
// What a low clock keeps back, in the clock's unit (one_ms of it for a
// millisecond).
constexpr int64_t low_clock_reserve(int64_t clock, int64_t increment, int64_t one_ms) {
    return LOW_CLOCK_RESERVE_MS * one_ms + clock / RESERVE_SHARE_DIVISOR + INCREMENTS_KEPT * increment;
}
// Below the line a move aims at no more than the clock beyond the least
// reserve spread over LASTING_MOVES moves (or the moves to go, when fewer),
// plus the increment less the part of it that INCREMENT_KEPT_DIVISOR
// divides off; the rest of the reserve guards the limits only, since in
// the aims it would leave a clock without increment unspent at the end. A
// clock without increment lasts through long games, and one with an
// increment settles where that aim is the increment (119 ms at an increment
// of 10 ms), or where the first iteration answers when that lies higher
// (64 ms at 2 ms); moves that run past their aim take it down to that line
// (100 ms at 10 ms), from where the increment lifts it back.
constexpr int64_t LASTING_MOVES = 30;
constexpr int64_t INCREMENT_KEPT_DIVISOR = 4;

// The poll stops a search this far below the hard limit: polls come
// thousands of nodes apart, and "bestmove" must still reach the controller
// in time.
constexpr int64_t HARD_LIMIT_MARGIN_MS = 9;
// The least hard limit the poll can keep: its first round comes only some
// thousands of nodes into the search, which may take the margin itself. A
// clock that cannot spend more than this beyond its reserve answers after
// the first iteration; on a low clock the hard limit stands this far above
// the soft one where the clock can spend it.
constexpr int64_t LEAST_HARD_LIMIT_MS = 2 * HARD_LIMIT_MARGIN_MS;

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
    // HARD_LIMIT_MARGIN_MS before it. On a low clock it may stand above the
    // soft one, so that the poll does not cut the iterations the soft limit
    // allows.
    int64_t maximum_ms = 0;
    double unstable_factor = 1.0;  // 1 + best_move_changes once the rules raise it
    int64_t available_nodes = 0;   // nodes-as-time budget kept across searches
};

double move_weight(int ply);
// Whether a search runs under the time plan: whenever "go" gave the side to
// move a clock, whatever other limit it gave, so that the search ends at
// whichever comes first; without one only when no other limit ends it. An
// infinite search waits for "stop" whatever its clock.
bool under_the_clock(const SearchLimits& limits, Color us);
// Fills the budget for side us at the game ply. The plan rewrites us's
// clock in search_limits (see the definition for who reads which value).
void plan_time(TimeBudget& budget, Color us, int ply);
// What the limits are measured against: milliseconds since "go", or under
// "Nodes Time" the nodes the pool has searched.
int64_t elapsed_time();
// Under "Nodes Time", after a search under the clock: the budget loses the
// nodes searched and gains the increment.
void update_available_nodes(Color us);
// Stops the search at the hard limit, "movetime" or "nodes"; under "Nodes
// Time" a "movetime" of t ms is t times the option's value in nodes.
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
