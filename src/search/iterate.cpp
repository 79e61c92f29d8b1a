// Iterative deepening, run by every search thread, and the search output.
#include "search/iterate.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "base/output.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/evaluate.h"
#include "search/hash_table.h"
#include "search/search.h"
#include "search/search_log.h"
#include "search/search_settings.h"
#include "search/skill.h"
#include "search/tablebase_probe.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"

uint16_t pv_line_count = 1;

namespace {

// Thread index 7 to 24: which depths, counted modulo 6, the thread skips.
constexpr uint16_t DEPTH_SKIP_PATTERNS[18] = {7, 11, 13, 14, 19, 22, 25, 26, 28, 35, 37, 38, 41, 44, 49, 50, 52, 56};

constexpr int ASPIRATION_DELTA = 18;

bool skips_depth(const SearchThread& t) {
    const uint16_t s = uint16_t(t.root_depth + t.root_position.game_ply);
    if (t.index >= 7 && t.index <= 24)
        return (DEPTH_SKIP_PATTERNS[t.index - 7] >> (s % 6)) & 1;
    const int k = msb(Bitboard(t.index + 1)) - 1;
    return ((s + t.index) >> k) & 1;
}

// The main thread's stop request: while pondering, the search only notes
// that it would stop, so that "ponderhit" ends it. Decided under the main
// thread's lock, so a "ponderhit" in between cannot be lost.
void request_search_stop(MainSearchThread& main) {
    std::lock_guard<std::mutex> lock(main.mutex);
    // an infinite search, like a pondering one, answers only "stop"
    if (search_limits.ponder || search_limits.infinite)
        stop_at_ponderhit = true;
    else
        stop_requested = true;
}

}  // namespace

void SearchThread::run_search() {
    MainSearchThread* main = main_thread();
    const bool is_main = this == main;
    const bool skill_on = search_settings.skill_level < FULL_STRENGTH_SKILL_LEVEL;

    // The stack: the root is frame 2, so the two frames below it exist
    PlyFrame stack[SEARCH_STACK_SIZE] = {};
    for (PlyFrame& f : stack)
        f.static_eval = NO_VALUE;
    for (int i = 0; i < 6; ++i) {
        stack[i].ply = int16_t(i - 1);
        stack[i].static_eval = 0;
    }
    PlyFrame* ss = stack + 2;

    // The reply predicted last time, read before the line is cleared (the
    // generation and the line count are set before the threads start)
    Move predicted_move = NO_MOVE;
    if (is_main && main->time_managed)
        predicted_move = begin_time_rules(*main);
    if (is_main && skill_on)
        skill_handicap.chosen_move = NO_MOVE;

    // No depth completed yet; the first windows are full
    completed_depth = 0;
    Value alpha = -INFINITE_VALUE, beta = INFINITE_VALUE, delta = 0, best = 0;
    // a skipped depth is not begun: the results stay those of this one
    int16_t begun_depth = 0;

    while (!stop_requested) {
        // A depth beyond the limits never begins: root_depth stays at the
        // last one begun, which the final output shows
        ++root_depth;
        if (root_depth > MAX_SEARCH_PLY - 1 || (search_limits.depth && root_depth > search_limits.depth)) {
            --root_depth;
            break;
        }
        if (!is_main && skips_depth(*this))
            continue;
        begun_depth = root_depth;

        // A new depth: best-move changes decay, the last scores centre the windows
        if (is_main) {
            main->failed_low_at_root = false;
            if (main->time_managed)
                main->best_move_changes *= 0.505;
        }
        for (RootMove& rm : root_moves) {
            rm.previous_score = rm.score;
            rm.previous_pv = rm.pv;
        }
        pv_index = 0;
        const bool aspiration = root_depth >= 5;

        // One line at a time
        for (; !stop_requested && pv_index < pv_line_count; ++pv_index) {
            if (aspiration) {
                const Value p = root_moves[pv_index].previous_score;
                delta = ASPIRATION_DELTA;
                alpha = std::max(p - ASPIRATION_DELTA, -INFINITE_VALUE);
                beta = std::min(p + ASPIRATION_DELTA, INFINITE_VALUE);
            }
            while (true) {
                best = alpha_beta(NODE_PV, root_position, ss, alpha, beta, root_depth, false);
                std::stable_sort(root_moves.begin() + pv_index, root_moves.end());
                for (int i = pv_index; i >= 0; --i)
                    store_pv_in_hash(root_moves[i], root_position);
                if (stop_requested)
                    break;
                if (is_main && pv_line_count == 1 && (best <= alpha || best >= beta) &&
                    elapsed_time() > OUTPUT_DELAY_MS)
                    print_pv_info(alpha, beta);
                if (best <= alpha) {
                    beta = (alpha + beta) / 2;
                    alpha = std::max(best - delta, -INFINITE_VALUE);
                    if (is_main) {
                        main->failed_low_at_root = true;
                        stop_at_ponderhit = false;
                    }
                } else if (best >= beta) {
                    alpha = (alpha + beta) / 2;
                    beta = std::min(best + delta, INFINITE_VALUE);
                } else
                    break;
                // a window that already spans every value widens no further
                delta = std::min(delta + delta / 4 + 5, INFINITE_VALUE);
            }
            std::stable_sort(root_moves.begin(), root_moves.begin() + pv_index + 1);
            // A stopped line is not finished: pv_index stays on it, so that
            // pv_index counts the lines this depth finished
            if (stop_requested) {
                if (is_main)
                    print_line("info nodes " + std::to_string(uint64_t(root_position.node_count)) + " time " +
                               std::to_string(elapsed_time()));
                break;
            }
            if (is_main && (pv_index + 1 == pv_line_count || elapsed_time() > OUTPUT_DELAY_MS))
                print_pv_info(alpha, beta);
        }

        // A depth counts as completed only when no stop cut it short; the
        // helper threads then go on to the next
        if (!stop_requested)
            completed_depth = root_depth;
        if (!is_main)
            continue;

        // Main thread: draw values, skill, log, stop rules
        if (search_settings.valued_contempt != 0 && !root_moves.empty()) {
            const int q = root_moves[0].score / search_settings.valued_contempt;
            draw_score[root_color] = bounded_draw_value(int64_t(root_draw_score[root_color]) - q);
            draw_score[root_color ^ 1] = bounded_draw_value(int64_t(root_draw_score[root_color ^ 1]) + q);
        }
        if (skill_on && root_depth == search_settings.skill_level + 1 && !root_moves.empty())
            skill_handicap.pick_weaker_move(root_moves, pv_line_count);
        if (!stop_requested)
            write_search_log_line();
        if (stop_requested || stop_at_ponderhit)
            continue;
        // the clock and a mate limit each stop the search, whichever first
        const bool out_of_time = main->time_managed && stop_after_iteration(*main, aspiration, best, predicted_move);
        if (out_of_time || (mate_search_mode && best >= MATE_VALUE - 2 * search_limits.mate))
            request_search_stop(*main);
    }

    // End: the results shown are those of the last depth begun
    root_depth = begun_depth;
    if (is_main && main->time_managed)
        end_time_rules(*main);
    if (is_main && skill_on && !root_moves.empty()) {
        const Move m = skill_handicap.chosen_move != NO_MOVE ? skill_handicap.chosen_move
                                                             : skill_handicap.pick_weaker_move(root_moves, pv_line_count);
        auto chosen = std::find_if(root_moves.begin(), root_moves.end(),
                                   [m](const RootMove& rm) { return rm.pv[0] == m; });
        if (chosen != root_moves.end())
            std::iter_swap(root_moves.begin(), chosen);
    }
}

