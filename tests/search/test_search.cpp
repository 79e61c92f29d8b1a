#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>

#include "board/notation.h"
#include "support/mate_in_n_solver.h"
#include "eval/evaluate.h"
#include "search_fixture.h"

namespace {

struct MateCase {
    const char* fen;
    int moves;  // the side to move mates in this many moves
    const char* what;
};

const MateCase mate_cases[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "back rank"},
    {"8/1PQ5/kb6/4Q3/8/7p/K7/8 w - - 0 1", 1, "only an under-promotion mates"},
    {"8/8/4Q3/7P/8/5k2/4N3/4K2R w K - 0 1", 1, "castling mates"},
    {"3rkr2/5p2/1N6/3pP3/8/8/8/4R2K w - d6 0 1", 1, "en passant mates"},
    {"4Q3/8/8/8/2K5/8/8/k7 w - - 0 1", 2, "queen, mate in 2"},
    {"3k4/8/8/1K6/6Q1/8/8/8 w - - 0 1", 3, "queen, mate in 3"},
    {"8/8/8/4K3/8/8/4R3/7k w - - 0 1", 4, "rook, mate in 4"},
    {"8/8/4Q3/8/5k2/8/5K2/8 w - - 0 1", 4, "queen, mate in 4"},
};

constexpr int MATE_SEARCH_DEPTH = 20;

TEST(Search, MatesAgreeWithTheExhaustiveSolver) {
    for (const MateCase& c : mate_cases) {
        Position pos = search_position(c.fen);
        const int n = c.moves;
        // the solver is the oracle: it decides the distance and the mating moves
        ASSERT_EQ(mate_distance(pos, n), n) << c.what;
        const std::vector<Move> mates = mating_moves(pos, n);
        clear_search();
        // with one mate known, quiet moves of a longer one are futile at low
        // depth, so the shortest mate can need a deeper search
        const RootMoves& result = search_to_depth(pos, MATE_SEARCH_DEPTH);
        EXPECT_EQ(result[0].score, MATE_VALUE - 2 * n) << c.what;
        EXPECT_NE(std::find(mates.begin(), mates.end(), result[0].pv[0]), mates.end())
            << c.what << ": " << move_to_uci(result[0].pv[0], false);
        EXPECT_TRUE(replays_legally(pos, result[0].pv)) << c.what;
        if (n < 2)
            continue;

        // after the solver's first move the side to move is mated in n - 1
        PositionState st;
        pos.make_move(mates[0], st);
        Position mated = search_position(pos.to_fen());
        ASSERT_TRUE(is_lost_against_mate(mated, n)) << c.what;
        clear_search();
        EXPECT_EQ(search_to_depth(mated, MATE_SEARCH_DEPTH)[0].score, 2 * (n - 1) + 1 - MATE_VALUE) << c.what;
    }
}

TEST(Search, OnlyUnderPromotionAndCastlingCasesAreWhatTheySay) {
    Position under = search_position(mate_cases[1].fen);
    const std::vector<Move> promo = mating_moves(under, 1);
    ASSERT_EQ(promo.size(), 1u);
    EXPECT_EQ(move_kind(promo[0]), MOVE_PROMOTION);
    EXPECT_NE(promotion_type(promo[0]), QUEEN);
    Position castle = search_position(mate_cases[2].fen);
    const std::vector<Move> castling = mating_moves(castle, 1);
    ASSERT_EQ(castling.size(), 1u);
    EXPECT_EQ(move_kind(castling[0]), MOVE_CASTLING);
    Position passant = search_position(mate_cases[3].fen);
    const std::vector<Move> ep = mating_moves(passant, 1);
    EXPECT_NE(std::find_if(ep.begin(), ep.end(), [](Move m) { return move_kind(m) == MOVE_EN_PASSANT; }), ep.end());
}

// A node entered directly, below the root, with a stack of its own.
struct NodeProbe {
    PlyFrame stack[SEARCH_STACK_SIZE] = {};
    PlyFrame* ss;

