// An exhaustive mate solver over the legal move generator, the oracle of
// the mate tests: it knows nothing of the search.
#pragma once

#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "support/legal_moves.h"

// The side to move mates within n of its moves, whatever the defence.
inline bool forces_mate(Position& pos, int n);

// Every legal move is answered by a mate within n - 1 (none exist: mated).
inline bool is_lost_against_mate(Position& pos, int n) {
    LegalMoveList replies(pos);
    if (replies.begin() == replies.finish())
        return pos.checkers() != 0;
    if (n <= 1)
        return false;
    CheckContext ci;
    pos.build_check_context(ci);
    for (const ScoredMove* r = replies.begin(); r != replies.finish(); ++r) {
        PositionState st;
        pos.make_move(r->move, st, pos.gives_check(r->move, ci));
        const bool mated = forces_mate(pos, n - 1);
        pos.unmake_move();
        if (!mated)
            return false;
    }
    return true;
}

inline bool forces_mate(Position& pos, int n) {
    LegalMoveList moves(pos);
    CheckContext ci;
    pos.build_check_context(ci);
    for (const ScoredMove* m = moves.begin(); m != moves.finish(); ++m) {
        // the last move of a mate gives check
        if (n == 1 && !pos.gives_check(m->move, ci))
            continue;
        PositionState st;
        pos.make_move(m->move, st, pos.gives_check(m->move, ci));
        const bool wins = is_lost_against_mate(pos, n);
        pos.unmake_move();
        if (wins)
            return true;
    }
    return false;
}

// The first moves that mate within n moves.
inline std::vector<Move> mating_moves(Position& pos, int n) {
    std::vector<Move> found;
    for_each_legal_move(pos, [&](Move m) {
        if (is_lost_against_mate(pos, n))
            found.push_back(m);
    });
    return found;
}

// The least n within limit at which the side to move mates; 0 if none.
inline int mate_distance(Position& pos, int limit) {
    for (int n = 1; n <= limit; ++n)
        if (forces_mate(pos, n))
            return n;
    return 0;
}
