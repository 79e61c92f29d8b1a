// Making and unmaking moves. Every key, sum and score of the new record is
// updated from the old one by table entries; nothing is recomputed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/position.h"

namespace {

constexpr Square SQ_C1 = 2;
constexpr Square SQ_D1 = 3;
constexpr Square SQ_F1 = 5;
constexpr Square SQ_G1 = 6;

// make_move copies the record up to here from its predecessor
constexpr size_t CARRIED_STATE_BYTES = offsetof(PositionState, position_key);

struct CastlingTargets {
    Square king_to;
    Square rook_to;
};

// castling is the king taking its own rook: the side follows from the files
CastlingTargets castling_targets(Color us, Square king, Square rook) {
    bool king_side = file_of(king) < file_of(rook);
    return {relative_square(us, king_side ? SQ_G1 : SQ_C1),
            relative_square(us, king_side ? SQ_F1 : SQ_D1)};
}

// The move counters stop at their maximum instead of wrapping: a clock past
// every draw limit stays past it, and the repetition window stays open.
constexpr uint8_t counted_up(uint8_t count) { return count == UINT8_MAX ? count : uint8_t(count + 1); }

// Takes the piece of them off square s with all its terms but the position
// key's, and says which it was.
PieceType take_piece(Position& pos, PositionState& st, Color them, Square s) {
    PieceType c = type_of(pos.board[s]);
    pos.remove_piece(s);
    if (c != PAWN)
        st.non_pawn_material[them] -= piece_values[MG][c];
    else
        st.pawn_key ^= zobrist_piece(them, PAWN, s);
    st.material_key ^= zobrist_piece(them, c, pos.piece_count(them, c));
    st.psq_score -= piece_square_scores[them][c][s];
    return c;
}

}  // namespace

void Position::make_move(Move m, PositionState& st, bool gives_check) {
    // New record on the chain
    std::memcpy(&st, current_state, CARRIED_STATE_BYTES);
    Key k = current_state->position_key ^ zobrist_keys[ZOBRIST_SIDE];
    st.previous_state = current_state;
    current_state = &st;

    const Color us = side_to_move;
    const Color them = us ^ 1;
    const Square from = move_from(m);
    Square to = move_to(m);
    const PieceType t = type_of(board[from]);
    PieceType captured = NO_PIECE_TYPE;

    // The pieces, by kind
    switch (move_kind(m)) {
    case MOVE_CASTLING: {
        CastlingTargets target = castling_targets(us, from, to);
        remove_piece(from);
        remove_piece(to);
        board[from] = PIECE_EMPTY;
        board[to] = PIECE_EMPTY;
        place_piece(target.king_to, us, KING);
        place_piece(target.rook_to, us, ROOK);
        k ^= zobrist_piece(us, KING, from) ^ zobrist_piece(us, KING, target.king_to) ^
             zobrist_piece(us, ROOK, to) ^ zobrist_piece(us, ROOK, target.rook_to);
        st.psq_score += piece_square_scores[us][KING][target.king_to] -
                        piece_square_scores[us][KING][from] +
                        piece_square_scores[us][ROOK][target.rook_to] -
                        piece_square_scores[us][ROOK][to];
        st.halfmove_clock = counted_up(st.halfmove_clock);
        to = target.king_to;  // the castling rights below see the king's arrival
        break;
    }
    case MOVE_EN_PASSANT: {
        Square cs = Square(us == WHITE ? to - 8 : to + 8);
        captured = take_piece(*this, st, them, cs);
        k ^= zobrist_piece(them, captured, cs);
        board[cs] = PIECE_EMPTY;
        st.halfmove_clock = 0;
        relocate_piece(from, to);
        Key step = zobrist_piece(us, PAWN, from) ^ zobrist_piece(us, PAWN, to);
        k ^= step;
        st.pawn_key ^= step;
        st.psq_score += piece_square_scores[us][PAWN][to] - piece_square_scores[us][PAWN][from];
        break;
    }
    case MOVE_PROMOTION: {
        // a promotion onto an empty square touches no capture term
        if (board[to] != PIECE_EMPTY) {
            captured = take_piece(*this, st, them, to);
            k ^= zobrist_piece(them, captured, to);
        }
        st.halfmove_clock = 0;
        PieceType p = promotion_type(m);
        remove_piece(from);
        board[from] = PIECE_EMPTY;
        place_piece(to, us, p);
        st.material_key ^= zobrist_piece(us, PAWN, piece_count(us, PAWN)) ^
                           zobrist_piece(us, p, piece_count(us, p) - 1);
        st.pawn_key ^= zobrist_piece(us, PAWN, from);
        k ^= zobrist_piece(us, PAWN, from) ^ zobrist_piece(us, p, to);
        st.psq_score += piece_square_scores[us][p][to] - piece_square_scores[us][PAWN][from];
        st.non_pawn_material[us] += piece_values[MG][p];
        break;
    }
    default: {
        if (board[to] == PIECE_EMPTY) {
            st.halfmove_clock = t == PAWN ? 0 : counted_up(st.halfmove_clock);
        } else {
            captured = take_piece(*this, st, them, to);
            k ^= zobrist_piece(them, captured, to);
            st.halfmove_clock = 0;
        }
        relocate_piece(from, to);
        Key step = zobrist_piece(us, t, from) ^ zobrist_piece(us, t, to);
        if (t == PAWN)
            st.pawn_key ^= step;
        k ^= step;
        st.psq_score += piece_square_scores[us][t][to] - piece_square_scores[us][t][from];
        break;
    }
    }

    // Castling rights lost by leaving or reaching a king or rook square
    if (st.castling_rights) {
        CastlingRights lost = (castling_mask[from] | castling_mask[to]) & st.castling_rights;
        st.castling_rights &= CastlingRights(~lost);
        for (int i = 0; i < 4; ++i)
            if (lost & (1 << i))
                k ^= zobrist_keys[ZOBRIST_CASTLING + i];
    }

    // Checkers, looked for only when the caller knows there are some
    st.checkers = gives_check ? attackers_by_colour_occupied(king_square(them), us, all_pieces()) : 0;

    // The other side to move
    side_to_move = them;

    // En passant, recorded only when a capture is legal
    if (st.en_passant_square != NO_SQUARE) {
        k ^= zobrist_keys[ZOBRIST_EN_PASSANT + file_of(st.en_passant_square)];
        st.en_passant_square = NO_SQUARE;
    }
    if (t == PAWN && (from ^ to) == 16) {
        Square e = Square((from + to) / 2);
        if (en_passant_capturable(e)) {
            st.en_passant_square = e;
            k ^= zobrist_keys[ZOBRIST_EN_PASSANT + file_of(e)];
        }
    }

    // The record's last fields and the counters
    st.position_key = k;
    st.plies_since_null = counted_up(st.plies_since_null);
    st.last_move = m;
    st.captured_piece = captured;
    game_ply += 1;
    node_count.increment();
}

