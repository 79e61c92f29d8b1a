#include <algorithm>
#include <cstdlib>

#include "base/settings.h"
#include "board/movegen.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

TablebaseLimits tablebase_limits;
bool root_in_tablebase = false;
int tablebase_root_score = NO_VALUE;
std::atomic<uint64_t> tablebase_hits{0};

namespace {

// Whether a position of the game so far, counted from the root back through
// the reversible plies, has occurred twice.
bool has_repeated(const Position& root) {
    auto back = [](const PositionState* s, int plies) {
        while (s && plies-- > 0)
            s = s->previous_state;
        return s;
    };
    for (const PositionState* s = root.state(); s; s = s->previous_state) {
        const int end = std::min(s->halfmove_clock, s->plies_since_null);
        if (end < 4)
            return false;
        const PositionState* earlier = back(s, 2);
        for (int i = 4; i <= end && earlier; i += 2) {
            earlier = back(earlier, 2);
            if (earlier && earlier->position_key == s->position_key)
                return true;
        }
    }
    return false;
}

// Moves the kept moves to the front in their order and cuts the list; a
// choice that keeps nothing leaves the list alone.
template <typename Keep>
bool keep_root_moves(RootMoves& root_moves, Keep keep) {
    if (std::none_of(root_moves.begin(), root_moves.end(), keep))
        return false;
    const auto end = std::stable_partition(root_moves.begin(), root_moves.end(), keep);
    root_moves.erase(end, root_moves.end());
    return true;
}

// "searchmoves" can leave out the moves that give the root its value; the
// root then takes the value of the best move kept.
bool moves_left_out(const Position& root, const RootMoves& root_moves) {
    return root_moves.size() < LegalMoveList(root).size();
}

// The root's distance along the best of the moves scored: the quickest win,
// else a draw, else the longest loss, as the loser would play it.
DtzScore best_distance(const RootMoves& root_moves) {
    int win = 0, loss = 0;
    bool draw = false;
    for (const RootMove& rm : root_moves) {
        if (rm.score > 0)
            win = win ? std::min(win, rm.score) : rm.score;
        else if (rm.score == 0)
            draw = true;
        else
            loss = std::min(loss, rm.score);
    }
    return win ? win : draw ? 0 : loss;
}

}  // namespace

bool filter_root_moves_dtz(Position& root, RootMoves& root_moves) {
    // nothing to rank: a filter that keeps no move has failed
    if (root_moves.empty())
        return false;
    ProbeStatus status;
    const DtzScore root_dtz = lookup_dtz(root, &status);
    if (status == PROBE_FAILED)
        return false;
    const int cnt50 = root.state()->halfmove_clock;

    CheckContext ci;
    root.build_check_context(ci);
    for (RootMove& rm : root_moves) {
        const Move m = rm.pv[0];
        PositionState st;
        root.make_move(m, st, root.gives_check(m, ci));
        int v;
        if (root.checkers() && root_dtz > 0 && LegalMoveList(root).size() == 0) {
            v = 1;  // mate ends the count at once
        } else if (root.state()->halfmove_clock == 0) {
            v = dtz_of_wdl[-lookup_wdl(root, &status) + 2];
        } else {
            v = -lookup_dtz(root, &status);
            v += v > 0 ? 1 : v < 0 ? -1 : 0;
        }
        root.unmake_move();
        if (status == PROBE_FAILED)
            return false;
        rm.score = v;
    }
    const DtzScore dtz = moves_left_out(root, root_moves) ? best_distance(root_moves) : root_dtz;

    // The result with the fifty-move rule, and the root score that says it.
    // A distance read from a file that counts in moves may be a ply short:
    // a result is certain with a ply to spare, and at the limit only where
    // the distance is exact: the count has just begun (the WDL result
    // decides), or the next ply zeroes it (a move scored 1 wins by a zeroing
    // move or a mate; every move scored -1 zeroes into the loss).
    const bool zeroes_next =
        dtz > 0 ? std::any_of(root_moves.begin(), root_moves.end(), [](const RootMove& rm) { return rm.score == 1; })
                : std::all_of(root_moves.begin(), root_moves.end(), [](const RootMove& rm) { return rm.score == -1; });
    const int plies = (zeroes_next ? 1 : std::abs(dtz)) + cnt50;
    const bool certain = plies <= 99 || (plies == 100 && (cnt50 == 0 || zeroes_next));
    const int wdl_class = dtz > 0 ? (certain ? 2 : 1) : dtz < 0 ? (certain ? -2 : -1) : 0;
    tablebase_root_score = tb_wdl_values[wdl_class + 2];
    if (wdl_class == 1 && dtz <= 100)
        tablebase_root_score = (200 - dtz - cnt50) * PAWN_UNIT / 200;
    else if (wdl_class == -1 && dtz >= -100)
        tablebase_root_score = -((200 + dtz - cnt50) * PAWN_UNIT / 200);

    if (dtz > 0) {
        int best = INFINITE_VALUE;
        for (const RootMove& rm : root_moves)
            if (rm.score > 0)
                best = std::min(best, rm.score);
        // without a repetition in sight any move that still zeroes in time
        // will do, which leaves the search room to find the quickest mate
        int max = best;
        if (!has_repeated(root) && best + cnt50 <= 99)
            max = 99 - cnt50;
        return keep_root_moves(root_moves, [max](const RootMove& rm) { return rm.score > 0 && rm.score <= max; });
    }
    if (dtz < 0) {
        int best = 0;
        for (const RootMove& rm : root_moves)
            best = std::min(best, rm.score);
        // a loss the fifty-move rule may still save: every move may be tried
        if (-2 * best + cnt50 < 100)
            return true;
        return keep_root_moves(root_moves, [best](const RootMove& rm) { return rm.score == best; });
    }
    return keep_root_moves(root_moves, [](const RootMove& rm) { return rm.score == 0; });
}

