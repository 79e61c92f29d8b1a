// Self-play: engine processes play each other, and a referee board checks
// every move they send and ends the game by the rules.
#pragma once

#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "engine_process.h"
#include "support/test_support.h"

// An engine started and set up for play; false when it does not answer.
inline bool start_engine(EngineProcess& engine, int threads, bool chess960) {
    if (!engine.send("uci") || !engine.await("uciok"))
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
        pos.make_move(m, states.emplace_back());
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
        pos.make_move(m, states.emplace_back());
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
        std::vector<std::string> lines;  // the search's, "bestmove" last
        if (!engine.send(command) || !engine.send(go) || !engine.await("bestmove", lines)) {
            game.fault = "no bestmove" + at;
            return game;
        }
        for (const std::string& line : Transcript::split_lines(engine.errors()))
            if (line.rfind("ERROR", 0) == 0) {
                game.fault = "'" + line + "'" + at;
                return game;
            }
        for (const std::string& line : lines)
            if (line.rfind("info", 0) == 0 && line.find(" pv ") != std::string::npos &&
                !replays(board.pos, words_after(line, "pv"))) {
                game.fault = "illegal pv '" + line + "'" + at;
                return game;
            }
        const std::string& best = lines.back();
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
