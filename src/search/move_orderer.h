// SHIM (local only)
#pragma once
#include "board/position.h"
#include "search/history.h"
struct MoveOrderer {
    ScoredMove list[MOVE_LIST_CAPACITY]; ScoredMove* cur; ScoredMove* end; Move hash_move; bool hash_given = false;
    const Position& pos;
    MoveOrderer(const Position& p, const PieceToHistory&, const PairHistoryRow*, Move hm, Depth, Move, PlyFrame*);
    MoveOrderer(const Position& p, const PieceToHistory&, Move hm, Depth d, Square recapture);
    MoveOrderer(const Position& p, const PieceToHistory&, Move hm, Value threshold);
    Move next_ordered_move();
};
