// Entry of the static evaluation, the attack information shared by its
// steps, the piece terms with mobility, and the final blend.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "eval/kpk.h"
#include "eval/trace.h"

namespace {

// Minor pieces
constexpr Score minor_behind_pawn_bonus = make_score(16, 0);
// [knight, bishop][on an outpost, attacking one][defended by an own pawn]
constexpr Score outpost_bonus[2][2][2] = {
    {{make_score(42, 11), make_score(63, 17)}, {make_score(21, 5), make_score(31, 8)}},
    {{make_score(18, 5), make_score(27, 8)}, {make_score(8, 2), make_score(13, 4)}},
};

// Bishops
constexpr Score bishop_pawn_penalty = make_score(8, 12);
// Subtracted once for a corner bishop behind its own pawn; in chess960 it is multiplied by 1, 2 or
// 4.
constexpr Score trapped_bishop_penalty = make_score(50, 50);

// Rooks
constexpr Score rook_on_pawn_bonus = make_score(7, 27);
// Indexed by the rook file's bit in the enemy's semiopen_files mask, so index 1 is a file that is
// also semi-open for the enemy.
constexpr Score rook_open_file_bonus[2] = {make_score(19, 10), make_score(43, 21)};
// Middle game only. It shrinks by 22 per square of mobility and doubles once castling rights are
// gone: with m = 2 it is 92 - 44 = 48, or 96 without rights.
constexpr Score trapped_rook_penalty = make_score(92, 0);

// King attackers, by piece type
constexpr int king_attack_weight[6] = {0, 14, 10, 8, 2, 0};

// Mobility, one row per number of attacked squares of the mobility area;
// 0 where a piece cannot attack that many squares.
constexpr Score mobility_rows[28][4] = {
    //  knight              bishop              rook                 queen
    {make_score(-75, -76), make_score(-48, -58), make_score(-56, -78), make_score(-40, -35)},
    {make_score(-56, -54), make_score(-21, -19), make_score(-25, -18), make_score(-25, -12)},
    {make_score(-9, -26), make_score(16, -2), make_score(-11, 26), make_score(2, 7)},
    {make_score(-2, -10), make_score(26, 12), make_score(-5, 55), make_score(4, 19)},
    {make_score(6, 5), make_score(37, 22), make_score(-4, 70), make_score(14, 37)},
    {make_score(15, 11), make_score(51, 42), make_score(-1, 81), make_score(24, 55)},
    {make_score(22, 26), make_score(54, 54), make_score(8, 109), make_score(25, 62)},
    {make_score(30, 28), make_score(63, 58), make_score(14, 120), make_score(40, 76)},
    {make_score(36, 29), make_score(65, 63), make_score(21, 128), make_score(43, 79)},
    {0, make_score(71, 70), make_score(23, 143), make_score(47, 87)},
    {0, make_score(79, 74), make_score(31, 154), make_score(54, 94)},
    {0, make_score(81, 86), make_score(32, 160), make_score(56, 102)},
    {0, make_score(92, 90), make_score(43, 165), make_score(60, 111)},
    {0, make_score(97, 94), make_score(49, 168), make_score(70, 116)},
    {0, 0, make_score(59, 169), make_score(72, 118)},
    {0, 0, 0, make_score(73, 122)},
    {0, 0, 0, make_score(75, 128)},
    {0, 0, 0, make_score(77, 130)},
    {0, 0, 0, make_score(85, 133)},
    {0, 0, 0, make_score(94, 136)},
    {0, 0, 0, make_score(99, 140)},
    {0, 0, 0, make_score(108, 157)},
    {0, 0, 0, make_score(112, 158)},
    {0, 0, 0, make_score(113, 161)},
    {0, 0, 0, make_score(118, 174)},
    {0, 0, 0, make_score(119, 177)},
    {0, 0, 0, make_score(123, 191)},
    {0, 0, 0, make_score(128, 199)},
};

// Holds the mobility rows transposed, so each piece type's scores for 0 to 27 squares lie in one
// row.
struct MobilityTable {
    Score by_piece[4][28];
};

// Runs at compile time. The zeros of mobility_rows are copied too; a piece's count never reaches
// them, for example a knight's stays at 8 or below.
constexpr MobilityTable transpose_mobility() {
    MobilityTable t{};
    for (int count = 0; count < 28; ++count)
        for (int piece = 0; piece < 4; ++piece) t.by_piece[piece][count] = mobility_rows[count][piece];
    return t;
}

// [knight, bishop, rook, queen][count]
constexpr MobilityTable mobility_table = transpose_mobility();

// Pawn structure, as weighted into the total
constexpr int PAWN_WEIGHT_MG = 214;
// Both pawn weights are out of 256: a middle-game pawn score of 100 becomes 100 * 214 / 256 = 83,
// with the division truncating.
constexpr int PAWN_WEIGHT_EG = 203;

// Space applies only with this much non-pawn material on the board
constexpr int SPACE_THRESHOLD = 12222;

// Scale factor
constexpr int OPPOSITE_BISHOPS_SCALE_MANY_PAWNS = 31;
constexpr int OPPOSITE_BISHOPS_SCALE_FEW_PAWNS = 9;
// The scale factor is multiplied by this value and divided by SCALE_NORMAL when other pieces
// remain beside the opposite-coloured bishops.
constexpr int OPPOSITE_BISHOPS_SCALE_NUMERATOR = 46;
// Used when the strong side's pawn_span is 1; the next value is used when it is 0.
constexpr int PAWNS_BEFORE_KING_SCALE_WIDE = 51;
constexpr int PAWNS_BEFORE_KING_SCALE_NARROW = 37;

// Fills Us's pawn maps and pinned pieces, zeroes Us's piece maps and sums, and sets the enemy
// king's attack map, ring and Us's pawn attackers of it. Each call writes the other colour's KING
// entries, so both colours are complete only after both calls.
template <Color Us>
void init_attack_info_for(const Position& pos, AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    const PawnEntry* pe = ai.pawn_entry;
    const Square k = pos.king_square(Them);
    const Bitboard pawns = pos.pieces(Us, PAWN);

    // These are the pieces whose attacks are later cut to the line through their own king.
    ai.pinned_pieces[Us] = pos.line_blockers(Us, Us);

    // the piece terms add the pieces' attacks to these
    for (PieceType pt = KNIGHT; pt <= QUEEN; ++pt) ai.attacked_by[Us][pt] = ai.restricted_attacks[Us][pt] = 0;
    // The piece terms add to this sum, so it has to start at zero.
    ai.mobility[Us] = 0;

    // The full pawn map comes from the pawn entry; pins only change the restricted map below.
    ai.attacked_by[Us][PAWN] = pe->pawn_attacks[Us];
    // The king's attacks are added to this map in prepare_attack_info, once both colours are done.
    ai.attacked_by[Us][ALL_PIECES] = pe->pawn_attacks[Us];

    // A pinned pawn keeps only the captures along the line through its own king. The unpinned
    // pawns' attacks are recomputed, then each pinned pawn's captures on full_line[own_king][s]
    // are added back.
    Bitboard pinned_pawns = pawns & ai.pinned_pieces[Us];
    Bitboard pawn_attacks = pe->pawn_attacks[Us];
    if (pinned_pawns) {
        const Square own_king = pos.king_square(Us);
        pawn_attacks = pawn_attacks_bb<Us>(pawns & ~pinned_pawns);
        while (pinned_pawns) {
            Square s = pop_lsb(pinned_pawns);
            pawn_attacks |= pawn_attack_table[Us][s] & full_line[own_king][s];
        }
    }
    // Both restricted maps start from the pawns and are widened by the piece terms.
    ai.restricted_attacks[Us][PAWN] = pawn_attacks;
    ai.restricted_attacks[Us][ALL_PIECES] = pawn_attacks;

    // The king's attacks are not restricted, so the full and restricted maps are the same.
    ai.attacked_by[Them][KING] = ai.restricted_attacks[Them][KING] = empty_board_attacks[KING][k];

    // These are zeroed before the early return below, so a side with too little material counts no
    // attackers and the enemy king has an empty ring.
    ai.king_attackers_count[Us] = 0;
    ai.king_attackers_weight[Us] = 0;
    ai.king_adjacent_attacks[Us] = 0;
    ai.king_ring[Them] = 0;

    // less than a queen's worth of pieces cannot mount a king attack
    if (pos.current_state->non_pawn_material[Us] <= 2520) return;

    // The king's rank is counted from its own side, 0 to 7.
    const int their_rank = relative_rank(Them, rank_of(k));
    // Relative ranks up to 3 take Them's span, 4 and 5 take both spans, and 6 and 7 take Us's
    // span.
    const Bitboard span = their_rank <= 3   ? passed_pawn_span[Them][k]
                          : their_rank <= 5 ? passed_pawn_span[Them][k] | passed_pawn_span[Us][k]
                                            : passed_pawn_span[Us][k];
    // The ring is the king's neighbours plus the squares of distance_rings[k][1] that lie inside
    // the chosen span.
    ai.king_ring[Them] = empty_board_attacks[KING][k] | (distance_rings[k][1] & span);

    // Pawns count only when Us's restricted pawn attacks reach a square next to the king. The
    // pawns counted stand next to the king or on distance_rings[k][1] squares on the king's rank
    // or the rank towards Us.
    if (pawn_attacks & empty_board_attacks[KING][k]) {
        Bitboard ranks = rank_mask[rank_of(k)];
        // White's pawns come from lower ranks and Black's from higher ones. The bounds check below
        // drops the rank for a king on the edge rank.
        const int rank_towards_us = rank_of(k) + (Us == WHITE ? -1 : 1);
        if (rank_towards_us >= 0 && rank_towards_us <= 7) ranks |= rank_mask[rank_towards_us];
        const int n =
            popcount(pawns & (empty_board_attacks[KING][k] | (distance_rings[k][1] & ranks)));
        // Count and weight are both set to n, so each pawn weighs 1: two pawns give count 2 and
        // weight 2. The piece terms add to these values later.
        ai.king_attackers_count[Us] = uint8_t(n);
        ai.king_attackers_weight[Us] = n;
    }
}

// Leaves out own pawns on relative ranks 2 and 3, own pawns with any piece right in front of them,
// the own king and the squares the enemy's pawns attack. It reads Them's restricted pawn map, so
// both colours' init_attack_info_for calls must come first.
template <Color Us>
Bitboard mobility_area_of(const Position& pos, const AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    constexpr Bitboard LOW_RANKS = Us == WHITE ? 0x0000000000FFFF00ULL : 0x00FFFF0000000000ULL;
    const Bitboard pawns = pos.pieces(Us, PAWN);
    const Bitboard occupied = pos.all_pieces();
    // Shifting the occupancy one rank in Them's forward direction puts each piece onto the square
    // behind it, so this keeps the pawns that something stands in front of.
    const Bitboard blocked = pawns & shift_up<Them>(occupied);
    return ~((pawns & LOW_RANKS) | blocked | square_bit[pos.king_square(Us)] |
             ai.restricted_attacks[Them][PAWN]);
}

// For every piece of type Pt it builds the attacks, adds them to the maps, counts king attackers
// and adds the mobility to ai.mobility[Us]. It then returns the outpost, bishop and rook terms,
// which leave mobility out.
template <Color Us, PieceType Pt>
Score evaluate_pieces_of(const Position& pos, AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    constexpr int Up = Us == WHITE ? 8 : -8;
    // The mask covers relative ranks 4 to 6 for both colours.
    constexpr Bitboard OUTPOST_RANKS = Us == WHITE ? 0x0000FFFFFF000000ULL : 0x000000FFFFFF0000ULL;
    const PawnEntry* pe = ai.pawn_entry;
    const SquareList& list = pos.piece_squares[Us][Pt];
    Score score = 0;

    for (int i = 0; i < list.count; ++i) {
        const Square s = list.squares[i];

        // Attacks; sliders look through friendly sliders of their kind
        Bitboard a;
        if constexpr (Pt == KNIGHT)
            a = empty_board_attacks[KNIGHT][s];
        else {
            // A queen looks through own queens only. A bishop or rook also looks through own
            // queens and pieces of its own kind.
            Bitboard see_through = Pt == BISHOP ? pos.pieces(Us, BISHOP, QUEEN)
                                   : Pt == ROOK ? pos.pieces(Us, ROOK, QUEEN)
                                                : pos.pieces(Us, QUEEN);
            // Own pinned pieces are put back into the occupancy, so a slider never looks through a
            // pinned one.
            Bitboard occupancy = (pos.all_pieces() & ~see_through) | ai.pinned_pieces[Us];
            if constexpr (Pt == BISHOP)
                a = bishop_attacks(s, occupancy);
            else if constexpr (Pt == ROOK)
                a = rook_attacks(s, occupancy);
            else
                a = bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
        }

        // Full and restricted attack maps
        ai.attacked_by[Us][Pt] |= a;
        ai.attacked_by[Us][ALL_PIECES] |= a;
        // The full maps above keep a pinned piece's whole reach; only the restricted maps, which
        // every later step here reads, are cut to the line through the own king.
        if (ai.pinned_pieces[Us] & square_bit[s]) a &= full_line[pos.king_square(Us)][s];
        ai.restricted_attacks[Us][Pt] |= a;
        ai.restricted_attacks[Us][ALL_PIECES] |= a;

        // King attackers
        if (a & ai.king_ring[Them]) {
            // The weight depends on the piece type: 14 for a knight, 10 for a bishop, 8 for a rook
            // and 2 for a queen.
            ai.king_attackers_count[Us] += 1;
            ai.king_attackers_weight[Us] += king_attack_weight[Pt];
            // Counts the attacked squares that are next to the enemy king.
            ai.king_adjacent_attacks[Us] += uint8_t(popcount(a & ai.attacked_by[Them][KING]));
        }

        // Mobility
        int m;
        // Queen mobility leaves out squares the enemy's knights, bishops and rooks attack. Those
        // maps are only complete once both colours' rooks are done, so the queens are evaluated
        // last.
        if constexpr (Pt == QUEEN)
            m = popcount(a & ai.mobility_area[Us] &
                         ~(ai.restricted_attacks[Them][KNIGHT] | ai.restricted_attacks[Them][BISHOP] |
                           ai.restricted_attacks[Them][ROOK]));
        else
            m = popcount_sparse(a & ai.mobility_area[Us]);
        // Pt - KNIGHT selects the row. The count m cannot go past the piece's reach, so the lookup
        // stays on non-zero entries.
        ai.mobility[Us] += mobility_table.by_piece[Pt - KNIGHT][m];

        // Minor pieces: shelter behind a pawn, outposts
        if constexpr (Pt == KNIGHT || Pt == BISHOP) {
            constexpr int minor = Pt == KNIGHT ? 0 : 1;
            // Pawns of either colour count for the square in front; the piece must stand on
            // relative ranks 1 to 4.
            if (relative_rank(Us, rank_of(s)) <= 3 && (pos.type_pieces(PAWN) & square_bit[s + Up]))
                score += minor_behind_pawn_bonus;

            // Outposts are squares on relative ranks 4 to 6 that no enemy pawn can ever attack.
            const Bitboard outposts = OUTPOST_RANKS & ~pe->pawn_attack_span[Them];
            // A minor piece on an outpost uses index [minor][0]; otherwise, if it attacks a free
            // outpost, it uses [minor][1]. The last index says whether an own pawn defends the
            // square: a defended knight on an outpost gets (63, 17).
            if (outposts & square_bit[s])
                score += outpost_bonus[minor][0][(ai.restricted_attacks[Us][PAWN] & square_bit[s]) ? 1 : 0];
            else {
                // Squares taken by own pieces cannot be reached, so they are left out.
                const Bitboard reachable = outposts & a & ~pos.colour_pieces(Us);
                if (reachable)
                    score += outpost_bonus[minor][1][(reachable & ai.restricted_attacks[Us][PAWN]) ? 1 : 0];
            }
        }

        // Bishops
        if constexpr (Pt == BISHOP) {
            // Index 0 is a light square and 1 a dark one. The penalty grows with each own pawn on
            // the bishop's colour: three pawns give (24, 36).
            const int square_colour = (LIGHT_SQUARES & square_bit[s]) ? 0 : 1;
            score -= bishop_pawn_penalty * pe->pawns_on_squares[Us][square_colour];

            const Bitboard own_pawns = pos.pieces(Us, PAWN);
            const auto own_pawn_on = [&](int sq) { return (own_pawns & square_bit[relative_square(Us, sq)]) != 0; };
            // The corner squares are tested in coordinates relative to Us, so one set of square
            // numbers serves both colours.
            const Square rs = relative_square(Us, s);
            // corner squares a8, h8, a1, h1 and the pawns that bury a bishop there
            if ((rs == 56 && own_pawn_on(49)) || (rs == 63 && own_pawn_on(54))) score -= trapped_bishop_penalty;

            // A chess960 bishop on relative a1 or h1 behind its own b2 or g2 pawn loses 4 times
            // the penalty if b3 or g3 is occupied. It loses twice the penalty if an own pawn
            // stands on c3 or f3, and once otherwise: up to (200, 200).
            if (pos.chess960 && (rs == 0 || rs == 7)) {
                const int pawn_sq = rs == 0 ? 9 : 14;    // b2 / g2
                const int front_sq = rs == 0 ? 17 : 22;  // b3 / g3
                const int side_sq = rs == 0 ? 18 : 21;   // c3 / f3
                if (own_pawn_on(pawn_sq)) {
                    const int times = !pos.is_empty(relative_square(Us, front_sq)) ? 4
                                      : own_pawn_on(side_sq)                        ? 2
                                                                                    : 1;
                    score -= trapped_bishop_penalty * times;
                }
            }
        }

        // Rooks
        if constexpr (Pt == ROOK) {
            const int f = file_of(s);
            // From relative rank 5 on, the rook gets the bonus once per enemy pawn on its rank or
            // file, whatever stands between. Two pawns give (14, 54).
            if (relative_rank(Us, rank_of(s)) >= 4)
                score += rook_on_pawn_bonus * popcount(empty_board_attacks[ROOK][s] & pos.pieces(Them, PAWN));

            // semiopen_files holds one bit per file.
            if (pe->semiopen_files[Us] & (1 << f))
                score += rook_open_file_bonus[(pe->semiopen_files[Them] >> f) & 1];
            else if (m <= 3) {
                const Square ksq = pos.king_square(Us);
                const int kf = file_of(ksq);
                // The rook counts as outside when it stands on the far side of the king: on the
                // king's file or towards h for a king on files e to h, and towards a otherwise.
                const bool rook_outside = (f < kf) != (kf > 3);
                // The king must stand on its back rank or on the rook's rank.
                const bool king_low = relative_rank(Us, rank_of(ksq)) == 0 || rank_of(ksq) == rank_of(s);
                // These are the files beyond the king on the rook's side. With the king on g and
                // the rook to its right, (0xFF << 7) & 0xFF leaves only the h-file.
                const int side_files = f < kf ? (1 << kf) - 1 : (0xFF << (kf + 1)) & 0xFF;
                if (rook_outside && king_low && !(pe->semiopen_files[Us] & side_files)) {
                    const CastlingRights rights =
                        pos.current_state->castling_rights &
                        (Us == WHITE ? WHITE_KINGSIDE | WHITE_QUEENSIDE : BLACK_KINGSIDE | BLACK_QUEENSIDE);
                    // Since m is at most 3, the middle-game penalty ranges from 92 down to 26, and
                    // it doubles when no castling right is left.
                    score -= (trapped_rook_penalty - make_score(22 * m, 0)) * (rights ? 1 : 2);
                }
            }
        }
    }
    return score;
}

// Turns a run-time piece type into the matching template; any other type returns 0 and leaves ai
// untouched.
template <Color Us>
Score evaluate_pieces_by_type(const Position& pos, AttackInfo& ai, PieceType type) {
    switch (type) {
        case KNIGHT: return evaluate_pieces_of<Us, KNIGHT>(pos, ai);
        case BISHOP: return evaluate_pieces_of<Us, BISHOP>(pos, ai);
        case ROOK: return evaluate_pieces_of<Us, ROOK>(pos, ai);
        case QUEEN: return evaluate_pieces_of<Us, QUEEN>(pos, ai);
        default: return 0;
    }
}

// Runs Black before White. Queen mobility reads only the enemy's knight, bishop and rook maps,
// which the calls for those types have already filled.
template <PieceType Pt, bool Traced>
Score piece_terms(const Position& pos, AttackInfo& ai) {
    // a side without pieces of the type leaves its maps as prepared, at zero
    const Score black = pos.piece_squares[BLACK][Pt].count ? evaluate_pieces_of<BLACK, Pt>(pos, ai) : 0;
    const Score white = pos.piece_squares[WHITE][Pt].count ? evaluate_pieces_of<WHITE, Pt>(pos, ai) : 0;
    if constexpr (Traced) record_trace_term(TraceTerm(Pt), white, black);
    return white - black;
}

// The total is summed half by half: each term fits a packed Score, but with
// the promoted material a position may hold (ten queens a side) the sum of
// them can leave the 16 bits of a half.
struct WideScore {
    // Both halves are plain ints, so their sums do not wrap the way a packed half would.
    int mg = 0;
    int eg = 0;

