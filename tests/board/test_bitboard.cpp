/*
 * Tests the bitboard tables and helpers against slow reference versions built here: bit scans and
 * popcounts against a loop over 64 bits, magic slider lookups against ray walks, and the between
 * and line tables against stepping square by square. Step, distance and pawn-span tables are
 * checked against hand-written squares. The fixture fills the engine tables before each test, and
 * one test reruns the magic search to see that it finds the same numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "board/bitboard.h"
#include "support/test_support.h"

namespace {

class BitboardTest : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables(); }
};

// Reference popcount: it adds the bit of each of the 64 squares, so it is slow but plainly right.
int naive_count(Bitboard b) {
    int n = 0;
    for (int s = 0; s < 64; ++s)
        n += (b >> s) & 1;
    return n;
}

// the squares strictly between two aligned squares, by stepping
Bitboard walked_between(int a, int b) {
    int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
    // Squares that share no file, rank or diagonal have no between set: for a1 and b3, df is 1 and
    // dr is 2, so 0 is returned. The same square twice also gives 0.
    if (a == b || (df && dr && std::abs(df) != std::abs(dr)))
        return 0;
    // The step is the sign of the file change plus 8 times the sign of the rank change. From a1 to
    // h8, df and dr are both 7, so the step is 1 + 8 = 9 and the loop visits 9, 18, ..., 54,
    // stopping before 63.
    int step = (df > 0) - (df < 0) + 8 * ((dr > 0) - (dr < 0));
    Bitboard between = 0;
    for (int s = a + step; s != b; s += step)
        between |= square_bit[s];
    return between;
}

TEST_F(BitboardTest, LsbAndMsbOfSingleSquares) {
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(lsb(square_bit[s]), s);
        EXPECT_EQ(msb(square_bit[s]), s);
    }
    EXPECT_EQ(msb(0), NO_SQUARE);
    Bitboard b = square_bit[5] | square_bit[40];
    EXPECT_EQ(lsb(b), 5);
    EXPECT_EQ(msb(b), 40);
    EXPECT_EQ(pop_lsb(b), 5);
    EXPECT_EQ(b, square_bit[40]);
}

TEST_F(BitboardTest, PopcountsAgreeWithCounting) {
    EXPECT_EQ(popcount(~0ULL), 64);
    EXPECT_EQ(popcount(0), 0);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Anding two random words sets each bit with a chance of one in four, about 16 bits on
        // average.
        Bitboard b = rng() & rng();
        EXPECT_EQ(popcount(b), naive_count(b));
        Bitboard sparse = 0;
        int wanted = int(rng() % 16);
        // A square that is already set leaves the count unchanged, so the loop keeps drawing until
        // exactly wanted squares, 0 to 15, are set.
        while (naive_count(sparse) < wanted)
            sparse |= square_bit[rng() % 64];
        EXPECT_EQ(popcount_sparse(sparse), wanted);
    }
}

TEST_F(BitboardTest, AttackTablesFillExactly) {
    int bishop_total = 0, rook_total = 0;
    for (int s = 0; s < 64; ++s) {
        // The shift is 32 minus the number of mask bits, so a mask of 12 bits gives a shift of 20.
        EXPECT_EQ(bishop_shifts[s], 32 - popcount(bishop_occupancy_masks[s]));
        EXPECT_EQ(rook_shifts[s], 32 - popcount(rook_occupancy_masks[s]));
        bishop_total += 1 << popcount(bishop_occupancy_masks[s]);
        rook_total += 1 << popcount(rook_occupancy_masks[s]);
        if (s < 63) {
            // Each square's slice begins where the previous one ends and holds 2 to the power of
            // its mask bits entries, so slices neither overlap nor leave gaps.
            EXPECT_EQ(bishop_attack_slices[s + 1] - bishop_attack_slices[s],
                      1 << popcount(bishop_occupancy_masks[s]));
            EXPECT_EQ(rook_attack_slices[s + 1] - rook_attack_slices[s],
                      1 << popcount(rook_occupancy_masks[s]));
        }
    }
    EXPECT_EQ(bishop_total, 5248);
    EXPECT_EQ(rook_total, 102400);
    // The first slice starts at the start of the table and the last ends exactly at its end, so
    // the totals above cover the whole table.
    EXPECT_EQ(bishop_attack_slices[0], bishop_attack_table);
    EXPECT_EQ(bishop_attack_slices[63] + (1 << popcount(bishop_occupancy_masks[63])),
              bishop_attack_table + 5248);
    EXPECT_EQ(rook_attack_slices[63] + (1 << popcount(rook_occupancy_masks[63])),
              rook_attack_table + 102400);
    // the corner rook sees its file and rank without the far edges
    EXPECT_EQ(rook_occupancy_masks[0], squares({"a2", "a3", "a4", "a5", "a6", "a7", "b1", "c1", "d1", "e1", "f1", "g1"}));
}

TEST_F(BitboardTest, MagicAttacksEqualRayWalks) {
    std::mt19937_64 rng(2024);
    for (int s = 0; s < 64; ++s) {
        // every subset would be 100k cases per rook square; sample subsets
        // of the mask and whole random boards
        for (int i = 0; i < 3000; ++i) {
            // Even i uses a whole random board. When i % 4 is 1 only the rook mask is kept, and
            // when it is 3 only the bishop mask, so both the masking of far bits and dense
            // blockers inside the mask are tested.
            Bitboard occupancy = rng() & rng();
            if (i % 2)
                occupancy &= (i % 4 == 1 ? rook_occupancy_masks[s] : bishop_occupancy_masks[s]);
            ASSERT_EQ(bishop_attacks(Square(s), occupancy),
                      ray_attacks(piece_deltas[BISHOP], Square(s), occupancy))
                << "square " << s << " occupancy " << occupancy;
            ASSERT_EQ(rook_attacks(Square(s), occupancy),
                      ray_attacks(piece_deltas[ROOK], Square(s), occupancy))
                << "square " << s << " occupancy " << occupancy;
            ASSERT_EQ(queen_attacks(Square(s), occupancy),
                      ray_attacks(piece_deltas[QUEEN], Square(s), occupancy));
        }
    }
}

// The current magics are copied out before init_bitboards runs the search again; equal results
// mean the search finds the same numbers on each run.
TEST_F(BitboardTest, MagicSearchIsRepeatable) {
    uint64_t bishops[64], rooks[64];
    for (int s = 0; s < 64; ++s) {
        bishops[s] = bishop_magics[s];
        rooks[s] = rook_magics[s];
    }
    init_bitboards();
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(bishop_magics[s], bishops[s]);
        EXPECT_EQ(rook_magics[s], rooks[s]);
    }
}

TEST_F(BitboardTest, RookAttacksStopAtBlockers) {
    Bitboard expected = squares({"a2", "a3", "a4", "b1", "c1", "d1"});
    // The blockers a4 and d1 are themselves attacked. Pieces beyond them or off the rook's lines,
    // such as a6, f1, h8 and b2, change nothing.
    EXPECT_EQ(rook_attacks(sq("a1"), squares({"a4", "d1"})), expected);
    EXPECT_EQ(rook_attacks(sq("a1"), squares({"a4", "d1", "a6", "f1", "h8", "b2"})), expected);
}

TEST_F(BitboardTest, LinesAndBetween) {
    EXPECT_EQ(squares_between[sq("a1")][sq("h8")], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(squares_between[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(full_line[sq("b2")][sq("d4")], squares({"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8"}));
    EXPECT_EQ(full_line[sq("a1")][sq("b3")], 0u);
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            Bitboard between = walked_between(a, b);
            ASSERT_EQ(squares_between[a][b], between) << a << " " << b;
            int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
            // Aligned means distinct squares on one file, rank or diagonal. Only those have a full
            // line, which holds both ends and everything between them and is the same from either
            // end.
            bool aligned = a != b && (df == 0 || dr == 0 || df == dr);
            EXPECT_EQ(full_line[a][b] != 0, aligned) << a << " " << b;
            if (aligned) {
                EXPECT_TRUE(full_line[a][b] & square_bit[a]);
                EXPECT_TRUE(full_line[a][b] & square_bit[b]);
                EXPECT_EQ(full_line[a][b] & between, between);
                EXPECT_EQ(full_line[a][b], full_line[b][a]);
            }
            if (a == b) {
                EXPECT_EQ(full_line[a][b], 0u);
            }
        }
}

TEST_F(BitboardTest, StepAttacksDoNotWrap) {
    EXPECT_EQ(pawn_attack_table[WHITE][sq("a2")], squares({"b3"}));
    EXPECT_EQ(pawn_attack_table[BLACK][sq("h7")], squares({"g6"}));
    EXPECT_EQ(pawn_attack_table[WHITE][sq("h8")], 0u);
    EXPECT_EQ(empty_board_attacks[KNIGHT][sq("h1")], squares({"f2", "g3"}));
    EXPECT_EQ(empty_board_attacks[KING][sq("a8")], squares({"a7", "b7", "b8"}));
    EXPECT_EQ(empty_board_attacks[PAWN][sq("e4")], 0u);
    // A knight or king move never changes the file by more than 2, so a move that wrapped round
    // the board edge, with a file change of 6 or 7, would fail here.
    for (int s = 0; s < 64; ++s)
        for (PieceType t : {KNIGHT, KING}) {
            Bitboard b = empty_board_attacks[t][s];
            while (b) {
                Square to = pop_lsb(b);
                EXPECT_LE(std::abs(file_of(to) - file_of(s)), 2);
            }
        }
}

TEST_F(BitboardTest, DistanceRingsAndSpans) {
    // Ring index 0 holds the squares at distance 1, so index d holds distance d + 1. From a1,
    // index 6 is the h-file and eighth rank, 15 squares, and index 7 is empty.
    EXPECT_EQ(distance_rings[sq("e4")][0], squares({"d3", "e3", "f3", "d4", "f4", "d5", "e5", "f5"}));
    EXPECT_EQ(distance_rings[sq("a1")][6], (file_mask[7] | rank_mask[7]));
    EXPECT_EQ(popcount(distance_rings[sq("a1")][6]), 15);
    EXPECT_EQ(distance_rings[sq("a1")][7], 0u);
    EXPECT_EQ(chebyshev_distance[sq("a1")][sq("h8")], 7);
    EXPECT_EQ(chebyshev_distance[sq("b1")][sq("d2")], 2);
    // A passed span covers the pawn's own file and the neighbouring files ahead of it; the front
    // attack span covers only the neighbouring files, so d1 and f1 for a black pawn on e2.
    EXPECT_EQ(passed_pawn_span[WHITE][sq("a7")], squares({"a8", "b8"}));
    EXPECT_EQ(file_ahead[BLACK][sq("e2")], squares({"e1"}));
    EXPECT_EQ(front_attack_span[BLACK][sq("e2")], squares({"d1", "f1"}));
    EXPECT_EQ(ranks_ahead[WHITE][7], 0u);
    EXPECT_EQ(ranks_ahead[BLACK][0], 0u);
}

TEST_F(BitboardTest, AttacksOfPieceCodes) {
    Bitboard occupancy = squares({"e6"});
    // A black pawn attacks towards rank 1, so a pawn on e4 gives d3 and f3 whatever the occupancy.
    EXPECT_EQ(attacks_of_piece(make_piece(BLACK, PAWN), sq("e4"), 0), squares({"d3", "f3"}));
    EXPECT_EQ(attacks_of_piece(make_piece(WHITE, ROOK), sq("e4"), occupancy),
              rook_attacks(sq("e4"), occupancy));
    EXPECT_EQ(attacks_of_piece(make_piece(WHITE, QUEEN), sq("e4"), occupancy),
              queen_attacks(sq("e4"), occupancy));
    EXPECT_EQ(attacks_of_piece(PIECE_EMPTY, sq("e4"), 0), 0u);
    EXPECT_EQ(attacks_of_piece(7, sq("e4"), 0), 0u);
}

}  // namespace

TEST_F(BitboardTest, SetWideHelpersMatchTheSquareTables) {
    const Bitboard sets[] = {0, squares({"a2", "h2", "d4", "e5"}), squares({"a7", "b6", "h3"}), ~0ULL};
    for (Bitboard pawns : sets)
        for (Color c : {WHITE, BLACK}) {
            Bitboard attacks = 0, ahead = 0;
            // The reference attacks and one-rank pushes are gathered square by square. A pawn
            // whose next rank r falls below 0 or above 7 adds nothing to the push set.
            for (Bitboard b = pawns; b;) {
                const Square s = pop_lsb(b);
                attacks |= pawn_attack_table[c][s];
                const int r = rank_of(s) + (c == WHITE ? 1 : -1);
                if (r >= 0 && r < 8)
                    ahead |= square_bit[make_square(file_of(s), r)];
            }
            EXPECT_EQ(pawn_attacks_bb(c, pawns), attacks);
            EXPECT_EQ(shift_up(c, pawns), ahead);
        }
    EXPECT_EQ(pawn_attacks_bb<WHITE>(squares({"e4"})), squares({"d5", "f5"}));
    EXPECT_EQ(shift_up<BLACK>(squares({"e4"})), squares({"e3"}));
}