void Position::unmake_move() {
    const Move m = current_state->last_move;
    side_to_move ^= 1;
    const Color us = side_to_move;
    const Color them = us ^ 1;
    const Square from = move_from(m);
    const Square to = move_to(m);
    Square capture_square = to;

    switch (move_kind(m)) {
    case MOVE_CASTLING: {
        CastlingTargets target = castling_targets(us, from, to);
        remove_piece(target.king_to);
        remove_piece(target.rook_to);
        board[target.king_to] = PIECE_EMPTY;
        board[target.rook_to] = PIECE_EMPTY;
        place_piece(from, us, KING);
        place_piece(to, us, ROOK);
        break;
    }
    case MOVE_EN_PASSANT:
        relocate_piece(to, from);
        capture_square = Square(us == WHITE ? to - 8 : to + 8);
        break;
    case MOVE_PROMOTION:
        remove_piece(to);
        board[to] = PIECE_EMPTY;
        place_piece(from, us, PAWN);
        break;
    default:
        relocate_piece(to, from);
        break;
    }

    if (current_state->captured_piece != NO_PIECE_TYPE)
        place_piece(capture_square, them, current_state->captured_piece);

    game_ply -= 1;
    current_state = current_state->previous_state;
}

void Position::make_null_move(PositionState& st) {
    st = *current_state;
    st.previous_state = current_state;
    current_state = &st;
    if (st.en_passant_square != NO_SQUARE) {
        st.position_key ^= zobrist_keys[ZOBRIST_EN_PASSANT + file_of(st.en_passant_square)];
        st.en_passant_square = NO_SQUARE;
    }
    st.halfmove_clock = counted_up(st.halfmove_clock);
    st.position_key ^= zobrist_keys[ZOBRIST_SIDE];
    st.plies_since_null = 0;
    side_to_move ^= 1;
}

void Position::unmake_null_move() {
    side_to_move ^= 1;
    current_state = current_state->previous_state;
}

bool Position::is_en_passant_capture(Move m) const {
    return move_kind(m) == MOVE_EN_PASSANT && board[move_from(m)] == make_piece(side_to_move, PAWN) &&
           is_empty(move_to(m)) && move_to(m) == current_state->en_passant_square;
}

void Position::make_move(Move m, PositionState& st) {
    CheckContext ci;
    build_check_context(ci);
    make_move(m, st, gives_check(m, ci));
}
