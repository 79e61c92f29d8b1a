// The learned move-ordering tables and their update rules.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "search/ply_frame.h"

constexpr int32_t HISTORY_LIMIT = 268435456;

// Indexed by the Piece code of the moving piece (0..13) and its to-square.
using PieceToHistory = int32_t[14][64];
// A row of the shared pair history: relaxed atomics, lost updates accepted.
using PairHistoryRow = std::atomic<int32_t>[14][64];

// What a game teaches one search thread; cleared by clear_search.
struct ThreadHistory {
    PieceToHistory piece_to_history;
    Move refutation_moves[14][64];

    void clear();
};

// Shared by all search threads:
// [piece on the previous move's to-square][that square][moving piece][to-square].
extern PairHistoryRow move_pair_history[14][64];

void clear_move_pair_history();

// d * (d + 1) - 1
int history_bonus(int depth);
// The decaying update; scale 324 for piece_to_history, 512 for the pair table.
int32_t apply_history_bonus(int32_t entry, int bonus, int scale);

// After a node found a quiet best move; quiets are the other quiet moves
// searched there, in search order. ss is the node's frame.
void reward_quiet_move(const Position& pos, ThreadHistory& history, PlyFrame* ss, Move move, int depth,
                       const Move* quiets, int quiet_count);
// After a node that searched moves failed low without a best move.
void reward_previous_move(const Position& pos, PlyFrame* ss, int depth);
