// Text forms of moves and scores.
#include "board/notation.h"

#include "board/movegen.h"
#include "base/settings.h"

std::string move_to_uci(Move m, bool chess960) {
    if (m == NO_MOVE)
        return "(none)";
    if (m == NULL_MOVE)
        return "(null)";
    Square from = move_from(m);
    Square to = move_to(m);
    // standard chess shows castling as the king's two-square move
    if (move_kind(m) == MOVE_CASTLING && !chess960)
        to = make_square(from < to ? 6 : 2, rank_of(from));
    // Castling is stored as king takes rook, so standard chess swaps in the king's g- or c-file
    // target on its rank: king e1 with rook h1 prints e1g1. The promotion letter comes eight
    // entries into piece_letters.
    std::string text = square_text(from) + square_text(to);
    if (move_kind(m) == MOVE_PROMOTION)
        text += piece_letters[8 + promotion_type(m)];
    return text;
}

std::string score_to_uci(Value v) {
    if (v > MATE_TEXT_BOUND || v < -MATE_TEXT_BOUND) {
        // A positive mate score counts back from INFINITE_VALUE and a negative one from
        // -MATE_VALUE; the distance is halved with truncation, so INFINITE_VALUE - 3 prints mate
        // 1.
        int moves = v > 0 ? (INFINITE_VALUE - v) / 2 : (-MATE_VALUE - v) / 2;
        return "mate " + std::to_string(moves);
    }
    // Division truncates toward zero, so a value of PAWN_UNIT prints cp 100.
    return "cp " + std::to_string(v * 100 / PAWN_UNIT);
}

std::string pv_to_uci(std::span<const Move> moves) {
    // Uses the global uci_chess960 setting, not a position's flag; the leading blank lets the text
    // follow a keyword directly.
    std::string text;
    for (Move m : moves) {
        text += ' ';
        text += move_to_uci(m, uci_chess960);
    }
    return text;
}

std::string move_to_san(Move m, Position& pos) {
    if (m == NO_MOVE)
        return "(none)";
    if (m == NULL_MOVE)
        return "(null)";
    Color us = pos.side_to_move;
    Square from = move_from(m);
    Square to = move_to(m);
    std::string text;

    if (move_kind(m) == MOVE_CASTLING) {
        text = from < to ? "O-O" : "O-O-O";
    } else {
        PieceType pt = type_of(pos.piece_on(from));
        if (pt != PAWN)
            text += piece_letters[pt];

        // Disambiguation among the twins that can legally reach the square
        if (pt != PAWN && pt != KING) {
            Bitboard occupied = pos.all_pieces();
            // Attacks are symmetric, so the piece's pattern cast back from the destination finds
            // every own piece of that kind that could also land there; any other kind is treated
            // as a queen.
            Bitboard reach = pt == KNIGHT   ? empty_board_attacks[KNIGHT][to]
                             : pt == BISHOP ? bishop_attacks(to, occupied)
                             : pt == ROOK   ? rook_attacks(to, occupied)
                                            : queen_attacks(to, occupied);
            Bitboard others = reach & pos.pieces(us, pt) & ~square_bit[from];
            // A twin pinned off its line is dropped below, since SAN tells apart only legal moves.
            Bitboard pinned = pos.line_blockers(us, us);
            Bitboard candidates = others;
            while (candidates) {
                Square o = pop_lsb(candidates);
                if (!pos.is_legal(encode_move(o, to), pinned))
                    others &= ~square_bit[o];
            }
            if (others) {
                // File first, then rank, then both: knights on b1 and f1 reaching d2 give Nbd2;
                // knights on a1 and a5 reaching b3 give N1b3.
                if (!(others & file_mask[file_of(from)]))
                    text += char('a' + file_of(from));
                else if (!(others & rank_mask[rank_of(from)]))
                    text += char('1' + rank_of(from));
                else
                    text += square_text(from);
            }
        }

        // Castling is left out because its destination, in the king-takes-rook encoding, holds an
        // own rook.
        bool capture = ((move_kind(m) == MOVE_NORMAL || move_kind(m) == MOVE_PROMOTION) &&
                        !pos.is_empty(to)) ||
                       pos.is_en_passant_capture(m);
        if (capture) {
            if (pt == PAWN)
                text += char('a' + file_of(from));
            text += 'x';
        }
        text += square_text(to);
        if (move_kind(m) == MOVE_PROMOTION && pt == PAWN) {
            text += '=';
            text += piece_letters[promotion_type(m)];
        }
    }

    // Check and mate marks
    CheckContext ci;
    pos.build_check_context(ci);
    if (pos.gives_check(m, ci)) {
        // No legal reply after the move means mate and '#', else '+'; unmake_move restores the
        // position.
        PositionState st;
        pos.make_move(m, st, true);
        text += LegalMoveList(pos).size() == 0 ? '#' : '+';
        pos.unmake_move();
    }
    return text;
}

Move san_to_move(const std::string& text, Position& pos) {
    // Builds the SAN of every legal move and compares whole strings, so check marks and
    // disambiguation must match exactly.
    LegalMoveList moves(pos);
    for (const ScoredMove* e = moves.begin(); e != moves.finish(); ++e)
        if (move_to_san(e->move, pos) == text)
            return e->move;
    return NO_MOVE;
}

Move uci_to_move(const std::string& text, Position& pos) {
    std::string wanted = text;
    // an upper-case promotion letter is accepted
    if (wanted.size() == 5 && wanted[4] >= 'A' && wanted[4] <= 'Z')
        wanted[4] = char(wanted[4] - 'A' + 'a');
    // Only a five-character text is case-folded, and the comparison uses the position's own
    // chess960 flag.
    LegalMoveList moves(pos);
    for (const ScoredMove* e = moves.begin(); e != moves.finish(); ++e)
        if (move_to_uci(e->move, pos.chess960) == wanted)
            return e->move;
    return NO_MOVE;
}

void Position::play_uci_move(const std::string& text, PositionState& st) {
    Move m = uci_to_move(text, *this);
    // An unrecognised or illegal text leaves the position and st untouched.
    if (m == NO_MOVE)
        return;
    make_move(m, st);
}
