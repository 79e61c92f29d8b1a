// Questions the generators and the searches ask of a position: pins and
// discovery candidates, whether a foreign move fits the board, legality,
// checks, the exchange value on one square and a few piece counts.
#include <algorithm>

#include "board/position.h"

namespace {

inline int pawn_push(Color c) { return c == WHITE ? 8 : -8; }

}  // namespace

void Position::build_check_context(CheckContext& ci) const {
    Color us = side_to_move;
    Color them = us ^ 1;
    Square ksq = king_square(them);
    Bitboard occupied = all_pieces();
    ci.enemy_king_square = ksq;
    ci.check_squares[PAWN] = pawn_attack_table[them][ksq];
    ci.check_squares[KNIGHT] = empty_board_attacks[KNIGHT][ksq];
    ci.check_squares[BISHOP] = bishop_attacks(ksq, occupied);
    ci.check_squares[ROOK] = rook_attacks(ksq, occupied);
    ci.check_squares[QUEEN] = ci.check_squares[BISHOP] | ci.check_squares[ROOK];
    ci.check_squares[KING] = 0;
    ci.own_pinned = line_blockers(us, us);
    ci.discovery_candidates = line_blockers(us, them);
}

bool Position::is_pseudo_legal(Move m) const {
    // no side to move: no piece has colour 2, so the test below says no
    Color us = side_to_move;
    Color them = us ^ 1;
    Square from = move_from(m);
    Square to = move_to(m);
    Piece pc = board[from];
    if (pc == PIECE_EMPTY || color_of(pc) != us)
        return false;
    int kind = move_kind(m);
    // only a promotion carries a piece in bits 12-13: any other kind with
    // them set is a different value from the one the generators write
    if (kind != MOVE_PROMOTION && (m & 0x3000))
        return false;
    PieceType pt = type_of(pc);
    Bitboard occupied = all_pieces();
    Bitboard checking = checkers();
    Square ksq = king_square(us);
    Bitboard to_bit = square_bit[to];
    Square captured_square = to;  // where the piece taken by the move stands

    if (kind == MOVE_CASTLING) {
        if (pt != KING || relative_rank(us, rank_of(from)) != 0 || rank_of(to) != rank_of(from))
            return false;
        if (!(pieces(us, ROOK) & to_bit) || checking)
            return false;
        bool king_side = to > from;
        CastlingRights right = CastlingRights((us == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE)
                                              << (king_side ? 0 : 1));
        if (!(current_state->castling_rights & right) || castling_rook_square[right] != to)
            return false;
        if (castling_path[right] & occupied)
            return false;
        Square king_to = relative_square(us, king_side ? 6 : 2);
        int step = from < king_to ? -1 : 1;
        for (int s = king_to; s != from; s += step)
            if (attackers_by_colour(Square(s), them))
                return false;
        if (chess960 &&
            (rook_attacks(king_to, occupied ^ to_bit) & pieces(them, ROOK, QUEEN)))
            return false;
        return true;
    }

    if (kind == MOVE_EN_PASSANT) {
        if (pt != PAWN || to != current_state->en_passant_square)
            return false;
        if (relative_rank(us, rank_of(from)) != 4 || relative_rank(us, rank_of(to)) != 5)
            return false;
        // the pawn must really attack the square, or a corrupt move would
        // capture across the board
        if (!(pawn_attack_table[us][from] & to_bit) || !is_empty(to))
            return false;
        captured_square = Square(to - pawn_push(us));
        if (board[captured_square] != make_piece(them, PAWN))
            return false;
    } else if (kind == MOVE_PROMOTION) {
        if (pt != PAWN || relative_rank(us, rank_of(from)) != 6 ||
            relative_rank(us, rank_of(to)) != 7)
            return false;
        if ((colour_pieces(us) | type_pieces(KING)) & to_bit)
            return false;
        bool capture = (pawn_attack_table[us][from] & to_bit) && (colour_pieces(them) & to_bit);
        bool push = to == from + pawn_push(us) && is_empty(to);
        if (!capture && !push)
            return false;
    } else {
        if ((colour_pieces(us) | type_pieces(KING)) & to_bit)
            return false;
        if (pt == PAWN) {
            int from_rank = relative_rank(us, rank_of(from));
            int to_rank = relative_rank(us, rank_of(to));
            if (from_rank == 0 || from_rank == 7 || to_rank == 0 || to_rank == 1)
                return false;
            if (from_rank == 6 || to_rank == 7)
                return false;
            int forward = pawn_push(us);
            bool capture = (pawn_attack_table[us][from] & to_bit) && (colour_pieces(them) & to_bit);
            bool push = to == from + forward && is_empty(to);
            bool double_push = from_rank == 1 && to_rank == 3 && to == from + 2 * forward &&
                               is_empty(to) && is_empty(Square(from + forward));
            if (!capture && !push && !double_push)
                return false;
        } else {
            if (!(attacks_of_piece(pc, from, occupied) & to_bit))
                return false;
            if (!checking)
                return true;
            if (pt == KING)
                return !is_attacked_occupied(to, them, occupied ^ square_bit[from]);
        }
    }

    // Check test
    if (!checking)
        return true;
    if (more_than_one(checking))
        return false;
    Square checker = lsb(checking);
    return captured_square == checker || (squares_between[ksq][checker] & to_bit);
}

