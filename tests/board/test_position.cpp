/*
 * Checks the scalar helpers and Position: how moves and two-phase scores pack into integers, the
 * hash keys and running sums built from a FEN, the en passant and castling data derived on
 * loading, the per-kind piece lists, copying with its linked state history, and attack lookups.
 * PositionTest builds the engine tables before each test. Its load fills the one fixture Position,
 * so each load replaces what an earlier one set. Most tests load a FEN and then read the fields
 * that load produced.
 */
#include <gtest/gtest.h>

#include "board/position.h"
#include "support/test_support.h"

namespace {

class PositionTest : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables(); }

    // A failed parse is reported without stopping the test, and pos is returned either way.
    Position& load(const std::string& fen, bool chess960 = false) {
        EXPECT_TRUE(pos.set_from_fen(fen, nullptr, chess960, true)) << fen;
        return pos;
    }

    Position pos;
};

// encode_move(12, 28) is 12 * 64 + 28 = 796, so the to square fills the low six bits and the from
// square the six above. Castling from 4 to 7 likewise holds 4 * 64 + 7 = 0x107 below the higher
// 0x4000 part.
TEST(ScalarTypes, EncodingsAndScores) {
    EXPECT_EQ(encode_move(12, 28), 796);
    EXPECT_EQ(encode_castling(4, 7), 0x4107);
    Move promotion = encode_promotion(sq("a7"), sq("a8"), QUEEN);
    EXPECT_EQ(promotion, 0xFC38);
    EXPECT_EQ(promotion_type(promotion), QUEEN);
    EXPECT_EQ(move_kind(promotion), MOVE_PROMOTION);
    EXPECT_EQ(move_from(promotion), sq("a7"));
    EXPECT_EQ(move_to(promotion), sq("a8"));
    EXPECT_FALSE(is_move_ok(NULL_MOVE));
    EXPECT_FALSE(is_move_ok(NO_MOVE));
    // make_score is mg times 65536 plus eg, as a signed sum: -143 * 65536 - 97 = -9371745. A
    // negative eg borrows from the upper half, so (0, -1) is just -1, and reading mg must undo
    // that borrow, which the mixed-sign cases check.
    EXPECT_EQ(make_score(-143, -97), -9371745);
    struct Case { int mg, eg; };
    for (Case c : {Case{-143, -97}, Case{5, -3}, Case{-5, 3}, Case{0, -1}, Case{-1, 0}, Case{2521, -2558}}) {
        EXPECT_EQ(mg_value(make_score(c.mg, c.eg)), c.mg);
        EXPECT_EQ(eg_value(make_score(c.mg, c.eg)), c.eg);
    }
    EXPECT_EQ(make_score(0, -1), -1);
    // Packed scores subtract half by half: (3, -4) - (5, 6) gives (-2, -10).
    EXPECT_EQ(mg_value(make_score(3, -4) - make_score(5, 6)), -2);
    EXPECT_EQ(eg_value(make_score(3, -4) - make_score(5, 6)), -10);
    // For Black, square 0 (a1) maps to 56 (a8) and rank index 1 maps to 6.
    EXPECT_EQ(relative_square(BLACK, 0), 56);
    EXPECT_EQ(relative_rank(BLACK, 1), 6);
    EXPECT_EQ(square_text(28), "e4");
    EXPECT_EQ(std::string(piece_letters).size(), 14u);
    EXPECT_EQ(piece_letters[make_piece(BLACK, KNIGHT)], 'n');
}

