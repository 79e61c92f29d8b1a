#include "shell/uci.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "eval/trace.h"
#include "search/search.h"
#include "shell/benchmark.h"
#include "shell/debug_log.h"
#include "shell/engine.h"
#include "shell/options.h"
#include "base/output.h"
#include "shell/text.h"
#include "base/settings.h"

Position game_position;
PositionStateQueuePtr position_history;


namespace {

void report_illegal_move(const std::string& word) { std::cerr << "ERROR: Illegal Move '" << word << "'" << std::endl; }

// An emptied position has no moves at all; asking the generators would
// read outside its tables.
Move find_move(const std::string& word, Position& pos) { return pos.has_side_to_move() ? uci_to_move(word, pos) : NO_MOVE; }

// The absolute value of a signed 64-bit number.
uint64_t magnitude(int64_t number) {
    // the most negative number has no positive twin: it is clamped
    return number == std::numeric_limits<int64_t>::min() ? uint64_t(std::numeric_limits<int64_t>::max())
           : number < 0                                   ? uint64_t(-number)
                                                          : uint64_t(number);
}

// An 8-bit field takes a larger number as its largest value.
uint8_t to_byte(uint64_t number) { return uint8_t(std::min<uint64_t>(number, UINT8_MAX)); }

// The start of an unknown line as it is echoed: a huge line or one of
// control bytes must not flood or garble the console.
std::string echo_of(const std::string& line) {
    constexpr size_t ECHO_LENGTH = 200;
    std::string echo;
    for (size_t i = 0; i < line.size() && i < ECHO_LENGTH; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c != 0x7F)
            echo += line[i];
    }
    return echo;
}

void print_uci_block() {
    std::vector<const std::pair<const std::string, Option>*> listed(engine_options.size(), nullptr);
    for (const auto& entry : engine_options)
        if (entry.second.print_index < listed.size())
            listed[entry.second.print_index] = &entry;
    std::cout << LOCK_OUTPUT << build_engine_id(true) << "\n";
    for (const auto* entry : listed)
        if (entry)
            std::cout << "option name " << entry->first << entry->second.describe_option() << "\n";
    std::cout << "uciok" << std::endl << UNLOCK_OUTPUT;
}

void set_option(std::istringstream& words) {
    std::string word, name, value;
    if (!(words >> word) || word != "name")
        return;
    while (words >> word && word != "value")
        name += (name.empty() ? "" : " ") + word;
    while (words >> word)
        value += (value.empty() ? "" : " ") + word;
    const auto entry = engine_options.find(name);
    if (entry == engine_options.end())
        print_line("No such option: '" + name + "'");
    else
        entry->second.set_value(value);
}

void set_position(std::istringstream& words) {
    std::string word, fen;
    words >> word;
    if (word == "startpos") {
        fen = START_FEN;
        words >> word;
    } else if (word == "fen") {
        while (words >> word && word != "moves")
            fen += word + " ";
    } else
        return;

    if (!game_position.set_from_fen(fen, main_thread(), uci_chess960, true))
        game_position.reset_to_empty();
    position_history = std::make_unique<PositionStateQueue>();
    // The chain starts in the queue, not in game_position's own record: a
    // search copies the position and walks back along the chain, and a later
    // "position" or "flip" rewrites game_position while that search runs.
    game_position.current_state = &position_history->emplace_back(*game_position.current_state);
    if (word != "moves")
        return;
    while (words >> word) {
        const Move move = find_move(word, game_position);
        if (move == NO_MOVE) {
            report_illegal_move(word);
            return;
        }
        game_position.make_move(move, position_history->emplace_back());
    }
}

void start_search(std::istringstream& words) {
    const SearchLimits limits = read_go_limits(words, game_position);
    // a search still running, or one parked after "infinite" or "ponder", ends
    request_stop();
    if (!game_position.has_side_to_move()) {
        search_threads.wait_until_idle();
        print_line("bestmove (none)");
        return;
    }
    search_threads.begin_search(game_position, limits, position_history);
}

