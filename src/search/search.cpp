// The alpha-beta search with its selective rules, and the quiescence search.
#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include "base/output.h"
#include "base/settings.h"
#include "board/notation.h"
#include "eval/evaluate.h"
#include "search/hash_table.h"
#include "search/iterate.h"
#include "search/move_orderer.h"
#include "search/search_rules.h"
#include "search/search_settings.h"
#include "search/tablebase_probe.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"

std::atomic<int> draw_score[2];
int root_draw_score[2];
Color root_color = WHITE;
bool mate_search_mode = false;

int32_t futility_margins[FUTILITY_MARGIN_COUNT];
const int32_t razor_margins[RAZOR_MARGIN_COUNT] = {483, 570, 603, 554};
uint8_t late_move_limits[2][LATE_MOVE_LIMIT_DEPTHS];
int16_t reduction_table[2][2][REDUCTION_TABLE_SIZE][REDUCTION_TABLE_SIZE];

namespace {

Value mated_in(int ply) { return ply - MATE_VALUE; }

Value draw_value(const Position& pos) { return draw_score[pos.side_to_move].load(std::memory_order_relaxed); }

// Neither a capture nor a promotion: a normal move onto an empty square, or
// castling. NO_MOVE and the null move are never quiet.
bool is_quiet(const Position& pos, Move m) {
    if (!is_move_ok(m))
        return false;
    const int kind = move_kind(m);
    return kind == MOVE_CASTLING || (kind == MOVE_NORMAL && pos.is_empty(move_to(m)));
}

bool advanced_pawn_push(const Position& pos, Move m) {
    const Piece pc = pos.piece_on(move_from(m));
    return type_of(pc) == PAWN && relative_rank(pos.side_to_move, rank_of(move_from(m))) >= ADVANCED_PAWN_RANK;
}

bool fast_gives_check(const Position& pos, Move m, const CheckContext& ci) {
    if (move_kind(m) == MOVE_NORMAL && !ci.discovery_candidates)
        return ci.check_squares[type_of(pos.piece_on(move_from(m)))] & square_bit[move_to(m)];
    return pos.gives_check(m, ci);
}

// The key of the position after a move, close enough to warm the hash
// cluster that the child will probe.
Key key_after(const Position& pos, Move m) {
    const Square from = move_from(m), to = move_to(m);
    const Piece pc = pos.piece_on(from);
    Key k = pos.position_key() ^ zobrist_keys[ZOBRIST_SIDE];
    k ^= zobrist_piece(color_of(pc), type_of(pc), from) ^ zobrist_piece(color_of(pc), type_of(pc), to);
    const Piece captured = pos.piece_on(to);
    if (captured != PIECE_EMPTY && move_kind(m) != MOVE_CASTLING)
        k ^= zobrist_piece(color_of(captured), type_of(captured), to);
    return k;
}

void prefetch_cluster(Key key) { __builtin_prefetch(hash_table.cluster_of(key)); }

void prefetch_eval_entries(const Position& pos, EvalCaches& caches) {
    __builtin_prefetch(caches.pawn_table.slot(pos.pawn_key()));
    __builtin_prefetch(caches.material_table.slot(pos.material_key()));
}

// The entry to store into: the probe's own, unless another thread has
// replaced that entry's position since the probe found it.
HashEntry* entry_for_store(HashEntry* entry, Key key, bool found) {
    if (found && entry->read_key16() != key16_of(key)) {
        bool again;
        return hash_table.probe_hash(key, again);
    }
    return entry;
}

void poll_limits_if_due(SearchThread& thread) {
    if (thread.poll_reset.load(std::memory_order_relaxed)) {
        thread.poll_reset.store(false, std::memory_order_relaxed);
        thread.poll_counter = 1;
    } else if (++thread.poll_counter > POLL_INTERVAL) {
        for (size_t i = 0; i < search_threads.size(); ++i)
            search_threads[i].poll_reset.store(true, std::memory_order_relaxed);
        poll_limits();
    }
}

bool includes_lower(HashBound bound) { return bound & HASH_LOWER; }
bool includes_upper(HashBound bound) { return bound & HASH_UPPER; }

// The stored bound can stand for the value against beta.
bool bound_fits(Value tt_value, Value beta, HashBound bound) {
    return tt_value >= beta ? includes_lower(bound) : includes_upper(bound);
}

// What a probe found, the value made relative to the node.
struct TableHit {
    Move move = NO_MOVE;
    Value value = NO_VALUE;
    Value eval = NO_VALUE;
    Depth depth = STATIC_VALUE_DEPTH;  // nothing stored reads as the shallowest entry
    HashBound bound = HASH_NO_BOUND;
};

TableHit read_hit(const HashEntry* entry, int ply) {
    const HashData data = entry->read();
    return {data.move, value_from_hash(data.value, ply), data.eval, data.depth, data.bound};
}

// The static evaluation of a node: the stored one, else the shortcut after
// a null move, else computed.
Value node_evaluation(const Position& pos, const PlyFrame* ss, bool found, Value tt_eval, EvalCaches& caches) {
    if (found)
        return tt_eval != NO_VALUE ? tt_eval : evaluate(pos, caches);
    return (ss - 1)->current_move == NULL_MOVE ? NULL_MOVE_EVAL_OFFSET - (ss - 1)->static_eval : evaluate(pos, caches);
}

// The table's reduction of move number n at depth.
int reduction(bool pv_node, bool improving, Depth depth, int n) {
    return reduction_table[pv_node][improving][std::min(depth, REDUCTION_TABLE_SIZE - 1)]
                          [std::min(n, REDUCTION_TABLE_SIZE - 1)];
}

// A stored search value is a better estimate than the evaluation when its
// bound points the right way.
bool value_refines(Value tt_value, Value eval, HashBound bound) {
    return tt_value != NO_VALUE && (tt_value > eval ? includes_lower(bound) : includes_upper(bound));
}

template <NodeKind Kind>
Value quiescence(Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, bool in_check);
template <NodeKind Kind>
Value search(Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, bool cut_node);

// The rules that may end a node before its moves: each gives the node's
// value, or nothing when the node must be searched.

// In-search tablebase probe: a position the tables hold takes their value,
// stored deeper than any search of it reaches.
std::optional<Value> tablebase_value(Position& pos, PlyFrame* ss, Depth depth, Key key, HashEntry* entry, bool found,
                                     bool in_check) {
    const int pieces = pos.count_all_pieces();
    const int limit = tablebase_limits.piece_limit;
    if (!(pieces < limit || (pieces == limit && depth >= tablebase_limits.probe_depth)) ||
        pos.state()->halfmove_clock != 0)
        return std::nullopt;
    int wdl;
    if (!probe_wdl_in_search(pos, wdl))
        return std::nullopt;
    pos.owner_thread->tablebase_hits.increment();
    const int d = tablebase_limits.use_rule50 ? 1 : 0;
    const Value value = wdl < -d  ? ss->ply - TABLEBASE_WIN
                        : wdl > d ? TABLEBASE_WIN - ss->ply
                                  : SPOILT_RESULT_VALUE * wdl * d;
    entry_for_store(entry, key, found)
        ->save_entry(key, value_to_hash(value, ss->ply), HASH_EXACT,
                     std::min(depth + TABLEBASE_DEPTH_BONUS, MAX_SEARCH_PLY - 1), NO_MOVE,
                     in_check ? NO_VALUE : evaluate(pos, pos.owner_thread->eval_caches));
    return value;
}

// Razoring, once the node is known to lie far below alpha: at the lowest
// depth the quiescence value is the node's; above it, a quiescence search
// that stays below the margin ends the node.
std::optional<Value> razored_value(Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, Value eval) {
    if (depth <= RAZOR_FULL_WINDOW_DEPTH && eval + RAZOR_DEPTH_ONE_MARGIN <= alpha)
        return quiescence<NODE_NON_PV>(pos, ss, alpha, beta, 0, false);
    const Value ralpha = std::max(alpha - razor_margins[depth], -INFINITE_VALUE);
    const Value v = quiescence<NODE_NON_PV>(pos, ss, ralpha, ralpha + 1, 0, false);
    if (v <= ralpha)
        return v;
    return std::nullopt;
}

// Null move with verification: the side to move passes and searches
// shallower; if it still fails high the node is cut, after a reduced search
// of the node itself where zugzwang would cost most (high depth, or a beta
// near a known win). Passing proves no mate, so a mate score cuts as beta.
std::optional<Value> null_move_value(Position& pos, PlyFrame* ss, Value beta, Depth depth, Value eval, bool cut_node) {
    ss->current_move = NULL_MOVE;
    const Depth r = (NULL_MOVE_R_PER_PLY * depth + NULL_MOVE_R_BASE) / NULL_MOVE_R_SCALE +
                    std::min((eval - beta) / PAWN_UNIT, NULL_MOVE_SURPLUS_MAX);
    PositionState st;
    pos.make_null_move(st);
    (ss + 1)->skip_pruning = true;
    const Value v = depth - r > 0 ? -search<NODE_NON_PV>(pos, ss + 1, -beta, -beta + 1, depth - r, !cut_node)
                                  : -quiescence<NODE_NON_PV>(pos, ss + 1, -beta, -beta + 1, 0, false);
    (ss + 1)->skip_pruning = false;
    pos.unmake_null_move();
    if (v < beta)
        return std::nullopt;
    const Value result = v > MATE_BOUND ? beta : v;
    if (depth <= NULL_MOVE_UNVERIFIED_MAX_DEPTH && std::abs(beta) <= ORDINARY_VALUE_LIMIT)
        return result;
    ss->skip_pruning = true;
    const Value w = depth - r > 0 ? search<NODE_NON_PV>(pos, ss, beta - 1, beta, depth - r, false)
                                  : quiescence<NODE_NON_PV>(pos, ss, beta - 1, beta, 0, false);
    ss->skip_pruning = false;
    if (w >= beta)
        return result;
    return std::nullopt;
}

// Probcut: a capture that gains more than the opponent's last capture took
// and beats beta by a margin at a reduced depth would beat beta at full
// depth too.
std::optional<Value> probcut_value(Position& pos, PlyFrame* ss, Value beta, Depth depth, bool cut_node, Move tt_move,
                                   const CheckContext& ci) {
    const Value rbeta = std::min(beta + PROBCUT_MARGIN, INFINITE_VALUE);
    const Value threshold = piece_values[MG][pos.state()->captured_piece];
    MoveOrderer orderer(pos, pos.owner_thread->history.piece_to_history, tt_move, threshold);
    PositionState st;
    for (Move m; (m = orderer.next_ordered_move()) != NO_MOVE;) {
        if (!pos.is_legal(m, ci.own_pinned))
            continue;
        ss->current_move = m;
        pos.make_move(m, st, pos.gives_check(m, ci));
        const Value v = -search<NODE_NON_PV>(pos, ss + 1, -rbeta, -rbeta + 1, depth - PROBCUT_REDUCTION, !cut_node);
        pos.unmake_move();
        if (v >= rbeta)
            return v;
    }
    return std::nullopt;
}

// What only the root node does, in the root's own terms.

// The root searches only the lines not yet searched in this iteration.
bool among_lines_to_search(const SearchThread& thread, Move move) {
    return std::find_if(thread.root_moves.begin() + thread.pv_index, thread.root_moves.end(),
                        [move](const RootMove& rm) { return rm.pv[0] == move; }) != thread.root_moves.end();
}

void print_current_move(Depth depth, Move move, int number) {
    std::ostringstream line;
    line << "info depth " << depth << " currmovenumber " << std::setw(2) << std::setfill('0') << number
         << " currmove " << move_to_uci(move, search_settings.chess960) << " time " << elapsed_time();
    std::cout << LOCK_OUTPUT << line.str() << std::endl << UNLOCK_OUTPUT;
}

// The root move's score and line: the first move and every move that raised
// alpha get theirs, the others count as unsearched. A new best move after
// the first tells the time plan that the choice is unstable.
void record_root_move(SearchThread& thread, Move move, Value v, Value alpha, int move_count,
                      const std::vector<Move>& child_pv) {
    RootMove& rm = *std::find_if(thread.root_moves.begin(), thread.root_moves.end(),
                                 [move](const RootMove& r) { return r.pv[0] == move; });
    if (move_count == 1 || v > alpha) {
        extend_pv(rm.pv, move, child_pv);
        rm.score = v;
        MainSearchThread* main = main_thread();
        if (&thread == main && main->time_managed && move_count > 1)
            main->best_move_changes += 1.0;
    } else
        rm.score = -INFINITE_VALUE;
}

template <NodeKind Kind>
Value search(Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, bool cut_node) {
    constexpr bool pv_node = Kind == NODE_PV;
    const bool root = pv_node && (ss - 1)->ply == 0;
    SearchThread& thread = *pos.owner_thread;
    EvalCaches& caches = thread.eval_caches;
    MainSearchThread* main = main_thread();
    const bool is_main = &thread == main;
    const Color us = pos.side_to_move;

    // Limit polling: now and then one thread looks at the clock and the node limit
    poll_limits_if_due(thread);

    // Node set-up
    const bool in_check = pos.checkers() != 0;
    ss->ply = int16_t((ss - 1)->ply + 1);
    if (pv_node) {
        ss->pv.clear();
        if (thread.selective_depth < ss->ply)
            thread.selective_depth = uint16_t(ss->ply);
    }

    if (!root) {
        // Stop, draw and ply limit
        if (stop_requested.load(std::memory_order_relaxed) || pos.is_draw() || ss->ply >= MAX_SEARCH_PLY)
            return ss->ply >= MAX_SEARCH_PLY && !in_check ? evaluate(pos, caches) : draw_value(pos);

        // Mate-distance bounds: no line from here beats a mate found nearer the root
        alpha = std::max(alpha, mated_in(ss->ply));
        beta = std::min(beta, MATE_VALUE - 1 - ss->ply);
        if (alpha >= beta)
            return alpha;
    }

    // Frames of this node and the next two
    ss->move_count = 0;
    ss->current_move = NO_MOVE;
    (ss + 1)->excluded_move = NO_MOVE;
    (ss + 1)->skip_pruning = false;
    (ss + 2)->killers[0] = (ss + 2)->killers[1] = NO_MOVE;

    // Hash probe; a search without one move keeps an entry of its own
    const Key key = ss->excluded_move ? ~pos.position_key() : pos.position_key();
    bool found;
    HashEntry* entry = hash_table.probe_hash(key, found);
    const TableHit hit = found ? read_hit(entry, ss->ply) : TableHit();
    Move tt_move = hit.move;
    Value tt_value = hit.value;
    Depth tt_depth = hit.depth;
    HashBound bound = hit.bound;

    // Root only: the line being searched gives the first move
    if (root)
        tt_move = thread.root_moves[thread.pv_index].pv[0];

    // Hash cutoff, outside PV nodes
    if (!pv_node && tt_value != NO_VALUE && tt_depth >= depth && bound_fits(tt_value, beta, bound)) {
        ss->current_move = tt_move;
        if (tt_value >= beta && is_quiet(pos, tt_move))
            reward_quiet_move(pos, thread.history, ss, tt_move, depth, nullptr, 0);
        return tt_value;
    }

    // Tablebase probe: a won, drawn or lost ending is not searched
    if (!root && tablebase_limits.piece_limit != 0)
        if (const std::optional<Value> v = tablebase_value(pos, ss, depth, key, entry, found, in_check))
            return *v;

    // Check information for the move loop
    CheckContext ci;
    pos.build_check_context(ci);

    // Static evaluation, refined by a stored value whose bound points the right way
    Value eval;
    bool improving = true;
    if (in_check)
        ss->static_eval = eval = NO_VALUE;
    else {
        ss->static_eval = eval = node_evaluation(pos, ss, found, hit.eval, caches);
        if (found) {
            if (value_refines(tt_value, eval, bound))
                eval = tt_value;
        } else
            entry->save_entry(key, NO_VALUE, HASH_NO_BOUND, STATIC_VALUE_DEPTH, NO_MOVE, eval);

        // Pruning before any move is searched; a PV node tries child futility alone
        if (!ss->skip_pruning && !mate_search_mode && !root) {
            const bool has_pieces = pos.state()->non_pawn_material[us] > 0;

            // Razoring: a shallow node far below alpha without a hash move
            if (!pv_node && tt_move == NO_MOVE && depth <= RAZOR_MAX_DEPTH && eval + razor_margins[depth] <= alpha)
                if (const std::optional<Value> v = razored_value(pos, ss, alpha, beta, depth, eval))
                    return *v;

            // Child futility: a shallow node whose evaluation beats beta by a margin
            if (depth <= CHILD_FUTILITY_MAX_DEPTH && eval <= ORDINARY_VALUE_LIMIT && has_pieces &&
                eval - futility_margins[depth] >= beta)
                return eval - futility_margins[depth];

            // Null move: a side that can pass and still fail high is cut
            if (!pv_node && depth >= NULL_MOVE_MIN_DEPTH && eval >= beta && has_pieces)
                if (const std::optional<Value> v = null_move_value(pos, ss, beta, depth, eval, cut_node))
                    return *v;

            // Probcut: a good capture that beats beta by a margin at a reduced depth
            if (!pv_node && depth >= PROBCUT_MIN_DEPTH && std::abs(beta) <= MATE_BOUND)
                if (const std::optional<Value> v = probcut_value(pos, ss, beta, depth, cut_node, tt_move, ci))
                    return *v;
        }

        // Internal iterative deepening: a node without a hash move finds one
        if (!ss->skip_pruning && tt_move == NO_MOVE &&
            (pv_node ? depth >= IID_PV_MIN_DEPTH
                     : depth >= IID_NON_PV_MIN_DEPTH && ss->static_eval + IID_NON_PV_MARGIN >= beta)) {
            ss->skip_pruning = true;
            if (pv_node)
                search<NODE_PV>(pos, ss, alpha, beta, depth - IID_REDUCTION, true);
            else
                search<NODE_NON_PV>(pos, ss, alpha, beta, depth - IID_REDUCTION - depth / IID_NON_PV_DEPTH_DIVISOR,
                                    true);
            ss->skip_pruning = false;
            // the search's value is not used, only what it left in the table
            entry = hash_table.probe_hash(key, found);
            if (found) {
                const TableHit after = read_hit(entry, ss->ply);
                tt_move = after.move;
                tt_value = after.value;
                tt_depth = after.depth;
                bound = after.bound;
            }
        }

        // Improving: the evaluation has risen since this side's last move
        improving = ss->static_eval >= (ss - 2)->static_eval || ss->static_eval == NO_VALUE ||
                    (ss - 2)->static_eval == NO_VALUE;
    }

    // Singular node: the hash move may be the only good one
    const bool singular_node = !root && found && tt_move != NO_MOVE && ss->excluded_move == NO_MOVE &&
                               depth >= SINGULAR_MIN_DEPTH && tt_depth >= depth - SINGULAR_HASH_DEPTH_MARGIN &&
                               std::abs(tt_value) <= ORDINARY_VALUE_LIMIT && includes_lower(bound);
    const Value r_beta = tt_value - SINGULAR_MARGIN_PER_PLY * depth;
    const Depth half_depth = depth / SINGULAR_DEPTH_DIVISOR;

    // Move loop set-up. The quiet list holds every move a node can have,
    // so it never allocates.
    Move quiets[MOVE_LIST_CAPACITY];
    int quiet_count = 0;
    const Move prev = (ss - 1)->current_move;
    const Square prev_to = move_to(prev);
    const Piece prev_piece = is_move_ok(prev) ? pos.piece_on(prev_to) : PIECE_EMPTY;
    const Move refutation = thread.history.refutation_moves[prev_piece][prev_to];
    const PairHistoryRow& pair_row = move_pair_history[prev_piece][prev_to];
    MoveOrderer orderer(pos, thread.history.piece_to_history, &pair_row, tt_move, depth, refutation, ss);
    Value best_value = -INFINITE_VALUE;
    Move best_move = NO_MOVE;
    int move_count = 0;
    PositionState st;

    // Moves
    for (Move move; (move = orderer.next_ordered_move()) != NO_MOVE;) {
        // The excluded move is not searched
        if (move == ss->excluded_move)
            continue;
        // Root only: nor are the lines already searched in this iteration
        if (root && !among_lines_to_search(thread, move))
            continue;

        // Legality is tested only where it is acted on: the singular test and
        // after the quiet-move pruning, which counts a move legal or not; the
        // frame's move number is tentative till then
        ss->move_count = uint8_t(move_count + 1);
        if (pv_node)
            (ss + 1)->pv.clear();

        // Root only: the current move, once the search has run long enough to show it
        if (root && is_main && elapsed_time() > OUTPUT_DELAY_MS)
            print_current_move(depth, move, move_count + 1 + thread.pv_index);

        // Extensions: a check that loses nothing, or a hash move that alone
        // holds the node (singular)
        const bool gives_check = fast_gives_check(pos, move, ci);
        Depth ext = gives_check && pos.static_exchange_quick(move) >= 0 ? CHECK_EXTENSION : 0;
        if (ext == 0 && singular_node && move == tt_move && pos.is_legal(move, ci.own_pinned)) {
            ss->excluded_move = move;
            ss->skip_pruning = true;
            const Value v = search<NODE_NON_PV>(pos, ss, r_beta - 1, r_beta, half_depth, cut_node);
            ss->skip_pruning = false;
            ss->excluded_move = NO_MOVE;
            // The search without the hash move ran in this same frame and left
            // its own move count there; the frame describes this node's move
            // again from here on, which is what the children read.
            ss->move_count = uint8_t(move_count + 1);
            if (v < r_beta)
                ext = SINGULAR_EXTENSION;
        }
        const Depth new_depth = depth - 1 + ext;
        const bool quiet = is_quiet(pos, move);

        // Quiet moves not worth searching
        if (!root && !mate_search_mode && quiet && !in_check && best_value >= -MATE_BOUND && !gives_check &&
            !advanced_pawn_push(pos, move)) {
            const int n = move_count + 1;
            const Piece pc = pos.piece_on(move_from(move));
            const Square to = move_to(move);
            bool prune = depth <= MOVE_COUNT_PRUNING_MAX_DEPTH && n >= late_move_limits[improving][depth];
            if (!prune && depth <= HISTORY_PRUNING_MAX_DEPTH && move != ss->killers[0] &&
                thread.history.piece_to_history[pc][to] < 0 && pair_row[pc][to].load(std::memory_order_relaxed) < 0)
                prune = true;
            if (!prune) {
                const Depth p = std::max(new_depth - reduction(pv_node, improving, depth, n), 0);
                if (p <= QUIET_FUTILITY_MAX_DEPTH) {
                    const Value fv = ss->static_eval + futility_margins[p] + QUIET_FUTILITY_MARGIN;
                    if (fv <= alpha) {
                        best_value = std::max(best_value, fv);
                        prune = true;
                    }
                }
                if (!prune && p <= EXCHANGE_PRUNING_MAX_DEPTH && pos.static_exchange_quick(move) < 0)
                    prune = true;
            }
            if (prune) {
                ++move_count;
                continue;
            }
        }

        // An illegal move is skipped without counting
        if (!root && !pos.is_legal(move, ci.own_pinned)) {
            ss->move_count = uint8_t(move_count);
            continue;
        }

        // The move is made, the child's hash cluster and evaluation entries fetched
        ++move_count;
        ss->current_move = move;
        prefetch_cluster(key_after(pos, move));
        pos.make_move(move, st, gives_check);
        prefetch_eval_entries(pos, caches);

        // Late quiet moves first at a reduced depth
        Value v = -INFINITE_VALUE;
        bool full;
        if (depth >= LMR_MIN_DEPTH && quiet && move_count >= LMR_MIN_MOVE_NUMBER) {
            const Square to = move_to(move);
            int r = reduction(pv_node, improving, depth, move_count);
            if (!pv_node && cut_node)
                r += CUT_NODE_EXTRA_REDUCTION;
            const Piece pc = pos.piece_on(to);
            const int h = thread.history.piece_to_history[pc][to] + pair_row[pc][to].load(std::memory_order_relaxed);
            r = std::max(r - h / HISTORY_REDUCTION_DIVISOR, 0);
            if (r > 0 && move_kind(move) == MOVE_NORMAL && type_of(pc) != PAWN &&
                pos.static_exchange(encode_move(to, move_from(move))) < 0)
                r -= ESCAPE_REDUCTION_RELIEF;
            v = -search<NODE_NON_PV>(pos, ss + 1, -(alpha + 1), -alpha, std::max(new_depth - r, REDUCED_MIN_DEPTH),
                                     true);
            full = v > alpha && r != 0;
        } else
            full = !pv_node || move_count > 1;

        if (full)
            v = new_depth <= 0 ? -quiescence<NODE_NON_PV>(pos, ss + 1, -(alpha + 1), -alpha, 0, gives_check)
                               : -search<NODE_NON_PV>(pos, ss + 1, -(alpha + 1), -alpha, new_depth, !cut_node);

        if (pv_node && (move_count == 1 || (v > alpha && (root || v < beta)))) {
            (ss + 1)->pv.clear();
            v = new_depth <= 0 ? -quiescence<NODE_PV>(pos, ss + 1, -beta, -alpha, 0, gives_check)
                               : -search<NODE_PV>(pos, ss + 1, -beta, -alpha, new_depth, false);
        }

        // Back to this node
        pos.unmake_move();

        // A stopped search stores and learns nothing
        if (stop_requested.load(std::memory_order_relaxed))
            return 0;

        // Root only: the move's score and line, and a best-move change for the time plan
        if (root)
            record_root_move(thread, move, v, alpha, move_count, (ss + 1)->pv);

        // A new best move; a fail high ends the loop
        if (v > best_value) {
            best_value = v;
            if (v > alpha) {
                // Main thread, PV nodes below the root: where the time plan's
                // predicted line passes, a new best move drops the prediction
                // unless it is the predicted move, searched first
                if (pv_node && !root && is_main && main->time_managed) {
                    PredictedLine& line = main->predicted_line;
                    if (line.key == pos.position_key() && line.moves[2] != NO_MOVE &&
                        (move != line.moves[2] || move_count > 1))
                        line.clear();
                }
                best_move = move;
                if (pv_node && !root)
                    extend_pv(ss->pv, move, (ss + 1)->pv);
                if (v >= beta)
                    break;
                alpha = v;  // only PV nodes get here: elsewhere v > alpha means v >= beta
            }
        }

        // Quiet moves that did not become best, for the history penalty
        if (move != best_move && quiet)
            quiets[quiet_count++] = move;
    }

    // Result: mate or stalemate without moves, the history rewards, the hash store
    if (move_count == 0)
        best_value = ss->excluded_move ? alpha : in_check ? mated_in(ss->ply) : draw_value(pos);
    else if (is_quiet(pos, best_move)) {
        Move* end = std::remove(quiets, quiets + quiet_count, best_move);
        quiet_count = int(end - quiets);
        reward_quiet_move(pos, thread.history, ss, best_move, depth, quiets, quiet_count);
    } else if (best_move == NO_MOVE && !in_check && depth >= PREVIOUS_MOVE_REWARD_MIN_DEPTH)
        reward_previous_move(pos, ss, depth);

    const HashBound result_bound = best_value >= beta ? HASH_LOWER
                                   : pv_node && best_move != NO_MOVE ? HASH_EXACT
                                                                     : HASH_UPPER;
    entry_for_store(entry, key, found)
        ->save_entry(key, value_to_hash(best_value, ss->ply), result_bound, depth, best_move, ss->static_eval);
    return best_value;
}

template <NodeKind Kind>
Value quiescence(Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, bool in_check) {
    constexpr bool pv_node = Kind == NODE_PV;
    SearchThread& thread = *pos.owner_thread;
    EvalCaches& caches = thread.eval_caches;
    // the result bound compares with the alpha the node was called with,
    // before stand pat may raise it
    const Value old_alpha = alpha;

    // Node set-up
    if (pv_node)
        ss->pv.clear();
    ss->current_move = NO_MOVE;
    ss->ply = int16_t((ss - 1)->ply + 1);

    // Draw and ply limit; no stop test here: the alpha-beta nodes notice the stop
    if (pos.is_draw() || ss->ply >= MAX_SEARCH_PLY)
        return ss->ply >= MAX_SEARCH_PLY && !in_check ? evaluate(pos, caches) : draw_value(pos);

    // Hash probe and cutoff
    const Depth tt_depth = in_check || depth >= QS_CHECKS_DEPTH ? QS_CHECKS_DEPTH : QS_CAPTURES_DEPTH;
    const Key key = pos.position_key();
    bool found;
    HashEntry* entry = hash_table.probe_hash(key, found);
    const TableHit hit = found ? read_hit(entry, ss->ply) : TableHit();
    if (found && !pv_node && hit.value != NO_VALUE && hit.depth >= tt_depth && bound_fits(hit.value, beta, hit.bound)) {
        ss->current_move = hit.move;
        return hit.value;
    }

    // Stand pat: the side to move may decline every capture
    Value best_value, futility_base;
    if (in_check) {
        ss->static_eval = NO_VALUE;
        best_value = futility_base = -INFINITE_VALUE;
    } else {
        const Value eval = node_evaluation(pos, ss, found, hit.eval, caches);
        ss->static_eval = eval;
        best_value = found && value_refines(hit.value, eval, hit.bound) ? hit.value : eval;
        if (best_value >= beta) {
            if (!found)
                entry->save_entry(key, value_to_hash(best_value, ss->ply), HASH_LOWER, STATIC_VALUE_DEPTH, NO_MOVE,
                                  eval);
            return best_value;
        }
        if (pv_node && best_value > alpha)
            alpha = best_value;
        futility_base = best_value + QS_FUTILITY_MARGIN;
    }

    // Moves: captures, checks at the first level, evasions in check
    const Move prev = (ss - 1)->current_move;
    const Square recapture = is_move_ok(prev) ? move_to(prev) : NO_SQUARE;
    MoveOrderer orderer(pos, thread.history.piece_to_history, hit.move, depth, recapture);
    CheckContext ci;
    pos.build_check_context(ci);
    Move best_move = NO_MOVE;
    PositionState st;

    for (Move move; (move = orderer.next_ordered_move()) != NO_MOVE;) {
        // Whether the move checks, cheaply where it can be told
        const bool gives_check = fast_gives_check(pos, move, ci);

        // Pruning: futility, and exchanges that lose material
        if (!mate_search_mode) {
            // a full exchange found above zero answers the loss test below too
            bool wins_exchange = false;
            if (!gives_check && !in_check && futility_base >= -ORDINARY_VALUE_LIMIT && futility_base <= alpha &&
                !advanced_pawn_push(pos, move)) {
                const Piece victim = pos.piece_on(move_to(move));
                const Value fv =
                    futility_base + (victim == PIECE_EMPTY ? 0 : piece_values[EG][type_of(victim)]);
                if (fv <= alpha) {
                    best_value = std::max(best_value, fv);
                    continue;
                }
                if (pos.static_exchange(move) <= 0) {
                    best_value = std::max(best_value, futility_base);
                    continue;
                }
                wins_exchange = true;
            }
            if (!wins_exchange && (!in_check || (best_value >= -MATE_BOUND && !pos.is_capture(move))) &&
                move_kind(move) != MOVE_PROMOTION && pos.static_exchange_quick(move) < 0)
                continue;
        }

        // Legality, tested only for moves not pruned
        if (!pos.is_legal(move, ci.own_pinned))
            continue;

        // Search the move
        ss->current_move = move;
        prefetch_cluster(key_after(pos, move));
        pos.make_move(move, st, gives_check);
        prefetch_eval_entries(pos, caches);
        const Value v = -quiescence<Kind>(pos, ss + 1, -beta, -alpha, depth - 1, gives_check);
        pos.unmake_move();

        // A new best move; a fail high is stored at once
        if (v > best_value) {
            best_value = v;
            if (v > alpha) {
                if (pv_node)
                    extend_pv(ss->pv, move, (ss + 1)->pv);
                if (v >= beta) {
                    entry_for_store(entry, key, found)
                        ->save_entry(key, value_to_hash(v, ss->ply), HASH_LOWER, tt_depth, move, ss->static_eval);
                    return v;
                }
                alpha = v;
                best_move = move;
            }
        }
    }

    // No legal evasion: mated
    if (in_check && best_value == -INFINITE_VALUE)
        return mated_in(ss->ply);

    // Hash store of the result
    const HashBound result_bound = pv_node && best_value > old_alpha ? HASH_EXACT : HASH_UPPER;
    entry_for_store(entry, key, found)
        ->save_entry(key, value_to_hash(best_value, ss->ply), result_bound, tt_depth, best_move, ss->static_eval);
    return best_value;
}

}  // namespace

