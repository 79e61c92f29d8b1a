// The draw test of the searches: the move clock and repetitions.
#include <algorithm>

#include "board/movegen.h"
#include "base/settings.h"

bool Position::is_draw_by_clock_or_repetition() const {
    const PositionState* st = current_state;
    int limit = draw_clock_plies;

    // a clock draw needs a legal move: checkmate at the limit still loses
    if (st->halfmove_clock >= limit) {
        if (!st->checkers)
            return true;
        ScoredMove moves[MOVE_LIST_CAPACITY];
        if (generate_legal(moves, *this) != moves)
            return true;
    }

    // Repetition: one earlier occurrence with the same side to move suffices
    int window = std::min(st->halfmove_clock, st->plies_since_null);
    const PositionState* earlier = st;
    for (int distance = 2; distance <= window; distance += 2) {
        if (!earlier->previous_state || !earlier->previous_state->previous_state)
            break;
        earlier = earlier->previous_state->previous_state;
        if (earlier->position_key == st->position_key)
            return true;
    }
    return false;
}