void print_keys() {
    // formatted apart, so the console stream keeps the flags it had
    std::ostringstream text;
    text << "FEN: " << game_position.to_fen() << "\n" << std::hex << std::uppercase << std::setfill('0')
         << "Posi key: " << std::setw(16) << game_position.position_key() << "\n"
         << "Matl key: " << std::setw(16) << game_position.material_key() << "\n"
         << "Pawn key: " << std::setw(16) << game_position.pawn_key();
    print_line(text.str());
}

void print_moves() {
    std::ostringstream text;
    if (game_position.has_side_to_move()) {
        CheckContext context;
        game_position.build_check_context(context);
        const Bitboard pinned = context.own_pinned;
        ScoredMove list[MOVE_LIST_CAPACITY];
        auto group = [&](const char* title, ScoredMove* (*generate)(ScoredMove*, const Position&)) {
            text << title;
            ScoredMove* end = generate(list, game_position);
            for (ScoredMove* m = list; m != end; ++m)
                if (game_position.is_legal(m->move, pinned))
                    text << move_to_san(m->move, game_position) << " ";
        };
        if (game_position.checkers())
            group("\nEvasion moves: ", generate_evasions);
        else {
            group("\nQuiet moves: ", generate_quiets);
            group("\nCheck moves: ", generate_checks);
            group("\nQuiet Check moves: ", generate_quiet_checks);
            group("\nCapture moves: ", generate_captures);
        }
        text << "\nLegal moves: ";
        ScoredMove* end = generate_legal(list, game_position);
        for (ScoredMove* m = list; m != end; ++m)
            text << move_to_san(m->move, game_position) << " ";
    } else
        text << "\nLegal moves: ";
    print_line(text.str());
}

// A word of decimal digits with an optional sign, as the nearest 64-bit
// value however long it is.
bool read_whole_number(const std::string& word, int64_t& value) {
    size_t i = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
    if (i == word.size())
        return false;
    const bool negative = word[0] == '-';
    uint64_t magnitude = 0;
    constexpr uint64_t BEYOND = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        const uint64_t digit = uint64_t(word[i] - '0');
        magnitude = magnitude > (BEYOND - digit) / 10 ? BEYOND : magnitude * 10 + digit;
    }
    value = negative ? (magnitude == BEYOND ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude))
                     : int64_t(std::min(magnitude, BEYOND - 1));
    return true;
}

void run_perft(std::istringstream& words) {
    // a first word that is not a number is already the source
    std::string word, source;
    int64_t depth = 1;
    words >> word;
    if (read_whole_number(word, depth))
        words >> source;
    else
        source = word;
    std::istringstream line(std::to_string(engine_options["Hash"].as_int()) + " " +
                            std::to_string(engine_options["Threads"].as_int()) + " " + std::to_string(depth) +
                            " perft " + source);
    run_benchmark(line, game_position);
}

void set_debug(std::istringstream& words) {
    std::string word;
    words >> word;
    if (word == "on")
        get_debug_logger().start_logging();
    else if (word == "off")
        get_debug_logger().stop_logging();
    else
        print_line("Invalid option.");
}

}  // namespace

