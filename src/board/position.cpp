// Emptying a position and placing pieces, the castling geometry, copying,
// keys and sums from scratch, and the attack queries the board needs.
#include "board/position.h"

#include <algorithm>
#include <cstring>

#include "board/bitboard.h"

void Position::reset_to_empty() {
    std::fill(std::begin(board), std::end(board), PIECE_EMPTY);
    std::fill(std::begin(colour_bb), std::end(colour_bb), Bitboard(0));
    std::fill(std::begin(type_bb), std::end(type_bb), Bitboard(0));
    for (auto& lists : piece_squares)
        for (SquareList& list : lists)
            list = SquareList{};
    std::fill(std::begin(piece_slot), std::end(piece_slot), uint8_t(0));
    // After the zero fill, the en passant square and captured piece get their sentinels
    // explicitly, and current_state points at start_state so the record chain begins inside the
    // object; NO_COLOR keeps has_side_to_move false until a position is loaded.
    start_state = PositionState{};
    start_state.en_passant_square = NO_SQUARE;
    start_state.captured_piece = NO_PIECE_TYPE;
    current_state = &start_state;
    std::fill(std::begin(castling_mask), std::end(castling_mask), uint8_t(0));
    std::fill(std::begin(castling_rook_square), std::end(castling_rook_square), NO_SQUARE);
    std::fill(std::begin(castling_path), std::end(castling_path), Bitboard(0));
    std::fill(std::begin(castling_king_path), std::end(castling_king_path), Bitboard(0));
    side_to_move = NO_COLOR;
    game_ply = 0;
    node_count = 0;
    chess960 = false;
    owner_thread = nullptr;
}

namespace {
// every square from a to b, both included
Bitboard square_range(int a, int b) {
    // Inclusive in either order: square_range(6, 4) holds squares 4, 5 and 6.
    Bitboard range = 0;
    for (int s = std::min(a, b); s <= std::max(a, b); ++s)
        range |= square_bit[s];
    return range;
}
}  // namespace

void Position::add_castling_right(Color c, Square rook_square) {
    // The king must already be placed, as its square is read here. Queen side means the rook's
    // file is below the king's, which also fits chess960 starts. The right is bit 2*c, plus one
    // for queen side.
    Square king = king_square(c);
    bool queen_side = file_of(rook_square) < file_of(king);
    CastlingRights bit = CastlingRights(1 << (2 * c + (queen_side ? 1 : 0)));
    Square king_to = relative_square(c, queen_side ? 2 : 6);  // c1 or g1
    Square rook_to = relative_square(c, queen_side ? 3 : 5);  // d1 or f1

    current_state->castling_rights |= bit;
    castling_mask[king] |= bit;
    castling_mask[rook_square] |= bit;
    castling_rook_square[bit] = rook_square;

    // Both paths exclude the king's and rook's own squares. White queen side with king e1 and rook
    // a1: king path c1,d1; rook path b1,c1,d1; castling_path b1,c1,d1.
    Bitboard own = square_bit[king] | square_bit[rook_square];
    Bitboard king_path = square_range(king, king_to) & ~own;
    castling_path[bit] = (square_range(rook_square, rook_to) & ~own) | king_path;
    castling_king_path[bit] = king_path;
}

void Position::copy_position(const Position& source) {
    if (this != &source) {
        std::memcpy(board, source.board, sizeof board);
        std::memcpy(castling_mask, source.castling_mask, sizeof castling_mask);
        std::memcpy(colour_bb, source.colour_bb, sizeof colour_bb);
        std::memcpy(type_bb, source.type_bb, sizeof type_bb);
        std::memcpy(piece_squares, source.piece_squares, sizeof piece_squares);
        std::memcpy(piece_slot, source.piece_slot, sizeof piece_slot);
        std::memcpy(castling_rook_square, source.castling_rook_square, sizeof castling_rook_square);
        std::memcpy(castling_path, source.castling_path, sizeof castling_path);
        std::memcpy(castling_king_path, source.castling_king_path, sizeof castling_king_path);
        side_to_move = source.side_to_move;
        game_ply = source.game_ply;
        chess960 = source.chess960;
        owner_thread = source.owner_thread;
    }
    // Reset even on a self-copy, and never taken from the source.
    node_count = 0;
    // Onto itself with moves made, the current record's chain runs back
    // into start_state: overwriting it would close the chain into a loop,
    // so the chain is left as it is.
    if (this == &source && current_state != &start_state)
        return;
    // the copied record keeps its link, so the copy sees the source's history
    start_state = *source.current_state;
    current_state = &start_state;
}

