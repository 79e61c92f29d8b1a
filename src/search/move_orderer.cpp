#include "search/move_orderer.h"

#include <utility>

#include "board/movegen.h"

namespace {

// evasion values: every non-losing capture ahead of every quiet evasion,
// every losing evasion behind them
constexpr int32_t EVASION_CAPTURE_BASE = 268435455;
constexpr int32_t EVASION_LOSS_BASE = 268435456;
// the capture rule prefers captures near the mover's own side
constexpr int32_t CAPTURE_RANK_PENALTY = 200;

PieceType victim_type(const Position& pos, Move m) {
    // an en-passant square is empty, and a queen promotion by push takes
    // nothing: type 6 has value 0
    return move_kind(m) == MOVE_EN_PASSANT ? PAWN : type_of(pos.piece_on(move_to(m)));
}

// Stable insertion sort, greatest value first: an entry moves in front of a
// neighbour only when its value is strictly greater.
void sort_descending(ScoredMove* begin, ScoredMove* end) {
    if (end - begin < 2)
        return;
    for (ScoredMove* p = begin + 1; p < end; ++p) {
        const ScoredMove moving = *p;
        ScoredMove* q = p;
        for (; q != begin && (q - 1)->value < moving.value; --q)
            *q = *(q - 1);
        *q = moving;
    }
}

// Two-ended partition of the quiet moves, positive values first. The scan
// from the front stops at the first entry of value 0 or less, the scan from
// the back at the last positive entry; the two swap and the scans go on
// until they meet, which returns the meeting point. The resulting order of
// the non-positive moves is what depth 2 and below search in, so the
// benchmark's node count depends on exactly this form. Each entry is rated
// when a scan first reaches it: the two scans never reach the same entry.
template <typename Rate>
ScoredMove* partition_positive(ScoredMove* first, ScoredMove* last, const Rate& rate) {
    for (;;) {
        while (first != last && (first->value = rate(first->move)) > 0)
            ++first;
        if (first == last)
            return first;
        --last;
        while (first != last && (last->value = rate(last->move)) <= 0)
            --last;
        if (first == last)
            return first;
        std::swap(*first, *last);
        ++first;
    }
}

}  // namespace

MoveOrderer::MoveOrderer(const Position& pos, const PieceToHistory& piece_to_history,
                         const PairHistoryRow* row, Move hash, Depth node_depth, Move refutation,
                         const PlyFrame* node_frame)
    : position(pos),
      history(&piece_to_history),
      pair_row(row),
      frame(node_frame),
      hash_move(hash),
      refutation_move(refutation),
      depth(int16_t(node_depth)) {
    set_first_stage(pos.checkers() ? STAGE_EVASION_HASH_MOVE : STAGE_MAIN_HASH_MOVE);
}

MoveOrderer::MoveOrderer(const Position& pos, const PieceToHistory& piece_to_history, Move hash,
                         Depth node_depth, Square square)
    : position(pos), history(&piece_to_history), hash_move(hash), depth(int16_t(node_depth)) {
    if (pos.checkers())
        set_first_stage(STAGE_EVASION_HASH_MOVE);
    else if (node_depth >= 0)
        set_first_stage(STAGE_QS_HASH_MOVE);
    else if (node_depth >= -4)
        set_first_stage(STAGE_QS_DEEP_HASH_MOVE);
    else {
        recapture_square = square;
        hash_move = NO_MOVE;
        set_first_stage(STAGE_RECAPTURE_START);
    }
}

MoveOrderer::MoveOrderer(const Position& pos, const PieceToHistory& piece_to_history, Move hash,
                         Value threshold)
    : position(pos), history(&piece_to_history), hash_move(hash), exchange_threshold(threshold) {
    if (hash_move != NO_MOVE && pos.is_pseudo_legal(hash_move) &&
        !(pos.is_capture(hash_move) && pos.static_exchange(hash_move) > threshold))
        hash_move = NO_MOVE;
    // The search never runs probcut in check; were it asked to, the
    // captures alone would not answer the check, so it gets the evasions.
    set_first_stage(pos.checkers() ? STAGE_EVASION_HASH_MOVE : STAGE_PROBCUT_HASH_MOVE);
}

