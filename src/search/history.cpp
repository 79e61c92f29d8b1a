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
