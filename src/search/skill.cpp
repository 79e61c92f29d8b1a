#include "search/skill.h"

SkillHandicap skill_handicap;

Move SkillHandicap::pick_weaker_move(const RootMoves& root_moves, int line_count) {
    // the weaker choice arrives with the skill levels; until then the best
    chosen_move = line_count > 0 ? root_moves[0].pv[0] : NO_MOVE;
    return chosen_move;
}
