#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/trace.h"
#include "evaluation_fixture.h"

namespace {

// The steps of one evaluation up to the king term, as evaluate runs them.
struct EvaluationSteps {
    AttackInfo ai{};
    Score pieces[2][5]{};
    Score king[2]{};

    explicit EvaluationSteps(const Position& pos) {
        prepare_attack_info(pos, ai, probe_material(pos));
        for (PieceType t : {KNIGHT, BISHOP, ROOK, QUEEN}) {
            pieces[BLACK][t] = evaluate_pieces(pos, ai, BLACK, t);
            pieces[WHITE][t] = evaluate_pieces(pos, ai, WHITE, t);
        }
        king[WHITE] = evaluate_king(pos, ai, WHITE);
        king[BLACK] = evaluate_king(pos, ai, BLACK);
    }
};

::testing::AssertionResult same_score(Score actual, Score expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << mg_value(actual) << ", " << eg_value(actual) << ") instead of ("
                                         << mg_value(expected) << ", " << eg_value(expected) << ")";
}

}  // namespace

TEST(Evaluate, StartPositionIsTheTempoForEitherSide) {
    EXPECT_EQ(evaluate(position_of(START_FEN)), TEMPO_BONUS);
    EXPECT_EQ(evaluate(position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), TEMPO_BONUS);
}

TEST(Evaluate, StartPositionSpaceIsNinetyFourEach) {
    const Position pos = position_of(START_FEN);
    EvaluationSteps steps(pos);
    EXPECT_EQ(evaluate_space(pos, steps.ai, WHITE), 94);
    EXPECT_EQ(evaluate_space(pos, steps.ai, BLACK), 94);
}