namespace {

// One "info" line: a root move's line, and the depth and value it is shown with.
struct ShownLine {
    const std::vector<Move>* pv;
    int depth;
    Value v;
    bool current;  // the line whose search just ended: it may carry a bound
};

// What a root move carries from before the first completed depth (the
// tablebase filters' ranks) is no search result.
bool has_previous(const SearchThread& t, const RootMove& rm) {
    return t.completed_depth > 0 && rm.previous_score != -INFINITE_VALUE;
}

// The line of the last completed depth; a move searched only now has none.
const std::vector<Move>& last_pv(const RootMove& rm) { return rm.previous_pv.empty() ? rm.pv : rm.previous_pv; }

// Fills the lines not yet finished at root_depth from the root moves from
// `from` on, each with what the last completed depth found for it, best
// first. The list there is sorted by what the running depth found so far,
// which for a move may be nothing yet.
void add_unfinished_lines(const SearchThread& t, size_t from, std::vector<ShownLine>& lines) {
    std::vector<const RootMove*> rest;
    for (size_t i = from; i < t.root_moves.size(); ++i)
        rest.push_back(&t.root_moves[i]);
    std::stable_sort(rest.begin(), rest.end(),
                     [](const RootMove* a, const RootMove* b) { return a->previous_score > b->previous_score; });
    for (const RootMove* rm : rest) {
        if (lines.size() >= pv_line_count || !has_previous(t, *rm))
            break;
        lines.push_back({&last_pv(*rm), t.completed_depth, rm->previous_score, false});
    }
}

std::string format_lines(const std::vector<ShownLine>& lines, Value alpha, Value beta) {
    const MainSearchThread& main = *main_thread();
    int64_t elapsed = elapsed_time();
    if (elapsed <= 0)
        elapsed = 1;
    const uint64_t nodes = search_threads.total_nodes();
    std::ostringstream text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ShownLine& line = lines[i];
        const bool tb = tablebase_root_hit() && std::abs(line.v) <= MATE_TEXT_BOUND;
        if (i > 0)
            text << "\n";
        text << "info multipv " << i + 1 << " depth " << line.depth << " seldepth " << main.selective_depth
             << " score " << score_to_uci(tb ? tablebase_root_value() : line.v);
        if (!tb && line.current)
            text << (line.v >= beta ? " lowerbound" : line.v <= alpha ? " upperbound" : "");
        text << " nodes " << nodes << " time " << elapsed << " nps " << nodes * 1000 / uint64_t(elapsed);
        if (elapsed > 1000)
            text << " hashfull " << hash_table.hashfull();
        text << " tbhits " << tablebase_hit_count() << " pv";
        for (Move m : *line.pv)
            text << " " << move_to_uci(m, search_settings.chess960);
    }
    return text.str();
}