    // The packed Score is split into its two halves and each is added separately.
    WideScore& operator+=(Score s) {
        mg += mg_value(s);
        eg += eg_value(s);
        return *this;
    }
};

// The nearest packed Score, for the steps that read one and for the trace.
Score packed(const WideScore& s) {
    // Each half is clamped to the 16-bit range so that make_score can pack it.
    constexpr int HALF_MAX = 32767;
    return make_score(std::clamp(s.mg, -HALF_MAX, HALF_MAX), std::clamp(s.eg, -HALF_MAX, HALF_MAX));
}

// The end-game correction of the initiative term for end-game half eg.
int initiative_correction(const Position& pos, const PawnEntry& pe, int eg) {
    // An end-game half of 0 has no side to favour, so it is left alone.
    if (eg == 0) return 0;
    const int king_files = std::abs(file_of(pos.king_square(WHITE)) - file_of(pos.king_square(BLACK)));
    // With kings 2 files apart, asymmetry 1 and 10 pawns, k = 8 * (2 + 1 + 10 - 15) = -16.
    const int k = 8 * (king_files + pe.asymmetry + popcount(pos.type_pieces(PAWN)) - 15);
    // never turns the end-game half to the other side
    const int correction = std::max(k, -std::abs(eg / 2));
    // The sign follows eg. With eg = 20 and k = -16, max(-16, -10) = -10, so eg becomes 10.
    return eg > 0 ? correction : -correction;
}

template <bool Traced>
Value evaluate_position(const Position& pos, EvalCaches& caches) {
    // A known ending decides alone
    MaterialEntry* me = probe_material(pos, caches.material_table);
    // A known ending returns its own value, with no tempo bonus and no clamp.
    if (me->evaluator) return me->evaluator->evaluate_endgame(pos);

    // Tables and attack information
    // prepare_attack_info writes or zeroes every field the steps read
    AttackInfo ai;
    // Every field that the steps below read is filled by this call.
    prepare_attack_info(pos, ai, me, caches.pawn_table);
    const PawnEntry* pe = ai.pawn_entry;

    // Truncating division applies to each half separately.
    const Score pawns = make_score(mg_value(pe->score) * PAWN_WEIGHT_MG / 256,
                                   eg_value(pe->score) * PAWN_WEIGHT_EG / 256);
    // Terms are added one by one, and the sum is only clamped when a packed Score is needed.
    WideScore score;
    score += pos.current_state->psq_score;
    score += me->imbalance;
    score += pawns;

    // Pieces; queens last, their mobility reads the enemy's minor and rook maps
    score += piece_terms<KNIGHT, Traced>(pos, ai);
    score += piece_terms<BISHOP, Traced>(pos, ai);
    score += piece_terms<ROOK, Traced>(pos, ai);
    score += piece_terms<QUEEN, Traced>(pos, ai);
    // The mobility is added here because each piece_terms call adds to ai.mobility and leaves it
    // out of its return value.
    score += ai.mobility[WHITE] - ai.mobility[BLACK];

    // Kings
    const auto [king_white, king_black] = evaluate_both_kings(pos, ai);
    // Each colour's king term is a penalty from its own side, so Black's is subtracted.
    score += king_white - king_black;
    if constexpr (Traced) record_trace_term(TRACE_KING_SAFETY, king_white, king_black);

    // Threats
    const auto [threats_white, threats_black] = evaluate_both_threats(pos, ai);
    score += threats_white - threats_black;
    if constexpr (Traced) record_trace_term(TRACE_THREATS, threats_white, threats_black);

    // Passed pawns; most positions have none, and the call is saved
    const bool any_passed = pe->passed_pawns[WHITE] | pe->passed_pawns[BLACK];
    // Passed-pawn scores are only computed when some pawn is passed; otherwise both are zero.
    const auto [passed_white, passed_black] = any_passed ? evaluate_both_passed_pawns(pos, ai) : ColourScores{0, 0};
    score += passed_white - passed_black;
    if constexpr (Traced) record_trace_term(TRACE_PASSED_PAWNS, passed_white, passed_black);

    // Space with much material, the pawn race with none
    const int32_t* npm = pos.current_state->non_pawn_material;
    // Space applies at or above the threshold; the unstoppable-pawn term applies only when neither
    // side has non-pawn material. In between, neither term is added.
    if (npm[WHITE] + npm[BLACK] >= SPACE_THRESHOLD) {
        const int space_white = evaluate_space(pos, ai, WHITE);
        const int space_black = evaluate_space(pos, ai, BLACK);
        // Space counts in the middle game only.
        score += make_score(space_white - space_black, 0);
        if constexpr (Traced) record_trace_term(TRACE_SPACE, make_score(space_white, 0), make_score(space_black, 0));
    } else if (npm[WHITE] == 0 && npm[BLACK] == 0)
        score += evaluate_unstoppable(*pe, WHITE) - evaluate_unstoppable(*pe, BLACK);

    // Initiative, scale factor and the blend by game phase
    score.eg += initiative_correction(pos, *pe, score.eg);
    // The scale factor reads the clamped packed sum, with the initiative correction already added.
    const int sf = compute_scale_factor(pos, *pe, *me, packed(score));
    const int phase = me->game_phase;
    // The blend is v = (mg * phase + eg * sf * (PHASE_MIDGAME - phase) / SCALE_NORMAL) /
    // PHASE_MIDGAME. It uses 64 bits because the wide halves are multiplied by the phase and by
    // sf. At phase = PHASE_MIDGAME it gives just mg.
    int64_t v = (int64_t(score.mg) * phase + int64_t(score.eg) * sf * (PHASE_MIDGAME - phase) / SCALE_NORMAL) /
                PHASE_MIDGAME;

    if constexpr (Traced) {
        // These are recorded after the blend, so the total includes the initiative correction.
        record_trace_term(TRACE_PAWNS, pawns, 0);
        record_trace_term(TRACE_MATERIAL, pos.current_state->psq_score, 0);
        record_trace_term(TRACE_IMBALANCE, me->imbalance, 0);
        record_trace_term(TRACE_MOBILITY, ai.mobility[WHITE], ai.mobility[BLACK]);
        record_trace_term(TRACE_TOTAL, packed(score), 0);
    }

    // Side to move and tempo, kept clear of the tablebase and mate values
    if (pos.side_to_move == BLACK) v = -v;
    // The tempo bonus is added before the clamp, so the result never leaves plus or minus
    // EVALUATION_LIMIT.
    return Value(std::clamp<int64_t>(v + TEMPO_BONUS, -EVALUATION_LIMIT, EVALUATION_LIMIT));
}

}  // namespace

