// The skill handicap: below full strength the main thread picks a weaker move.
#pragma once

#include <cstdint>

#include "board/root_move.h"

// The highest "Skill Level", which plays the best move.
constexpr int FULL_STRENGTH_SKILL_LEVEL = 32;

struct SkillHandicap {
    uint8_t level = FULL_STRENGTH_SKILL_LEVEL;  // on below it
    Move chosen_move = NO_MOVE;

    // Picks among the first line_count root moves (sorted best first),
    // stores the result in chosen_move and returns it: the weaker the level,
    // the larger the bonus, partly random, that a weaker line gets.
    Move pick_weaker_move(const RootMoves& root_moves, int line_count);
};

extern SkillHandicap skill_handicap;

// State of the generator of the weaker pick (xorshift64*, board/random.h).
// Zero until the first pick of the process seeds it; then only advanced, so
// successive searches continue one sequence. Only the main search thread
// touches it.
extern uint64_t skill_random_state;

// Sets the generator state from a seed. Zero, which the generator would
// never leave, becomes SKILL_ZERO_SEED_STATE.
void seed_skill_random(uint64_t seed);

constexpr uint64_t SKILL_ZERO_SEED_STATE = 0x9E3779B97F4A7C15ULL;