// Validates the hash move and opens the first stage, which holds the hash
// move alone or nothing.
void MoveOrderer::set_first_stage(MoveOrderStage first) {
    stage = first;
    cursor = stage_end = quiets_end = list;
    bad_captures_end = list + MOVE_LIST_CAPACITY - 1;
    if (hash_move != NO_MOVE && !position.is_pseudo_legal(hash_move))
        hash_move = NO_MOVE;
    if (hash_move != NO_MOVE)
        stage_end = cursor + 1;
}

int32_t MoveOrderer::rate_capture(Move m) const {
    return piece_values[MG][victim_type(position, m)] -
           CAPTURE_RANK_PENALTY * relative_rank(position.side_to_move, rank_of(move_to(m)));
}

int32_t MoveOrderer::rate_quiet(Move m) const {
    const Piece pc = position.piece_on(move_from(m));
    const Square to = move_to(m);
    int32_t value = (*history)[pc][to];
    if (pair_row)
        value += (*pair_row)[pc][to].load(std::memory_order_relaxed);
    return value;
}

void MoveOrderer::rate_moves() {
    for (ScoredMove* e = list; e < stage_end; ++e) {
        const Move m = e->move;
        const Value exchange = position.static_exchange_quick(m);
        if (exchange < 0)
            e->value = exchange - EVASION_LOSS_BASE;
        else if (position.is_capture(m))
            e->value = piece_values[MG][victim_type(position, m)] - type_of(position.piece_on(move_from(m))) +
                       EVASION_CAPTURE_BASE;
        else
            e->value = (*history)[position.piece_on(move_from(m))][move_to(m)];
    }
}

// Lazy selection sort: the first of equal values wins.
Move MoveOrderer::pick_best() {
    ScoredMove* const first = cursor;
    ScoredMove* best = first;
    int32_t best_value = first->value;
    for (ScoredMove* e = first + 1; e < stage_end; ++e)
        if (e->value > best_value) {
            best = e;
            best_value = e->value;
        }
    std::swap(*best, *first);
    cursor = first + 1;
    return first->move;
}

void MoveOrderer::advance_stage() {
    stage = MoveOrderStage(stage + 1);
    cursor = list;
    switch (stage) {
    case STAGE_GOOD_CAPTURES:
    case STAGE_QS_CAPTURES:
    case STAGE_QS_DEEP_CAPTURES:
    case STAGE_PROBCUT_CAPTURES:
    case STAGE_RECAPTURES:
        if (stage == STAGE_RECAPTURES && recapture_square == NO_SQUARE) {
            stage_end = list;
            break;
        }
        stage_end = generate_captures(list, position);
        // a single capture needs no value
        if (stage_end - list >= 2)
            for (ScoredMove* e = list; e < stage_end; ++e)
                e->value = rate_capture(e->move);
        break;

    case STAGE_KILLERS:
        cursor = killer_slots;
        killer_slots[0].move = frame ? frame->killers[0] : NO_MOVE;
        killer_slots[1].move = frame ? frame->killers[1] : NO_MOVE;
        killer_slots[2].move = NO_MOVE;
        stage_end = killer_slots + 2;
        if (refutation_move != NO_MOVE && refutation_move != killer_slots[0].move &&
            refutation_move != killer_slots[1].move) {
            killer_slots[2].move = refutation_move;
            stage_end = killer_slots + 3;
        }
        break;

    case STAGE_GOOD_QUIETS:
        quiets_end = stage_end = generate_quiets(list, position);
        if (stage_end == list)
            break;
        stage_end = partition_positive(list, quiets_end, [this](Move m) { return rate_quiet(m); });
        sort_descending(list, stage_end);
        break;

    case STAGE_OTHER_QUIETS:
        // the partition point, left in stage_end by the stage before
        cursor = stage_end;
        stage_end = quiets_end;
        // near the leaves the order of the non-positive moves is not worth a sort
        if (depth > 2)
            sort_descending(cursor, stage_end);
        break;

    case STAGE_BAD_CAPTURES:
        // walked from the back, so they come in the order they were deferred
        cursor = list + MOVE_LIST_CAPACITY - 1;
        stage_end = bad_captures_end;
        break;

    case STAGE_EVASIONS:
        stage_end = generate_evasions(list, position);
        if (stage_end - list >= 2)
            rate_moves();
        break;

    case STAGE_QS_QUIET_CHECKS:
        stage_end = generate_quiet_checks(list, position);
        break;

    default:
        // the stage after the last of a sequence ends it
        stage = STAGE_DONE;
        stage_end = list;
        break;
    }
}