// reset_to_empty leaves the position pointing at its own start_state with no earlier record. It
// clears castling data and piece counts along with the board.
TEST_F(PositionTest, EmptiedPositionHasNoSideToMove) {
    load(START_FEN);
    pos.reset_to_empty();
    EXPECT_FALSE(pos.has_side_to_move());
    EXPECT_EQ(pos.side_to_move, NO_COLOR);
    EXPECT_EQ(pos.all_pieces(), 0u);
    EXPECT_EQ(pos.current_state, &pos.start_state);
    EXPECT_EQ(pos.state()->previous_state, nullptr);
    EXPECT_EQ(pos.state()->en_passant_square, NO_SQUARE);
    EXPECT_EQ(pos.state()->captured_piece, NO_PIECE_TYPE);
    EXPECT_EQ(pos.state()->castling_rights, 0);
    EXPECT_EQ(pos.owner_thread, nullptr);
    for (int s = 0; s < 64; ++s) {
        EXPECT_TRUE(pos.is_empty(Square(s)));
        EXPECT_EQ(pos.castling_mask[s], 0);
    }
    EXPECT_EQ(pos.castling_rook_square[WHITE_KINGSIDE], NO_SQUARE);
    EXPECT_EQ(pos.piece_count(WHITE, KING), 0);
}

TEST_F(PositionTest, StartKeyAndScratchSums) {
    load(START_FEN);
    EXPECT_EQ(pos.position_key(), 0x463B96181691FC9CULL);
    EXPECT_EQ(pos.compute_position_key(), pos.position_key());
    EXPECT_EQ(pos.state()->psq_score, 0);  // the start position is symmetric
    EXPECT_EQ(pos.state()->non_pawn_material[WHITE], 2 * 817 + 2 * 836 + 2 * 1270 + 2521);
    EXPECT_EQ(pos.state()->non_pawn_material[BLACK], pos.state()->non_pawn_material[WHITE]);
    EXPECT_EQ(pos.state()->checkers, 0u);
    // The pawn key is the XOR of the sixteen pawns' entries: white on 8 to 15 (rank 2) and black
    // on 48 to 55 (rank 7).
    Key pawns = 0;
    for (int f = 0; f < 8; ++f)
        pawns ^= zobrist_piece(WHITE, PAWN, 8 + f) ^ zobrist_piece(BLACK, PAWN, 48 + f);
    EXPECT_EQ(pos.pawn_key(), pawns);
}

// Positions a and b hold the same pieces on other squares with the other side to move, while c
// swaps the black knight for a bishop, so only which pieces and how many matter. With one piece of
// each kind, the expected key XORs each piece's entry at index 0 rather than at its square.
TEST_F(PositionTest, MaterialKeyCountsPiecesNotSquares) {
    Key a = load("4k3/8/3n4/8/8/2B5/4P3/4K3 w - - 0 1").material_key();
    Key b = load("1n2k3/8/8/6P1/8/8/8/2B1K3 b - - 0 1").material_key();
    Key c = load("4k3/8/3b4/8/8/2B5/4P3/4K3 w - - 0 1").material_key();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a, zobrist_piece(WHITE, KING, 0) ^ zobrist_piece(BLACK, KING, 0) ^
                     zobrist_piece(WHITE, PAWN, 0) ^ zobrist_piece(WHITE, BISHOP, 0) ^
                     zobrist_piece(BLACK, KNIGHT, 0));
}

TEST_F(PositionTest, PsqScoreFollowsTheTable) {
    load("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
    // a1 knight: value plus the a-file first-rank bonus; the kings cancel
    // (e1 and e8 are mirror squares)
    EXPECT_EQ(pos.state()->psq_score, make_score(817 - 143, 846 - 97));
    // Black's entries are negated, so Black's knight on h8 scores exactly against White's knight
    // on a1.
    EXPECT_EQ(piece_square_scores[BLACK][KNIGHT][sq("h8")], -make_score(817 - 143, 846 - 97));
    EXPECT_EQ(piece_square_scores[WHITE][PAWN][sq("e4")], make_score(198 + 35, 258 - 3));
}

// Every case has e3 as the en passant square after e2-e4. A capture counts only if a black pawn
// beside e4 can take without leaving its own king in check. So a rank pin through both pawns, or a
// diagonal pin on the only capturer, rules it out.
TEST_F(PositionTest, EnPassantCapturable) {
    struct Case {
        const char* fen;
        bool capturable;
    };
    const Case cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", false},        // no black pawn beside
        {"4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", true},        // d4 pawn can take
        {"8/8/8/8/k2pP2R/8/8/4K3 b - - 0 1", false},       // the capture opens the fourth rank
        {"8/8/8/8/k2pP3/8/8/4K2R b - - 0 1", true},        // rook elsewhere
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - - 0 1", true},        // f4 pawn can take
        {"7k/8/8/8/3pP3/8/8/B3K3 b - - 0 1", false},       // the capturer is pinned on the diagonal
        {"7k/8/8/8/3pPp2/8/8/B3K3 b - - 0 1", true},       // but the f4 pawn is free
    };
    for (const Case& c : cases) {
        load(c.fen);
        EXPECT_EQ(pos.en_passant_capturable(sq("e3")), c.capturable) << c.fen;
    }
}

