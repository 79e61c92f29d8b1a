// Position queries: pseudo-legality and legality of any move value, checks,
// the exchange evaluation and piece counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "support/test_support.h"

namespace {

struct TreeRoot {
    const char* fen;
    bool chess960;
};

// Castling both ways, en passant with pins, promotions and checks, Chess960.
const TreeRoot TREE_ROOTS[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
    {"8/8/8/2k5/3Pp3/8/8/4KR2 b - d3 0 1", false},
    {"1r2k1r1/pbppnp1p/1b3P2/8/Q7/B1PB1q2/P4PPP/3RK1R1 w GDgb - 0 1", true},
    {"rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1", true},
};

}  // namespace

TEST(Queries, PseudoLegalityIsExact) {
    int depth = sanitized() ? 1 : 2;
    std::vector<uint64_t> in_list(65536 / 64);
    int nodes = 0;
    for (const TreeRoot& root : TREE_ROOTS) {
        Position pos = load(root.fen, root.chess960);
        walk_tree(pos, depth, [&](Position& node) {
            std::fill(in_list.begin(), in_list.end(), 0);
            LegalMoveList legal(node);
            for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e)
                in_list[e->move / 64] |= 1ULL << (e->move % 64);
            Bitboard pinned = node.line_blockers(node.side_to_move, node.side_to_move);
            int wrong = 0;
            for (int value = 0; value < 65536; ++value) {
                Move m = Move(value);
                bool expected = (in_list[m / 64] >> (m % 64)) & 1;
                bool accepted = node.is_pseudo_legal(m) && node.is_legal(m, pinned);
                if (accepted != expected && ++wrong <= 3)
                    ADD_FAILURE() << node.to_fen() << " move " << value << " ("
                                  << move_to_uci(m, true) << ") listed " << expected;
            }
            ++nodes;
        });
    }
    EXPECT_GT(nodes, 50);
}

TEST(Queries, GivesCheckAgreesWithTheCheckers) {
    int depth = sanitized() ? 2 : 3;
    for (const TreeRoot& root : TREE_ROOTS) {
        Position pos = load(root.fen, root.chess960);
        walk_tree(pos, depth - 1, [&](Position& node) {
            CheckContext ci;
            node.build_check_context(ci);
            LegalMoveList legal(node);
            for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e) {
                bool predicted = node.gives_check(e->move, ci);
                PositionState st;
                node.make_move(e->move, st, true);
                bool actual = node.checkers() != 0;
                node.unmake_move();
                EXPECT_EQ(predicted, actual) << node.to_fen() << " " << move_to_uci(e->move, true);
            }
        });
    }
}

