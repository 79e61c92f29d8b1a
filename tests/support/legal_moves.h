// Walks the legal moves of a position, each made in turn.
#pragma once

#include "board/movegen.h"
#include "board/position.h"

// Calls visit(move) with each legal move of pos made on it, and unmakes the
// move after.
template <class Visit>
void for_each_legal_move(Position& pos, Visit&& visit) {
    LegalMoveList legal(pos);
    CheckContext ci;
    pos.build_check_context(ci);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e) {
        PositionState st;
        pos.make_move(e->move, st, pos.gives_check(e->move, ci));
        visit(e->move);
        pos.unmake_move();
    }
}