// The pawn entry has to be probed first, because init_attack_info_for reads it. Each colour's call
// fills the other's king map, so the king maps are merged into ALL_PIECES only after both calls.
// The mobility areas come last, since they read the enemy's restricted pawn map.
void prepare_attack_info(const Position& pos, AttackInfo& ai, MaterialEntry* me, PawnTable& pawn_table) {
    ai.material_entry = me;
    ai.pawn_entry = probe_pawns(pos, pawn_table);
    init_attack_info_for<WHITE>(pos, ai);
    init_attack_info_for<BLACK>(pos, ai);
    for (Color c : {WHITE, BLACK}) {
        ai.attacked_by[c][ALL_PIECES] |= ai.attacked_by[c][KING];
        ai.restricted_attacks[c][ALL_PIECES] |= ai.restricted_attacks[c][KING];
    }
    ai.mobility_area[WHITE] = mobility_area_of<WHITE>(pos, ai);
    ai.mobility_area[BLACK] = mobility_area_of<BLACK>(pos, ai);
}

// Dispatches at run time on the colour.
Score evaluate_pieces(const Position& pos, AttackInfo& ai, Color us, PieceType type) {
    return us == WHITE ? evaluate_pieces_by_type<WHITE>(pos, ai, type)
                       : evaluate_pieces_by_type<BLACK>(pos, ai, type);
}

