#include "search/search_log.h"

#include <cstdlib>
#include <deque>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <utility>

#include "base/files.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/hash_table.h"
#include "search/iterate.h"
#include "search/limits.h"
#include "search/search_settings.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"

namespace {

// Written through the descriptor of the one open: a pipe or a device under
// the name is refused at the open, never waited for or written to.
FileWriteBuf search_log_file;
std::ostream search_log(&search_log_file);
bool search_log_open = false;
// A name that cannot be opened is named at the first search only, and
// again when another name is set or the same one fails anew after it worked.
FileNotice log_notice;

// The moves come from the search, but a move that is not legal here would
// make the notation read squares that do not hold the piece it names.
bool is_legal_here(Move m, const Position& pos) { return LegalMoveList(pos).contains(m); }

std::string san_text(Move m, Position& pos) {
    if (m != NO_MOVE && !is_legal_here(m, pos))
        return move_to_uci(m, search_settings.chess960);
    return move_to_san(m, pos);
}

std::string time_text(int64_t t) {
    std::ostringstream text;
    text << std::setfill('0') << std::setw(2) << t / 3600000 << ':' << std::setw(2) << t % 3600000 / 60000 << ':'
         << std::setw(2) << t % 60000 / 1000 << '.' << std::setw(2) << t % 1000 / 10;
    return text.str();
}

std::string score_text(int v, Color root_side) {
    std::ostringstream text;
    text << std::showpos;
    if (std::abs(v) > MATE_TEXT_BOUND)
        text << '#' << (v > 0 ? (INFINITE_VALUE - v) / 2 : (-MATE_VALUE - v) / 2);
    else
        text << std::fixed << std::setprecision(2) << (root_side == BLACK ? -v : v) / double(PAWN_UNIT);
    return text.str();
}

}  // namespace

void open_search_log() {
    search_log_open = false;
    if (search_log_file.is_open())  // a search that never reached its summary
        search_log_file.close_file();
    search_log.clear();
    const std::string& name = search_settings.log_file_name;
    if (!names_a_file(name))
        return;
    OpenedFile opened = open_regular_file(name, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (!opened.file.is_open()) {
        log_notice.give(name, "Search log not written to file '" + name + "': " + opened.fault + ".");
        return;
    }
    log_notice.forget();
    search_log_file.attach(std::move(opened.file));
    search_log_open = true;

    const MainSearchThread& main = *main_thread();
    // under the clock, as the time plan left it: clamped, and in nodes under
    // "Nodes Time"
    const SideClock& clock = search_limits.clocks[main.root_position.side_to_move];
    search_log << "----------->\n"
               << "RootPos  : " << main.root_position.to_fen() << "\n"
               << "RootSize : " << main.root_moves.size() << "\n"
               << "Infinite : " << (search_limits.infinite ? "true" : "false") << "\n"
               << "Ponder   : " << (search_limits.ponder ? "true" : "false") << "\n"
               << "ClockTime: " << clock.time << "\n"
               << "Increment: " << clock.increment << "\n"
               << "MoveTime : " << search_limits.movetime << "\n"
               << "MovesToGo: " << int(search_limits.movestogo) << "\n"
               << " Depth Score    Time       Nodes  PV\n"
               << "-----------------------------------------------------------" << std::endl;
}

void write_search_log_line() {
    if (search_log_open)
        search_log << format_pv_line() << std::endl;
}

void close_search_log() {
    if (!search_log_open)
        return;
    MainSearchThread& main = *main_thread();
    Position& pos = main.root_position;
    int64_t elapsed = elapsed_time();
    if (elapsed <= 0)
        elapsed = 1;
    const uint64_t nodes = search_threads.total_nodes();
    search_log << "Time (ms)  : " << elapsed << "\n"
               << "Nodes (N)  : " << nodes << "\n"
               << "Speed (N/s): " << nodes * 1000 / uint64_t(elapsed) << "\n"
               << "Hash-full  : " << hash_table.hashfull() << "\n";
    if (!main.root_moves.empty()) {
        RootMove& first = main.root_moves[0];
        const Move best = first.pv[0];
        search_log << "Best Move  : " << san_text(best, pos) << "\n";
        // the test of the "bestmove" line, which then finds the same move
        if (is_move_ok(best) && is_legal_here(best, pos) &&
            (first.pv.size() > 1 || ponder_move_from_hash(first, pos))) {
            PositionState st;
            pos.make_move(best, st);
            search_log << "Ponder Move: " << san_text(first.pv[1], pos) << "\n";
            pos.unmake_move();
        }
    }
    search_log << std::endl;
    search_log_file.close_file();
}

std::string format_pv_line() {
    MainSearchThread& main = *main_thread();
    // a clock set back must not print negative fields
    const int64_t t = std::max<int64_t>(elapsed_time(), 0);
    const uint64_t nodes = search_threads.total_nodes();
    Position& pos = main.root_position;

    std::ostringstream text;
    text << std::setw(4) << main.root_depth
         << std::setw(8) << (main.root_moves.empty() ? std::string() : score_text(main.root_moves[0].score, pos.side_to_move))
         << std::setw(12) << time_text(t);
    if (nodes < 1000000)
        text << std::setw(8) << nodes << "  ";
    else if (nodes < 1000000000)
        text << std::setw(7) << nodes / 1000 << "K  ";
    else
        text << std::setw(7) << nodes / 1000000 << "M  ";

    // each move in the position it is played in; the records live only here,
    // and the walk is no part of the search, so its moves are not counted
    if (!main.root_moves.empty()) {
        const uint64_t counted = pos.node_count;
        std::deque<PositionState> states;
        for (Move m : main.root_moves[0].pv) {
            if (!is_legal_here(m, pos))
                break;
            text << move_to_san(m, pos) << ' ';
            pos.make_move(m, states.emplace_back());
        }
        for (size_t i = 0; i < states.size(); ++i)
            pos.unmake_move();
        pos.node_count = counted;
    }
    return text.str();
}
