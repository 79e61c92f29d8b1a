/*
 * Runs a benchmark over a list of positions and prints the total time, nodes and nodes per second
 * to standard error. read_parameters turns the command's words into BenchParameters, make_limits
 * turns the limit and its type into one SearchLimits shared by every position, and
 * read_position_file supplies the positions when the source is a file name. For a search, the
 * running search is stopped and the Hash, Threads and Retain Hash options are set before any
 * position is loaded; a perft skips that step and calls perft_divide instead. Each position then
 * runs to completion before the next one is loaded.
 */
#include "shell/benchmark.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "board/perft.h"
#include "search/limits.h"
#include "search/search.h"
#include "search/thread_pool.h"
#include "shell/options.h"
#include "base/files.h"
#include "base/output.h"
#include "shell/text.h"
#include "base/settings.h"
#include "shell/uci.h"

const std::vector<std::string> bench_positions = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
    "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/8/8/5N2/8/p7/8/2NK3k w - - 0 1",
    "8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1",
    "8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1",
    "8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1",
    "8/8/3P3k/8/1p6/8/1P6/1K3n2 b - - 0 1",
    "8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124",
};

namespace {

// Each default holds when the command stops early: 16 MB, one thread, depth 13, the built-in
// positions.
struct BenchParameters {
    uint32_t hash_mb = 16;
    uint16_t threads = 1;
    int64_t limit = 13;
    std::string limit_type = "depth";
    std::string source = "default";
};

// A word that is not a number keeps the default and ends the reading.
template <typename T>
bool read_parameter(std::istream& words, T& value) {
    // Reading into a temporary matters because a failed numeric extraction stores zero into its
    // target, which would replace the default.
    T read;
    if (!(words >> read))
        return false;
    value = read;
    return true;
}

BenchParameters read_parameters(std::istream& words) {
    BenchParameters p;
    // The chain stops at the first word that is not a number, and the type and source are read
    // only after all three numbers; "64 x 10" keeps one thread, depth 13 and the default
    // positions.
    if (read_parameter(words, p.hash_mb) && read_parameter(words, p.threads) && read_parameter(words, p.limit)) {
        std::string word;
        if (words >> word && !is_blank(word))
            p.limit_type = word;
        word.clear();
        if (words >> word && !is_blank(word))
            p.source = word;
    }
    return p;
}

SearchLimits make_limits(const BenchParameters& p) {
    SearchLimits limits;
    // A negative limit counts by its size, so -500 is 500; INT64_MIN, whose negation would
    // overflow, becomes INT64_MAX.
    const uint64_t magnitude = p.limit == INT64_MIN ? uint64_t(INT64_MAX)
                               : p.limit < 0        ? uint64_t(-p.limit)
                                                    : uint64_t(p.limit);
    // "time" gives both sides the clock, so whichever side is to move searches under the clock's
    // plan; a type not named here falls through to depth.
    if (p.limit_type == "time")
        limits.clocks[WHITE].time = limits.clocks[BLACK].time = int64_t(magnitude);
    else if (p.limit_type == "movetime")
        limits.movetime = int64_t(magnitude);
    else if (p.limit_type == "nodes")
        limits.nodes = magnitude;
    // the 8-bit fields take a larger number as their largest value, and a
    // perft counts at least one level
    else if (p.limit_type == "mate")
        limits.mate = uint8_t(std::min<uint64_t>(magnitude, UINT8_MAX));
    else if (p.limit_type == "perft")
        limits.depth = uint8_t(std::clamp<int64_t>(p.limit, 1, UINT8_MAX));
    else
        limits.depth = uint8_t(std::min<uint64_t>(magnitude, UINT8_MAX));
    return limits;
}

// False when the file cannot be read; its non-blank lines otherwise. A
// directory or a device is no file of positions; a pipe is read to its end.
bool read_position_file(const std::string& name, std::vector<std::string>& fens) {
    // The whole file or pipe is read into memory first and split into lines afterwards.
    const OpenedFile opened = open_file_or_pipe(name);
    std::string text;
    if (!opened.file.is_open() || !read_to_end(opened.file.fd(), text))
        return false;
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line)) {
        // files written with CRLF line ends mean the same lines
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are dropped, so positions are numbered by their non-blank lines.
        if (!is_blank(line))
            fens.push_back(line);
    }
    return true;
}

}  // namespace

