/*
 * Tests the king-and-pawn-versus-king bitbase: probe_kpk verdicts on known positions, the index
 * and bit layout, that a rebuild reproduces the same bits, general winning and drawing patterns,
 * and agreement with EvaluatorKPK on colour- and file-mirrored boards. Every test first calls
 * init_engine_tables, which the probes and the bitbase contents rely on. Squares are decoded from
 * an index as the bitbase lays them out: bits 0-5 hold the strong king, bits 6-11 the weak king,
 * bit 12 the side to move, bits 13-14 the pawn file a-d, and the bits from 15 up count down from
 * rank 7.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/endgame.h"
#include "eval/kpk.h"
#include "support/test_support.h"

namespace {

// Side-to-move values for probe_kpk's first argument: 0 when the pawn side moves, 1 when the lone
// king moves.
constexpr int STRONG = 0, WEAK = 1;

// One probe, with squares as algebraic text for sq, the side to move, and the expected verdict,
// where true means the pawn side wins.
struct KpkCase {
    const char* strong_king;
    const char* pawn;
    const char* weak_king;
    int to_move;
    bool won;
};

// Squares already seen from the pawn side, pawn on files a-d.
const KpkCase KPK_CASES[] = {
    {"d5", "d4", "d7", STRONG, false},
    {"d5", "d4", "d7", WEAK, true},
    {"d6", "d7", "d8", STRONG, true},
    {"d6", "d7", "d8", WEAK, false},  // stalemate
    {"c7", "a7", "a8", WEAK, false},  // the pawn falls
    {"c7", "a7", "a8", STRONG, false},
    {"a3", "a5", "a8", STRONG, false},
    {"a3", "a5", "a8", WEAK, false},
    {"a1", "d7", "h1", STRONG, true},
    {"a1", "d7", "h1", WEAK, true},
};

TEST(KpkBitbase, ClassicCases) {
    init_engine_tables();
    for (const KpkCase& c : KPK_CASES)
        EXPECT_EQ(probe_kpk(c.to_move, sq(c.strong_king), sq(c.pawn), sq(c.weak_king)), c.won)
            << c.strong_king << " " << c.pawn << " " << c.weak_king << " to move " << c.to_move;
}

TEST(KpkBitbase, ImpossiblePlacementsAreNotWon) {
    init_engine_tables();
    // Walks every index, including placements where the kings touch or a king shares the pawn's
    // square, all of which the build must leave as not won.
    for (int i = 0; i < KPK_INDEX_COUNT; ++i) {
        const Square sk = Square(i & 63), wk = Square((i >> 6) & 63);
        const Square p = Square((6 - (i >> 15)) * 8 + ((i >> 13) & 3));
        // One bit per index is packed into 32-bit words, so index 40 is bit 8 of word 1.
        const bool won = kpk_bitbase[i / 32] & (1u << (i % 32));
        if (chebyshev_distance[sk][wk] <= 1 || sk == p || wk == p) {
            ASSERT_FALSE(won) << i;
        }
    }
}

TEST(KpkBitbase, IndexRoundTrip) {
    init_engine_tables();
    // Both ends of the index range: a7 decodes to rank term 0 and file 0, so index 0; h8, h8, d2
    // with the lone king to move gives 5<<15 | 3<<13 | 1<<12 | 63<<6 | 63 = 196607, the last
    // index.
    EXPECT_EQ(kpk_index(0, sq("a1"), sq("a7"), sq("a1")), 0);
    EXPECT_EQ(kpk_index(1, sq("h8"), sq("d2"), sq("h8")), KPK_INDEX_COUNT - 1);
}

TEST(KpkBitbase, SecondBuildIsIdentical) {
    init_engine_tables();
    // The bits are copied before rebuilding in place, so a build that depended on leftover
    // contents would show up as a difference.
    std::vector<uint32_t> first(kpk_bitbase, kpk_bitbase + KPK_INDEX_COUNT / 32);
    init_kpk_bitbase();
    EXPECT_EQ(0, std::memcmp(first.data(), kpk_bitbase, sizeof(kpk_bitbase)));
}

// A king on a key square of a protected pawn on the fifth rank wins
// wherever the other king stands and whoever is to move.
TEST(KpkBitbase, KeySquaresOfFifthRankPawnWin) {
    init_engine_tables();
    for (const char* pawn : {"b5", "c5", "d5"})
        for (int df = -1; df <= 1; ++df) {
            // sk is the square in front of the pawn or one diagonally in front of it, so b5 gives
            // a6, b6 and c6.
            const Square p = sq(pawn), sk = Square(p + 8 + df);
            for (int wk = 0; wk < 64; ++wk) {
                if (chebyshev_distance[sk][wk] <= 1 || wk == p)
                    continue;
                EXPECT_TRUE(probe_kpk(WEAK, sk, p, Square(wk))) << pawn << " " << square_text(sk) << " " << square_text(wk);
                // With the pawn side to move, a lone king on a square the pawn attacks would be in
                // check while not on move, which cannot arise, so that case is probed only with
                // the lone king to move.
                if (!(pawn_attack_table[WHITE][p] & square_bit[wk])) {
                    EXPECT_TRUE(probe_kpk(STRONG, sk, p, Square(wk)))
                        << pawn << " " << square_text(sk) << " " << square_text(wk);
                }
            }
        }
}

// A rook pawn is a draw once the defending king holds the corner.
TEST(KpkBitbase, RookPawnDrawsWithKingInCorner) {
    init_engine_tables();
    for (const char* pawn : {"a2", "a3", "a4", "a5", "a6"})
        for (int sk = 0; sk < 64; ++sk) {
            // The lone king stays on a8 for every pawn from a2 to a6; strong-king squares touching
            // a8 or on the pawn are skipped as illegal.
            const Square p = sq(pawn), wk = sq("a8");
            if (chebyshev_distance[sk][wk] <= 1 || sk == p)
                continue;
            EXPECT_FALSE(probe_kpk(STRONG, Square(sk), p, wk)) << pawn << " " << square_text(sk);
            EXPECT_FALSE(probe_kpk(WEAK, Square(sk), p, wk)) << pawn << " " << square_text(sk);
        }
}

// Builds a FEN from (square, piece letter) pairs on an otherwise empty board; a later pair on the
// same square overwrites an earlier one.
std::string fen_of(const std::vector<std::pair<Square, char>>& pieces, Color to_move) {
    char board[64] = {};
    for (auto [s, c] : pieces)
        board[s] = c;
    return fen_of_board(board, to_move);
}

// Every legal placement gives the same verdict as its colour mirror and its
// file mirror, through the evaluator that normalises the board.
TEST(KpkBitbase, AgreesWithColourAndFileMirrors) {
    init_engine_tables();
    const EvaluatorKPK white_strong(WHITE), black_strong(BLACK);
    // Under sanitizers only every 37th index is visited; the final count still has to exceed 1000
    // legal placements.
    const int step = sanitized() ? 37 : 1;
    int checked = 0;
    for (int i = 0; i < KPK_INDEX_COUNT; i += step) {
        const int us = (i >> 12) & 1;
        const Square sk = Square(i & 63), wk = Square((i >> 6) & 63);
        const Square p = Square((6 - (i >> 15)) * 8 + ((i >> 13) & 3));
        if (chebyshev_distance[sk][wk] <= 1 || sk == p || wk == p)
            continue;
        if (us == STRONG && (pawn_attack_table[WHITE][p] & square_bit[wk]))
            continue;  // the side not to move would be in check
        const bool won = probe_kpk(us, sk, p, wk);
        const Color white_to_move = us == STRONG ? WHITE : BLACK;

        Position pos, colour_mirror, file_mirror;
        ASSERT_TRUE(pos.set_from_fen(fen_of({{sk, 'K'}, {p, 'P'}, {wk, 'k'}}, white_to_move), nullptr, false, true));
        ASSERT_TRUE(colour_mirror.set_from_fen(
            fen_of({{Square(sk ^ 56), 'k'}, {Square(p ^ 56), 'p'}, {Square(wk ^ 56), 'K'}}, Color(white_to_move ^ 1)),
            nullptr, false, true));
        ASSERT_TRUE(file_mirror.set_from_fen(
            fen_of({{Square(sk ^ 7), 'K'}, {Square(p ^ 7), 'P'}, {Square(wk ^ 7), 'k'}}, white_to_move), nullptr,
            false, true));

        // A win maps to KNOWN_WIN_VALUE plus the pawn's endgame value plus its rank index, so a
        // pawn on d5 adds 4; a draw is 0. This is from the pawn side's view, so it is negated when
        // the lone king moves.
        const Value expected = won ? KNOWN_WIN_VALUE + piece_values[EG][PAWN] + rank_of(p) : 0;
        const Value v = white_strong.evaluate_endgame(pos);
        ASSERT_EQ(us == STRONG ? v : -v, expected) << pos.to_fen();
        // The colour mirror flips ranks with ^56 and swaps the side to move, so Black holds the
        // pawn and the side-relative value must not change. The file mirror with ^7 puts the pawn
        // on files e-h, outside the bitbase's a-d range, so the evaluator has to fold it back.
        ASSERT_EQ(black_strong.evaluate_endgame(colour_mirror), v) << colour_mirror.to_fen();
        ASSERT_EQ(white_strong.evaluate_endgame(file_mirror), v) << file_mirror.to_fen();
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

#ifndef NDEBUG
// In debug builds a pawn on rank 8 or rank 1 must kill the probe; the test is compiled out when
// NDEBUG is set.
TEST(KpkBitbaseDeathTest, PawnOffRanksTwoToSevenIsRefused) {
    init_engine_tables();
    EXPECT_DEATH(probe_kpk(0, sq("a1"), sq("d8"), sq("h1")), "");
    EXPECT_DEATH(probe_kpk(0, sq("a3"), sq("b1"), sq("h1")), "");
}
#endif

}  // namespace