SearchLimits read_go_limits(std::istream& words, Position& pos) {
    SearchLimits limits;
    limits.start_ms = now_ms();
    std::string word;
    uint64_t number;
    while (words >> word) {
        if (word == "infinite")
            limits.infinite = true;
        else if (word == "ponder")
            limits.ponder = true;
        else if (word == "searchmoves") {
            while (words >> word) {
                const Move move = find_move(word, pos);
                if (move == NO_MOVE)
                    report_illegal_move(word);
                else
                    limits.searchmoves.push_back(move);
            }
        } else if (word == "wtime" || word == "btime" || word == "winc" || word == "binc" || word == "movetime" ||
                   word == "movestogo" || word == "depth" || word == "nodes" || word == "mate") {
            int64_t signed_number;
            if (!(words >> signed_number))
                break;
            number = magnitude(signed_number);
            const int64_t time = int64_t(number);  // at most the largest signed value
            // a clock below zero is a side already out of time, not one with
            // that much time left
            if (word == "wtime" || word == "btime") {
                SideClock& clock = limits.clocks[word == "wtime" ? WHITE : BLACK];
                clock.time = signed_number;
                clock.given = true;
            }
            else if (word == "winc")
                limits.clocks[WHITE].increment = time;
            else if (word == "binc")
                limits.clocks[BLACK].increment = time;
            else if (word == "movetime")
                limits.movetime = time;
            else if (word == "movestogo")
                limits.movestogo = to_byte(number);
            else if (word == "depth")
                limits.depth = to_byte(number);
            else if (word == "nodes")
                limits.nodes = number;
            else
                limits.mate = to_byte(number);
        }
    }
    return limits;
}

// The commands, in the order they are tested. Only "go" waits for a running
// search (inside begin_search); "bench" and the option handlers that touch
// the search's memory stop it and wait (stop_search_and_wait). All others
// act at once, also while a search runs.
//
//   command      waits   what it does
//   uci          no      identification, the option list, "uciok"
//   ucinewgame   stops   clear_search, node budget reset
//   isready      no      "readyok"
//   setoption    no*     set_value of the named option (* see above)
//   position     no      game_position from FEN or the start, then moves
//   go           yes     stops the last search, starts a new one
//   quit, stop   no      stop flag and wake-up of the main search thread
//   ponderhit    no      as "stop" once the search decided to stop, else
//                        lets the clock rule
//   debug        no      debug log on or off
//   show, keys   no      board diagram; FEN and keys
//   moves        no      the generated moves by kind
//   flip         no      the colour-mirrored position
//   eval         no      the evaluation table
//   perft        no      perft through the benchmark driver
//   bench        stops   the benchmark
bool execute_uci_line(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;

    if (command.empty())
        return true;
    if (command == "uci")
        print_uci_block();
    else if (command == "ucinewgame") {
        // the tables a running search reads are cleared only once it has ended
        stop_search_and_wait();
        clear_search();
        main_thread()->time_budget.available_nodes = 0;
    }
    else if (command == "isready")
        print_line("readyok");
    else if (command == "setoption")
        set_option(words);
    else if (command == "position")
        set_position(words);
    else if (command == "go")
        start_search(words);
    else if (command == "quit" || command == "stop")
        request_stop();
    else if (command == "ponderhit")
        ponder_hit();
    else if (command == "debug")
        set_debug(words);
    else if (command == "show")
        print_line(game_position.print_position());
    else if (command == "keys")
        print_keys();
    else if (command == "moves")
        print_moves();
    else if (command == "flip") {
        if (game_position.has_side_to_move())
            game_position.flip_colours();
    } else if (command == "eval") {
        if (game_position.has_side_to_move()) {
            // tables of the protocol thread's own: a search may be writing the threads' ones
            static EvalCaches protocol_caches;
            const std::string table = trace_evaluation(game_position, protocol_caches);
            print_line(table);
        }
    } else if (command == "perft")
        run_perft(words);
    else if (command == "bench")
        run_benchmark(words, game_position);
    else
        print_line("Unknown command: '" + echo_of(line) + "'");

    check_debug_log();
    return command != "quit";
}

void uci_command_loop(const std::string& argument) {
    game_position.set_from_fen(START_FEN, main_thread(), uci_chess960, true);
    if (!is_blank(argument))
        execute_uci_line(argument);
    else {
        std::string line;
        while (true) {
            if (!std::getline(std::cin, line))
                line = "quit";
            // a line sent with a carriage return means its text
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!execute_uci_line(line))
                break;
        }
    }
    search_threads.wait_until_idle();
}
