// The learned move-ordering tables and their update rules.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "search/ply_frame.h"

constexpr int32_t HISTORY_LIMIT = 268435456;

// The decay divisors of the two tables; a bonus above HISTORY_BONUS_MAX in
// size changes nothing, so from depth 18 on only the killers and the
// refutation move learn.
constexpr int PIECE_TO_HISTORY_SCALE = 324;
constexpr int MOVE_PAIR_HISTORY_SCALE = 512;
constexpr int HISTORY_BONUS_MAX = 323;

// Indexed by the Piece code of the moving piece (0..13) and its to-square.
using PieceToHistory = int32_t[14][64];
// A row of the shared pair history: relaxed atomics, lost updates accepted.
using PairHistoryRow = std::atomic<int32_t>[14][64];

// What a game teaches one search thread; cleared by clear_search.
struct ThreadHistory {
    PieceToHistory piece_to_history;
    // [piece on the previous move's to-square][that square]; row PIECE_EMPTY
    // serves a previous NO_MOVE or NULL_MOVE and a castling that left the
    // rook's start square empty
    Move refutation_moves[14][64];

    void clear();
};

// Shared by all search threads:
// [piece on the previous move's to-square][that square][moving piece][to-square].
extern PairHistoryRow move_pair_history[14][64];

void clear_move_pair_history();

// d * (d + 1) - 1
int history_bonus(int depth);
// The decaying update: weight * bonus + entry * (1 - |bonus| / scale), with
// weight 32 for PIECE_TO_HISTORY_SCALE and 64 for MOVE_PAIR_HISTORY_SCALE,
// clamped to +-HISTORY_LIMIT.
int32_t apply_history_bonus(int32_t entry, int bonus, int scale);

// After a node found a quiet best move; quiets are the other quiet moves
// searched there, in search order. pos is the node's own position (its moves
// undone), ss the node's frame; (ss - 1) and (ss - 2) must exist. A move
// that is not a real move (NO_MOVE, NULL_MOVE) is never rewarded.
void reward_quiet_move(const Position& pos, ThreadHistory& history, PlyFrame* ss, Move move, int depth,
                       const Move* quiets, int quiet_count);
// After a node that searched moves failed low without a best move (the
// search checks "not in check" and depth >= 3): rewards the previous move
// in the row of the move before it, unless it was a capture.
void reward_previous_move(const Position& pos, const PlyFrame* ss, int depth);
