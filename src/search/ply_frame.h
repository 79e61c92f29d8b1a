// One frame of the search stack per ply of the current line.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

enum NodeKind { NODE_PV, NODE_NON_PV };

struct PlyFrame {
    int16_t ply;            // distance from the root plus one: the root's frame has 1
    Move current_move;      // NULL_MOVE in a null-move search, NO_MOVE before the first move
    Move excluded_move;     // left out by a singular-extension search
    Move killers[2];        // the latest quiet moves that cut off at this ply
    int32_t static_eval;    // NO_VALUE when in check
    uint8_t move_count;     // number of the move being searched, 1 for the first
    bool skip_pruning;      // the child skips razoring, futility, null move, probcut, IID
    std::vector<Move> pv;   // PV nodes only
};

// 132 frames: the root is frame 2, and the deepest node that searches moves
// (ply 127) touches frames up to 130.
constexpr int SEARCH_STACK_SIZE = 132;