Value evaluate(const Position& pos, EvalCaches& caches) { return evaluate_position<false>(pos, caches); }

Value evaluate_traced(const Position& pos, EvalCaches& caches) { return evaluate_position<true>(pos, caches); }

// Adds the same correction that evaluate_position applies, to a packed Score.
Score evaluate_initiative(const Position& pos, const PawnEntry& pe, Score score) {
    return score + make_score(0, initiative_correction(pos, pe, eg_value(score)));
}

ScaleFactor compute_scale_factor(const Position& pos, const PawnEntry& pe, const MaterialEntry& me,
                                 Score score) {
    // The strong side is the one the end-game half favours; White is picked when it is 0.
    const Color strong = eg_value(score) >= 0 ? WHITE : BLACK;
    const Color weak = Color(strong ^ 1);

    // A scaler returning SCALE_NONE falls back to the factor stored in the material entry.
    ScaleFactor sf = me.scaler[strong] ? me.scaler[strong]->scale_endgame(pos) : SCALE_NONE;
    if (sf == SCALE_NONE) sf = me.scale_factor[strong];

    // Changes only a normal or one-pawn factor, and only below PHASE_MIDGAME.
    if (me.game_phase < PHASE_MIDGAME && (sf == SCALE_NORMAL || sf == SCALE_ONE_PAWN)) {
        const int32_t* npm = pos.current_state->non_pawn_material;
        // With exactly one bishop each, on different colours, and nothing else, the factor becomes
        // 31 for more than one pawn and 9 otherwise. With other pieces left, it is scaled by 46 /
        // SCALE_NORMAL.
        if (pos.piece_count(WHITE, BISHOP) == 1 && pos.piece_count(BLACK, BISHOP) == 1 &&
            bishops_on_both_colours(pos.type_pieces(BISHOP))) {
            // opposite-coloured bishops
            if (npm[WHITE] == piece_values[MG][BISHOP] && npm[BLACK] == piece_values[MG][BISHOP])
                sf = more_than_one(pos.type_pieces(PAWN)) ? OPPOSITE_BISHOPS_SCALE_MANY_PAWNS
                                                          : OPPOSITE_BISHOPS_SCALE_FEW_PAWNS;
            else
                sf = ScaleFactor(sf * OPPOSITE_BISHOPS_SCALE_NUMERATOR / SCALE_NORMAL);
        } else if (std::abs(eg_value(score)) <= piece_values[EG][BISHOP] && pe.pawn_span[strong] <= 1 &&
                   (pos.pieces(strong, PAWN) & passed_pawn_span[weak][pos.king_square(weak)])) {
            // pawns on one or two files with the weak king in front of them
            sf = pe.pawn_span[strong] == 1 ? PAWNS_BEFORE_KING_SCALE_WIDE : PAWNS_BEFORE_KING_SCALE_NARROW;
        }
    }
    // Returns the unchanged factor when neither case applies.
    return sf;
}

// The bitbase, pawn tables, king-danger curve and endgame registry are built in this order.
void init_eval_tables() {
    init_kpk_bitbase();
    init_pawn_tables();
    init_king_attack_penalty();
    create_endgame_registry();
}
