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

int history_bonus(int depth) { return depth * (depth + 1) - 1; }

int32_t apply_history_bonus(int32_t entry, int bonus, int scale) {
    const int64_t magnitude = bonus < 0 ? -int64_t(bonus) : int64_t(bonus);
    if (magnitude > HISTORY_BONUS_MAX)
        return entry;
    const int64_t weight = scale == MOVE_PAIR_HISTORY_SCALE ? 64 : 32;
    // the decay is a double product truncated toward zero; it never grows
    // the entry, so the conversion back is exact
    const double decayed = double(entry) * (1.0 - double(magnitude) / double(scale));
    int64_t result = weight * bonus + int64_t(decayed);
    if (result > HISTORY_LIMIT)
        result = HISTORY_LIMIT;
    if (result < -HISTORY_LIMIT)
        result = -HISTORY_LIMIT;
    return int32_t(result);
}

namespace {

void update_pair(std::atomic<int32_t>& entry, int bonus) {
    // a whole relaxed read and write: a concurrent update may be lost
    entry.store(apply_history_bonus(entry.load(std::memory_order_relaxed), bonus, MOVE_PAIR_HISTORY_SCALE),
                std::memory_order_relaxed);
}

}  // namespace

void reward_quiet_move(const Position& pos, ThreadHistory& history, PlyFrame* ss, Move move, int depth,
                       const Move* quiets, int quiet_count) {
    if (!is_move_ok(move))
        return;

    // Killers
    if (ss->killers[0] != move) {
        ss->killers[1] = ss->killers[0];
        ss->killers[0] = move;
    }

    // The previous move and its row of the pair history
    const int bonus = history_bonus(depth);
    const Move prev = (ss - 1)->current_move;
    const Square prev_sq = move_to(prev);
    const bool prev_ok = is_move_ok(prev);
    const Piece prev_piece = pos.piece_on(prev_sq);
    const Piece piece = pos.piece_on(move_from(move));

    // The move itself
    int32_t& own = history.piece_to_history[piece][move_to(move)];
    own = apply_history_bonus(own, bonus, PIECE_TO_HISTORY_SCALE);

    // As the refutation of the previous move
    if (prev_ok) {
        history.refutation_moves[prev_piece][prev_sq] = move;
        update_pair(move_pair_history[prev_piece][prev_sq][piece][move_to(move)], bonus);
    }

    // The quiet moves searched before it failed
    for (int i = 0; i < quiet_count; ++i) {
        const Move q = quiets[i];
        const Piece q_piece = pos.piece_on(move_from(q));
        int32_t& entry = history.piece_to_history[q_piece][move_to(q)];
        entry = apply_history_bonus(entry, -bonus, PIECE_TO_HISTORY_SCALE);
        if (prev_ok)
            update_pair(move_pair_history[prev_piece][prev_sq][q_piece][move_to(q)], -bonus);
    }

    // A quiet first move of the parent that was refuted at once
    if ((ss - 1)->move_count == 1 && pos.state()->captured_piece == NO_PIECE_TYPE && prev_ok) {
        const Move before = (ss - 2)->current_move;
        if (is_move_ok(before)) {
            const Square before_sq = move_to(before);
            update_pair(move_pair_history[pos.piece_on(before_sq)][before_sq][prev_piece][prev_sq],
                        -history_bonus(depth + 1));
        }
    }
}

void reward_previous_move(const Position& pos, const PlyFrame* ss, int depth) {
    const Move prev = (ss - 1)->current_move;
    const Move before = (ss - 2)->current_move;
    if (pos.state()->captured_piece != NO_PIECE_TYPE || !is_move_ok(prev) || !is_move_ok(before))
        return;
    const Square prev_sq = move_to(prev);
    const Square before_sq = move_to(before);
    update_pair(move_pair_history[pos.piece_on(before_sq)][before_sq][pos.piece_on(prev_sq)][prev_sq],
                history_bonus(depth));
}