void run_benchmark(std::istream& words, const Position& current) {
    const BenchParameters p = read_parameters(words);
    const SearchLimits base_limits = make_limits(p);
    // The perft flag chooses perft_divide over a search and skips setting the options.
    const bool perft = p.limit_type == "perft";

    std::vector<std::string> fens;
    // "current" benches the position the shell holds now; any other word is taken as a file name.
    if (p.source == "default")
        fens = bench_positions;
    else if (p.source == "current")
        fens.push_back(current.to_fen());
    else if (!read_position_file(p.source, fens)) {
        std::cerr << "ERROR: unable to open file ... '" << p.source << "'" << std::endl;
        // The command returns before any option is changed, so a bad file name leaves the engine
        // as it was.
        return;
    }

    if (!perft) {
        // the options below change what a running search uses
        stop_search_and_wait();
        // Sixteen characters hold any 32-bit unsigned value in decimal plus the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%u", p.hash_mb);
        engine_options["Hash"].set_value(text);
        std::snprintf(text, sizeof text, "%d", int(p.threads));
        engine_options["Threads"].set_value(text);
        engine_options["Retain Hash"].set_value_cstr("false");
        // The search is cleared once for the whole bench rather than per position, so later
        // positions search with what earlier ones left behind.
        clear_search();
    }

    const int64_t start = now_ms();
    uint64_t nodes = 0;
    Position pos;
    // Every search gets this same history object, which nothing here ever fills.
    PositionStateQueuePtr no_history;
    // a 16-bit index would wrap and never end a file of 65536 or more lines
    for (size_t i = 0; i < fens.size(); ++i) {
        const bool loaded = pos.set_from_fen(fens[i], main_thread(), uci_chess960, false);
        // The header is printed before the load is checked, so an invalid line is still shown with
        // its number.
        std::cerr << "\n---------------\nPosition: " << std::setw(2) << i + 1 << "/" << fens.size() << " "
                  << fens[i] << std::endl;
        if (!loaded) {
            // an empty board is neither searched nor counted
            pos.reset_to_empty();
            std::cerr << "ERROR: invalid FEN, position skipped" << std::endl;
            continue;
        }
        if (perft) {
            // The depth is at least 1 here, since make_limits clamps a perft limit into 1..255.
            const uint64_t total = perft_divide(pos, int16_t(base_limits.depth));
            std::cerr << "\nLeaf nodes: " << total << std::endl;
            nodes += total;
        } else {
            SearchLimits limits = base_limits;
            // Each position's time limits count from its own start, since elapsed_time measures
            // from start_ms.
            limits.start_ms = now_ms();
            search_threads.begin_search(pos, limits, no_history);
            // Waiting until the pool is idle keeps the searches one after another and makes the
            // node count final.
            search_threads.wait_until_idle();
            nodes += search_threads.total_nodes();
        }
    }

    // The total includes loading and printing as well as the searches.
    int64_t elapsed = now_ms() - start;
    // A floor of one millisecond avoids a division by zero: 500 nodes in 0 ms report 500000 nodes
    // per second.
    if (elapsed < 1)
        elapsed = 1;
    // std::right stays set on the stream, so the flags are saved here and restored once the report
    // is written.
    const std::ios::fmtflags flags = std::cerr.flags();
    std::cerr << std::right << "\n===========================\n"
              << "Total time (ms) :" << std::setw(10) << elapsed << "\n"
              << "Nodes searched  :" << std::setw(10) << nodes << "\n"
              << "Nodes/second    :" << std::setw(10) << nodes * 1000 / uint64_t(elapsed) << "\n"
              << "---------------------------\n"
              << std::endl;
    std::cerr.flags(flags);
}