void print_lines(const std::vector<ShownLine>& lines, Value alpha, Value beta) {
    if (lines.empty())
        return;
    main_thread()->reported_move = (*lines[0].pv)[0];
    print_line(format_lines(lines, alpha, beta));
}

// The lines once the search has ended: pv_index counts the lines its last
// depth finished, and a stopped search shows none of its bounds.
std::vector<ShownLine> final_lines() {
    const MainSearchThread& main = *main_thread();
    std::vector<ShownLine> lines;
    const size_t finished = std::min<size_t>(main.pv_index, pv_line_count);
    for (size_t i = 0; i < finished; ++i) {
        // the skill's choice may have swapped an unfinished move up here
        const RootMove& rm = main.root_moves[i];
        if (rm.score != -INFINITE_VALUE)
            lines.push_back({&rm.pv, main.root_depth, rm.score, false});
        else if (has_previous(main, rm))
            lines.push_back({&last_pv(rm), main.completed_depth, rm.previous_score, false});
    }
    if (finished == 0 && !main.root_moves.empty()) {
        // The move to be played leads. When the stopped search put a move
        // ahead of the last completed depth's choice, that move's own
        // search had ended: the line shows what it found
        const RootMove& first = main.root_moves[0];
        Value top = -INFINITE_VALUE;
        for (const RootMove& rm : main.root_moves)
            top = std::max<Value>(top, rm.previous_score);
        const bool known = has_previous(main, first) &&
                           (first.previous_score == top || first.score == first.previous_score);
        if (known)
            lines.push_back({&last_pv(first), main.completed_depth, first.previous_score, false});
        else if (first.score != -INFINITE_VALUE)
            lines.push_back({&first.pv, main.root_depth, first.score, false});
        else
            return lines;
        add_unfinished_lines(main, 1, lines);
        return lines;
    }
    add_unfinished_lines(main, finished, lines);
    return lines;
}

// The lines while a depth runs: the lines before pv_index are finished, the
// line at pv_index has just been searched within (alpha, beta) or failed out
// of it.
std::vector<ShownLine> running_lines() {
    const MainSearchThread& main = *main_thread();
    std::vector<ShownLine> lines;
    for (size_t i = 0; i <= main.pv_index && i < pv_line_count; ++i)
        lines.push_back({&main.root_moves[i].pv, main.root_depth, main.root_moves[i].score, i == main.pv_index});
    add_unfinished_lines(main, lines.size(), lines);
    return lines;
}

}  // namespace

void print_pv_info(Value alpha, Value beta) { print_lines(running_lines(), alpha, beta); }

std::string format_pv_info(Value alpha, Value beta) { return format_lines(running_lines(), alpha, beta); }

void print_final_pv_info() { print_lines(final_lines(), -INFINITE_VALUE, INFINITE_VALUE); }

std::string format_final_pv_info() { return format_lines(final_lines(), -INFINITE_VALUE, INFINITE_VALUE); }

void store_pv_in_hash(const RootMove& rm, Position& pos) {
    PositionState states[MAX_SEARCH_PLY + 2];
    int made = 0;
    for (Move m : rm.pv) {
        if (made >= MAX_SEARCH_PLY + 1)
            break;
        bool found;
        HashEntry* entry = hash_table.probe_hash(pos.position_key(), found);
        if (!found || entry->read().move != m)
            entry->save_entry(pos.position_key(), NO_VALUE, HASH_NO_BOUND, STATIC_VALUE_DEPTH, m,
                              pos.checkers() ? NO_VALUE : evaluate(pos, pos.owner_thread->eval_caches));
        pos.make_move(m, states[made++]);
    }
    while (made-- > 0)
        pos.unmake_move();
}

bool ponder_move_from_hash(RootMove& rm, Position& pos) {
    PositionState st;
    pos.make_move(rm.pv[0], st);
    bool found;
    const HashEntry* entry = hash_table.probe_hash(pos.position_key(), found);
    bool known = false;
    if (found) {
        const Move m = entry->read().move;
        ScoredMove list[MOVE_LIST_CAPACITY];
        const ScoredMove* end = generate_legal(list, pos);
        if (m != NO_MOVE && std::any_of(static_cast<const ScoredMove*>(list), end, [m](const ScoredMove& s) { return s.move == m; })) {
            rm.pv.push_back(m);
            known = true;
        }
    }
    pos.unmake_move();
    return known;
}
