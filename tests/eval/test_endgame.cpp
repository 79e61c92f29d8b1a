#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <vector>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/endgame.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "support/test_support.h"

namespace {

const char* const EVALUATOR_CODES[] = {"KPK", "KNNK", "KBNK", "KRKP", "KRKB", "KRKN", "KQKP", "KQKR", "KBBKN"};
const char* const SCALER_CODES[] = {"KNPK", "KNPKB", "KRPKR", "KRPKB", "KBPKB", "KBPKN", "KBPPKB", "KRPPKRP"};

// A legal position with the code's material, the first half White's.
std::string fen_with_material(const std::string& code) {
    const size_t split = code.find('K', 1);
    const std::string strong = code.substr(1, split - 1), weak = code.substr(split + 1);
    // pieces on the second and seventh ranks, out of reach of the kings
    std::string white_rank = strong + std::to_string(8 - strong.size());
    std::string black_rank = weak + std::to_string(8 - weak.size());
    for (char& c : black_rank)
        c = char(std::tolower(c));
    return "4k3/" + black_rank + "/8/8/8/8/" + white_rank + "/K7 w - - 0 1";
}

TEST(EndgameRegistry, HoldsEveryEndingForBothColours) {
    init_engine_tables();
    ASSERT_NE(endgame_registry, nullptr);
    EXPECT_EQ(endgame_registry->evaluators.size(), 18u);
    EXPECT_EQ(endgame_registry->scalers.size(), 16u);

    std::set<Key> keys;
    for (const auto& [key, e] : endgame_registry->evaluators)
        keys.insert(key);
    for (const auto& [key, s] : endgame_registry->scalers)
        keys.insert(key);
    EXPECT_EQ(keys.size(), 34u);

    for (const char* code : EVALUATOR_CODES) {
        const EndgameEvaluator* w = find_evaluator(compute_code_key(code, WHITE));
        const EndgameEvaluator* b = find_evaluator(compute_code_key(code, BLACK));
        ASSERT_TRUE(w && b) << code;
        EXPECT_EQ(w->strong_side, WHITE) << code;
        EXPECT_EQ(b->strong_side, BLACK) << code;
        EXPECT_EQ(w->weak_side, BLACK) << code;
    }
    for (const char* code : SCALER_CODES) {
        const EndgameScaler* w = find_scaler(compute_code_key(code, WHITE));
        const EndgameScaler* b = find_scaler(compute_code_key(code, BLACK));
        ASSERT_TRUE(w && b) << code;
        EXPECT_EQ(w->strong_side, WHITE) << code;
        EXPECT_EQ(b->strong_side, BLACK) << code;
    }
}

TEST(EndgameRegistry, CodeKeysAreMaterialKeys) {
    init_engine_tables();
    std::vector<std::string> codes(std::begin(EVALUATOR_CODES), std::end(EVALUATOR_CODES));
    codes.insert(codes.end(), std::begin(SCALER_CODES), std::end(SCALER_CODES));
    for (const std::string& code : codes) {
        Position pos = load(fen_with_material(code));
        EXPECT_EQ(compute_code_key(code, WHITE), pos.material_key()) << code;
        pos.flip_colours();
        EXPECT_EQ(compute_code_key(code, BLACK), pos.material_key()) << code;
    }
    // placement does not matter, only the counts
    EXPECT_EQ(compute_code_key("KRPKR", WHITE), load("8/2k5/8/3r4/8/1P6/6R1/5K2 b - - 0 1").material_key());
}

TEST(EndgameRegistry, DestroyAndCreateAgain) {
    init_engine_tables();
    destroy_endgame_registry();
    EXPECT_EQ(endgame_registry, nullptr);
    EXPECT_EQ(find_evaluator(compute_code_key("KQKR", WHITE)), nullptr);
    create_endgame_registry();
    const EndgameRegistry* first = endgame_registry;
    create_endgame_registry();
    EXPECT_EQ(endgame_registry, first);
    EXPECT_NE(find_evaluator(compute_code_key("KQKR", WHITE)), nullptr);
}

struct ValueCase {
    const char* fen;
    Value value;  // for the side to move
};

Value registered_value(const Position& pos) {
    const EndgameEvaluator* e = find_evaluator(pos.material_key());
    EXPECT_NE(e, nullptr) << pos.to_fen();
    return e ? e->evaluate_endgame(pos) : NO_VALUE;
}

TEST(EndgameEvaluators, WorkedValues) {
    init_engine_tables();
    const ValueCase cases[] = {
        // queen against rook: 1277 + edge 70 + closeness 10
        {"4k3/r7/8/8/8/8/8/Q3K3 w - - 0 1", 1357},
        {"4k3/r7/8/8/8/8/8/Q3K3 b - - 0 1", -1357},
        // light bishop: kings mirrored to f7 and h8
        {"8/8/8/8/N7/8/5K2/5B1k w - - 0 1", 11221},
        {"8/8/8/8/N7/8/5K2/5B1k b - - 0 1", -11221},
        // knight three steps from its king: held only with the weak side to move
        {"4k3/8/8/4n3/8/8/8/R3K3 w - - 0 1", 110},
        {"4k3/8/8/4n3/8/8/8/R3K3 b - - 0 1", 0},
        {"4k3/8/4n3/8/8/8/8/R3K3 w - - 0 1", 0},
        {"4k3/8/4n3/8/8/8/8/R3K3 b - - 0 1", 0},
        // rook pawn on the seventh with its king beside it holds
        {"8/8/8/4K2Q/8/8/pk6/8 w - - 0 1", 80},
        {"8/8/8/4K2Q/8/8/1p6/k7 w - - 0 1", 60 + 2300},
        {"8/8/8/4K2Q/8/8/1p6/2k5 w - - 0 1", 60 + 2300},
        // rook against pawn: 8 * (25 + 2 - 4 + 3)
        {"8/8/8/4k3/4p3/8/8/K6R w - - 0 1", 208},
        {"8/8/8/4k3/4p3/8/8/K6R b - - 0 1", -208},
        // rook against bishop: a cornered king shielded by its bishop
        {"kb6/8/8/8/8/8/7R/4K3 w - - 0 1", 0},
        {"k7/8/8/8/8/8/7R/4K1b1 w - - 0 1", 100},
        // two knights never win
        {"8/8/3k4/8/8/8/8/2NNK3 w - - 0 1", 0},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(registered_value(load(c.fen)), c.value) << c.fen;
}

TEST(EndgameEvaluators, ValueSurvivesColourSwap) {
    init_engine_tables();
    for (const char* fen : {"4k3/r7/8/8/8/8/8/Q3K3 w - - 0 1", "8/8/8/8/N7/8/5K2/5B1k b - - 0 1",
                            "8/8/8/4k3/4p3/8/8/K6R w - - 0 1", "4k3/8/8/4n3/8/8/8/R3K3 w - - 0 1",
                            "8/8/8/4K2Q/8/8/1p6/k7 b - - 0 1", "8/8/1k6/8/3n4/8/2BB4/4K3 w - - 0 1"}) {
        Position pos = load(fen);
        const Value v = registered_value(pos);
        pos.flip_colours();
        EXPECT_EQ(registered_value(pos), v) << fen;
    }
}

Value kxk_value(const std::string& fen) {
    Position pos = load(fen);
    MaterialTable table;
    const MaterialEntry* e = probe_material(pos, table);
    EXPECT_TRUE(e->evaluator == &evaluator_kxk[WHITE] || e->evaluator == &evaluator_kxk[BLACK]) << fen;
    return e->evaluator ? e->evaluator->evaluate_endgame(pos) : NO_VALUE;
}

TEST(EndgameEvaluators, LoneKing) {
    init_engine_tables();
    // two knights and a pawn: no sure win
    EXPECT_LT(kxk_value("8/8/3k4/8/8/8/4P3/2NNK3 w - - 0 1"), KNOWN_WIN_VALUE);
    // bishop, knight and pawn: a sure win
    EXPECT_GT(kxk_value("8/8/3k4/8/8/8/4P3/2NBK3 w - - 0 1"), KNOWN_WIN_VALUE);
    // three knights without a bishop win
    EXPECT_GT(kxk_value("8/8/3k4/8/8/8/8/1NNNK3 w - - 0 1"), KNOWN_WIN_VALUE);
    // two bishops of one colour do not
    EXPECT_LT(kxk_value("8/8/3k4/8/8/4B3/8/2B1K3 w - - 0 1"), KNOWN_WIN_VALUE);
    // stalemate of the lone king
    EXPECT_EQ(kxk_value("k7/8/1Q6/8/8/8/8/7K b - - 0 1"), 0);
    // the capped part never exceeds one below a known win
    EXPECT_EQ(kxk_value("8/8/8/7k/8/Q7/QQ6/QQK5 w - - 0 1"), KNOWN_WIN_VALUE - 1 + KNOWN_WIN_VALUE);
    // rook: npm 1270 + edge 100 + closeness 10
    EXPECT_EQ(kxk_value("7k/8/8/8/8/8/8/R6K w - - 0 1"), 1270 + 100 + 10 + KNOWN_WIN_VALUE);
    EXPECT_EQ(kxk_value("7k/8/8/8/8/8/8/R6K b - - 0 1"), -(1270 + 100 + 10 + KNOWN_WIN_VALUE));
    EXPECT_EQ(kxk_value("7K/8/8/8/8/8/8/r6k b - - 0 1"), 1270 + 100 + 10 + KNOWN_WIN_VALUE);
}

TEST(EndgameEvaluators, KnightAndBishopsAgainstKnight) {
    init_engine_tables();
    // bishops of both colours: a real attempt to win
    EXPECT_GT(registered_value(load("8/8/1k6/8/3n4/8/2BB4/4K3 w - - 0 1")), 836);
    // bishops of one colour: only the kings' closeness
    EXPECT_EQ(registered_value(load("8/8/1k6/8/3n4/8/2B1B3/4K3 w - - 0 1")), 40);
}

// Scalers

struct ScaleCase {
    const char* fen;
    ScaleFactor factor;
};

ScaleFactor registered_scale(const Position& pos) {
    const EndgameScaler* s = find_scaler(pos.material_key());
    EXPECT_NE(s, nullptr) << pos.to_fen();
    return s ? s->scale_endgame(pos) : ScaleFactor(200);
}

TEST(EndgameScalers, RegisteredWorkedFactors) {
    init_engine_tables();
    const ScaleCase cases[] = {
        // knight and rook pawn on the seventh with the king in the corner
        {"1k6/P7/8/8/8/8/8/4K1N1 b - - 0 1", SCALE_DRAW},
        {"6k1/7P/8/8/8/8/8/1N2K3 b - - 0 1", SCALE_DRAW},
        {"1k6/1P6/8/8/8/8/8/4K1N1 w - - 0 1", SCALE_NONE},
        // rook pawn on the seventh, rook in front of it, king on h7
        {"R7/P6k/8/8/8/4K3/8/r7 w - - 0 1", SCALE_DRAW},
        // neither pawn passed, the king in front of both
        {"r7/6k1/6p1/6P1/5P2/8/8/R5K1 w - - 0 1", 21},
        // knight pawn against a bishop that sees the pawn's path
        {"8/8/8/4k3/b2P4/8/8/4K1N1 b - - 0 1", 1},
        {"7k/8/8/8/b2P4/8/8/4K1N1 w - - 0 1", 4},
        // opposite bishops with the pawn not yet on the sixth
        {"4k3/8/8/8/3P4/8/b7/2B1K3 w - - 0 1", SCALE_DRAW},
        // the king in front of the pawn on the bishop's colour, far back
        {"8/8/3k4/8/3P4/8/8/2B1K1n1 w - - 0 1", SCALE_DRAW},
    };
    for (const ScaleCase& c : cases) {
        Position pos = load(c.fen);
        EXPECT_EQ(int(registered_scale(pos)), int(c.factor)) << c.fen;
        pos.flip_colours();
        EXPECT_EQ(int(registered_scale(pos)), int(c.factor)) << "flipped " << c.fen;
    }
}

TEST(EndgameScalers, PawnsAgainstBareKing) {
    init_engine_tables();
    const ScaleCase cases[] = {
        {"8/8/1k6/P7/P7/8/8/4K3 b - - 0 1", SCALE_DRAW},
        {"8/8/2k5/P7/P7/8/8/4K3 w - - 0 1", SCALE_NONE},
        {"8/8/1k6/P7/P7/8/1P6/4K3 b - - 0 1", SCALE_NONE},
    };
    for (const ScaleCase& c : cases) {
        Position pos = load(c.fen);
        EXPECT_EQ(int(scaler_kpsk[WHITE].scale_endgame(pos)), int(c.factor)) << c.fen;
        pos.flip_colours();
        EXPECT_EQ(int(scaler_kpsk[BLACK].scale_endgame(pos)), int(c.factor)) << "flipped " << c.fen;
    }
}

TEST(EndgameScalers, QueenAgainstRookFortress) {
    init_engine_tables();
    const ScaleCase cases[] = {
        {"6k1/6p1/5r2/4K3/8/8/8/Q7 w - - 0 1", SCALE_DRAW},
        {"6k1/4K1p1/5r2/8/8/8/8/Q7 w - - 0 1", SCALE_NONE},
    };
    for (const ScaleCase& c : cases) {
        Position pos = load(c.fen);
        EXPECT_EQ(int(scaler_kqkrps[WHITE].scale_endgame(pos)), int(c.factor)) << c.fen;
    }
}

// With one pawn each the verdict depends on the stronger pawn, the kings
// and the side to move only, and an advanced centre pawn is left alone.
TEST(EndgameScalers, OnePawnEach) {
    init_engine_tables();
    EXPECT_EQ(int(scaler_kpkp[WHITE].scale_endgame(load("8/8/8/4P3/8/k7/7p/4K3 w - - 0 1"))),
              int(SCALE_NONE));
    for (const char* weak_pawn : {"7p", "p7", "2p5"}) {
        // rook pawn with the defending king in the corner: a draw
        const std::string fen = "k7/8/8/P7/8/8/" + std::string(weak_pawn) + "/4K3 w - - 0 1";
        EXPECT_EQ(int(scaler_kpkp[WHITE].scale_endgame(load(fen))), int(SCALE_DRAW)) << fen;
        // far from the pawn: a win for the bitbase
        const std::string won = "8/8/8/P7/8/8/" + std::string(weak_pawn) + "/K6k w - - 0 1";
        EXPECT_EQ(int(scaler_kpkp[WHITE].scale_endgame(load(won))), int(SCALE_NONE)) << won;
    }
}

}  // namespace
