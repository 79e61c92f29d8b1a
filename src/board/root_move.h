// A legal move at the root with its principal variation and scores. The
// search keeps a list of them; the book and the tablebases reorder and
// filter that list, so the type lives below all three.
#pragma once

#include <vector>

#include "board/types.h"

struct RootMove {
    std::vector<Move> pv;  // pv[0] is the root move itself; never empty
    int score = -INFINITE_VALUE;
    int previous_score = -INFINITE_VALUE;
    // pv at the start of the current iteration: what a line that the
    // iteration has not finished shows
    std::vector<Move> previous_pv;

    explicit RootMove(Move move) : pv(1, move) {}
    bool pv_starts_with(Move move) const { return pv[0] == move; }
    // best first; the sorts that use it are stable
    bool operator<(const RootMove& other) const { return score > other.score; }
};

using RootMoves = std::vector<RootMove>;