    explicit NodeProbe(int parent_ply) {
        stop_requested = false;  // the last search ended by setting it
        for (PlyFrame& f : stack)
            f.static_eval = NO_VALUE;
        ss = stack + 4;
        for (int i = 0; i < 4; ++i)
            stack[i].ply = int16_t(parent_ply - 3 + i);
    }
};

TEST(Search, TerminalNodesBelowTheRoot) {
    init_search_engine();
    draw_score[WHITE] = 7;
    draw_score[BLACK] = -7;
    struct Case {
        const char* fen;
        int parent_ply;
        Value expected;
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 9, 10 - MATE_VALUE},   // mated at ply 10
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 9, -7},                   // stalemate: Black's draw value
        {"7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", 127, NO_VALUE},            // ply 128, not in check: the evaluation
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 127, -7},              // ply 128 in check: the draw value
    };
    for (const Case& c : cases) {
        Position pos = search_position(c.fen);
        NodeProbe probe(c.parent_ply);
        // depth 5: beyond razoring, which would settle for the evaluation
        const Value v = alpha_beta(NODE_NON_PV, pos, probe.ss, -1, 0, 5, false);
        if (c.expected == NO_VALUE)
            EXPECT_EQ(v, evaluate(pos, main_thread()->eval_caches)) << c.fen;
        else
            EXPECT_EQ(v, c.expected) << c.fen;
    }
    draw_score[WHITE] = draw_score[BLACK] = 0;
}

