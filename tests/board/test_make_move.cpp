/*
 * Checks Position::make_move, unmake_move and the null-move pair in two ways. After every move,
 * the incrementally kept state is compared with values computed from scratch. After every unmake,
 * the position is compared with a Snapshot taken just before the matching make. The MakeMoveTest
 * fixture keeps two stacks in step: play pushes a Snapshot and a fresh PositionState that
 * make_move fills, and take_back_all unmakes and pops both from the back. Moves are written as
 * coordinate text and turned into encoded moves by parse_move; the random-game test draws them
 * from its own pseudo-legal generator instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/position.h"
#include "support/test_support.h"

namespace {

// Everything make_move may touch, with the piece lists as sets.
struct Snapshot {
    Piece board[64];
    Bitboard colour_bb[2];
    Bitboard type_bb[7];
    std::vector<Square> lists[2][6];
    PositionState state;
    // The address of the current record is kept apart from its copied contents, so an unmake must
    // return to the very same record and not merely to an equal one.
    const PositionState* current;
    Color side;
    int32_t ply;

    explicit Snapshot(const Position& pos) {
        std::copy(std::begin(pos.board), std::end(pos.board), board);
        std::copy(std::begin(pos.colour_bb), std::end(pos.colour_bb), colour_bb);
        std::copy(std::begin(pos.type_bb), std::end(pos.type_bb), type_bb);
        for (Color c = WHITE; c <= BLACK; ++c)
            for (PieceType t = PAWN; t <= KING; ++t) {
                const SquareList& l = pos.piece_squares[c][t];
                lists[c][t].assign(l.squares, l.squares + l.count);
                std::sort(lists[c][t].begin(), lists[c][t].end());
            }
        // The record is copied by value, so later writes through the position cannot change a
        // snapshot already taken.
        state = *pos.current_state;
        current = pos.current_state;
        side = pos.side_to_move;
        ply = pos.game_ply;
    }
};

// Fields are compared one by one so a failure names the field; previous_state is compared as a
// pointer, so the chain of records must match too.
void expect_same_state(const PositionState& a, const PositionState& b) {
    EXPECT_EQ(a.non_pawn_material[WHITE], b.non_pawn_material[WHITE]);
    EXPECT_EQ(a.non_pawn_material[BLACK], b.non_pawn_material[BLACK]);
    EXPECT_EQ(a.psq_score, b.psq_score);
    EXPECT_EQ(a.material_key, b.material_key);
    EXPECT_EQ(a.pawn_key, b.pawn_key);
    EXPECT_EQ(a.castling_rights, b.castling_rights);
    EXPECT_EQ(a.en_passant_square, b.en_passant_square);
    EXPECT_EQ(a.halfmove_clock, b.halfmove_clock);
    EXPECT_EQ(a.plies_since_null, b.plies_since_null);
    EXPECT_EQ(a.position_key, b.position_key);
    EXPECT_EQ(a.last_move, b.last_move);
    EXPECT_EQ(a.captured_piece, b.captured_piece);
    EXPECT_EQ(a.checkers, b.checkers);
    EXPECT_EQ(a.previous_state, b.previous_state);
}

// The board array and bitboards must match entry for entry; the sorted piece lists are compared
// whole, with colour and type printed on a mismatch.
void expect_same(const Snapshot& a, const Snapshot& b) {
    EXPECT_TRUE(std::equal(std::begin(a.board), std::end(a.board), b.board));
    EXPECT_TRUE(std::equal(std::begin(a.colour_bb), std::end(a.colour_bb), b.colour_bb));
    EXPECT_TRUE(std::equal(std::begin(a.type_bb), std::end(a.type_bb), b.type_bb));
    for (Color c = WHITE; c <= BLACK; ++c)
        for (PieceType t = PAWN; t <= KING; ++t)
            EXPECT_EQ(a.lists[c][t], b.lists[c][t]) << int(c) << " " << int(t);
    expect_same_state(a.state, b.state);
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(a.side, b.side);
    EXPECT_EQ(a.ply, b.ply);
}

// Incremental values against values from scratch, and the three forms of
// the placement against each other.
void expect_consistent(const Position& pos, const std::string& context) {
    SCOPED_TRACE(context);
    const PositionState* st = pos.state();
    // A position without a side to move fails here, and the remaining checks of this helper are
    // skipped.
    ASSERT_TRUE(pos.has_side_to_move());
    EXPECT_EQ(st->position_key, pos.compute_position_key());
    EXPECT_EQ(st->pawn_key, pos.compute_pawn_key());
    EXPECT_EQ(st->material_key, pos.compute_material_key());
    EXPECT_EQ(st->psq_score, pos.compute_psq_score());
    EXPECT_EQ(st->non_pawn_material[WHITE], pos.compute_non_pawn_material(WHITE));
    EXPECT_EQ(st->non_pawn_material[BLACK], pos.compute_non_pawn_material(BLACK));
    Color us = pos.side_to_move;
    // us ^ 1 is the other colour: checkers must be exactly the opponent's pieces attacking the
    // mover's king.
    EXPECT_EQ(st->checkers, pos.attackers_by_colour(pos.king_square(us), us ^ 1));

    Bitboard all = 0;
    for (Color c = WHITE; c <= BLACK; ++c)
        for (PieceType t = PAWN; t <= KING; ++t) {
            const SquareList& l = pos.piece_squares[c][t];
            Bitboard from_list = 0;
            for (int i = 0; i < l.count; ++i)
                from_list |= square_bit[l.squares[i]];
            // A count larger than the number of distinct bits means a square is listed twice.
            EXPECT_EQ(popcount(from_list), l.count);
            EXPECT_EQ(from_list, pos.pieces(c, t));
            all |= from_list;
        }
    EXPECT_EQ(all, pos.all_pieces());
    // The colour sets must be disjoint and together cover exactly the squares named in the piece
    // lists.
    EXPECT_EQ(pos.colour_pieces(WHITE) & pos.colour_pieces(BLACK), 0u);
    EXPECT_EQ(pos.colour_pieces(WHITE) | pos.colour_pieces(BLACK), all);
    // The board array must agree with the bitboards both ways: an empty square has no bit set, and
    // an occupied one sits in the bitboard of its own colour and type.
    for (int s = 0; s < 64; ++s) {
        Piece pc = pos.piece_on(Square(s));
        if (pc == PIECE_EMPTY)
            EXPECT_FALSE(all & square_bit[s]);
        else
            EXPECT_TRUE(pos.pieces(color_of(pc), type_of(pc)) & square_bit[s]) << s;
    }
}

// Move text in coordinates; castling as the king's two-square step or as
// the king taking its rook.
Move parse_move(const Position& pos, const std::string& text) {
    // No validation: the text needs at least four characters, a file letter and a rank digit for
    // the origin and then for the destination.
    Square from = make_square(text[0] - 'a', text[1] - '1');
    Square to = make_square(text[2] - 'a', text[3] - '1');
    Color us = pos.side_to_move;
    PieceType t = type_of(pos.piece_on(from));
    if (text.size() > 4) {
        // Any fifth letter other than q, r or b gives a knight; promotions are returned before the
        // castling and en-passant tests.
        PieceType p = text[4] == 'q' ? QUEEN : text[4] == 'r' ? ROOK : text[4] == 'b' ? BISHOP : KNIGHT;
        return encode_promotion(from, to, p);
    }
    // A king moving onto its own rook is already in king-takes-rook form.
    if (t == KING && pos.piece_on(to) == make_piece(us, ROOK))
        return encode_castling(from, to);
    if (t == KING && !pos.chess960 && std::abs(file_of(to) - file_of(from)) == 2) {
        // The bit index is 2 * us, plus one for a step toward the a-file. For Black's e8c8 that is
        // 2 * 1 + 1, so the bit is 1 << 3, and the move is encoded toward that right's rook
        // square.
        CastlingRights bit = CastlingRights(1 << (2 * us + (to < from ? 1 : 0)));
        return encode_castling(from, pos.castling_rook_square[bit]);
    }
    // Only a diagonal pawn step onto the recorded square is en passant; a straight push there
    // stays a normal move.
    if (t == PAWN && to == pos.state()->en_passant_square && file_of(to) != file_of(from))
        return encode_en_passant(from, to);
    return encode_move(from, to);
}

// Splits on single spaces and drops empty words, so repeated spaces are harmless and an empty
// string gives no moves, which lets play("") leave the position as loaded.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

class MakeMoveTest : public ::testing::Test {
protected:
    // Runs before every test, so the engine tables exist before any position is loaded.
    void SetUp() override { init_engine_tables(); }

    // Clearing both stacks makes take_back_all stop at the loaded position; snapshots from an
    // earlier game must not be compared against a new one.
    void load(const std::string& fen, bool chess960 = false) {
        ASSERT_TRUE(pos.set_from_fen(fen, nullptr, chess960, true)) << fen;
        states.clear();
        snapshots.clear();
    }

    // plays the moves, checking each new record against scratch values
    void play(const std::string& moves) {
        for (const std::string& text : split(moves)) {
            Move m = parse_move(pos, text);
            // The snapshot is taken before make_move, so take_back_all can compare it with the
            // position after the matching unmake.
            snapshots.emplace_back(pos);
            states.emplace_back();
            pos.make_move(m, states.back(), true);
            expect_consistent(pos, "after " + text + " in " + pos.to_fen());
        }
    }

    // takes every move back, checking that each earlier position returns
    void take_back_all() {
        while (!snapshots.empty()) {
            // Each record is popped only after the unmake that leaves it, so it exists for as long
            // as it is the position's current one.
            pos.unmake_move();
            expect_same(Snapshot(pos), snapshots.back());
            snapshots.pop_back();
            states.pop_back();
        }
    }

    Position pos;
    // std::deque keeps earlier elements at their addresses when emplace_back adds one, and records
    // are linked by previous_state pointers, so pushing a new record never moves one still in the
    // chain.
    std::deque<PositionState> states;
    std::vector<Snapshot> snapshots;
};

// Each line is played from the start position and its final key compared with a fixed constant.
// Taking all moves back must then restore the start key. The lines cover pawn double steps beside
// enemy pawns, king moves that drop castling rights and, in the last line, the en-passant capture
// b4c3 followed by a rook move.
TEST_F(MakeMoveTest, BookKeysAlongGames) {
    struct Case {
        const char* moves;
        Key key;
    };
    const Case cases[] = {
        {"", 0x463B96181691FC9CULL},
        {"e2e4", 0x823C9B50FD114196ULL},
        {"e2e4 d7d5", 0x0756B94461C50FB0ULL},
        {"e2e4 d7d5 e4e5", 0x662FAFB965DB29D4ULL},
        {"e2e4 d7d5 e4e5 f7f5", 0x22A48B5A8E47FF78ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652A607CA3F242C1ULL},
        {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00FDD303C946BDD9ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3C8123EA7B067637ULL},
        {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5C3F9B829B279560ULL},
    };
    for (const Case& c : cases) {
        load(START_FEN);
        play(c.moves);
        EXPECT_EQ(pos.position_key(), c.key) << c.moves;
        take_back_all();
        EXPECT_EQ(pos.position_key(), 0x463B96181691FC9CULL);
    }
    load(START_FEN);
    play("e2e4 d7d5 e4e5 f7f5");
    // The e5 pawn stands beside the new f5 pawn, so the double step records f6.
    EXPECT_EQ(pos.state()->en_passant_square, sq("f6"));
    play("e1e2");
    // The king move clears the en-passant square and removes both White rights, leaving Black's
    // two.
    EXPECT_EQ(pos.state()->en_passant_square, NO_SQUARE);
    EXPECT_EQ(pos.state()->castling_rights, BLACK_KINGSIDE | BLACK_QUEENSIDE);
}

TEST_F(MakeMoveTest, StandardCastling) {
    load("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 3 10");
    play("e1g1");
    EXPECT_EQ(pos.piece_on(sq("g1")), make_piece(WHITE, KING));
    EXPECT_EQ(pos.piece_on(sq("f1")), make_piece(WHITE, ROOK));
    EXPECT_TRUE(pos.is_empty(sq("e1")) && pos.is_empty(sq("h1")));
    // Castling is neither a pawn move nor a capture, so the clock goes from 3 to 4.
    EXPECT_EQ(pos.state()->halfmove_clock, 4);
    EXPECT_EQ(pos.state()->castling_rights, BLACK_KINGSIDE | BLACK_QUEENSIDE);
    EXPECT_EQ(pos.state()->captured_piece, NO_PIECE_TYPE);
    // the castling rook is last in its list
    EXPECT_EQ(pos.piece_squares[WHITE][ROOK].squares[1], sq("f1"));
    play("e8c8");
    EXPECT_EQ(pos.piece_on(sq("c8")), make_piece(BLACK, KING));
    EXPECT_EQ(pos.piece_on(sq("d8")), make_piece(BLACK, ROOK));
    EXPECT_EQ(pos.state()->castling_rights, 0);
    // After both castlings the clock reads 5, and Black's move passes the full-move number from 10
    // to 11.
    EXPECT_EQ(pos.to_fen(), "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w - - 5 11");
    take_back_all();
    EXPECT_EQ(pos.to_fen(), "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 3 10");
    // unmaking re-places the rook last as well
    EXPECT_EQ(pos.piece_squares[WHITE][ROOK].squares[1], sq("h1"));

    // The queen-side then king-side order repeats the check with each side's other rook.
    load("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    play("e1c1 e8g8");
    EXPECT_EQ(pos.to_fen(), "r4rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR3R w - - 2 2");
    take_back_all();
}

TEST_F(MakeMoveTest, Chess960Castling) {
    struct Case {
        const char* fen;
        const char* move;  // king takes rook
        const char* after;
    };
    const Case cases[] = {
        // the king stays on g1
        {"4k3/8/8/8/8/8/8/3R2KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/3R1RK1 b - - 1 1"},
        // king b1, rook a1: king to c1, rook to d1
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        // king and rook change places
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        // the rook stays on f1
        {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        // the rook stays on d1, the king crosses nothing but c1
        {"4k3/8/8/8/8/8/8/3RK3 w D - 0 1", "e1d1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        // Black, the king stays on c8
        {"r1k5/8/8/8/8/8/8/4K3 b a - 0 1", "c8a8", "2kr4/8/8/8/8/8/8/4K3 w - - 1 2"},
        // Black's king and rook change places on the king side
        {"4k1r1/8/8/8/8/8/8/4K3 b g - 0 1", "e8g8", "5rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        load(c.fen, true);
        // The FEN is recorded after loading, so the round trip compares against the position's own
        // output.
        std::string before = pos.to_fen();
        play(c.move);
        EXPECT_EQ(pos.to_fen(), c.after);
        // The new record's last_move keeps the castling kind, not a plain king move.
        EXPECT_EQ(move_kind(pos.state()->last_move), MOVE_CASTLING);
        take_back_all();
        EXPECT_EQ(pos.to_fen(), before);
    }
}

TEST_F(MakeMoveTest, EnPassantRecordAndCapture) {
    // No black pawn can reach e3, so the double step records no en-passant square.
    load("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    play("e2e4");
    EXPECT_EQ(pos.state()->en_passant_square, NO_SQUARE);

    load("4k3/8/8/8/3p4/8/4P3/4K3 w - - 4 1");
    play("e2e4");
    EXPECT_EQ(pos.state()->en_passant_square, sq("e3"));
    // The pawn move resets the clock from 4 to 0.
    EXPECT_EQ(pos.state()->halfmove_clock, 0);
    // parse_move picks the en-passant encoding because d4e3 is a diagonal pawn step onto the
    // recorded square.
    Move capture = parse_move(pos, "d4e3");
    EXPECT_EQ(move_kind(capture), MOVE_EN_PASSANT);
    EXPECT_TRUE(pos.is_en_passant_capture(capture));
    EXPECT_TRUE(pos.is_capture(capture));
    play("d4e3");
    EXPECT_EQ(pos.state()->captured_piece, PAWN);
    // The taken pawn leaves e4, not the destination e3.
    EXPECT_TRUE(pos.is_empty(sq("e4")));
    EXPECT_EQ(pos.piece_on(sq("e3")), make_piece(BLACK, PAWN));
    take_back_all();
    EXPECT_EQ(pos.piece_on(sq("e2")), make_piece(WHITE, PAWN));

    // the capture would open the fourth rank to the rook
    load("8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1");
    play("e2e4");
    EXPECT_EQ(pos.state()->en_passant_square, NO_SQUARE);

    // White captures en passant as well
    load("4k3/4p3/8/3P4/8/8/8/4K3 b - - 0 1");
    // Black's double step beside d5 sets e6, and White takes at once; the FEN shows the e5 pawn
    // gone and the clock reset.
    play("e7e5 d5e6");
    EXPECT_EQ(pos.to_fen(), "4k3/8/4P3/8/8/8/8/4K3 b - - 0 2");
    take_back_all();
}

TEST_F(MakeMoveTest, Promotions) {
    // quiet promotions of both colours: no capture term is applied
    load("4k3/1P6/8/8/8/8/6p1/4K3 w - - 9 40");
    // A promotion onto an empty square is not a capture.
    EXPECT_FALSE(pos.is_capture(encode_promotion(sq("b7"), sq("b8"), KNIGHT)));
    play("b7b8n");
    EXPECT_EQ(pos.state()->captured_piece, NO_PIECE_TYPE);
    EXPECT_EQ(pos.state()->halfmove_clock, 0);
    EXPECT_EQ(pos.piece_on(sq("b8")), make_piece(WHITE, KNIGHT));
    EXPECT_EQ(pos.piece_count(WHITE, PAWN), 0);
    play("g2g1q");
    EXPECT_EQ(pos.piece_on(sq("g1")), make_piece(BLACK, QUEEN));
    // The queen on g1 checks e1 across the empty f1, so the new record's checkers hold g1 alone.
    EXPECT_EQ(pos.checkers(), square_bit[sq("g1")]);
    // Black's promotion also resets the clock and completes move 40, so the FEN ends in 0 41.
    EXPECT_EQ(pos.to_fen(), "1N2k3/8/8/8/8/8/8/4K1q1 w - - 0 41");
    take_back_all();

    // promotion capturing a rook that holds a castling right
    load("r3k2r/1P6/8/8/8/8/8/4K3 w kq - 0 1");
    Move m = parse_move(pos, "b7a8r");
    EXPECT_TRUE(pos.is_capture(m));
    play("b7a8r");
    EXPECT_EQ(pos.state()->captured_piece, ROOK);
    // Taking the a8 rook removes only Black's queen-side right.
    EXPECT_EQ(pos.state()->castling_rights, BLACK_KINGSIDE);
    EXPECT_EQ(pos.to_fen(), "R3k2r/8/8/8/8/8/8/4K3 b k - 0 1");
    take_back_all();

    // underpromotions of both colours, with and without capture
    load("1n2k3/P7/8/8/8/8/p7/1N2K3 w - - 0 1");
    play("a7b8b a2b1r");
    EXPECT_EQ(pos.to_fen(), "1B2k3/8/8/8/8/8/8/1r2K3 w - - 0 2");
    take_back_all();
}

TEST_F(MakeMoveTest, CapturingACastlingRook) {
    load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    play("a1a8");
    // a1a8 costs White the queen side because the rook left a1, and costs Black the queen side
    // because the a8 rook is taken.
    EXPECT_EQ(pos.state()->castling_rights, WHITE_KINGSIDE | BLACK_KINGSIDE);
    play("h8h1");
    // h8h1 removes the two remaining king-side rights the same way.
    EXPECT_EQ(pos.state()->castling_rights, 0);
    EXPECT_EQ(pos.state()->captured_piece, ROOK);
    take_back_all();
    // 15 is all four right bits together, restored by the takebacks.
    EXPECT_EQ(pos.state()->castling_rights, 15);
}

TEST_F(MakeMoveTest, CapturedPieceComesBackLast) {
    load("4k3/8/8/8/8/n1n1n3/1P6/4K3 w - - 0 1");
    // FEN order puts the knights into the list as a3, c3, e3.
    ASSERT_EQ(pos.piece_squares[BLACK][KNIGHT].squares[0], sq("a3"));
    play("b2a3");
    // the last knight filled the taken one's slot
    EXPECT_EQ(pos.piece_squares[BLACK][KNIGHT].squares[0], sq("e3"));
    take_back_all();
    const SquareList& knights = pos.piece_squares[BLACK][KNIGHT];
    ASSERT_EQ(knights.count, 3);
    // Unmake appends the returned knight at the end rather than restoring its old slot: [a3, c3,
    // e3] became [e3, c3] and comes back as [e3, c3, a3].
    EXPECT_EQ(knights.squares[0], sq("e3"));
    EXPECT_EQ(knights.squares[1], sq("c3"));
    EXPECT_EQ(knights.squares[2], sq("a3"));
}

TEST_F(MakeMoveTest, ClocksAndCounters) {
    load("4k3/8/8/8/8/8/4P3/4K1N1 w - - 10 5");
    play("g1f3");
    // A knight move raises the clock from 10 to 11.
    EXPECT_EQ(pos.state()->halfmove_clock, 11);
    EXPECT_EQ(pos.state()->plies_since_null, 1);
    // game_ply starts at 8 for White to move at full move 5, that is 2 * (5 - 1), and the move
    // adds one.
    EXPECT_EQ(pos.game_ply, 9);
    EXPECT_EQ(pos.node_count, 1u);
    play("e8d8 e2e3");
    // e2e3 is a pawn move, so the clock resets.
    EXPECT_EQ(pos.state()->halfmove_clock, 0);
    EXPECT_EQ(pos.state()->plies_since_null, 3);
    take_back_all();
    EXPECT_EQ(pos.game_ply, 8);
    EXPECT_EQ(pos.node_count, 3u);  // never taken back
}

TEST_F(MakeMoveTest, NullMove) {
    load("4k3/8/8/8/3p4/8/4P3/4K3 w - - 4 7");
    play("e2e4");
    ASSERT_EQ(pos.state()->en_passant_square, sq("e3"));
    // This is the position after e2e4 with Black to move; the null move must return exactly here.
    Snapshot before(pos);
    uint64_t nodes = pos.node_count;
    PositionState null_state;
    pos.make_null_move(null_state);
    EXPECT_EQ(pos.side_to_move, WHITE);
    // The null move drops e3, so d4 can no longer take en passant.
    EXPECT_EQ(pos.state()->en_passant_square, NO_SQUARE);
    // The clock goes from 0 after the pawn move to 1.
    EXPECT_EQ(pos.state()->halfmove_clock, 1);
    EXPECT_EQ(pos.state()->plies_since_null, 0);
    // The null record links back to the record that was current before it.
    EXPECT_EQ(pos.state()->previous_state, before.current);
    // Neither game_ply nor node_count changes for a null move.
    EXPECT_EQ(pos.game_ply, before.ply);
    EXPECT_EQ(pos.node_count, nodes);
    expect_consistent(pos, "after the null move");

    // a move after the null move counts from it
    play("e1d1");
    EXPECT_EQ(pos.state()->plies_since_null, 1);
    // This move is taken back by hand because take_back_all would also unmake the null move with
    // unmake_move; both stacks are popped to stay in step.
    pos.unmake_move();
    snapshots.pop_back();
    states.pop_back();

    // unmake_null_move must restore the exact snapshot, current record pointer included, before
    // take_back_all undoes e2e4.
    pos.unmake_null_move();
    expect_same(Snapshot(pos), before);
    take_back_all();
}

// A small pseudo-legal generator of the test's own; moves that leave the
// king attacked are filtered by making them.
std::vector<Move> pseudo_legal_moves(const Position& pos) {
    std::vector<Move> moves;
    const Color us = pos.side_to_move, them = us ^ 1;
    const Bitboard own = pos.colour_pieces(us), occupied = pos.all_pieces();
    // Pawn pushes move eight squares up for White and down for Black.
    const int up = us == WHITE ? 8 : -8;
    Bitboard b = own;
    while (b) {
        Square from = pop_lsb(b);
        Piece pc = pos.piece_on(from);
        if (type_of(pc) != PAWN) {
            // Every non-pawn piece, the king included, may go to any attacked square not holding a
            // piece of its own colour.
            Bitboard targets = attacks_of_piece(pc, from, occupied) & ~own;
            while (targets)
                moves.push_back(encode_move(from, pop_lsb(targets)));
            continue;
        }
        // A move onto the last relative rank becomes four promotions, in the order queen, knight,
        // rook, bishop.
        auto add = [&](Square to) {
            if (relative_rank(us, rank_of(to)) == 7)
                for (PieceType p : {QUEEN, KNIGHT, ROOK, BISHOP})
                    moves.push_back(encode_promotion(from, to, p));
            else
                moves.push_back(encode_move(from, to));
        };
        Square one = Square(from + up);
        if (pos.is_empty(one)) {
            add(one);
            // The double step needs both squares empty, starts from relative rank 1 and so never
            // promotes.
            if (relative_rank(us, rank_of(from)) == 1 && pos.is_empty(Square(one + up)))
                moves.push_back(encode_move(from, Square(one + up)));
        }
        Bitboard captures = pawn_attack_table[us][from] & pos.colour_pieces(them);
        while (captures)
            add(pop_lsb(captures));
        Square ep = pos.state()->en_passant_square;
        // Any pawn attacking the recorded square is offered the en-passant capture.
        if (ep != NO_SQUARE && (pawn_attack_table[us][from] & square_bit[ep]))
            moves.push_back(encode_en_passant(from, ep));
    }
    // No castling is generated while in check.
    if (!pos.checkers())
        for (int i = 2 * us; i < 2 * us + 2; ++i) {
            CastlingRights bit = CastlingRights(1 << i);
            // A right is tried only while it is still held and nothing stands on its
            // castling_path.
            if (!(pos.state()->castling_rights & bit) || (pos.castling_path[bit] & occupied))
                continue;
            Square king = pos.king_square(us), rook = pos.castling_rook_square[bit];
            // relative_square maps square 6 or 2 onto the mover's back rank, depending on whether
            // the rook lies above or below the king.
            Square king_to = relative_square(us, rook > king ? 6 : 2);
            bool safe = true;
            // Every square from the king to its destination, both ends included, must be free of
            // enemy attackers.
            for (int s = std::min(king, king_to); s <= std::max(king, king_to); ++s)
                safe &= !pos.attackers_by_colour(Square(s), them);
            if (safe)
                moves.push_back(encode_castling(king, rook));
        }
    return moves;
}

// These are counts of chosen special moves, checked at the end so the random games must have
// reached each case.
struct Coverage {
    int castlings = 0, en_passants = 0, promotions = 0, capture_promotions = 0, rights_lost_to_capture = 0;
    int moves = 0;
};

bool is_special(const Position& pos, Move m) {
    // A rook capture counts as special because it may remove a castling right.
    return move_kind(m) != MOVE_NORMAL || (pos.is_capture(m) && type_of(pos.piece_on(move_to(m))) == ROOK);
}

TEST_F(MakeMoveTest, RandomGamesKeepIncrementalStateExact) {
    std::vector<std::pair<std::string, bool>> fens;
    for (const char* name : {"perft.epd", "perft960.epd"}) {
        // Each line with a ';' gives the FEN before it, flagged as Chess960 when it comes from
        // perft960.epd.
        std::ifstream in(std::string(VORLAX_TEST_DATA) + "/" + name);
        std::string line;
        while (std::getline(in, line))
            if (line.find(';') != std::string::npos)
                fens.emplace_back(line.substr(0, line.find(';')), std::string(name) == "perft960.epd");
    }
    // A missing or short file fails here rather than letting the test run with too few positions.
    ASSERT_GT(fens.size(), 100u);

    // Sanitized builds play fewer and shorter games.
    const int games = sanitized() ? 1 : 5;
    const int plies = sanitized() ? 40 : 80;
    // A fixed seed makes every run draw the same games.
    std::mt19937 rng(12345);
    Coverage seen;
    for (const auto& [fen, chess960] : fens)
        for (int game = 0; game < games; ++game) {
            SCOPED_TRACE(fen);
            load(fen, chess960);
            for (int ply = 0; ply < plies; ++ply) {
                // every pseudo-legal move is made and taken back; the legal ones stay candidates
                std::vector<Move> legal;
                Snapshot here(pos);
                for (Move m : pseudo_legal_moves(pos)) {
                    PositionState st;
                    // us is read before the move, so the legality test looks at the mover's own
                    // king.
                    Color us = pos.side_to_move;
                    pos.make_move(m, st, true);
                    if (!pos.attackers_by_colour(pos.king_square(us), us ^ 1))
                        legal.push_back(m);
                    pos.unmake_move();
                }
                // After every candidate has been made and unmade, the position must equal the
                // snapshot taken before.
                expect_same(Snapshot(pos), here);
                // A game ends on mate or stalemate, or at the first failed expectation.
                if (legal.empty() || HasFailure())
                    break;
                // special moves are picked more often than their share
                std::vector<Move> special;
                for (Move m : legal)
                    if (is_special(pos, m))
                        special.push_back(m);
                // When special moves exist, a coin flip takes the special pool half the time.
                const std::vector<Move>& pool = !special.empty() && rng() % 2 ? special : legal;
                // The pool is never empty here: legal has moves, and special is chosen only when
                // it has some.
                Move m = pool[rng() % pool.size()];

                bool captures = pos.is_capture(m);
                seen.castlings += move_kind(m) == MOVE_CASTLING;
                seen.en_passants += move_kind(m) == MOVE_EN_PASSANT;
                seen.promotions += move_kind(m) == MOVE_PROMOTION;
                seen.capture_promotions += move_kind(m) == MOVE_PROMOTION && captures;
                seen.rights_lost_to_capture +=
                    captures && (pos.castling_mask[move_to(m)] & pos.state()->castling_rights);
                ++seen.moves;

                snapshots.emplace_back(pos);
                states.emplace_back();
                pos.make_move(m, states.back(), true);
                expect_consistent(pos, "game move " + std::to_string(ply));
                // A game also stops once more than 90 plies pass without a capture or pawn move.
                if (pos.state()->halfmove_clock > 90)
                    break;
            }
            // Every game is taken back in full, checking each earlier position on the way.
            take_back_all();
            // The first failing game ends the test.
            if (HasFailure())
                return;
        }
    // These floors apply to the totals over all games together.
    EXPECT_GT(seen.castlings, 20);
    EXPECT_GT(seen.en_passants, 5);
    EXPECT_GT(seen.promotions, 20);
    EXPECT_GT(seen.capture_promotions, 5);
    EXPECT_GT(seen.rights_lost_to_capture, 3);
}

}  // namespace
