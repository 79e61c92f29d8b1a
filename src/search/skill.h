// The skill handicap: below level 32 the main thread picks a weaker move.
#pragma once

#include <cstdint>

#include "board/root_move.h"

struct SkillHandicap {
    uint8_t level = 32;
    Move chosen_move = NO_MOVE;

    // Picks among the first line_count root moves (sorted best first),
    // stores the result in chosen_move and returns it.
    Move pick_weaker_move(const RootMoves& root_moves, int line_count);
};

extern SkillHandicap skill_handicap;
