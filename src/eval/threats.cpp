// Threats against enemy pieces, passed pawns and space.
#include <algorithm>
#include <cstdlib>

#include "eval/evaluate.h"

namespace {

// Threats, by the type of the attacked piece
constexpr Score unsafe_pawn_threat_bonus = make_score(70, 63);
// The threat tables are indexed by the type of the attacked piece, read from pos.board at the
// target square.
constexpr Score safe_pawn_threat_bonus[6] = {
    make_score(0, 0), make_score(176, 139), make_score(131, 127),
    make_score(217, 218), make_score(203, 215), make_score(0, 0),
};
constexpr Score minor_threat_bonus[6] = {
    make_score(0, 33), make_score(45, 43), make_score(46, 47),
    make_score(72, 107), make_score(48, 118), make_score(0, 0),
};
constexpr Score rook_threat_bonus[6] = {
    make_score(0, 25), make_score(40, 62), make_score(40, 59),
    make_score(0, 34), make_score(35, 48), make_score(0, 0),
};
// Index 0 applies when the king attacks one weak piece, index 1 when it attacks more than one.
constexpr Score king_threat_bonus[2] = {make_score(3, 62), make_score(9, 138)};
constexpr Score hanging_piece_bonus = make_score(48, 28);
constexpr Score pawn_push_threat_bonus = make_score(31, 19);

// Passed pawns, by r = max(relative rank - 2, 1)
constexpr int passed_rank_bonus_mg[6] = {0, 1, 34, 90, 214, 328};
constexpr int passed_rank_bonus_eg[6] = {0, 14, 37, 63, 134, 189};
constexpr Score passed_pawn_file_bonus[8] = {
    make_score(12, 10), make_score(3, 10), make_score(1, -8), make_score(-27, -12),
    make_score(-27, -12), make_score(1, -8), make_score(3, 10), make_score(12, 10),
};
constexpr int PASSED_WEIGHT_MG = 193;
constexpr int PASSED_WEIGHT_EG = 262;
constexpr int PASSED_FREE_PATH = 18;
constexpr int PASSED_SAFE_BLOCK = 8;
constexpr int PASSED_PATH_DEFENDED = 6;
constexpr int PASSED_BLOCK_DEFENDED = 4;

// Space
constexpr int SPACE_WEIGHT = 47;

template <Color Us>
Score threats_of(const Position& pos, const AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    constexpr Bitboard RANK_2 = Us == WHITE ? 0x000000000000FF00ULL : 0x00FF000000000000ULL;
    constexpr Bitboard RANK_7 = Us == WHITE ? 0x00FF000000000000ULL : 0x000000000000FF00ULL;
    const auto& attacks = ai.restricted_attacks;
    const Bitboard theirs = pos.colour_pieces(Them);
    Score score = 0;

    // Pieces attacked by pawns
    const Bitboard nonpawn = theirs & ~pos.type_pieces(PAWN);
    // Enemy pieces other than pawns that our pawns attack.
    const Bitboard targets = nonpawn & attacks[Us][PAWN];
    if (targets) {
        // A pawn counts as safe when the enemy does not attack it or we defend it. Targets hit
        // only by unsafe pawns earn a single flat bonus, however many there are.
        const Bitboard safe_pawns = pos.pieces(Us, PAWN) & (~attacks[Them][ALL_PIECES] | attacks[Us][ALL_PIECES]);
        Bitboard safe_targets = pawn_attacks_bb<Us>(safe_pawns) & targets;
        if (safe_targets != targets) score += unsafe_pawn_threat_bonus;
        while (safe_targets) score += safe_pawn_threat_bonus[type_of(pos.board[pop_lsb(safe_targets)])];
    }

    // Defended and weak pieces under attack
    const Bitboard defended = nonpawn & attacks[Them][PAWN] & attacks[Us][ALL_PIECES];
    // Weak means attacked by us and not defended by an enemy pawn; this includes pawns. Defended
    // covers non-pawns that enemy pawns protect but we still attack.
    const Bitboard weak = theirs & ~attacks[Them][PAWN] & attacks[Us][ALL_PIECES];
    if (defended | weak) {
        Bitboard b = (defended | weak) & (attacks[Us][KNIGHT] | attacks[Us][BISHOP]);
        while (b) score += minor_threat_bonus[type_of(pos.board[pop_lsb(b)])];

        // Rooks score against the enemy queen even when she is defended, and against any weak
        // piece.
        b = (pos.pieces(Them, QUEEN) | weak) & attacks[Us][ROOK];
        while (b) score += rook_threat_bonus[type_of(pos.board[pop_lsb(b)])];

        b = weak & attacks[Us][KING];
        if (b) score += king_threat_bonus[more_than_one(b) ? 1 : 0];

        // A weak piece that nothing of theirs defends is hanging.
        score += hanging_piece_bonus * popcount(weak & ~attacks[Them][ALL_PIECES]);
    }

    // Safe pawn pushes that would attack a piece
    const Bitboard empty = ~pos.all_pieces();
    const Bitboard pawns = pos.pieces(Us, PAWN);
    // Single pushes skip the seventh rank, since that push promotes. Double pushes need both
    // squares ahead of a second-rank pawn to be empty.
    const Bitboard single = shift_up<Us>(pawns & ~RANK_7) & empty;
    const Bitboard twice = shift_up<Us>(shift_up<Us>(pawns & RANK_2) & empty) & empty;
    // The push square must be free of enemy pawn attacks and either defended by us or not attacked
    // by them.
    const Bitboard pushes =
        (single | twice) & ~attacks[Them][PAWN] & (attacks[Us][ALL_PIECES] | ~attacks[Them][ALL_PIECES]);
    // Counts the enemy pieces the pushed pawns would attack, leaving out those our pawns already
    // attack.
    score += pawn_push_threat_bonus * popcount(pawn_attacks_bb<Us>(pushes) & theirs & ~attacks[Us][PAWN]);

    return score;
}

template <Color Us>
Score passed_pawns_of(const Position& pos, const AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    constexpr int Up = Us == WHITE ? 8 : -8;
    const auto& attacks = ai.restricted_attacks;
    // Reads the passed pawns from the pawn entry, so ai.pawn_entry must already point at this
    // position's entry.
    Bitboard b = ai.pawn_entry->passed_pawns[Us];
    // most positions have none
    if (!b) return 0;

    // pieces other than pawns and the king, counted on the board's sets
    const Bitboard pieces = ~pos.type_pieces(PAWN, KING);
    const int own = popcount(pos.colour_pieces(Us) & pieces);
    const int other = popcount(pos.colour_pieces(Them) & pieces);
    const Square own_king = pos.king_square(Us);
    const Square their_king = pos.king_square(Them);
    Score sum = 0;

    while (b) {
        const Square s = pop_lsb(b);

        // Rank
        const int rank = relative_rank(Us, rank_of(s)) + 1;
        // For example, a pawn on its fifth rank gives rank = 5, r = 3, rr = 6, mb = 90 and eb =
        // 63. Pawns on the second and third ranks get r = 1 and rr = 0, which skips the king and
        // path terms below.
        const int r = std::max(rank - 2, 1);
        const int rr = r * (r - 1);
        int mb = passed_rank_bonus_mg[r];
        int eb = passed_rank_bonus_eg[r];

        // Kings, blockade and the path to the queening square
        if (rr > 0) {
            const Square block = Square(s + Up);
            eb += 5 * rr * chebyshev_distance[block][their_king] - 2 * rr * chebyshev_distance[block][own_king];
            // Also charges the distance from our king to the square two ahead, except when the
            // block square is the last rank and that square would be off the board.
            if (relative_rank(Us, rank_of(block)) != 7) eb -= rr * chebyshev_distance[block + Up][own_king];

            if (pos.is_empty(block)) {
                const Bitboard to_queen = file_ahead[Us][s];
                // rook_attacks from the pawn with full occupancy reaches only the first piece
                // behind it on the file. A rook or queen there of either colour decides whether
                // the whole path counts as unsafe or defended.
                const Bitboard behind = file_ahead[Them][s] & pos.type_pieces(ROOK, QUEEN) &
                                        rook_attacks(s, pos.all_pieces());
                const Bitboard unsafe = (behind & pos.colour_pieces(Them))
                                            ? to_queen
                                            : to_queen & (attacks[Them][ALL_PIECES] | pos.colour_pieces(Them));
                const Bitboard defended =
                    (behind & pos.colour_pieces(Us)) ? to_queen : to_queen & attacks[Us][ALL_PIECES];

                // For example, with rr = 6, a free and fully defended path gives k = 18 + 6 = 24,
                // adding 144 to both phases.
                int k = !unsafe ? PASSED_FREE_PATH : !(unsafe & square_bit[block]) ? PASSED_SAFE_BLOCK : 0;
                if (defended == to_queen)
                    k += PASSED_PATH_DEFENDED;
                else if (defended & square_bit[block])
                    k += PASSED_BLOCK_DEFENDED;
                mb += k * rr;
                eb += k * rr;
            } else if (pos.colour_pieces(Us) & square_bit[block]) {
                // An own piece on the block square still gives a bonus. For example, r = 3 adds 27
                // to the middlegame and 12 to the endgame.
                mb += 3 * rr + 2 * r + 3;
                eb += rr + 2 * r;
            }
        }

        // A side without pieces cannot stop or escort a pawn
        if (own != other) {
            // Integer division makes q nonzero only when one side has no pieces. For example, own
            // = 2 and other = 0 gives q = 1 and the endgame bonus times 1.25, while 2 against 1
            // gives q = 0.
            const int q = (own - other) / std::max(own + other, 1);
            eb = int(eb * (1 + 0.25 * q));
        }

        sum += make_score(mb, eb) + passed_pawn_file_bonus[file_of(s)];
    }
    // Weights the summed passers by 193/256 in the middlegame and 262/256 in the endgame.
    return make_score(mg_value(sum) * PASSED_WEIGHT_MG / 256, eg_value(sum) * PASSED_WEIGHT_EG / 256);
}

template <Color Us>
int space_of(const Position& pos, const AttackInfo& ai) {
    constexpr Color Them = Us ^ 1;
    // files c-f of the second, third and fourth rank
    constexpr Bitboard SPACE_SQUARES = Us == WHITE ? 0x000000003C3C3C00ULL : 0x003C3C3C00000000ULL;
    const auto& attacks = ai.restricted_attacks;
    const Bitboard pawns = pos.pieces(Us, PAWN);

    // Safe space squares are those without own pawns, not attacked by enemy pawns, and either
    // defended by us or not attacked by them.
    const Bitboard safe = SPACE_SQUARES & ~pawns & ~attacks[Them][PAWN] &
                          (attacks[Us][ALL_PIECES] | ~attacks[Them][ALL_PIECES]);
    Bitboard behind = pawns;
    // Smears each pawn up to three ranks back. For example, a white pawn on e5 covers e5, e4, e3
    // and e2, and safe squares behind pawns count twice.
    behind |= Us == WHITE ? behind >> 8 : behind << 8;
    behind |= Us == WHITE ? behind >> 16 : behind << 16;

    const int count = popcount(safe) + popcount(behind & safe);
    const int minors = popcount(pos.type_pieces(KNIGHT, BISHOP));
    // Scales by the square of the minor-piece count of both colours. For example, count 10 with 4
    // minors gives 10 * 16 * 47 / 256 = 29.
    return count * minors * minors * SPACE_WEIGHT / 256;
}

}  // namespace

ColourScores evaluate_both_threats(const Position& pos, const AttackInfo& ai) {
    return {threats_of<WHITE>(pos, ai), threats_of<BLACK>(pos, ai)};
}

ColourScores evaluate_both_passed_pawns(const Position& pos, const AttackInfo& ai) {
    return {passed_pawns_of<WHITE>(pos, ai), passed_pawns_of<BLACK>(pos, ai)};
}

// One colour alone, for the tests: both are computed, so that each term has
// a single caller the compiler can fold into it.
Score evaluate_threats(const Position& pos, const AttackInfo& ai, Color us) {
    const ColourScores s = evaluate_both_threats(pos, ai);
    return us == WHITE ? s.white : s.black;
}

Score evaluate_passed_pawns(const Position& pos, const AttackInfo& ai, Color us) {
    const ColourScores s = evaluate_both_passed_pawns(pos, ai);
    return us == WHITE ? s.white : s.black;
}

int evaluate_space(const Position& pos, const AttackInfo& ai, Color us) {
    // Picks the template instance at run time; space has no combined two-colour entry point as
    // threats and passed pawns do.
    return us == WHITE ? space_of<WHITE>(pos, ai) : space_of<BLACK>(pos, ai);
}
