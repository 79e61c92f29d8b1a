// Checks of what a search prints: the exact shape of each "info" line, and
// every principal variation, current move and "bestmove" replayed as legal
// moves with the board library.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"

inline std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

inline std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// A game position with the records its moves need.
struct Replay {
    Position pos;
    std::deque<PositionState> states;

    explicit Replay(const std::string& fen, bool chess960 = false) {
        static const bool tables = (init_board_tables(), true);
        (void)tables;
        loaded = pos.set_from_fen(fen, nullptr, chess960, true);
    }
    // Plays the move text when it is legal here.
    bool play(const std::string& text) {
        const Move m = loaded ? uci_to_move(text, pos) : NO_MOVE;
        if (m == NO_MOVE)
            return false;
        pos.make_move(m, states.emplace_back());
        return true;
    }
    size_t legal_move_count() const { return loaded ? LegalMoveList(pos).size() : 0; }
    bool loaded = false;
};

// Whether the move texts, played one after the other from fen, are legal.
inline bool replays(const std::string& fen, const std::vector<std::string>& moves) {
    Replay game(fen);
    for (const std::string& m : moves)
        if (!game.play(m))
            return false;
    return game.loaded;
}

inline bool is_number(const std::string& w, bool signed_ok = false) {
    size_t i = signed_ok && !w.empty() && w[0] == '-' ? 1 : 0;
    if (i == w.size())
        return false;
    for (; i < w.size(); ++i)
        if (w[i] < '0' || w[i] > '9')
            return false;
    return true;
}

// What is wrong with one "info" line of a search from fen; empty when the
// line is sound. The forms: a principal variation, the line of a stopped
// iteration, a current move, the answer of a root without moves, a notice.
inline std::string info_fault(const std::string& line, const std::string& fen) {
    const std::vector<std::string> w = words_of(line);
    size_t i = 1;
    auto word = [&](const char* expected) { return i < w.size() && w[i] == expected ? (++i, true) : false; };
    auto number = [&](uint64_t& value, bool signed_ok = false) {
        if (i >= w.size() || !is_number(w[i], signed_ok))
            return false;
        value = signed_ok ? uint64_t(std::stoll(w[i++])) : std::stoull(w[i++]);
        return true;
    };
    uint64_t k, depth, sel, value, nodes, time, nps, full, hits;
    if (w.empty() || w[0] != "info")
        return "not an info line";
    if (word("string"))
        return "";
    if (word("nodes"))
        return number(nodes) && word("time") && number(time) && i == w.size() ? "" : "bad stopped-iteration line";
    if (word("depth")) {
        if (w.size() == 7 && w[2] == "0") {
            Replay root(fen);
            const bool mated = root.pos.checkers() != 0;
            if (root.legal_move_count() != 0)
                return "no-move answer for a position with moves";
            return line == (mated ? "info depth 0 score mate 0 time 0" : "info depth 0 score cp 0 time 0")
                       ? ""
                       : "bad no-move answer";
        }
        if (!(number(depth) && depth >= 1 && word("currmovenumber") && i < w.size() && w[i].size() >= 2 &&
              number(k) && k >= 1 && word("currmove") && i < w.size()))
            return "bad current-move line";
        const std::string move = w[i++];
        if (!(word("time") && number(time) && i == w.size()))
            return "bad current-move line";
        if (time <= 3000)
            return "current move within the first three seconds";
        return replays(fen, {move}) ? "" : "current move is not legal";
    }
    if (!(word("multipv") && number(k) && k >= 1 && word("depth") && number(depth) && depth >= 1 &&
          word("seldepth") && number(sel) && word("score") && (word("cp") || word("mate")) && number(value, true)))
        return "bad principal-variation line head";
    if (!word("lowerbound"))
        word("upperbound");
    if (!(word("nodes") && number(nodes) && word("time") && number(time) && time >= 1 && word("nps") &&
          number(nps)))
        return "bad counts";
    if (nps != nodes * 1000 / time)
        return "nps is not nodes per second";
    const bool full_shown = word("hashfull");
    if (full_shown != (time > 1000))
        return "hashfull is shown exactly after one second";
    if (full_shown && !(number(full) && full <= 1000))
        return "bad hashfull";
    if (!(word("tbhits") && number(hits) && hits == 0 && word("pv") && i < w.size()))
        return "bad tail";
    return replays(fen, std::vector<std::string>(w.begin() + long(i), w.end())) ? "" : "pv is not legal";
}

// What is wrong with a "bestmove" line of a search from fen.
inline std::string bestmove_fault(const std::string& line, const std::string& fen) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() == 2 && w[1] == "(none)")
        return Replay(fen).legal_move_count() == 0 ? "" : "no move from a position with moves";
    if (!(w.size() == 2 || (w.size() == 4 && w[2] == "ponder")) || w[0] != "bestmove")
        return "not 'bestmove X' or 'bestmove X ponder Y'";
    std::vector<std::string> moves = {w[1]};
    if (w.size() == 4)
        moves.push_back(w[3]);
    return replays(fen, moves) ? "" : "not legal";
}

// Every search line of the dialogue is checked: search i (the lines up to
// and including its "bestmove") starts from fens[i], and there are exactly
// as many "bestmove" lines as searches.
inline void check_searches(const std::vector<std::string>& lines, const std::vector<std::string>& fens) {
    size_t search = 0;
    for (const std::string& line : lines) {
        const bool info = line.rfind("info", 0) == 0, best = line.rfind("bestmove", 0) == 0;
        if (!info && !best)
            continue;
        if (search >= fens.size()) {
            ADD_FAILURE() << "more searches than the " << fens.size() << " expected: " << line;
            return;
        }
        const std::string fault = info ? info_fault(line, fens[search]) : bestmove_fault(line, fens[search]);
        EXPECT_EQ(fault, "") << line << "\nfrom " << fens[search];
        search += best;
    }
    EXPECT_EQ(search, fens.size()) << "bestmove lines";
}

inline void check_searches(const std::vector<std::string>& lines, const std::string& fen, size_t searches) {
    check_searches(lines, std::vector<std::string>(searches, fen));
}
