// Self-play: engine processes talked to through pipes, and a referee board
// that checks every move they send and ends the game by the rules.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/notation.h"
#include "support/test_support.h"

// A hang fails the test instead of stalling it.
constexpr int READ_TIMEOUT_MS = 20000;

// One engine child with its standard input and output (standard error joins
// the output, so an error line is seen where it happens).
class EngineProcess {
public:
    using Clock = std::chrono::steady_clock;

    EngineProcess() {
        // a dead child must fail the test, not kill it with SIGPIPE
        signal(SIGPIPE, SIG_IGN);
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0)
            return;
        if (pipe(from_child) != 0) {
            close(to_child[0]);
            close(to_child[1]);
            return;
        }
        child = fork();
        if (child == 0) {
            signal(SIGPIPE, SIG_DFL);
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            dup2(from_child[1], STDERR_FILENO);
            close(to_child[0]);
            close(to_child[1]);
            close(from_child[0]);
            close(from_child[1]);
            execl(VORLAX_BINARY, VORLAX_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        if (child < 0) {
            close(to_child[1]);
            close(from_child[0]);
            return;
        }
        to_engine = to_child[1];
        from_engine = from_child[0];
        fcntl(to_engine, F_SETFD, FD_CLOEXEC);
        fcntl(from_engine, F_SETFD, FD_CLOEXEC);
    }

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    ~EngineProcess() {
        close_pipes();
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    bool send(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (to_engine >= 0 && done < text.size()) {
            const ssize_t n = write(to_engine, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return done == text.size();
    }

    // False at end of output or at the deadline without a whole line.
    bool read_line(std::string& line, Clock::time_point deadline) {
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            if (from_engine < 0 || left.count() <= 0)
                return false;
            pollfd p{from_engine, POLLIN, 0};
            const int ready = poll(&p, 1, int(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = read(from_engine, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            pending.append(chunk, size_t(n));
        }
    }

    // Reads up to the first line that begins with prefix, for at most
    // READ_TIMEOUT_MS in all; the lines before it go to skipped when given.
    bool read_until(const std::string& prefix, std::string& line, std::vector<std::string>* skipped = nullptr) {
        const auto deadline = timeout_from_now();
        while (read_line(line, deadline)) {
            if (line.rfind(prefix, 0) == 0)
                return true;
            if (skipped)
                skipped->push_back(line);
        }
        return false;
    }

    bool ready() {
        std::string line;
        return send("isready") && read_until("readyok", line);
    }

    // "quit", then the exit status; -1 when the process does not end in time
    // or ends by a signal. The output is read to its end meanwhile, since a
    // search stopped by "quit" still prints its "bestmove".
    int quit() {
        send("quit");
        if (to_engine >= 0)
            close(to_engine);
        to_engine = -1;
        const auto deadline = timeout_from_now();
        std::string line;
        while (read_line(line, deadline)) {
        }
        while (child > 0) {
            int status = 0;
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                child = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (done < 0 || Clock::now() > deadline)
                return -1;  // the destructor kills it
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    static Clock::time_point timeout_from_now() { return Clock::now() + std::chrono::milliseconds(READ_TIMEOUT_MS); }

    void close_pipes() {
        if (to_engine >= 0)
            close(to_engine);
        if (from_engine >= 0)
            close(from_engine);
        to_engine = from_engine = -1;
    }

    pid_t child = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::string pending;
};

// An engine started and set up for play; false when it does not answer.
inline bool start_engine(EngineProcess& engine, int threads, bool chess960) {
    std::string line;
    if (!engine.send("uci") || !engine.read_until("uciok", line))
        return false;
    if (threads > 1)
        engine.send("setoption name Threads value " + std::to_string(threads));
    if (chess960)
        engine.send("setoption name UCI_Chess960 value true");
    return engine.ready();
}

enum class GameEnd { NONE, CHECKMATE, STALEMATE, FIFTY_MOVES, REPETITION, INSUFFICIENT_MATERIAL, PLY_CAP };

// The game as the referee keeps it: the board and the key of every
// position reached, for the threefold repetition.
struct GameBoard {
    Position pos;
    std::deque<PositionState> states;  // records never move
    std::vector<Key> keys;
    bool chess960 = false;

    bool set(const std::string& fen, bool chess960_flag) {
        init_engine_tables();
        chess960 = chess960_flag;
        states.clear();
        keys.clear();
        if (!pos.set_from_fen(fen, nullptr, chess960, true))
            return false;
        keys.push_back(pos.position_key());
        return true;
    }

    // The move's text in this game's notation; false when it is not legal.
    bool play(const std::string& text) {
        const Move m = uci_to_move(text, pos);
        if (m == NO_MOVE)
            return false;
        CheckContext ci;
        pos.build_check_context(ci);
        pos.make_move(m, states.emplace_back(), pos.gives_check(m, ci));
        keys.push_back(pos.position_key());
        return true;
    }

    GameEnd end_by_rules() const {
        if (LegalMoveList(pos).size() == 0)
            return pos.checkers() ? GameEnd::CHECKMATE : GameEnd::STALEMATE;
        if (pos.state()->halfmove_clock >= 100)
            return GameEnd::FIFTY_MOVES;
        if (std::count(keys.begin(), keys.end(), pos.position_key()) >= 3)
            return GameEnd::REPETITION;
        // bare kings, one minor piece, or bishops all on one colour of square
        if (pos.type_pieces(PAWN) | pos.type_pieces(ROOK, QUEEN))
            return GameEnd::NONE;
        const Bitboard bishops = pos.type_pieces(BISHOP);
        if (popcount(pos.type_pieces(KNIGHT) | bishops) <= 1 ||
            (!pos.type_pieces(KNIGHT) && (!(bishops & LIGHT_SQUARES) || !(bishops & ~LIGHT_SQUARES))))
            return GameEnd::INSUFFICIENT_MATERIAL;
        return GameEnd::NONE;
    }
};

struct GameRecord {
    std::vector<std::string> moves;
    GameEnd end = GameEnd::NONE;
    std::string fault;  // empty when every reply was sound
};

// Whether every word replays as a legal move from pos (a copy, so the game
// is untouched).
inline bool replays(Position pos, const std::vector<std::string>& words) {
    std::deque<PositionState> states;
    for (const std::string& word : words) {
        const Move m = uci_to_move(word, pos);
        if (m == NO_MOVE)
            return false;
        CheckContext ci;
        pos.build_check_context(ci);
        pos.make_move(m, states.emplace_back(), pos.gives_check(m, ci));
    }
    return true;
}

inline std::vector<std::string> words_after(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    std::vector<std::string> words;
    bool seen = false;
    for (std::string w; in >> w;) {
        if (seen)
            words.push_back(w);
        seen = seen || w == key;
    }
    return words;
}

// One game from fen ("startpos" for the standard start), each side asked
// with the same go command, until the rules end it or ply_cap plies are
// played (a draw by adjudication). Every bestmove, ponder move and pv is
// checked against the referee's board.
inline GameRecord play_game(EngineProcess& white, EngineProcess& black, const std::string& fen, bool chess960,
                            const std::string& go, int ply_cap) {
    GameRecord game;
    GameBoard board;
    if (!board.set(fen == "startpos" ? START_FEN : fen, chess960)) {
        game.fault = "bad start position " + fen;
        return game;
    }
    for (EngineProcess* engine : {&white, &black})
        if (!engine->send("ucinewgame") || !engine->ready()) {
            game.fault = "no readyok after ucinewgame";
            return game;
        }
    const std::string position = fen == "startpos" ? "position startpos" : "position fen " + fen;
    for (;;) {
        game.end = board.end_by_rules();
        if (game.end != GameEnd::NONE)
            return game;
        if (int(game.moves.size()) >= ply_cap) {
            game.end = GameEnd::PLY_CAP;
            return game;
        }
        EngineProcess& engine = board.pos.side_to_move == WHITE ? white : black;
        std::string command = position;
        if (!game.moves.empty()) {
            command += " moves";
            for (const std::string& m : game.moves)
                command += " " + m;
        }
        const std::string at = " at ply " + std::to_string(game.moves.size()) + " in " + board.pos.to_fen();
        std::vector<std::string> lines;
        std::string best;
        if (!engine.send(command) || !engine.send(go) || !engine.read_until("bestmove", best, &lines)) {
            game.fault = "no bestmove" + at;
            return game;
        }
        for (const std::string& line : lines) {
            if (line.rfind("ERROR", 0) == 0)
                game.fault = "'" + line + "'" + at;
            else if (line.rfind("info", 0) == 0 && line.find(" pv ") != std::string::npos &&
                     !replays(board.pos, words_after(line, "pv")))
                game.fault = "illegal pv '" + line + "'" + at;
            if (!game.fault.empty())
                return game;
        }
        const std::vector<std::string> reply = words_after(best, "bestmove");
        const bool ponder_sound =
            reply.size() == 1 || (reply.size() == 3 && reply[1] == "ponder" && replays(board.pos, {reply[0], reply[2]}));
        if (reply.empty() || !ponder_sound || !board.play(reply[0])) {
            game.fault = "illegal '" + best + "'" + at;
            return game;
        }
        game.moves.push_back(reply[0]);
    }
}
