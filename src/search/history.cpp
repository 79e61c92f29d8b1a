#include "search/history.h"

#include <cstring>

PairHistoryRow move_pair_history[14][64];

void ThreadHistory::clear() {
    std::memset(piece_to_history, 0, sizeof piece_to_history);
    std::memset(refutation_moves, 0, sizeof refutation_moves);
}

void clear_move_pair_history() {
    for (auto& by_square : move_pair_history)
        for (auto& row : by_square)
            for (auto& by_piece : row)
                for (auto& entry : by_piece)
                    entry.store(0, std::memory_order_relaxed);
}
// SHIM
void reward_quiet_move(const Position&, ThreadHistory&, PlyFrame* ss, Move move, int, const Move*, int) {
    if (ss->killers[0] != move) { ss->killers[1] = ss->killers[0]; ss->killers[0] = move; }
}
void reward_previous_move(const Position&, PlyFrame*, int) {}