bool Position::is_legal_king_or_special(Move m) const {
    Color us = side_to_move;
    Color them = us ^ 1;
    Square from = move_from(m);
    Square to = move_to(m);
    Square ksq = king_square(us);
    int kind = move_kind(m);

    if (kind == MOVE_CASTLING)
        return board[from] == make_piece(us, KING) && board[to] == make_piece(us, ROOK);

    if (kind == MOVE_EN_PASSANT) {
        Square captured = Square(us == WHITE ? to - 8 : to + 8);
        Bitboard occupied =
            (all_pieces() ^ square_bit[from] ^ square_bit[captured]) | square_bit[to];
        return !(bishop_attacks(ksq, occupied) & pieces(them, BISHOP, QUEEN)) &&
               !(rook_attacks(ksq, occupied) & pieces(them, ROOK, QUEEN));
    }

    // a king move, as is_legal sends nothing else
    return !is_attacked_occupied(to, them, all_pieces() ^ square_bit[from]);
}

bool Position::gives_check(Move m, const CheckContext& ci) const {
    Square from = move_from(m);
    Square to = move_to(m);
    Color us = side_to_move;
    Square eksq = ci.enemy_king_square;
    Bitboard eking = square_bit[eksq];

    // Direct check
    if (ci.check_squares[type_of(board[from])] & square_bit[to])
        return true;

    // Discovered check
    if ((ci.discovery_candidates & square_bit[from]) && !(full_line[from][to] & eking))
        return true;

    // By kind
    switch (move_kind(m)) {
    case MOVE_NORMAL:
        return false;
    case MOVE_PROMOTION: {
        Bitboard occupied = (all_pieces() ^ square_bit[from]) | square_bit[to];
        return attacks_of_piece(make_piece(us, promotion_type(m)), to, occupied) & eking;
    }
    case MOVE_EN_PASSANT: {
        Square captured = make_square(file_of(to), rank_of(from));
        Bitboard occupied =
            (all_pieces() ^ square_bit[from] ^ square_bit[captured]) | square_bit[to];
        return (bishop_attacks(eksq, occupied) & pieces(us, BISHOP, QUEEN)) ||
               (rook_attacks(eksq, occupied) & pieces(us, ROOK, QUEEN));
    }
    default: {
        bool king_side = to > from;
        Square king_to = relative_square(us, king_side ? 6 : 2);
        Square rook_to = relative_square(us, king_side ? 5 : 3);
        if (!(empty_board_attacks[ROOK][rook_to] & eking))
            return false;
        Bitboard occupied = (all_pieces() ^ square_bit[from] ^ square_bit[to]) |
                            square_bit[king_to] | square_bit[rook_to];
        return rook_attacks(rook_to, occupied) & eking;
    }
    }
}

Value Position::static_exchange(Move m) const {
    if (move_kind(m) == MOVE_CASTLING)
        return 0;
    Square from = move_from(m);
    Square to = move_to(m);
    Color side = color_of(board[from]);
    PieceType current = type_of(board[from]);
    Bitboard occupancy = all_pieces() ^ square_bit[from];

    // one entry per capture on the square, and no more captures than squares
    Value gain[64];
    if (move_kind(m) == MOVE_EN_PASSANT) {
        occupancy ^= square_bit[make_square(file_of(to), rank_of(from))];
        gain[0] = piece_values[MG][PAWN];
    } else {
        gain[0] = piece_values[MG][type_of(board[to])];
    }

    // Often the other side has nothing that could reach the square even on
    // an empty board, and no line need be looked up
    side ^= 1;
    const Bitboard diagonal = type_pieces(BISHOP, QUEEN);
    const Bitboard straight = type_pieces(ROOK, QUEEN);
    Bitboard steppers = (pawn_attack_table[side ^ 1][to] & type_bb[PAWN]) |
                        (empty_board_attacks[KNIGHT][to] & type_bb[KNIGHT]) |
                        (empty_board_attacks[KING][to] & type_bb[KING]);
    Bitboard reach = steppers | (empty_board_attacks[BISHOP][to] & diagonal) |
                     (empty_board_attacks[ROOK][to] & straight);
    if (!(reach & colour_bb[side]))
        return gain[0];

    Bitboard attackers = attackers_occupied(to, occupancy) & occupancy;
    Bitboard side_attackers = attackers & colour_bb[side];
    if (!side_attackers)
        return gain[0];

    // Sliders behind a piece that leaves: the attacker set stays exact for
    // the occupancy, so only a slider on the line through the square and
    // that piece, not attacking yet, can appear; without one no line is
    // looked up again.
    const Bitboard* line = full_line[to];
    int d = 0;
    while (true) {
        ++d;
        gain[d] = piece_values[MG][current] - gain[d - 1];

        // The least valuable attacker leaves; a king is not taken off
        PieceType next = PAWN;
        while (next != KING && !(side_attackers & type_bb[next]))
            ++next;
        if (next != KING) {
            Square s = lsb(side_attackers & type_bb[next]);
            occupancy ^= square_bit[s];
            Bitboard blocked = line[s] & occupancy & ~attackers;
            if ((next == PAWN || next == BISHOP || next == QUEEN) && (blocked & diagonal))
                attackers |= bishop_attacks(to, occupancy) & diagonal;
            if ((next == ROOK || next == QUEEN) && (blocked & straight))
                attackers |= rook_attacks(to, occupancy) & straight;
            attackers &= occupancy;
        }

        side ^= 1;
        side_attackers = attackers & colour_bb[side];
        if (!side_attackers)
            break;
        if (next == KING) {
            // a king may not capture into an attacked square
            --d;
            break;
        }
        current = next;
    }

    for (int i = d; i > 0; --i)
        gain[i - 1] = std::min(gain[i - 1], -gain[i]);
    return gain[0];
}

int Position::count_all_pieces() const {
    int n = 0;
    for (Color c = WHITE; c <= BLACK; ++c)
        for (PieceType pt = PAWN; pt <= KING; ++pt)
            n += piece_squares[c][pt].count;
    return n;
}