Key Position::compute_material_key() const {
    // The nth piece of a kind adds the key at index n in place of a square, so the key depends on
    // counts only: two white knights add indices 0 and 1 wherever they stand.
    Key k = 0;
    for (Color c = WHITE; c <= BLACK; ++c)
        for (PieceType t = PAWN; t <= KING; ++t)
            for (int n = 0; n < piece_count(c, t); ++n)
                k ^= zobrist_piece(c, t, n);
    return k;
}

Key Position::compute_pawn_key() const {
    // Only pawn squares enter, so the key changes only when pawns do.
    Key k = 0;
    for (Color c = WHITE; c <= BLACK; ++c) {
        Bitboard b = pieces(c, PAWN);
        while (b)
            k ^= zobrist_piece(c, PAWN, pop_lsb(b));
    }
    return k;
}

Key Position::compute_position_key() const {
    Key k = 0;
    Bitboard b = all_pieces();
    while (b) {
        Square s = pop_lsb(b);
        k ^= zobrist_piece(color_of(board[s]), type_of(board[s]), s);
    }
    // The en passant file is added whenever a square is recorded, without testing whether a
    // capture is possible; the side key is added for white to move.
    for (int i = 0; i < 4; ++i)
        if (current_state->castling_rights & (1 << i))
            k ^= zobrist_keys[ZOBRIST_CASTLING + i];
    if (current_state->en_passant_square != NO_SQUARE)
        k ^= zobrist_keys[ZOBRIST_EN_PASSANT + file_of(current_state->en_passant_square)];
    if (side_to_move == WHITE)
        k ^= zobrist_keys[ZOBRIST_SIDE];
    return k;
}

Score Position::compute_psq_score() const {
    Score score = 0;
    Bitboard b = all_pieces();
    while (b) {
        Square s = pop_lsb(b);
        score += piece_square_scores[color_of(board[s])][type_of(board[s])][s];
    }
    return score;
}

int32_t Position::compute_non_pawn_material(Color c) const {
    // Loops over the types from KNIGHT to QUEEN with middle-game values, so it relies on that type
    // order.
    int32_t sum = 0;
    for (PieceType t = KNIGHT; t <= QUEEN; ++t)
        sum += piece_count(c, t) * piece_values[MG][t];
    return sum;
}

bool Position::en_passant_capturable(Square e) const {
    Color us = side_to_move;
    Color them = us ^ 1;
    // e is the target square; the pawn to be taken stands one rank behind it from the mover's
    // view: target e6 with white to move puts it on e5.
    Square captured = Square(us == WHITE ? e - 8 : e + 8);
    if (board[captured] != make_piece(them, PAWN))
        return false;

    // The enemy pawn attack from e gives exactly the squares from which an own pawn attacks e.
    // Each capturer is tried on a board with e filled and both pawns lifted; the first that leaves
    // the king clear of slider lines makes the answer true.
    Bitboard candidates = pawn_attack_table[them][e] & pieces(us, PAWN);
    Square king = king_square(us);
    while (candidates) {
        Square f = pop_lsb(candidates);
        Bitboard occupancy = (all_pieces() | square_bit[e]) & ~square_bit[captured] & ~square_bit[f];
        // after a real double step only a slider can be uncovered
        if (!(bishop_attacks(king, occupancy) & pieces(them, BISHOP, QUEEN)) &&
            !(rook_attacks(king, occupancy) & pieces(them, ROOK, QUEEN)))
            return true;
    }
    return false;
}

void init_board_tables() {
    init_bitboards();
    init_psqt();
}