// Most calls find their move in the current stage at once: the quiet and
// the plain selection stages are served here, before the stage loop, which
// needs a frame of its own.
Move MoveOrderer::next_ordered_move() {
    if (cursor != stage_end) {
        switch (stage) {
        case STAGE_GOOD_QUIETS:
        case STAGE_OTHER_QUIETS: {
            const Move m = cursor->move;
            if (not_served_earlier(m)) {
                ++cursor;
                return m;
            }
            break;
        }
        case STAGE_EVASIONS:
        case STAGE_QS_CAPTURES:
        case STAGE_QS_DEEP_CAPTURES: {
            const Move m = pick_best();
            if (m != hash_move)
                return m;
            break;
        }
        default:
            break;
        }
    }
    return next_move_of_any_stage();
}

Move MoveOrderer::next_move_of_any_stage() {
    for (;;) {
        while (cursor == stage_end) {
            if (stage == STAGE_DONE)
                return NO_MOVE;
            advance_stage();
        }

        Move m;
        switch (stage) {
        case STAGE_MAIN_HASH_MOVE:
        case STAGE_EVASION_HASH_MOVE:
        case STAGE_QS_HASH_MOVE:
        case STAGE_QS_DEEP_HASH_MOVE:
        case STAGE_PROBCUT_HASH_MOVE:
            ++cursor;
            return hash_move;

        case STAGE_GOOD_CAPTURES:
            m = pick_best();
            if (m == hash_move)
                continue;
            if (position.static_exchange_quick(m) >= 0)
                return m;
            bad_captures_end->move = m;
            --bad_captures_end;
            continue;

        case STAGE_KILLERS:
            m = (cursor++)->move;
            if (m != NO_MOVE && m != hash_move && position.is_pseudo_legal(m) && !position.is_capture(m))
                return m;
            continue;

        case STAGE_GOOD_QUIETS:
        case STAGE_OTHER_QUIETS:
            m = (cursor++)->move;
            if (not_served_earlier(m))
                return m;
            continue;

        case STAGE_BAD_CAPTURES:
            return (cursor--)->move;

        case STAGE_EVASIONS:
        case STAGE_QS_CAPTURES:
        case STAGE_QS_DEEP_CAPTURES:
            m = pick_best();
            if (m != hash_move)
                return m;
            continue;

        case STAGE_QS_QUIET_CHECKS:
            m = (cursor++)->move;
            if (m != hash_move)
                return m;
            continue;

        case STAGE_PROBCUT_CAPTURES:
            m = pick_best();
            if (m != hash_move && position.static_exchange(m) > exchange_threshold)
                return m;
            continue;

        case STAGE_RECAPTURES:
            m = pick_best();
            if (m != hash_move && move_to(m) == recapture_square)
                return m;
            continue;

        default:
            // the start of the recapture sequence holds no entries
            return NO_MOVE;
        }
    }
}
