// Set-up of the evaluation tests beyond the shared one: material and pawn
// tables of their own, and the position corpus.
#pragma once

#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "eval/eval_caches.h"
#include "eval/evaluate.h"
#include "eval/trace.h"
#include "support/test_support.h"

// A function-local static in an inline function, so there is one instance across all test files,
// built on first use; material and pawn entries from earlier tests stay in its tables.
inline EvalCaches& test_caches() {
    static EvalCaches caches;
    return caches;
}

// The evaluation over the tests' own tables.
inline Value evaluate(const Position& pos) { return evaluate(pos, test_caches()); }
inline Value evaluate_traced(const Position& pos) { return evaluate_traced(pos, test_caches()); }
inline std::string trace_evaluation(const Position& pos) { return trace_evaluation(pos, test_caches()); }
inline MaterialEntry* probe_material(const Position& pos) { return probe_material(pos, test_caches().material_table); }
inline PawnEntry* probe_pawns(const Position& pos) { return probe_pawns(pos, test_caches().pawn_table); }
// Uses the tests' own pawn table, so the attack info reads the same pawn entries that probe_pawns
// returns.
inline void prepare_attack_info(const Position& pos, AttackInfo& ai, MaterialEntry* me) {
    prepare_attack_info(pos, ai, me, test_caches().pawn_table);
}

// A text that fails to load gives an empty board.
inline Position position_of(const std::string& fen, bool chess960 = false) {
    // Runs on every call, so a test can build positions without any set-up of its own.
    init_engine_tables();
    Position pos;
    // Callers detect a failed load by checking has_side_to_move on the result.
    if (!pos.set_from_fen(fen, nullptr, chess960, true)) pos.reset_to_empty();
    return pos;
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines and an empty result, and blank lines are
    // skipped.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> bench_fens() { return read_lines(VORLAX_TEST_DATA "/bench_positions.fen"); }

// Perft-suite positions without an en-passant square.
inline std::vector<std::string> perft_fens() {
    std::vector<std::string> fens;
    for (const std::string& line : read_lines(VORLAX_TEST_DATA "/perft.epd")) {
        // The EPD text before the first ';' is the position; a line without ';' is kept whole,
        // because find returns npos.
        std::string fen = line.substr(0, line.find(';'));
        std::istringstream words(fen);
        std::string board, side, castling, en_passant;
        words >> board >> side >> castling >> en_passant;
        // The fourth field is the en-passant square, so a line whose fourth field is e3 is
        // dropped.
        if (en_passant == "-") fens.push_back(fen);
    }
    return fens;
}

// Positions met along short random games from the given starts.
inline std::vector<std::string> playout_fens(const std::vector<std::string>& starts, int games_per_start,
                                             int plies) {
    // A fixed seed gives the same games, and so the same positions, on every run.
    std::mt19937 random(20240607);
    std::vector<std::string> fens;
    for (const std::string& start : starts)
        for (int game = 0; game < games_per_start; ++game) {
            Position pos = position_of(start);
            // A deque's emplace_back leaves earlier states where they are, so states already
            // passed to make_move keep their addresses.
            std::deque<PositionState> states;
            for (int ply = 0; ply < plies; ++ply) {
                LegalMoveList moves(pos);
                // Mate or stalemate ends the game early.
                if (moves.size() == 0) break;
                const Move m = moves.entries[random() % moves.size()].move;
                pos.make_move(m, states.emplace_back());
                // Records plies 2, 5, 8 and so on, at most 20 positions from a 60-ply game.
                if (ply % 3 == 2) fens.push_back(pos.to_fen());
            }
        }
    return fens;
}

// Promoted material and opposite-coloured bishops.
inline std::vector<std::string> unusual_material_fens() {
    return {
        "4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1",
        "2n1k3/8/8/8/8/8/2P5/NNN1K3 b - - 0 1",
        "3qk3/8/8/8/8/8/PPP5/QQ2K3 w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/3PPPPP/QQQQK2R w Kkq - 0 1",
        "QQQQQQQQ/QRRBBNN1/8/8/8/8/7n/K6k b - - 0 1",
        "2b1k3/8/8/8/8/1PPP4/8/2B1K3 w - - 0 1",
        "4k3/8/1P6/8/8/8/4b3/2B1K3 w - - 0 1",
        "2b1k2r/p4ppp/8/8/8/1PPP4/5PPP/2B1K2R w Kk - 0 1",
        "5b1k/6pp/8/8/8/8/PP6/K1B5 b - - 0 1",
    };
}

inline std::vector<std::string> corpus_fens() {
    std::vector<std::string> fens = bench_fens();
    for (const std::string& fen : perft_fens()) fens.push_back(fen);
    // The starts are entries 0, 1, 4 and 10 of the bench and perft list, so that list needs at
    // least 11 positions.
    const std::vector<std::string> starts = {fens[0], fens[1], fens[4], fens[10]};
    // With 4 starts, 8 games each and up to 20 positions per game, this adds at most 640
    // positions, or 160 under sanitizers.
    for (const std::string& fen : playout_fens(starts, sanitized() ? 2 : 8, 60)) fens.push_back(fen);
    for (const std::string& fen : unusual_material_fens()) fens.push_back(fen);
    return fens;
}