// castling_path holds the squares between or landed on by king and rook, other than their own;
// castling_king_path holds only the squares the king crosses and lands on. Queenside from e1 that
// is b1 to d1 against c1 and d1. castling_mask maps the king's square to both its rights and each
// rook's square to one.
TEST_F(PositionTest, CastlingGeometry) {
    load("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_EQ(pos.castling_path[WHITE_KINGSIDE], squares({"f1", "g1"}));
    EXPECT_EQ(pos.castling_king_path[WHITE_KINGSIDE], squares({"f1", "g1"}));
    EXPECT_EQ(pos.castling_path[WHITE_QUEENSIDE], squares({"b1", "c1", "d1"}));
    EXPECT_EQ(pos.castling_king_path[WHITE_QUEENSIDE], squares({"c1", "d1"}));
    EXPECT_EQ(pos.castling_rook_square[WHITE_KINGSIDE], sq("h1"));
    EXPECT_EQ(pos.castling_rook_square[WHITE_QUEENSIDE], sq("a1"));
    EXPECT_EQ(pos.castling_mask[sq("e1")], WHITE_KINGSIDE | WHITE_QUEENSIDE);
    EXPECT_EQ(pos.castling_mask[sq("h1")], WHITE_KINGSIDE);
    EXPECT_EQ(pos.castling_mask[sq("a1")], WHITE_QUEENSIDE);

    // Chess960: king b1, rook a1
    load("1k6/8/8/8/8/8/8/RK6 w A - 0 1", true);
    // The king lands on c1 and the rook on d1, so both squares are on the path while the king
    // crosses only c1.
    EXPECT_EQ(pos.castling_path[WHITE_QUEENSIDE], squares({"c1", "d1"}));
    EXPECT_EQ(pos.castling_king_path[WHITE_QUEENSIDE], squares({"c1"}));

    // Black's rights mirror White's
    load("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    EXPECT_EQ(pos.castling_path[BLACK_KINGSIDE], squares({"f8", "g8"}));
    EXPECT_EQ(pos.castling_path[BLACK_QUEENSIDE], squares({"b8", "c8", "d8"}));
    EXPECT_EQ(pos.castling_mask[sq("e8")], BLACK_KINGSIDE | BLACK_QUEENSIDE);
}

// Removing b1 moves the list's last entry, g1, into the freed first slot, so list order follows
// removals, not squares. relocate_piece rewrites the moved piece's entry in place, so slot 1 goes
// from c3 to e4.
TEST_F(PositionTest, PieceListOrder) {
    pos.reset_to_empty();
    pos.place_piece(sq("b1"), WHITE, KNIGHT);
    pos.place_piece(sq("c3"), WHITE, KNIGHT);
    pos.place_piece(sq("g1"), WHITE, KNIGHT);
    pos.remove_piece(sq("b1"));
    const SquareList& knights = pos.piece_squares[WHITE][KNIGHT];
    ASSERT_EQ(knights.count, 2);
    EXPECT_EQ(knights.squares[0], sq("g1"));
    EXPECT_EQ(knights.squares[1], sq("c3"));
    EXPECT_EQ(pos.pieces(WHITE, KNIGHT), squares({"c3", "g1"}));
    EXPECT_EQ(pos.all_pieces(), squares({"c3", "g1"}));

    pos.relocate_piece(sq("c3"), sq("e4"));
    EXPECT_EQ(knights.squares[1], sq("e4"));
    EXPECT_EQ(pos.piece_on(sq("e4")), make_piece(WHITE, KNIGHT));
    EXPECT_TRUE(pos.is_empty(sq("c3")));
    EXPECT_EQ(pos.pieces(WHITE, KNIGHT), squares({"e4", "g1"}));
}

// Copying resets node_count and makes current_state the copy's own start_state, filled from the
// source's latest record. That record's previous_state still points into the source's records, so
// st1 and pos.start_state must outlive the copy.
TEST_F(PositionTest, CopyKeepsHistoryAndDropsNodeCount) {
    load(START_FEN);
    PositionState st1, st2;
    pos.make_move(encode_move(sq("e2"), sq("e4")), st1, true);
    pos.make_move(encode_move(sq("e7"), sq("e5")), st2, true);
    ASSERT_EQ(pos.node_count, 2u);
    Key key = pos.position_key();
    std::string fen = pos.to_fen();

    Position copy(pos);
    EXPECT_EQ(copy.node_count, 0u);
    EXPECT_EQ(copy.current_state, &copy.start_state);
    EXPECT_EQ(copy.position_key(), key);
    EXPECT_EQ(copy.to_fen(), fen);
    EXPECT_EQ(copy.state()->previous_state, &st1);
    EXPECT_EQ(copy.state()->previous_state->previous_state, &pos.start_state);
    EXPECT_EQ(pos.node_count, 2u);
    EXPECT_EQ(pos.current_state, &st2);

    // the copy plays on without touching the source
    PositionState st3;
    copy.make_move(encode_move(sq("g1"), sq("f3")), st3, true);
    EXPECT_EQ(pos.to_fen(), fen);
    EXPECT_EQ(pos.position_key(), key);

    // onto itself: lists, record and history stay as they are
    Key copied_key = copy.position_key();
    const Position& same = copy;
    copy = same;
    EXPECT_EQ(copy.piece_count(WHITE, KNIGHT), 2);
    EXPECT_EQ(copy.position_key(), copied_key);
    EXPECT_EQ(copy.node_count, 0u);
    int records = 0;
    // The bound of 10 ends the walk even if the chain were to loop.
    for (const PositionState* st = copy.state(); st && records < 10; st = st->previous_state)
        ++records;
    EXPECT_EQ(records, 4);  // st3, the copied record, st1, the game's start
}

// Sliders reach through empty squares: the e4 rook sees e8 and the white king on e1, and the a1
// bishop sees h8 along the long diagonal. The c5 knight attacks e4 and e6.
TEST_F(PositionTest, AttackersByColour) {
    load("4k3/8/8/2n5/4R3/3P4/8/B3K3 b - - 0 1");
    EXPECT_EQ(pos.attackers_by_colour(sq("e4"), BLACK), squares({"c5"}));
    EXPECT_EQ(pos.attackers_by_colour(sq("e4"), WHITE), squares({"d3"}));
    EXPECT_EQ(pos.attackers_by_colour(sq("e8"), WHITE), squares({"e4"}));
    EXPECT_EQ(pos.attackers_by_colour(sq("h8"), WHITE), squares({"a1"}));
    EXPECT_EQ(pos.attackers_by_colour(sq("e1"), WHITE), squares({"e4"}));
    // sliders are judged on the given occupancy, the pieces are the board's
    Bitboard occupancy = pos.all_pieces();
    // Adding e2 to the occupancy blocks the rook from e1, and adding d4 blocks the bishop from h8,
    // though no piece stands on either square.
    EXPECT_EQ(pos.attackers_by_colour_occupied(sq("e1"), WHITE, occupancy | square_bit[sq("e2")]), 0u);
    EXPECT_EQ(pos.attackers_by_colour_occupied(sq("h8"), WHITE, occupancy | square_bit[sq("d4")]), 0u);
    EXPECT_EQ(pos.attackers_by_colour(sq("e6"), BLACK), squares({"c5"}));
    // The black king on e8 counts as an attacker of e7.
    EXPECT_EQ(pos.attackers_by_colour(sq("e7"), BLACK), squares({"e8"}));
}

}  // namespace
