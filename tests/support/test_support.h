// Shared by the test programs: the engine tables, built once, and small
// helpers for squares and positions. The board tests link the board alone;
// the programs above it build the evaluation's tables too.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support/legal_moves.h"
#ifdef VORLAX_TEST_EVAL
#include "eval/evaluate.h"
#endif

inline void init_engine_tables() {
    static const bool done = [] {
        init_board_tables();
#ifdef VORLAX_TEST_EVAL
        init_eval_tables();
#endif
        return true;
    }();
    (void)done;
}

// "e4" to its square.
constexpr Square sq(const char* text) { return make_square(text[0] - 'a', text[1] - '1'); }

inline Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names)
        b |= square_bit[sq(n)];
    return b;
}

// The sanitizer build runs smaller loops.
inline bool sanitized() { return std::getenv("VORLAX_SANITIZED") != nullptr; }

// A position from FEN text that the test expects to be valid.
inline Position load(const std::string& fen, bool chess960 = false) {
    init_engine_tables();
    Position pos;
    EXPECT_TRUE(pos.set_from_fen(fen, nullptr, chess960, true)) << fen;
    return pos;
}

// FEN text of a board of piece letters (0 for empty, a1 first), with the
// side to move and no castling or en passant.
inline std::string fen_of_board(const char (&board)[64], Color to_move) {
    std::string fen;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const char c = board[make_square(f, r)];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty)
            fen += char('0' + empty);
        if (r)
            fen += '/';
    }
    return fen + (to_move == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// The perft suite FENs with their Chess960 flag; of the Chess960 suite only
// the lines with rook-file castling letters, which load as they stand.
inline std::vector<std::pair<std::string, bool>> suite_fens() {
    std::vector<std::pair<std::string, bool>> fens;
    std::ifstream in(std::string(VORLAX_TEST_DATA) + "/perft.epd");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            fens.push_back({line.substr(0, line.find(';')), false});
    std::ifstream in960(std::string(VORLAX_TEST_DATA) + "/perft960.epd");
    for (std::string line; std::getline(in960, line);)
        if (line.find("shredder") != std::string::npos)
            fens.push_back({line.substr(0, line.find(';')), true});
    return fens;
}

// Calls visit at every node of the legal move tree down to depth plies.
inline void walk_tree(Position& pos, int depth, const std::function<void(Position&)>& visit) {
    visit(pos);
    if (depth == 0)
        return;
    for_each_legal_move(pos, [&](Move) { walk_tree(pos, depth - 1, visit); });
}
