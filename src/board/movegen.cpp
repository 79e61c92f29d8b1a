// Move generation by kind. Each kind and colour is its own specialised
// routine; the order in which moves are written is part of the contract
// (move ordering ties, the "moves" listing and perft output depend on it).
#include "board/movegen.h"

namespace {

// Picks the target set and the promotion share of each generator. Captures and quiets together
// give exactly what non-evasions gives, in a different order. Captures take only queen promotions,
// including promotions by push. Quiets take the three underpromotions, including those that
// capture.
enum GenerationKind {
    GEN_CAPTURES,
    GEN_QUIETS,
    GEN_NON_EVASIONS,
    GEN_EVASIONS,
    GEN_CHECKS,
    GEN_QUIET_CHECKS,
};

// Pawn steps as seen from one colour: forward, and the two capture
// diagonals (step 7 leans toward the a-file for White, step 9 toward the h-file).
template <Color Us>
struct PawnSteps {
    // For White, a pawn on e2 (square 12) pushes to 20 (e3) and captures towards 19 or 21. For
    // Black, every step is the negation of White's.
    static constexpr int FORWARD = Us == WHITE ? 8 : -8;
    static constexpr int STEP_7 = Us == WHITE ? 7 : -7;
    static constexpr int STEP_9 = Us == WHITE ? 9 : -9;
};

// Each diagonal step first clears the file it would wrap from. For example, an a2 pawn (8) shifted
// by 7 would land on h2 (15). The last branch is the -9 step.
template <int Step>
constexpr Bitboard shift(Bitboard b) {
    if constexpr (Step == 8)
        return b << 8;
    else if constexpr (Step == -8)
        return b >> 8;
    else if constexpr (Step == 7)
        return (b & ~FILE_A_MASK) << 7;
    else if constexpr (Step == 9)
        return (b & ~FILE_H_MASK) << 9;
    else if constexpr (Step == -7)
        return (b & ~FILE_H_MASK) >> 7;
    else
        return (b & ~FILE_A_MASK) >> 9;
}

// Relative rank 6 is the seventh rank of Us: rank index 6 for White and rank index 1 for Black.
template <Color Us>
constexpr Bitboard relative_rank_mask(int r) {
    return RANK_1_MASK << (8 * relative_rank(Us, r));
}

// Writes only the move and leaves the score slot untouched. The caller must supply room for every
// move, as the callers do with MOVE_LIST_CAPACITY entries.
inline ScoredMove* emit(ScoredMove* list, Move m) {
    list->move = m;
    return list + 1;
}

// destinations of one pawn step, ascending
inline ScoredMove* emit_pawn_moves(ScoredMove* list, Bitboard targets, int step) {
    while (targets) {
        Square to = pop_lsb(targets);
        list = emit(list, encode_move(to - step, to));
    }
    return list;
}

inline ScoredMove* emit_piece_moves(ScoredMove* list, Square from, Bitboard targets) {
    while (targets) {
        Square to = pop_lsb(targets);
        list = emit(list, encode_move(from, to));
    }
    return list;
}

// Emits all four promotions, queen first; only evasions and checks reach this.
ScoredMove* push_promotions(ScoredMove* list, int to, int step) {
    int from = to - step;
    list = emit(list, encode_promotion(from, to, QUEEN));
    list = emit(list, encode_promotion(from, to, ROOK));
    list = emit(list, encode_promotion(from, to, BISHOP));
    return emit(list, encode_promotion(from, to, KNIGHT));
}

ScoredMove* push_underpromotions(ScoredMove* list, int to, int step) {
    int from = to - step;
    list = emit(list, encode_promotion(from, to, ROOK));
    list = emit(list, encode_promotion(from, to, BISHOP));
    return emit(list, encode_promotion(from, to, KNIGHT));
}

// Knight attacks ignore occupancy, so the empty-board table is exact. The move is kept only if a
// knight on the promotion square would attack the enemy king.
ScoredMove* push_checking_knight_promotion(ScoredMove* list, int to, int step,
                                           Square enemy_king) {
    if (empty_board_attacks[KNIGHT][to] & square_bit[enemy_king])
        list = emit(list, encode_promotion(to - step, to, KNIGHT));
    return list;
}

template <GenerationKind Kind>
ScoredMove* emit_promotions(ScoredMove* list, Bitboard targets, int step) {
    while (targets) {
        Square to = pop_lsb(targets);
        if constexpr (Kind == GEN_CAPTURES)
            list = emit(list, encode_promotion(to - step, to, QUEEN));
        else if constexpr (Kind == GEN_QUIETS)
            list = push_underpromotions(list, to, step);
        else
            list = push_promotions(list, to, step);
    }
    return list;
}

template <PieceType Pt>
inline Bitboard piece_attacks(Square s, Bitboard occupied) {
    if constexpr (Pt == KNIGHT)
        return empty_board_attacks[KNIGHT][s];
    else if constexpr (Pt == BISHOP)
        return bishop_attacks(s, occupied);
    else if constexpr (Pt == ROOK)
        return rook_attacks(s, occupied);
    else
        return queen_attacks(s, occupied);
}

// Knight, bishop, rook or queen moves of one colour into a target set, in
// piece-list order. With a sparse target (captures, evasions) a slider that
// reaches no target even on an empty board is passed over unlooked-up.
template <Color Us, PieceType Pt, bool SparseTarget>
ScoredMove* emit_pieces(ScoredMove* list, const Position& pos, Bitboard target) {
    const SquareList& squares = pos.piece_squares[Us][Pt];
    Bitboard occupied = pos.all_pieces();
    for (int i = 0; i < squares.count; ++i) {
        Square from = squares.squares[i];
        // SparseTarget is a compile-time flag, so non-sparse instantiations drop this test.
        if (SparseTarget && Pt != KNIGHT && !(empty_board_attacks[Pt][from] & target))
            continue;
        list = emit_piece_moves(list, from, piece_attacks<Pt>(from, occupied) & target);
    }
    return list;
}

// The fixed order knight, bishop, rook, queen is part of the output order.
template <Color Us, bool SparseTarget>
ScoredMove* emit_all_pieces(ScoredMove* list, const Position& pos, Bitboard target) {
    list = emit_pieces<Us, KNIGHT, SparseTarget>(list, pos, target);
    list = emit_pieces<Us, BISHOP, SparseTarget>(list, pos, target);
    list = emit_pieces<Us, ROOK, SparseTarget>(list, pos, target);
    return emit_pieces<Us, QUEEN, SparseTarget>(list, pos, target);
}

// Checking piece moves: destinations also within the check squares of the
// type; discovery candidates moved already.
template <Color Us, PieceType Pt>
ScoredMove* emit_checking_pieces(ScoredMove* list, const Position& pos, Bitboard target,
                                 const CheckContext& ci) {
    const SquareList& squares = pos.piece_squares[Us][Pt];
    Bitboard occupied = pos.all_pieces();
    // Only destinations that are both legal targets and squares from which this type would check
    // the enemy king survive.
    Bitboard checks = target & ci.check_squares[Pt];
    for (int i = 0; i < squares.count; ++i) {
        Square from = squares.squares[i];
        if (ci.discovery_candidates & square_bit[from])
            continue;
        // most sliders see no check square even on an empty board
        if (Pt != KNIGHT && !(empty_board_attacks[Pt][from] & checks))
            continue;
        list = emit_piece_moves(list, from, piece_attacks<Pt>(from, occupied) & checks);
    }
    return list;
}

// Only the squares next to the enemy king are removed here. Other attacked squares are left to the
// legality test that generate_legal applies to every king move.
template <Color Us>
ScoredMove* emit_king_moves(ScoredMove* list, const Position& pos, Bitboard target) {
    Square ksq = pos.king_square(Us);
    Bitboard targets = empty_board_attacks[KING][ksq] & target &
                       ~empty_board_attacks[KING][pos.king_square(Us ^ 1)];
    return emit_piece_moves(list, ksq, targets);
}

// Castling with one right, as the non-evasion generator allows it.
template <Color Us>
bool castling_allowed(const Position& pos, CastlingRights right, bool king_side) {
    if (!(pos.current_state->castling_rights & right))
        return false;
    Bitboard occupied = pos.all_pieces();
    if (pos.castling_path[right] & occupied)
        return false;
    Square king_from = pos.king_square(Us);
    Square king_to = relative_square(Us, king_side ? 6 : 2);
    int step = king_from < king_to ? -1 : 1;
    for (int s = king_to; s != king_from; s += step)
        if (pos.attackers_by_colour(Square(s), Us ^ 1))
            return false;
    // the rook's departure could expose the king's destination
    if (pos.chess960 &&
        (rook_attacks(king_to, occupied ^ square_bit[pos.castling_rook_square[right]]) &
         pos.pieces(Us ^ 1, ROOK, QUEEN)))
        return false;
    return true;
}

// ci is read only when OnlyChecks is set, so the non-check caller passes nullptr. Kingside is
// tried before queenside.
template <Color Us, bool OnlyChecks>
ScoredMove* emit_castling(ScoredMove* list, const Position& pos, const CheckContext* ci) {
    constexpr CastlingRights KING_SIDE = Us == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    constexpr CastlingRights QUEEN_SIDE = Us == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
    if (pos.checkers() || !(pos.current_state->castling_rights & (KING_SIDE | QUEEN_SIDE)))
        return list;
    for (CastlingRights right : {KING_SIDE, QUEEN_SIDE}) {
        if (!castling_allowed<Us>(pos, right, right == KING_SIDE))
            continue;
        // Castling is encoded as the king moving onto its own rook's square, the form make_move
        // decodes.
        Move m = encode_castling(pos.king_square(Us), pos.castling_rook_square[right]);
        if (!OnlyChecks || pos.gives_check(m, *ci))
            list = emit(list, m);
    }
    return list;
}

// The body shared by non-evasions, captures and quiets.
template <Color Us, GenerationKind Kind>
ScoredMove* generate_moves(ScoredMove* list, const Position& pos) {
    using P = PawnSteps<Us>;
    constexpr Color Them = Us ^ 1;
    const Bitboard occupied = pos.all_pieces();
    const Bitboard empty = ~occupied;
    const Bitboard enemies = pos.colour_pieces(Them);
    const Bitboard pawns = pos.pieces(Us, PAWN);
    const Bitboard pawns_on_7 = pawns & relative_rank_mask<Us>(6);
    // The emission order follows: pushes, captures toward the STEP_7 side, then the STEP_9 side,
    // en passant, promotions, pieces, king, castling.
    const Bitboard pawns_not_7 = pawns & ~pawns_on_7;

    // Pushes
    if constexpr (Kind != GEN_CAPTURES) {
        Bitboard single = shift<P::FORWARD>(pawns_not_7) & empty;
        // A double push needs both squares empty. Only single-push landings on the third rank are
        // shifted again, so e2 goes to e3 and then e4.
        Bitboard twice = shift<P::FORWARD>(single & relative_rank_mask<Us>(2)) & empty;
        list = emit_pawn_moves(list, single, P::FORWARD);
        list = emit_pawn_moves(list, twice, 2 * P::FORWARD);
    }

    // Captures and en passant
    if constexpr (Kind != GEN_QUIETS) {
        list = emit_pawn_moves(list, shift<P::STEP_7>(pawns_not_7) & enemies, P::STEP_7);
        list = emit_pawn_moves(list, shift<P::STEP_9>(pawns_not_7) & enemies, P::STEP_9);
        Square ep = pos.current_state->en_passant_square;
        if (ep != NO_SQUARE) {
            // A pawn of Them on ep would attack exactly the squares from which a pawn of Us
            // attacks ep. Capturers must also stand on the fifth rank of Us.
            Bitboard capturers = pawns_not_7 & relative_rank_mask<Us>(4) & pawn_attack_table[Them][ep];
            while (capturers)
                list = emit(list, encode_en_passant(pop_lsb(capturers), ep));
        }
    }

    // Promotions: pushes, then the STEP_9 captures, then the STEP_7 ones
    if (pawns_on_7) {
        list = emit_promotions<Kind>(list, shift<P::FORWARD>(pawns_on_7) & empty, P::FORWARD);
        list = emit_promotions<Kind>(list, shift<P::STEP_9>(pawns_on_7) & enemies, P::STEP_9);
        list = emit_promotions<Kind>(list, shift<P::STEP_7>(pawns_on_7) & enemies, P::STEP_7);
    }

    // Pieces and king
    Bitboard target = Kind == GEN_CAPTURES ? enemies
                      : Kind == GEN_QUIETS ? empty
                                           : ~pos.colour_pieces(Us);
    // Only captures use the sparse-target skip; quiet and non-evasion targets are broad.
    list = emit_all_pieces<Us, Kind == GEN_CAPTURES>(list, pos, target);
    list = emit_king_moves<Us>(list, pos, target);

    // Castling
    if constexpr (Kind != GEN_CAPTURES)
        list = emit_castling<Us, false>(list, pos, nullptr);
    return list;
}

template <Color Us>
ScoredMove* generate_evasion_moves(ScoredMove* list, const Position& pos) {
    using P = PawnSteps<Us>;
    constexpr Color Them = Us ^ 1;
    const Square ksq = pos.king_square(Us);
    const Bitboard checkers = pos.checkers();
    const Bitboard own = pos.colour_pieces(Us);

    // The king may not step along a checking line, also not away from the checker
    Bitboard sliders = checkers & ~pos.type_pieces(PAWN, KNIGHT);
    Bitboard forbidden = 0;
    while (sliders) {
        Square s = pop_lsb(sliders);
        // The whole line through the checker and king is forbidden except the checker's square,
        // which the king may capture on. With the king on e4 and a rook on e8, e3 stays on the
        // rook's line after the king steps there.
        forbidden |= full_line[s][ksq] & ~square_bit[s];
    }

    // King moves
    Bitboard king_targets = empty_board_attacks[KING][ksq] & ~own &
                            ~empty_board_attacks[KING][pos.king_square(Them)] & ~forbidden;
    list = emit_piece_moves(list, ksq, king_targets);

    // Double check, or nothing but the king
    if (more_than_one(checkers) || !more_than_one(own))
        return list;

    // Capture the checker or block its line
    Square checker = lsb(checkers);
    // The target is the checker plus the squares between it and the king, which is empty for an
    // adjacent checker.
    Bitboard target = square_bit[checker] | squares_between[checker][ksq];
    const Bitboard occupied = pos.all_pieces();
    const Bitboard empty = ~occupied;
    const Bitboard enemies = pos.colour_pieces(Them);
    const Bitboard pawns = pos.pieces(Us, PAWN);
    const Bitboard pawns_on_7 = pawns & relative_rank_mask<Us>(6);
    const Bitboard pawns_not_7 = pawns & ~pawns_on_7;

    // Pawns
    Bitboard single = shift<P::FORWARD>(pawns_not_7) & empty;
    // Double pushes build on all single-push squares, not only those in target. A pawn can block
    // two squares ahead even when the square it passes is not on the checking line.
    Bitboard twice = shift<P::FORWARD>(single & relative_rank_mask<Us>(2)) & empty & target;
    list = emit_pawn_moves(list, single & target, P::FORWARD);
    list = emit_pawn_moves(list, twice, 2 * P::FORWARD);
    list = emit_pawn_moves(list, shift<P::STEP_7>(pawns_not_7) & enemies & target, P::STEP_7);
    list = emit_pawn_moves(list, shift<P::STEP_9>(pawns_not_7) & enemies & target, P::STEP_9);

    Square ep = pos.current_state->en_passant_square;
    // En passant answers the check only when the pawn it removes, one step behind ep, is the
    // checker. For example, a black pawn arriving on d5 checks a white king on e4, and exd6
    // removes it.
    if (ep != NO_SQUARE && (square_bit[ep - P::FORWARD] & target)) {
        Bitboard capturers = pawns_not_7 & relative_rank_mask<Us>(4) & pawn_attack_table[Them][ep];
        while (capturers)
            list = emit(list, encode_en_passant(pop_lsb(capturers), ep));
    }

    // Promotions are tried only when the target reaches the last rank, and then all four pieces
    // are emitted.
    if (pawns_on_7 && (target & relative_rank_mask<Us>(7))) {
        list = emit_promotions<GEN_EVASIONS>(
            list, shift<P::FORWARD>(pawns_on_7) & empty & target, P::FORWARD);
        list = emit_promotions<GEN_EVASIONS>(
            list, shift<P::STEP_9>(pawns_on_7) & enemies & target, P::STEP_9);
        list = emit_promotions<GEN_EVASIONS>(
            list, shift<P::STEP_7>(pawns_on_7) & enemies & target, P::STEP_7);
    }

    // Pieces; pinned ones are left to is_legal
    return emit_all_pieces<Us, true>(list, pos, target);
}

template <Color Us, GenerationKind Kind>
ScoredMove* generate_checking_moves(ScoredMove* list, const Position& pos) {
    using P = PawnSteps<Us>;
    constexpr Color Them = Us ^ 1;
    CheckContext ci;
    pos.build_check_context(ci);
    const Square eksq = ci.enemy_king_square;
    const Bitboard occupied = pos.all_pieces();
    const Bitboard empty = ~occupied;
    const Bitboard enemies = pos.colour_pieces(Them);
    const Bitboard target = Kind == GEN_QUIET_CHECKS ? empty : ~pos.colour_pieces(Us);
    const Bitboard pawns = pos.pieces(Us, PAWN);
    const Bitboard pawns_on_7 = pawns & relative_rank_mask<Us>(6);
    const Bitboard pawns_not_7 = pawns & ~pawns_on_7;

    // Discovered checks by pieces other than pawns; they check wherever they go
    Bitboard candidates = ci.discovery_candidates & ~pawns;
    while (candidates) {
        Square from = pop_lsb(candidates);
        Bitboard targets = attacks_of_piece(pos.piece_on(from), from, occupied) & target;
        // A king candidate loses every destination on any queen line of the enemy king. This drops
        // the moves along the blocked line, which would uncover nothing.
        if (from == pos.king_square(Us))
            targets &= ~empty_board_attacks[QUEEN][eksq];
        list = emit_piece_moves(list, from, targets);
    }

    // Pawn pushes, direct and discovered
    Bitboard single = shift<P::FORWARD>(pawns_not_7) & empty;
    Bitboard twice = shift<P::FORWARD>(single & relative_rank_mask<Us>(2)) & empty;
    single &= ci.check_squares[PAWN];
    twice &= ci.check_squares[PAWN];
    Bitboard discoverers = pawns_not_7 & ci.discovery_candidates;
    if (discoverers) {
        // A blocking pawn that pushes along the enemy king's file stays on that file. With a rook
        // on d1, a pawn on d4 and the king on d8, d5 is excluded. Pushes off the file are kept as
        // discovered checks.
        Bitboard off_file =
            shift<P::FORWARD>(discoverers) & empty & ~file_mask[file_of(eksq)];
        single |= off_file;
        // Double pushes by discovering pawns come from their off-file single steps that land on
        // the third rank. ORing them in avoids duplicating direct-check pushes.
        twice |= shift<P::FORWARD>(off_file & relative_rank_mask<Us>(2)) & empty;
    }
    list = emit_pawn_moves(list, single, P::FORWARD);
    list = emit_pawn_moves(list, twice, 2 * P::FORWARD);

    // Knight promotions that check
    if constexpr (Kind == GEN_QUIET_CHECKS) {
        // Only knight promotions are emitted here, and only when the knight gives direct check;
        // GEN_CHECKS emits no promotions at all.
        if (pawns_on_7) {
            Bitboard pushes = shift<P::FORWARD>(pawns_on_7) & empty;
            Bitboard captures_9 = shift<P::STEP_9>(pawns_on_7) & enemies;
            Bitboard captures_7 = shift<P::STEP_7>(pawns_on_7) & enemies;
            while (pushes)
                list = push_checking_knight_promotion(list, pop_lsb(pushes), P::FORWARD, eksq);
            while (captures_9)
                list = push_checking_knight_promotion(list, pop_lsb(captures_9), P::STEP_9, eksq);
            while (captures_7)
                list = push_checking_knight_promotion(list, pop_lsb(captures_7), P::STEP_7, eksq);
        }
    }

    // Direct checks by pieces
    list = emit_checking_pieces<Us, KNIGHT>(list, pos, target, ci);
    list = emit_checking_pieces<Us, BISHOP>(list, pos, target, ci);
    list = emit_checking_pieces<Us, ROOK>(list, pos, target, ci);
    list = emit_checking_pieces<Us, QUEEN>(list, pos, target, ci);

    // Castling that checks
    return emit_castling<Us, true>(list, pos, &ci);
}

// Dispatches on the side to move. A side that is neither WHITE nor BLACK returns the list
// unchanged, so the caller reads that as no moves.
template <GenerationKind Kind>
ScoredMove* generate_for_side(ScoredMove* list, const Position& pos) {
    // an emptied position or one that failed to load has no side to move
    if (pos.side_to_move == WHITE)
        return generate_moves<WHITE, Kind>(list, pos);
    if (pos.side_to_move == BLACK)
        return generate_moves<BLACK, Kind>(list, pos);
    return list;
}

}  // namespace