TEST(Queries, StaticExchange) {
    struct Case {
        const char* fen;
        Move move;
        Value exchange;
        Value quick;
    };
    constexpr Move E4D5 = encode_move(28, 35);
    const Case cases[] = {
        // pawn takes an undefended knight
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", E4D5, 817, KNOWN_WIN_VALUE},
        // knight takes a pawn defended by a pawn
        {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", encode_move(20, 35), -619, -619},
        // rook takes a pawn defended only by the king, then with a second attacker
        {"8/8/8/3k4/3p4/8/8/3RK3 w - - 0 1", encode_move(3, 27), -1072, -1072},
        {"8/8/8/3k4/3p4/5N2/8/3RK3 w - - 0 1", encode_move(3, 27), 198, 198},
        // a knight onto an empty square that an enemy pawn attacks
        {"4k3/8/8/8/4p3/8/8/4K1N1 w - - 0 1", encode_move(6, 21), -817, -817},
        // castling never exchanges
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", encode_castling(4, 7), 0, KNOWN_WIN_VALUE},
        // knight takes bishop: no calculation needed
        {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", encode_move(20, 35), 836, KNOWN_WIN_VALUE},
        // bishop takes knight: the full exchange (836 > 817)
        {"4k3/8/8/3n4/8/5B2/8/4K3 w - - 0 1", encode_move(21, 35), 817, 817},
        {"4k3/2p5/8/3n4/8/5B2/8/4K3 w - - 0 1", encode_move(21, 35), 817, 817},
        {"4k3/8/4p3/3n4/8/5B2/8/4K3 w - - 0 1", encode_move(21, 35), -19, -19},
        // pawn takes pawn, and en passant
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", E4D5, 198, KNOWN_WIN_VALUE},
        {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", encode_en_passant(36, 43), 0, KNOWN_WIN_VALUE},
        // a queen behind the rook joins once the rook has gone
        {"3rk3/3r4/8/3p4/8/8/3R4/3QK3 w - - 0 1", encode_move(11, 35), -1072, -1072},
        {"3rk3/8/8/3p4/8/8/3R4/3QK3 w - - 0 1", encode_move(11, 35), 198, 198},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen);
        EXPECT_EQ(pos.static_exchange(c.move), c.exchange) << c.fen;
        EXPECT_EQ(pos.static_exchange_quick(c.move), c.quick) << c.fen;
    }
}

TEST(Queries, PseudoLegalCases) {
    struct Case {
        const char* fen;
        bool chess960;
        Move move;
        bool pseudo_legal;
    };
    const Case cases[] = {
        // en passant onto the recorded square, and only by a pawn that attacks it
        {"7k/8/8/1P1pP3/8/8/8/4K3 w - d6 0 2", false, encode_en_passant(36, 43), true},
        {"7k/8/8/1P1pP3/8/8/8/4K3 w - d6 0 2", false, encode_en_passant(33, 43), false},
        {"7k/8/8/P2pP3/8/8/8/4K3 w - d6 0 2", false, encode_en_passant(32, 43), false},
        {"7k/8/8/1P1pP3/8/8/8/4K3 w - d6 0 2", false, encode_move(36, 43), false},
        // the lost king-side right, while the queen-side right remains
        {"r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", false, encode_castling(4, 7), false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", false, encode_castling(4, 0), true},
        // Chess960: king b1, rook a1, queen side
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", true, encode_castling(1, 0), true},
        {"2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", true, encode_castling(1, 0), false},
        // the rook's departure would expose c1 to the queen on a1
        {"4k3/8/8/8/8/8/8/qR1K4 w B - 0 1", true, encode_castling(3, 1), false},
        // promotions need the last rank, quiet pawn moves must not reach it
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, encode_promotion(48, 56, KNIGHT), true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, encode_move(48, 56), false},
        {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", false, encode_promotion(40, 48, QUEEN), false},
        // bits 12-13 on a normal move, and the two special values
        {START_FEN, false, Move(encode_move(12, 28) | 0x1000), false},
        {START_FEN, false, NO_MOVE, false},
        {START_FEN, false, NULL_MOVE, false},
        // in check: only captures of the checker and blocks
        {"4k3/8/8/8/1b6/8/8/R3K3 w - - 0 1", false, encode_move(0, 1), false},
        {"4k3/8/8/8/1b6/8/8/R2NK3 w - - 0 1", false, encode_move(3, 18), true},
        {"4k3/8/8/8/1b6/8/8/R2NK3 w - - 0 1", false, encode_move(3, 9), false},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen, c.chess960);
        EXPECT_EQ(pos.is_pseudo_legal(c.move), c.pseudo_legal)
            << c.fen << " " << move_to_uci(c.move, c.chess960);
    }
    init_engine_tables();
    Position empty;
    for (int value = 0; value < 65536; ++value)
        EXPECT_FALSE(empty.is_pseudo_legal(Move(value)));
    // rejected at the side letter: pieces on the board, still no side to move
    Position half_read;
    ASSERT_FALSE(half_read.set_from_fen("4k3/8/8/8/8/8/4P3/4K3 x - - 0 1", nullptr, false, true));
    ASSERT_EQ(half_read.piece_count(WHITE, PAWN), 1);
    for (int value = 0; value < 65536; ++value)
        EXPECT_FALSE(half_read.is_pseudo_legal(Move(value)));
}

TEST(Queries, LegalityOfPinsAndEnPassant) {
    // the bishop on d2 is pinned along a5-e1
    Position pinned_bishop = load("4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1");
    Bitboard pinned = pinned_bishop.line_blockers(WHITE, WHITE);
    EXPECT_EQ(pinned, square_bit[11]);
    EXPECT_TRUE(pinned_bishop.is_legal(encode_move(11, 18), pinned));
    EXPECT_TRUE(pinned_bishop.is_legal(encode_move(11, 32), pinned));
    EXPECT_FALSE(pinned_bishop.is_legal(encode_move(11, 20), pinned));
    // en passant would uncover the king along the fifth rank
    Position rank = load("8/8/8/K2pP2r/8/8/8/7k w - - 0 1");
    EXPECT_FALSE(rank.is_legal(encode_en_passant(36, 43), rank.line_blockers(WHITE, WHITE)));
    Position open = load("8/8/8/K2pP3/8/8/8/7k w - - 0 1");
    EXPECT_TRUE(open.is_legal(encode_en_passant(36, 43), open.line_blockers(WHITE, WHITE)));
}

TEST(Queries, GivesCheckCases) {
    struct Case {
        const char* fen;
        bool chess960;
        Move move;
        bool check;
    };
    const Case cases[] = {
        // Chess960 king-side castling from g1: the rook lands on f1
        {"5k2/8/8/8/8/8/8/6KR w H - 0 1", true, encode_castling(6, 7), true},
        {"5k2/5p2/8/8/8/8/8/6KR w H - 0 1", true, encode_castling(6, 7), false},
        // queen-side castling checks along the d-file
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", false, encode_castling(4, 0), true},
        // direct, discovered, promotion and en-passant discovery
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, encode_move(0, 56), true},
        {"4k3/8/8/8/8/4N3/8/4R1K1 w - - 0 1", false, encode_move(20, 37), true},
        // the king uncovers the bishop, unless it stays on the line
        {"8/6k1/8/8/8/2K5/8/B7 w - - 0 1", false, encode_move(18, 26), true},
        {"8/6k1/8/8/8/2K5/8/B7 w - - 0 1", false, encode_move(18, 27), false},
        {"8/P3k3/8/8/8/8/8/4K3 w - - 0 1", false, encode_promotion(48, 56, QUEEN), false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, encode_promotion(48, 56, QUEEN), true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, encode_promotion(48, 56, KNIGHT), false},
        {"k7/8/8/3pP3/8/8/8/B3K3 w - d6 0 1", false, encode_en_passant(36, 43), false},
        {"7k/8/8/3pP3/8/8/8/B3K3 w - d6 0 1", false, encode_en_passant(36, 43), true},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen, c.chess960);
        CheckContext ci;
        pos.build_check_context(ci);
        EXPECT_EQ(pos.gives_check(c.move, ci), c.check)
            << c.fen << " " << move_to_uci(c.move, c.chess960);
    }
}