bool filter_root_moves_wdl(Position& root, RootMoves& root_moves) {
    if (root_moves.empty())
        return false;
    ProbeStatus status;
    const WdlScore w = lookup_wdl(root, &status);
    if (status == PROBE_FAILED)
        return false;
    tablebase_root_score = tb_wdl_values[w + 2];

    CheckContext ci;
    root.build_check_context(ci);
    int best = -INFINITE_VALUE;
    for (RootMove& rm : root_moves) {
        const Move m = rm.pv[0];
        PositionState st;
        root.make_move(m, st, root.gives_check(m, ci));
        const WdlScore v = -lookup_wdl(root, &status);
        root.unmake_move();
        if (status == PROBE_FAILED)
            return false;
        rm.score = v;
        best = std::max(best, v);
    }
    if (moves_left_out(root, root_moves))
        tablebase_root_score = tb_wdl_values[best + 2];
    return keep_root_moves(root_moves, [best](const RootMove& rm) { return rm.score == best; });
}

void tablebase_root_step(Position& root, RootMoves& root_moves, const TablebaseLimits& limits) {
    // The limits of this search, copied from their options when it began
    tablebase_limits = limits;

    // Nothing found yet
    tablebase_hits.store(0, std::memory_order_relaxed);
    root_in_tablebase = false;

    // A piece limit above the largest tables drops to them, and those are
    // then probed at any depth
    if (tablebase_limits.piece_limit > tb_max_pieces) {
        tablebase_limits.piece_limit = tb_max_pieces;
        tablebase_limits.probe_depth = 0;
    }

    // Rank the root moves when the root is in the tables
    if (root.count_all_pieces() > tablebase_limits.piece_limit)
        return;
    root_in_tablebase = filter_root_moves_dtz(root, root_moves);
    if (root_in_tablebase) {
        // the distances steer the search: no probes inside it
        tablebase_limits.piece_limit = 0;
    } else {
        root_in_tablebase = filter_root_moves_wdl(root, root_moves);
        // probe inside the search only while winning, judged by this
        // search's own root result
        if (root_in_tablebase && tablebase_root_score <= 0)
            tablebase_limits.piece_limit = 0;
    }
    if (root_in_tablebase) {
        tablebase_hits.store(root_moves.size(), std::memory_order_relaxed);
        if (!tablebase_limits.use_rule50)
            tablebase_root_score = tablebase_root_score > 0   ? 32636
                                   : tablebase_root_score < 0 ? -32636
                                                              : 0;
    }
}
