/*
 * Tests the pawn hash table: the fields probe_pawns computes for a pawn structure (score, passed
 * pawns, attacks, spans, semi-open files, shelter squares and pawn counts by square colour), the
 * connected-pawn bonus table, the shelter and unstoppable-pawn helpers, and colour symmetry over
 * random structures. PawnProbe loads a FEN and probes a private table, while the random test
 * shares one table across all iterations. The worked scores in the cases come from the penalties
 * and bonuses named in their comments.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "support/test_support.h"

namespace {

// Same layout as the material probe: table and pos are declared before entry because entry's
// initialiser uses both, and entry points into the owned table.
struct PawnProbe {
    std::unique_ptr<PawnTable> table = std::make_unique<PawnTable>();
    Position pos;
    const PawnEntry* entry;

    explicit PawnProbe(const std::string& fen) : pos(load(fen)), entry(probe_pawns(pos, *table)) {}
};

TEST(PawnTable, PawnlessPositionInFreshTableIsComputed) {
    init_engine_tables();
    PawnProbe p("8/8/3k4/8/8/4K3/8/R7 w - - 0 1");
    ASSERT_EQ(p.pos.pawn_key(), 0u);
    const PawnEntry& e = *p.entry;
    EXPECT_EQ(e.key, 0u);
    EXPECT_EQ(e.score, 0);
    EXPECT_EQ(e.asymmetry, 0);
    // With no pawns, every file is semi-open for both sides (all eight bits of 0xFF) and every
    // square set is empty.
    for (Color c : {WHITE, BLACK}) {
        EXPECT_EQ(e.semiopen_files[c], 0xFF);
        EXPECT_EQ(e.pawn_span[c], 0);
        EXPECT_EQ(e.pawn_attacks[c], 0u);
        EXPECT_EQ(e.passed_pawns[c], 0u);
        EXPECT_EQ(e.pawn_attack_span[c], 0u);
        EXPECT_EQ(e.king_shelters[c][0].square, NO_SQUARE);
        EXPECT_EQ(e.pawns_on_squares[c][0] + e.pawns_on_squares[c][1], 0);
    }
}

TEST(PawnTable, StartPosition) {
    init_engine_tables();
    PawnProbe p(START_FEN);
    const PawnEntry& e = *p.entry;
    EXPECT_EQ(e.score, make_score(0, 0));
    EXPECT_EQ(e.asymmetry, 0);
    // White pawns on rank 2 attack all of rank 3 (rank_mask index 2), and Black's on rank 7 attack
    // all of rank 6.
    EXPECT_EQ(e.pawn_attacks[WHITE], rank_mask[2]);
    EXPECT_EQ(e.pawn_attacks[BLACK], rank_mask[5]);
    for (Color c : {WHITE, BLACK}) {
        EXPECT_EQ(e.pawn_span[c], 7);
        EXPECT_EQ(e.semiopen_files[c], 0);
        EXPECT_EQ(e.passed_pawns[c], 0u);
        EXPECT_EQ(e.pawns_on_squares[c][0], 3);
        EXPECT_EQ(e.pawns_on_squares[c][1], 3);
    }
    // A second probe returns the same entry pointer.
    EXPECT_EQ(probe_pawns(p.pos, *p.table), p.entry);
}

TEST(PawnTable, ConnectedBonusExamples) {
    init_engine_tables();
    const Score rank2to7[] = {make_score(9, 6),   make_score(22, 15),  make_score(15, 10),
                              make_score(85, 57), make_score(112, 75), make_score(202, 135)};
    // The indices are [opposed][phalanx][twice][rank index]; ranks 2 to 7 of an unopposed,
    // non-phalanx pawn are checked against the listed scores.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(connected_pawn_bonus[0][0][0][i], rank2to7[i - 1]) << i;
    EXPECT_EQ(connected_pawn_bonus[0][1][1][6], make_score(441, 294));
    EXPECT_EQ(connected_pawn_bonus[1][0][0][6], make_score(100, 67));
    EXPECT_EQ(connected_pawn_bonus[1][1][0][2], make_score(9, 6));
    for (int opposed = 0; opposed <= 1; ++opposed)
        for (int phalanx = 0; phalanx <= 1; ++phalanx)
            for (int twice = 0; twice <= 1; ++twice) {
                // Rank indices 0 and 7 carry no bonus in any combination.
                EXPECT_EQ(connected_pawn_bonus[opposed][phalanx][twice][0], 0);
                EXPECT_EQ(connected_pawn_bonus[opposed][phalanx][twice][7], 0);
            }
}

struct StructureCase {
    const char* fen;
    Score score;
    const char* white_passed;  // squares, "" for none
    const char* black_passed;
};

// Parses a string of two-character square names, so "d4e5" gives two bits and an empty string
// gives 0.
Bitboard squares_of(const char* list) {
    Bitboard b = 0;
    for (const char* s = list; *s; s += 2)
        b |= square_bit[sq(s)];
    return b;
}

TEST(PawnTable, StructureExamples) {
    init_engine_tables();
    const StructureCase cases[] = {
        // d4-e4 phalanx against d5: d4 opposed, e4 a lever, the d5 pawn isolated;
        // (24,16) + (49,33) - 2 * (20,10) for White, -(40,35) for Black
        {"4k3/8/8/3p4/3PP3/8/8/4K3 w - - 0 1", make_score(73, 64), "", ""},
        // e2 pays half the doubled penalty, (11,24), beside two isolated penalties
        {"4k3/8/8/8/4P3/8/4P3/4K3 w - - 0 1", make_score(-131, -128), "e4", ""},
        // d3 backward and defending e4: -(67,42) - (22,12); e4 supported, opposed (7,5);
        // the e5 pawn isolated and opposed -(40,35)
        {"4k3/8/8/4p3/4P3/3P4/8/4K3 w - - 0 1", make_score(-89 + 7 + 40, -54 + 5 + 35), "", ""},
        // an isolated lever keeps its lever bonus: a5 (20,20) - (37,45), b6 -(54,52)
        {"4k3/8/1p6/P7/8/8/8/4K3 w - - 0 1", make_score(37, 27), "", ""},
    };
    for (const StructureCase& c : cases) {
        PawnProbe p(c.fen);
        // The middle and endgame halves are compared separately, so a failure shows which half is
        // off.
        EXPECT_EQ(mg_value(p.entry->score), mg_value(c.score)) << c.fen;
        EXPECT_EQ(eg_value(p.entry->score), eg_value(c.score)) << c.fen;
        // Expected passers are exact square sets; in the doubled case only the front pawn e4
        // counts as passed.
        EXPECT_EQ(p.entry->passed_pawns[WHITE], squares_of(c.white_passed)) << c.fen;
        EXPECT_EQ(p.entry->passed_pawns[BLACK], squares_of(c.black_passed)) << c.fen;
    }
}

TEST(PawnTable, Shelter) {
    init_engine_tables();
    // no pawns: files f, g, h unshielded
    EXPECT_EQ(evaluate_shelter(load("4k3/8/8/8/8/8/8/6K1 w - - 0 1"), WHITE, sq("g1")), 258 - 101 - 120 - 97);
    // f2 g2 h2 intact: weakness 7 + 0 + 21, storm free on rank "none" 23 + 23 + 20
    EXPECT_EQ(evaluate_shelter(load("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1"), WHITE, sq("g1")),
              258 - 7 - 0 - 21 - 23 - 23 - 20);
    // the same for Black, mirrored
    EXPECT_EQ(evaluate_shelter(load("6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1"), BLACK, sq("g8")),
              258 - 7 - 0 - 21 - 23 - 23 - 20);
    // a king on a1 examines a, b, c and tests its own a-file for the king-blocked storm
    EXPECT_EQ(evaluate_shelter(load("4k3/8/8/8/8/8/p7/K7 w - - 0 1"), WHITE, sq("a1")),
              258 - (-283) - 97 - 120 - 101);
}

TEST(PawnTable, Unstoppable) {
    init_engine_tables();
    PawnProbe seventh("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    // With only a white pawn on a7, Black has nothing to push, so its term is 0.
    EXPECT_EQ(evaluate_unstoppable(*seventh.entry, WHITE), make_score(0, 120));
    EXPECT_EQ(evaluate_unstoppable(*seventh.entry, BLACK), make_score(0, 0));
    PawnProbe race("4k3/8/P7/8/8/7p/8/4K3 w - - 0 1");
    EXPECT_EQ(evaluate_unstoppable(*race.entry, WHITE), make_score(0, 100));
    EXPECT_EQ(evaluate_unstoppable(*race.entry, BLACK), make_score(0, 100));
}

// Reflects a bitboard across the middle rank: square s goes to s ^ 56, so a1 (0) becomes a8 (56)
// and e4 (28) becomes e5 (36).
Bitboard mirror(Bitboard b) {
    Bitboard m = 0;
    for (int s = 0; s < 64; ++s)
        if (b & square_bit[s])
            m |= square_bit[s ^ 56];
    return m;
}

// Random pawn structures: the colour mirror mirrors the whole entry.
TEST(PawnTable, ColourMirrorOfRandomStructures) {
    init_engine_tables();
    // A fixed seed keeps the structures reproducible; sanitized runs use fewer iterations.
    std::mt19937 rng(2024);
    const int count = sanitized() ? 200 : 2000;
    // One table serves every iteration, so each probe may land in slots already filled by
    // unrelated structures.
    PawnTable table;
    for (int n = 0; n < count; ++n) {
        char board[64] = {};
        int white_pawns = 0, black_pawns = 0;
        // Only squares 8 to 55 (ranks 2 to 7) receive pawns, each with a one-in-ten chance per
        // colour until eight are placed, so a1 and h8 stay free for the kings.
        for (int s = 8; s < 56; ++s) {
            const unsigned r = rng() % 10;
            // at most eight pawns a side, as in a game
            if (r == 0 && white_pawns < 8) {
                board[s] = 'P';
                ++white_pawns;
            } else if (r == 1 && black_pawns < 8) {
                board[s] = 'p';
                ++black_pawns;
            }
        }
        // keep the kings out of check
        board[sq("g7")] = board[sq("g7")] == 'P' ? 0 : board[sq("g7")];
        board[sq("b2")] = board[sq("b2")] == 'p' ? 0 : board[sq("b2")];
        board[sq("a1")] = 'K';
        board[sq("h8")] = 'k';
        const std::string fen = fen_of_board(board, WHITE);
        Position pos = load(fen);
        // Copied by value because the next probe uses the same table.
        const PawnEntry original = *probe_pawns(pos, table);
        Position flipped = pos;
        flipped.flip_colours();
        const PawnEntry& e = *probe_pawns(flipped, table);
        ASSERT_EQ(e.score, make_score(-mg_value(original.score), -eg_value(original.score))) << fen;
        ASSERT_EQ(e.asymmetry, original.asymmetry) << fen;
        for (Color c : {WHITE, BLACK}) {
            const Color o = Color(c ^ 1);
            // Bitboard fields must be the rank mirror of the other colour's, while file-based
            // fields such as semiopen_files and pawn_span carry over unchanged.
            ASSERT_EQ(e.passed_pawns[c], mirror(original.passed_pawns[o])) << fen;
            ASSERT_EQ(e.pawn_attacks[c], mirror(original.pawn_attacks[o])) << fen;
            ASSERT_EQ(e.pawn_attack_span[c], mirror(original.pawn_attack_span[o])) << fen;
            ASSERT_EQ(e.semiopen_files[c], original.semiopen_files[o]) << fen;
            ASSERT_EQ(e.pawn_span[c], original.pawn_span[o]) << fen;
            // the rank mirror swaps the square colours
            ASSERT_EQ(e.pawns_on_squares[c][0], original.pawns_on_squares[o][1]) << fen;
            ASSERT_EQ(e.pawns_on_squares[c][1], original.pawns_on_squares[o][0]) << fen;
        }
    }
}

}  // namespace