TEST(Queries, PieceCountsAndBishopPair) {
    Position start = load(START_FEN);
    EXPECT_EQ(start.count_all_pieces(), 32);
    EXPECT_EQ(start.count_non_pawn_pieces(WHITE), 7);
    EXPECT_TRUE(start.has_bishop_pair(BLACK));
    Position light = load("4k3/8/8/8/8/8/8/3BKB2 w - - 0 1");
    EXPECT_FALSE(light.has_bishop_pair(WHITE));
    EXPECT_EQ(light.count_all_pieces(), 4);
    Position mixed = load("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    EXPECT_TRUE(mixed.has_bishop_pair(WHITE));
    EXPECT_FALSE(mixed.has_bishop_pair(BLACK));
}

TEST(Queries, LineBlockersAndCheckContext) {
    // the knight is pinned to its king by the rook on e8
    Position pin = load("4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_EQ(pin.line_blockers(WHITE, WHITE), square_bit[12]);
    EXPECT_EQ(pin.line_blockers(BLACK, WHITE), 0u);
    Position discovery = load("4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1");
    CheckContext ci;
    discovery.build_check_context(ci);
    EXPECT_EQ(ci.discovery_candidates, square_bit[12]);
    EXPECT_EQ(ci.own_pinned, 0u);
    EXPECT_EQ(ci.enemy_king_square, 60);
    EXPECT_EQ(ci.check_squares[KING], 0u);
    EXPECT_EQ(ci.check_squares[QUEEN], ci.check_squares[BISHOP] | ci.check_squares[ROOK]);
}