ScoredMove* generate_captures(ScoredMove* list, const Position& pos) {
    return generate_for_side<GEN_CAPTURES>(list, pos);
}

ScoredMove* generate_quiets(ScoredMove* list, const Position& pos) {
    return generate_for_side<GEN_QUIETS>(list, pos);
}

ScoredMove* generate_non_evasions(ScoredMove* list, const Position& pos) {
    return generate_for_side<GEN_NON_EVASIONS>(list, pos);
}

// The evasion generator assumes the side to move is in check.
ScoredMove* generate_evasions(ScoredMove* list, const Position& pos) {
    if (pos.side_to_move == WHITE)
        return generate_evasion_moves<WHITE>(list, pos);
    if (pos.side_to_move == BLACK)
        return generate_evasion_moves<BLACK>(list, pos);
    return list;
}

ScoredMove* generate_checks(ScoredMove* list, const Position& pos) {
    if (pos.side_to_move == WHITE)
        return generate_checking_moves<WHITE, GEN_CHECKS>(list, pos);
    if (pos.side_to_move == BLACK)
        return generate_checking_moves<BLACK, GEN_CHECKS>(list, pos);
    return list;
}

ScoredMove* generate_quiet_checks(ScoredMove* list, const Position& pos) {
    if (pos.side_to_move == WHITE)
        return generate_checking_moves<WHITE, GEN_QUIET_CHECKS>(list, pos);
    if (pos.side_to_move == BLACK)
        return generate_checking_moves<BLACK, GEN_QUIET_CHECKS>(list, pos);
    return list;
}