Value alpha_beta(NodeKind kind, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth, bool cut_node) {
    return kind == NODE_PV ? search<NODE_PV>(pos, ss, alpha, beta, depth, cut_node)
                           : search<NODE_NON_PV>(pos, ss, alpha, beta, depth, cut_node);
}

Value quiescence_search(NodeKind kind, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth,
                        bool in_check) {
    return kind == NODE_PV ? quiescence<NODE_PV>(pos, ss, alpha, beta, depth, in_check)
                           : quiescence<NODE_NON_PV>(pos, ss, alpha, beta, depth, in_check);
}

void extend_pv(std::vector<Move>& pv, Move move, const std::vector<Move>& child) {
    // the printed line must be the one that earned the score: keep the old
    // one only when it is the same line move for move
    if (!pv.empty() && pv[0] == move && pv.size() == child.size() + 1 &&
        std::equal(child.begin(), child.end(), pv.begin() + 1))
        return;
    pv.clear();
    pv.push_back(move);
    pv.insert(pv.end(), child.begin(), child.end());
}

void init_search() {
    for (int d = 0; d < FUTILITY_MARGIN_COUNT; ++d)
        futility_margins[d] = FUTILITY_MARGIN_PER_PLY * d;
    for (int improving = 0; improving < 2; ++improving)
        for (int d = 0; d < LATE_MOVE_LIMIT_DEPTHS; ++d)
            late_move_limits[improving][d] =
                uint8_t(LATE_MOVE_BASE[improving] +
                        LATE_MOVE_SCALE[improving] * std::pow(d + LATE_MOVE_SHIFT[improving], LATE_MOVE_EXPONENT));
    // depth 0 and move number 0 reduce nothing
    std::memset(reduction_table, 0, sizeof reduction_table);
    for (int pv = 0; pv < 2; ++pv)
        for (int improving = 0; improving < 2; ++improving)
            for (int d = 1; d < REDUCTION_TABLE_SIZE; ++d)
                for (int m = 1; m < REDUCTION_TABLE_SIZE; ++m) {
                    const double r =
                        REDUCTION_BASE[pv] + std::log(double(d)) * std::log(double(m)) / REDUCTION_DIVISOR[pv];
                    int16_t& entry = reduction_table[pv][improving][d][m];
                    entry = r >= REDUCTION_MIN ? int16_t(r) : 0;
                    if (!pv && !improving && entry > 1)
                        entry += NOT_IMPROVING_EXTRA_REDUCTION;
                }
}

void clear_search() {
    if (!retain_hash && hash_table.cluster_count != 0)
        hash_table.clear();
    clear_move_pair_history();
    for (size_t i = 0; i < search_threads.size(); ++i)
        search_threads[i].history.clear();
    MainSearchThread* main = main_thread();
    if (main && main->time_managed)
        main->previous_score = INFINITE_VALUE;
}