// A PV quiescence node whose stand pat beats the alpha it was called with,
// and that no capture improves, has an exact value.
TEST(Search, QuiescenceStandPatAboveAlphaIsStoredExact) {
    init_search_engine();
    clear_search();
    // no capture, no check: stand pat is the value
    Position pos = search_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const Value eval = evaluate(pos, main_thread()->eval_caches);
    NodeProbe probe(9);
    const Value v = quiescence_search(NODE_PV, pos, probe.ss, eval - 100, eval + 100, 0, false);
    EXPECT_EQ(v, eval);
    bool found;
    const HashEntry* entry = hash_table.probe_hash(pos.position_key(), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(entry->read().bound, HASH_EXACT);
    EXPECT_EQ(entry->read().value, eval);
}

// A line is kept only when it already is the new line, move for move.
TEST(Search, ExtendPvKeepsOnlyTheSameLine) {
    // e2e4 e7e5 g1f3 b8c6, and g8f6
    const Move a = encode_move(12, 28), b = encode_move(52, 36), c = encode_move(6, 21), d = encode_move(57, 42),
               x = encode_move(62, 45);
    struct Case {
        std::vector<Move> pv, child, expected;
    } cases[] = {
        {{a, b, c, d}, {b, c, x}, {a, b, c, x}},  // same head and length, another tail
        {{a, b, c, d}, {b, c, d}, {a, b, c, d}},
        {{a, b}, {b, c}, {a, b, c}},
        {{a}, {}, {a}},
        {{x, b, c, d}, {b, c, d}, {a, b, c, d}},
    };
    for (const Case& k : cases) {
        std::vector<Move> pv = k.pv;
        extend_pv(pv, a, k.child);
        EXPECT_EQ(pv, k.expected);
    }
}

TEST(Search, MateDistanceBoundsCutAHopelessWindow) {
    Position pos = search_position("4k3/8/8/8/8/8/8/4K2Q w - - 0 1");
    NodeProbe probe(9);
    // at ply 10 no score above 32764 - 10 exists, so this window closes at once
    const Value alpha = MATE_VALUE - 1 - 10;
    EXPECT_EQ(alpha_beta(NODE_NON_PV, pos, probe.ss, alpha, alpha + 1, 5, false), alpha);
}

TEST(Search, RepetitionInsideTheTreeScoresTheDrawValue) {
    init_search_engine();
    std::deque<PositionState> states;
    Position pos = search_position(START_FEN);
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"})
        pos.play_uci_move(m, states.emplace_back());
    draw_score[WHITE] = 11;
    draw_score[BLACK] = -11;
    NodeProbe probe(3);
    EXPECT_EQ(alpha_beta(NODE_NON_PV, pos, probe.ss, -100, -99, 4, false), 11);
    draw_score[WHITE] = draw_score[BLACK] = 0;
}

TEST(Search, PruningTablesAreTheFormulasAndTheirPrintedRows) {
    init_search_engine();
    const uint8_t not_improving[16] = {2, 3, 5, 7, 11, 16, 21, 28, 35, 42, 51, 60, 70, 80, 91, 103};
    const uint8_t improving[16] = {3, 5, 8, 12, 18, 25, 33, 42, 52, 62, 74, 87, 101, 115, 131, 147};
    for (int d = 0; d < 16; ++d) {
        EXPECT_EQ(late_move_limits[0][d], not_improving[d]) << d;
        EXPECT_EQ(late_move_limits[1][d], improving[d]) << d;
    }
    const int moves[10] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 63};
    const int depths[4] = {3, 8, 16, 63};
    // [non-PV not improving, non-PV improving, PV][depth][move]
    const int rows[3][4][10] = {
        {{0, 0, 0, 1, 1, 1, 3, 3, 3, 3}, {0, 1, 3, 3, 3, 4, 4, 4, 4, 5}, {1, 3, 3, 3, 4, 4, 5, 5, 6, 6}, {3, 3, 4, 5, 5, 6, 6, 7, 8, 9}},
        {{0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, {0, 1, 2, 2, 2, 3, 3, 3, 3, 4}, {1, 2, 2, 2, 3, 3, 4, 4, 5, 5}, {2, 2, 3, 4, 4, 5, 5, 6, 7, 8}},
        {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 2, 2, 2, 3}, {0, 0, 1, 2, 2, 2, 3, 3, 3, 4}, {0, 1, 2, 2, 3, 3, 4, 4, 5, 6}},
    };
    for (int d = 0; d < 4; ++d)
        for (int m = 0; m < 10; ++m) {
            EXPECT_EQ(reduction_table[0][0][depths[d]][moves[m]], rows[0][d][m]) << depths[d] << " " << moves[m];
            EXPECT_EQ(reduction_table[0][1][depths[d]][moves[m]], rows[1][d][m]) << depths[d] << " " << moves[m];
            EXPECT_EQ(reduction_table[1][0][depths[d]][moves[m]], rows[2][d][m]) << depths[d] << " " << moves[m];
            EXPECT_EQ(reduction_table[1][1][depths[d]][moves[m]], rows[2][d][m]) << depths[d] << " " << moves[m];
        }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(reduction_table[0][0][0][i] | reduction_table[1][1][i][0], 0);
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(futility_margins[d], 200 * d);
}

// Node counts of fixed-depth searches are a function of the position alone:
// a difference between runs means undefined behaviour or an uninitialised
// field.
TEST(Search, FixedDepthSearchesRepeatTheirNodeCountsAndReplay) {
    init_search_engine();
    std::vector<std::string> fens;
    std::ifstream in(VORLAX_TEST_DATA "/bench_positions.fen");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            fens.push_back(line);
    const int depth = sanitized() ? 5 : 8;
    std::vector<uint64_t> first;
    for (int run = 0; run < 2; ++run) {
        clear_search();
        for (size_t i = 0; i < fens.size(); ++i) {
            Position pos = search_position(fens[i]);
            const RootMoves& result = search_to_depth(pos, depth);
            const uint64_t nodes = search_threads.total_nodes();
            if (run == 0)
                first.push_back(nodes);
            else
                EXPECT_EQ(nodes, first[i]) << fens[i];
            EXPECT_TRUE(replays_legally(pos, result[0].pv)) << fens[i];
        }
    }
}

}  // namespace