ScoredMove* generate_legal(ScoredMove* list, const Position& pos) {
    if (!pos.has_side_to_move())
        return list;
    Color us = pos.side_to_move;
    // Both generators leave pins and moves into attacked squares to is_legal.
    ScoredMove* end = pos.checkers() ? generate_evasions(list, pos) : generate_non_evasions(list, pos);
    Bitboard pinned = pos.line_blockers(us, us);
    Square ksq = pos.king_square(us);

    // without pins only king moves and en passant can be illegal
    ScoredMove* cursor = list;
    while (cursor != end) {
        Move m = cursor->move;
        // With any pin present, every move is tested.
        bool test = pinned || move_from(m) == ksq || move_kind(m) == MOVE_EN_PASSANT;
        // An illegal move is overwritten by the last entry and end shrinks, without advancing
        // cursor, so the moved-in entry is tested next. For example, [a,b,c] with a illegal
        // becomes [c,b] and c is checked. This reorders the list.
        if (test && !pos.is_legal(m, pinned))
            *cursor = *--end;
        else
            ++cursor;
    }
    // An empty result, end equal to list, means no legal move. The draw test relies on this to
    // tell a checkmate at the clock limit from a draw.
    return end;
}

LegalMoveList::LegalMoveList(const Position& pos) {
    // Every entry is cleared first, so slots past end hold NO_MOVE with score 0.
    for (ScoredMove& entry : entries)
        entry = ScoredMove{NO_MOVE, 0};
    end = generate_legal(entries, pos);
}

// A linear search over the legal moves only, up to end.
bool LegalMoveList::contains(Move m) const {
    for (const ScoredMove* e = entries; e != end; ++e)
        if (e->move == m)
            return true;
    return false;
}
