// The king term: pawn shelter (with the castling squares while the king
// may still castle), distance to the nearest own pawn, and the king-danger
// penalty counted in attack units.
#include <algorithm>

#include "eval/evaluate.h"

Score king_attack_penalty[400];

namespace {

// Checks
constexpr Score safe_check_penalty = make_score(20, 20);

// Attack units
constexpr int ATTACKER_UNITS_CAP = 72;
constexpr int ADJACENT_ATTACK_UNITS = 9;
constexpr int UNDEFENDED_SQUARE_UNITS = 27;
constexpr int PINNED_PIECE_UNITS = 11;
constexpr int NO_QUEEN_UNITS = 64;
constexpr int QUEEN_CONTACT_UNITS = 89;
constexpr int QUEEN_CHECK_UNITS = 50;
constexpr int ROOK_CHECK_UNITS = 45;
constexpr int BISHOP_CHECK_UNITS = 6;
constexpr int KNIGHT_CHECK_UNITS = 14;

// King-pawn distance, end game only
constexpr int KING_PAWN_DISTANCE_PENALTY = 16;

// King danger curve
constexpr int DANGER_CAP = 1280000;
constexpr int DANGER_STEP = 8700;
constexpr int DANGER_QUADRATIC = 27;

constexpr Square G1 = 6;
constexpr Square C1 = 2;

// Makes the king square the latest of the shelter cache: a square found
// among the earlier ones moves to the front, else the oldest gives its place
// to the new one.
template <Color Us>
void refresh_shelter(const Position& pos, PawnEntry& pe, Square ksq) {
    PawnEntry::KingShelter* const cache = pe.king_shelters[Us];
    constexpr int SIZE = 1 + PawnEntry::EARLIER_KING_SQUARES;
    int i = 1;
    while (i < SIZE && cache[i].square != ksq) ++i;
    if (i < SIZE) {
        std::rotate(cache, cache + i, cache + i + 1);
        return;
    }
    std::rotate(cache, cache + SIZE - 1, cache + SIZE);

    const Bitboard pawns = pos.pieces(Us, PAWN);
    int distance = 0;
    if (pawns)
        while (!(distance_rings[ksq][distance++] & pawns)) {}
    cache[0] = {relative_rank(Us, rank_of(ksq)) <= 3 ? shelter_of<Us>(pos, ksq) : 0, uint8_t(ksq),
                uint8_t(distance)};
}

// Shelter of the castling square on one side: 0 the king side, 1 the queen side.
template <Color Us>
int castling_shelter(const Position& pos, PawnEntry& pe, int side) {
    if (!(pe.castling_shelter_known[Us] & (1 << side))) {
        pe.castling_shelter[Us][side] = shelter_of<Us>(pos, relative_square(Us, side == 0 ? G1 : C1));
        pe.castling_shelter_known[Us] |= uint8_t(1 << side);
    }
    return pe.castling_shelter[Us][side];
}

template <Color Us>
Score king_term(const Position& pos, AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    constexpr CastlingRights OWN_RIGHTS =
        Us == WHITE ? WHITE_KINGSIDE | WHITE_QUEENSIDE : BLACK_KINGSIDE | BLACK_QUEENSIDE;
    constexpr CastlingRights KINGSIDE = Us == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    constexpr CastlingRights QUEENSIDE = Us == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;

    PawnEntry& pe = *ai.pawn_entry;
    const Square ksq = pos.king_square(Us);
    const CastlingRights rights = pos.current_state->castling_rights & OWN_RIGHTS;

    // Shelter cache
    if (pe.king_shelters[Us][0].square != ksq) refresh_shelter<Us>(pos, pe, ksq);

    // Shelter, counting a castling square the king can still reach
    const int rank = relative_rank(Us, rank_of(ksq));
    int v = pe.king_shelters[Us][0].shelter;
    if (rank == 0 && rights) {
        const auto can_reach = [&](CastlingRights right) {
            return (rights & right) && !(pos.castling_king_path[right] & ai.attacked_by[Them][ALL_PIECES]) &&
                   !more_than_one(pos.castling_path[right] & pos.all_pieces());
        };
        if (can_reach(KINGSIDE)) v = std::max(v, castling_shelter<Us>(pos, pe, 0));
        if (can_reach(QUEENSIDE)) v = std::max(v, castling_shelter<Us>(pos, pe, 1));
    }

    // Without attackers only the shelter and the pawn distance count
    Score score = make_score(v, -KING_PAWN_DISTANCE_PENALTY * pe.king_shelters[Us][0].pawn_distance);
    if (ai.king_attackers_count[Them] == 0) return score;

    // Squares next to the king that only the king defends
    const Bitboard undefended =
        ai.attacked_by[Us][KING] & ai.attacked_by[Them][ALL_PIECES] &
        ~(ai.restricted_attacks[Us][PAWN] | ai.restricted_attacks[Us][KNIGHT] | ai.restricted_attacks[Us][BISHOP] |
          ai.restricted_attacks[Us][ROOK] | ai.restricted_attacks[Us][QUEEN]);

    // Attack units
    const Bitboard their_queens = pos.pieces(Them, QUEEN);
    int units = std::min(ai.king_attackers_count[Them] * ai.king_attackers_weight[Them] / 2, ATTACKER_UNITS_CAP) +
                ADJACENT_ATTACK_UNITS * ai.king_adjacent_attacks[Them] +
                UNDEFENDED_SQUARE_UNITS * popcount(undefended) +
                PINNED_PIECE_UNITS * popcount(ai.pinned_pieces[Us]) - v / 8 - (their_queens ? 0 : NO_QUEEN_UNITS);

    // Queen contact checks, supported by another piece or by a second queen
    const Bitboard contact = undefended & ~pos.colour_pieces(Them);
    if (contact && their_queens) {
        const Bitboard supporters = ai.attacked_by[Them][PAWN] | ai.attacked_by[Them][KNIGHT] |
                                    ai.attacked_by[Them][BISHOP] | ai.attacked_by[Them][ROOK] |
                                    ai.attacked_by[Them][KING];
        Bitboard b = contact & ai.restricted_attacks[Them][QUEEN];
        while (b) {
            const Square s = pop_lsb(b);
            if (supporters & square_bit[s])
                units += QUEEN_CONTACT_UNITS;
            else if (more_than_one(their_queens) &&
                     more_than_one(their_queens & (empty_board_attacks[BISHOP][s] | empty_board_attacks[ROOK][s]))) {
                const Bitboard occupancy = pos.all_pieces() & ~their_queens;
                if (more_than_one((bishop_attacks(s, occupancy) | rook_attacks(s, occupancy)) & their_queens))
                    units += QUEEN_CONTACT_UNITS;
            }
        }
    }

    // Safe checks, the penalty once per kind of checking piece
    const Bitboard safe = ~(pos.colour_pieces(Them) | ai.restricted_attacks[Us][ALL_PIECES]);
    const Bitboard rook_checks = rook_attacks(ksq, pos.all_pieces()) & safe;
    const Bitboard bishop_checks = bishop_attacks(ksq, pos.all_pieces()) & safe;

    if (Bitboard q = (rook_checks | bishop_checks) & ai.restricted_attacks[Them][QUEEN]) {
        units += QUEEN_CHECK_UNITS * popcount(q);
        score -= safe_check_penalty;
    }
    if (Bitboard r = rook_checks & ai.restricted_attacks[Them][ROOK]) {
        units += ROOK_CHECK_UNITS * popcount(r);
        score -= safe_check_penalty;
    }
    if (Bitboard b = bishop_checks & ai.restricted_attacks[Them][BISHOP]) {
        units += BISHOP_CHECK_UNITS * popcount(b);
        score -= safe_check_penalty;
    }
    if (Bitboard n = empty_board_attacks[KNIGHT][ksq] & safe & ai.restricted_attacks[Them][KNIGHT]) {
        units += KNIGHT_CHECK_UNITS * popcount(n);
        score -= safe_check_penalty;
    }

    // King danger
    return score - king_attack_penalty[std::clamp(units, 0, 399)];
}

}  // namespace

ColourScores evaluate_both_kings(const Position& pos, AttackInfo& ai) {
    return {king_term<WHITE>(pos, ai), king_term<BLACK>(pos, ai)};
}

// One colour alone, for the tests: both are computed, so that each term has
// a single caller the compiler can fold into it.
Score evaluate_king(const Position& pos, AttackInfo& ai, Color us) {
    const ColourScores s = evaluate_both_kings(pos, ai);
    return us == WHITE ? s.white : s.black;
}

void init_king_attack_penalty() {
    int t = 0;
    for (int i = 0; i < 400; ++i) {
        t = std::min(t, DANGER_CAP);
        king_attack_penalty[i] = make_score((t / 1000) * 330 / 256, 0);
        t = std::min(t + DANGER_STEP, DANGER_QUADRATIC * (i + 1) * (i + 1));
    }
}
