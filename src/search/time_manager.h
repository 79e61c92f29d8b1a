// The time plan of a search under the clock, the elapsed-time measure and
// the limit poll that stops a search from inside.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/search_thread.h"

constexpr int32_t MIN_THINKING_MS = 20;
constexpr int32_t MOVE_OVERHEAD_MS = 30;
constexpr int32_t BASE_OVERHEAD_MS = 60;
constexpr uint8_t OVERHEAD_MOVE_CAP = 40;
constexpr uint8_t MOVE_HORIZON = 50;

// Clock, increment and movestogo values are clamped into this range before
// planning, so no product of the plan can overflow.
constexpr int64_t CLOCK_LIMIT_MS = int64_t(1) << 40;

double move_weight(int ply);
void plan_time(TimeBudget& budget, Color us, int ply);
int64_t elapsed_time();
void update_available_nodes(Color us);
void poll_limits();