TEST(Evaluate, ColourFlippedPositionEvaluatesTheSame) {
    int checked = 0;
    for (const std::string& fen : corpus_fens()) {
        const Position pos = position_of(fen);
        ASSERT_TRUE(pos.has_side_to_move()) << fen;
        Position flipped = pos;
        flipped.flip_colours();
        EXPECT_EQ(evaluate(flipped), evaluate(pos)) << fen;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(Evaluate, SideToMoveOnlyTurnsTheValueAndAddsTheTempo) {
    for (const std::string& fen : bench_fens()) {
        const Position pos = position_of(fen);
        std::istringstream words(fen);
        std::string board, side, castling;
        words >> board >> side >> castling;
        const std::string other = board + " " + (side == "w" ? "b" : "w") + " " + castling + " - 0 1";
        const Position turned = position_of(other);
        if (!turned.has_side_to_move()) continue;  // the side not to move would be in check
        if (probe_material(pos)->evaluator) continue;
        EXPECT_EQ(evaluate(turned) - TEMPO_BONUS, -(evaluate(pos) - TEMPO_BONUS)) << fen;
    }
}

TEST(Evaluate, KnownEndingReturnsTheEvaluatorValueAlone) {
    for (const char* fen : {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1",
                            "8/8/8/3k4/8/8/2BNK3/8 w - - 0 1"}) {
        const Position pos = position_of(fen);
        const MaterialEntry* me = probe_material(pos);
        ASSERT_NE(me->evaluator, nullptr) << fen;
        EXPECT_EQ(evaluate(pos), me->evaluator->evaluate_endgame(pos)) << fen;
    }
}

TEST(Evaluate, BlendTakesTheMiddleGameAtFullPhaseAndTheEndGameAtNone) {
    // full phase: the middle-game half alone
    const Position start = position_of("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    ASSERT_EQ(probe_material(start)->game_phase, PHASE_MIDGAME);
    evaluate_traced(start);
    EXPECT_EQ(evaluate(start) - TEMPO_BONUS, std::lround(eval_trace[TRACE_TOTAL][WHITE][MG] * 258));

    // pawns only, normal scale: the end-game half alone
    const Position pawns = position_of("4k3/pp4pp/8/8/8/8/PPP3PP/4K3 w - - 0 1");
    ASSERT_EQ(probe_material(pawns)->game_phase, 0);
    evaluate_traced(pawns);
    const Score total = make_score(0, int(std::lround(eval_trace[TRACE_TOTAL][WHITE][EG] * 258)));
    ASSERT_EQ(compute_scale_factor(pawns, *probe_pawns(pawns), *probe_material(pawns), total), SCALE_NORMAL);
    EXPECT_EQ(evaluate(pawns) - TEMPO_BONUS, eg_value(total));
}

// The placements of the given pieces (kings added) that the reader takes,
// on random squares; pawns stay off the first and last rank.
std::vector<std::string> random_placements(const std::string& white, const std::string& black, int count) {
    std::mt19937 random(7919);
    std::vector<std::string> fens;
    while (int(fens.size()) < count) {
        char board[64] = {};
        auto put = [&](char piece) {
            for (;;) {
                const int s = int(random() % 64);
                const bool pawn = piece == 'P' || piece == 'p';
                if (board[s] || (pawn && (rank_of(s) == 0 || rank_of(s) == 7))) continue;
                board[s] = piece;
                return;
            }
        };
        put('K');
        put('k');
        for (char piece : white) put(piece);
        for (char piece : black) put(char(std::tolower(static_cast<unsigned char>(piece))));
        const std::string fen = fen_of_board(board, random() % 2 ? WHITE : BLACK);
        Position pos;
        if (pos.set_from_fen(fen, nullptr, false, true)) fens.push_back(fen);
    }
    return fens;
}

TEST(Evaluate, ExtremeMaterialStaysInsideTheEvaluationRange) {
    // the most the reader admits: 16 pieces a side, promoted pieces up to the
    // missing pawns plus one (ten queens, or eleven of a minor or rook)
    ASSERT_EQ(position_of("k7/p7/8/8/8/QQ6/QQQQQQQQ/RRBBNK2 b - - 0 1").piece_count(WHITE, QUEEN), 10);
    ASSERT_FALSE(position_of("k7/p7/8/8/8/QQQ5/QQQQQQQQ/RRBBNK2 b - - 0 1").has_side_to_move());
    const char* most[] = {"QQQQQQQQQQRRBBN", "QQQQQQQQQQRRNNB", "RRRRRRRRRRRQBBN", "NNNNNNNNNNNBBRR",
                          "BBBBBBBBBBBNNRR", "PPPPPPPPQQRRBBN"};

    // against a king and a pawn the full evaluation runs and sides with the material
    const int each = sanitized() ? 20 : 60;
    for (const char* pieces : most)
        for (const std::string& fen : random_placements(pieces, "P", each)) {
            const Position pos = position_of(fen);
            ASSERT_EQ(probe_material(pos)->evaluator, nullptr) << fen;
            const Value v = evaluate(pos);
            const Value white_view = pos.side_to_move == WHITE ? v : -v;
            EXPECT_GT(white_view, 5000) << fen;
            EXPECT_LE(std::abs(v), EVALUATION_LIMIT) << fen;
            Position flipped = pos;
            flipped.flip_colours();
            EXPECT_EQ(evaluate(flipped), v) << fen;
        }

    // the same material on both sides, and against other extremes
    for (const char* white : most)
        for (const char* black : most)
            for (const std::string& fen : random_placements(white, black, sanitized() ? 2 : 6)) {
                const Value v = evaluate(position_of(fen));
                EXPECT_LE(std::abs(v), EVALUATION_LIMIT) << fen;
            }

    // against a lone king the known-win evaluator decides
    const Value lone = evaluate(position_of("QQQQQQQQ/QQRRBBN1/8/8/8/8/8/K3k3 b - - 0 1"));
    EXPECT_LT(lone, -KNOWN_WIN_VALUE);
    EXPECT_GT(lone, -EVALUATION_LIMIT);

    // the position of the report, and the trace's total held to the packed range
    const Position reported = position_of("k7/p7/8/8/8/QQ6/QQQQQQQQ/RRBBNK2 b - - 0 1");
    const Value w = evaluate_traced(reported);
    EXPECT_LT(w, -20000);
    EXPECT_GE(w, -EVALUATION_LIMIT);
    EXPECT_GT(eval_trace[TRACE_TOTAL][WHITE][MG], 100.0);
    EXPECT_GT(eval_trace[TRACE_TOTAL][WHITE][EG], 100.0);
    EXPECT_LE(eval_trace[TRACE_TOTAL][WHITE][MG], 32767 / 258.0);
}

// Piece terms

struct PieceCase {
    const char* fen;
    PieceType type;
    int mg, eg;  // White's term of that type, without mobility
};

TEST(EvaluatePieces, TermsOfTheWorkedPositions) {
    const PieceCase cases[] = {
        {"4k3/8/8/3N4/4P3/8/8/4K3 w - - 0 1", KNIGHT, 63, 17},   // outpost defended by a pawn
        {"4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", KNIGHT, 42, 11},     // outpost without a pawn
        {"4k3/8/8/8/8/1P6/2P5/N3K3 w - - 0 1", KNIGHT, 0, 0},    // buried in the corner
        {"B3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", BISHOP, -50, -50},  // trapped behind its pawn
        {"4k3/8/8/8/8/8/6PP/5K1R w - - 0 1", ROOK, -140, 0},     // shut in beside the king
        {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", ROOK, 19, 10},       // file with an enemy pawn only
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", ROOK, 43, 21},        // file without pawns
        {"4k3/8/8/8/8/P7/8/R3K3 w - - 0 1", ROOK, 0, 0},         // own pawn on the file
    };
    for (const PieceCase& c : cases) {
        const Position pos = position_of(c.fen);
        EvaluationSteps steps(pos);
        EXPECT_TRUE(same_score(steps.pieces[WHITE][c.type], make_score(c.mg, c.eg))) << c.fen;
    }
}

TEST(EvaluatePieces, MobilityOfTheWorkedPositions) {
    struct MobilityCase {
        const char* fen;
        int mg, eg;  // White's whole mobility sum
    } cases[] = {
        {"4k3/8/8/8/8/1P6/2P5/N3K3 w - - 0 1", -75, -76},  // both knight squares hold low own pawns
        {"4k3/8/8/8/8/8/6PP/5K1R w - - 0 1", -25, -18},    // the trapped rook reaches g1 only
        {"4r1k1/8/4N3/8/8/8/8/4K3 w - - 0 1", -75, -76},   // a pinned knight keeps no attacks
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        EvaluationSteps steps(pos);
        EXPECT_TRUE(same_score(steps.ai.mobility[WHITE], make_score(c.mg, c.eg))) << c.fen;
    }
}

TEST(EvaluatePieces, PinnedKnightAttacksOnlyInTheFullMap) {
    const Position pos = position_of("4r1k1/8/4N3/8/8/8/Q7/4K3 w - - 0 1");
    EvaluationSteps steps(pos);
    EXPECT_EQ(steps.ai.pinned_pieces[WHITE], square_bit[sq("e6")]);
    EXPECT_EQ(steps.ai.restricted_attacks[WHITE][KNIGHT], 0u);
    EXPECT_EQ(steps.ai.attacked_by[WHITE][KNIGHT], empty_board_attacks[KNIGHT][sq("e6")]);
    EXPECT_NE(steps.ai.king_ring[BLACK], 0u);
    EXPECT_EQ(steps.ai.king_attackers_count[WHITE], 0);
}

TEST(EvaluatePieces, TrappedCornerBishopInChess960Only) {
    struct Case {
        const char* fen;
        int times;  // multiples of the trapped-bishop penalty in Chess960
    } cases[] = {
        {"4k3/8/8/8/8/2P5/1P6/B3K3 w - - 0 1", 2},
        {"4k3/8/8/8/8/1nP5/1P6/B3K3 w - - 0 1", 4},
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        const Position standard = position_of(c.fen);
        const Position chess960 = position_of(c.fen, true);
        ASSERT_TRUE(chess960.chess960);
        const Score difference = EvaluationSteps(chess960).pieces[WHITE][BISHOP] -
                                 EvaluationSteps(standard).pieces[WHITE][BISHOP];
        EXPECT_TRUE(same_score(difference, make_score(-50 * c.times, -50 * c.times))) << c.fen;
    }
}

TEST(EvaluatePieces, LittleMaterialMountsNoKingAttack) {
    const Position pos = position_of("4k3/8/8/8/8/8/3r1b2/4K3 w - - 0 1");
    EvaluationSteps steps(pos);
    EXPECT_EQ(steps.ai.king_ring[WHITE], 0u);
    EXPECT_EQ(steps.ai.king_attackers_count[BLACK], 0);
}

// King safety

TEST(KingSafety, KingAttackPenaltyCurve) {
    init_engine_tables();
    const struct {
        int units, mg;
    } cases[] = {{0, 0}, {6, 0}, {7, 1}, {10, 2}, {20, 12}, {50, 86}, {100, 348}, {150, 782}, {200, 1339}};
    for (const auto& c : cases) EXPECT_TRUE(same_score(king_attack_penalty[c.units], make_score(c.mg, 0))) << c.units;
    for (int units = 228; units < 400; ++units) EXPECT_EQ(king_attack_penalty[units], make_score(1650, 0)) << units;
}

TEST(KingSafety, CastlingSquareShelterNeedsAFreeAndSafePath) {
    const struct {
        const char* fen;
        bool castling_shelter;
    } cases[] = {
        {"k7/8/8/8/8/8/5PPP/4KB1R w K - 0 1", true},   // one piece on the path
        {"k7/8/8/8/8/8/5PPP/4KBNR w K - 0 1", false},  // two pieces
        {"k7/8/8/8/8/7n/5PPP/4KB1R w K - 0 1", false}, // g1 attacked
        {"7k/8/8/8/8/7n/5PP1/4KB1R w K - 0 1", false}, // g1 attacked by a pinned knight
        {"k7/8/8/8/8/8/5PPP/4KB1R w - - 0 1", false},  // no right
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        const int at_king = evaluate_shelter(pos, WHITE, sq("e1"));
        const int at_g1 = evaluate_shelter(pos, WHITE, sq("g1"));
        ASSERT_GT(at_g1, at_king);
        EvaluationSteps steps(pos);
        EXPECT_TRUE(same_score(steps.king[WHITE], make_score(c.castling_shelter ? at_g1 : at_king, -16))) << c.fen;
    }
}

TEST(KingSafety, ShelterAndPawnDistance) {
    // an advanced king has no shelter, but its distance to the pawns counts
    EXPECT_TRUE(same_score(EvaluationSteps(position_of("8/8/8/4K3/8/8/P7/k7 w - - 0 1")).king[WHITE],
                           make_score(0, -64)));
    // no own pawn: no distance penalty
    const Position bare = position_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(same_score(EvaluationSteps(bare).king[WHITE], make_score(evaluate_shelter(bare, WHITE, sq("e1")), 0)));
}

TEST(KingSafety, UnitsBelowZeroReadTheFirstEntry) {
    // a rook bears on the king ring, but the shelter and the missing queen outweigh it
    const Position pos = position_of("7r/k7/8/8/8/2r5/2P2PPP/6K1 w - - 0 1");
    EvaluationSteps steps(pos);
    ASSERT_GT(steps.ai.king_attackers_count[BLACK], 0);
    EXPECT_TRUE(same_score(steps.king[WHITE], make_score(evaluate_shelter(pos, WHITE, sq("g1")), -16)));
}

TEST(KingSafety, SafeChecksCostOncePerKindOfPiece) {
    // only the check penalties and the pawn distance reach the end-game half
    const struct {
        const char* fen;
        int eg;
    } cases[] = {
        {"k7/8/8/8/3q4/8/5PPP/6K1 w - - 0 1", -16 - 20},        // queen checks on a1 and d1
        {"k3r3/8/8/8/3q4/8/5PPP/6K1 w - - 0 1", -16 - 2 * 20},  // and a rook check on e1
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        EvaluationSteps steps(pos);
        ASSERT_GT(steps.ai.king_attackers_count[BLACK], 0) << c.fen;
        EXPECT_EQ(eg_value(steps.king[WHITE]), c.eg) << c.fen;
    }
}

// Threats

TEST(Threats, WorkedPositions) {
    const struct {
        const char* fen;
        int mg, eg;  // White's threats
    } cases[] = {
        // knight hit by a safe and an unsafe pawn: the safe threat only, two hanging pieces
        {"7k/8/8/3n1p2/2P1P3/8/8/K7 w - - 0 1", 176 + 96, 139 + 56},
        // two pieces hit by one unsafe pawn: the unsafe bonus once, two hanging pieces
        {"7k/8/8/3n1b2/4P3/8/8/K7 w - - 0 1", 70 + 96, 63 + 56},
        // the king in check from an unsafe pawn: unsafe bonus, and it hangs
        {"8/8/4k3/3P4/8/8/8/K7 b - - 0 1", 70 + 48, 63 + 28},
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        EvaluationSteps steps(pos);
        EXPECT_TRUE(same_score(evaluate_threats(pos, steps.ai, WHITE), make_score(c.mg, c.eg))) << c.fen;
    }
}

// Passed pawns

TEST(PassedPawns, PieceCountsScaleTheEndGameHalf) {
    const struct {
        const char* fen;
        int mg, eg;
    } cases[] = {
        {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", 9, 24},
        {"4k3/8/8/8/8/P7/8/N3K3 w - - 0 1", 9, 27},
        {"n3k3/8/8/8/8/P7/8/4K3 w - - 0 1", 9, 20},
        {"n3k3/8/8/8/8/P7/8/NN2K3 w - - 0 1", 9, 24},
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        EvaluationSteps steps(pos);
        EXPECT_TRUE(same_score(evaluate_passed_pawns(pos, steps.ai, WHITE), make_score(c.mg, c.eg))) << c.fen;
    }
}

TEST(PassedPawns, UnstoppablePawnsCancel) {
    const Position pos = position_of("4k3/8/P7/8/8/7p/8/4K3 w - - 0 1");
    const PawnEntry& pe = *probe_pawns(pos);
    EXPECT_TRUE(same_score(evaluate_unstoppable(pe, WHITE), make_score(0, 100)));
    EXPECT_TRUE(same_score(evaluate_unstoppable(pe, BLACK), make_score(0, 100)));
}

// Initiative and scale factor

TEST(Initiative, CorrectsTheEndGameHalfWithoutChangingItsSign) {
    const struct {
        const char* fen;
        int eg, corrected;
    } cases[] = {
        {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 100, 50},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 100, 108},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", -100, -108},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0, 0},
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        const PawnEntry& pe = *probe_pawns(pos);
        ASSERT_EQ(pe.asymmetry, 0);
        EXPECT_TRUE(same_score(evaluate_initiative(pos, pe, make_score(7, c.eg)), make_score(7, c.corrected)))
            << c.fen << " " << c.eg;
    }
}

TEST(ScaleFactor, OppositeColouredBishops) {
    const struct {
        const char* fen;
        int factor;
    } cases[] = {
        {"4k3/8/1P6/8/8/8/4b3/2B1K3 w - - 0 1", 9},           // bishops only, one pawn
        {"2b1k3/8/8/8/8/1PPP4/8/2B1K3 w - - 0 1", 31},        // bishops only, three pawns
        {"2b1k2r/8/8/8/8/1PPP4/8/2B1K2R w - - 0 1", 46},      // a rook each, normal factor
        {"2b1k2r/8/8/8/8/2P5/8/2B1K2R w - - 0 1", 34},        // a rook each, one-pawn factor
    };
    for (const auto& c : cases) {
        const Position pos = position_of(c.fen);
        ASSERT_TRUE(bishops_on_both_colours(pos.type_pieces(BISHOP))) << c.fen;
        EXPECT_EQ(int(compute_scale_factor(pos, *probe_pawns(pos), *probe_material(pos), make_score(0, 100))),
                  c.factor)
            << c.fen;
    }
}
