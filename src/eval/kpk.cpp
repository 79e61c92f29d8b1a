/*
 * Builds a table of king-and-pawn against king positions that the pawn's side wins. Each index
 * packs the side to move, both king squares and a pawn on files a to d and ranks 2 to 7. classify
 * gives every index an immediate result; init_kpk_bitbase then calls reevaluate on the undecided
 * ones over and over until a pass changes nothing, and packs the wins into one bit per index.
 * probe_kpk reads that bit. The pawn always moves as White's would, towards higher ranks.
 */
#include "eval/kpk.h"

#include <cassert>
#include <vector>

#include "board/bitboard.h"

// One bit per index, set where the pawn's side wins.
uint32_t kpk_bitbase[KPK_INDEX_COUNT / 32];

namespace {

// Results are bits so that the results of all successors can be OR-ed.
constexpr uint8_t KPK_INVALID = 0;
// Each result is its own bit, and INVALID is 0, so an invalid successor adds nothing to an OR.
constexpr uint8_t KPK_UNDECIDED = 1;
constexpr uint8_t KPK_DRAW = 2;
constexpr uint8_t KPK_WIN = 4;

// Side 0 is the pawn's side, shown as the strong king.
struct KpkRecord {
    uint8_t side_to_move;
    uint8_t strong_king;
    uint8_t weak_king;
    uint8_t pawn;
    uint8_t result;
};

KpkRecord classify(int index) {
    KpkRecord r;
    r.strong_king = uint8_t(index & 63);
    r.weak_king = uint8_t((index >> 6) & 63);
    r.side_to_move = uint8_t((index >> 12) & 1);
    // The top field holds 6 minus the pawn's rank: field 5 gives rank index 1 (rank 2), and field
    // 0 gives rank index 6 (rank 7).
    r.pawn = uint8_t((6 - (index >> 15)) * 8 + ((index >> 13) & 3));

    const Square sk = r.strong_king, wk = r.weak_king, p = r.pawn;
    // Positions with the kings adjacent or on the same square, or a king on the pawn, are invalid.
    if (chebyshev_distance[sk][wk] <= 1 || sk == p || wk == p) {
        r.result = KPK_INVALID;
    } else if (r.side_to_move == 0) {
        // With the strong side to move, the weak king cannot already be attacked by the pawn.
        if (pawn_attack_table[WHITE][p] & square_bit[wk])
            r.result = KPK_INVALID;
        else if (rank_of(p) == 6) {
            // A strong king standing on the promotion square blocks it; otherwise the push wins
            // when the weak king is not next to that square or the strong king defends it.
            const Square q = Square(p + 8);
            if (sk == q)
                r.result = KPK_UNDECIDED;
            else if (chebyshev_distance[wk][q] > 1 || chebyshev_distance[sk][q] == 1)
                r.result = KPK_WIN;
            else
                r.result = KPK_UNDECIDED;
        } else
            r.result = KPK_UNDECIDED;
    } else {
        // The weak king is counted as stalemated when every square around it is attacked by the
        // strong king or the pawn.
        const Bitboard covered = empty_board_attacks[KING][sk] | pawn_attack_table[WHITE][p];
        if ((empty_board_attacks[KING][wk] & ~covered) == 0)
            r.result = KPK_DRAW;  // stalemate
        else if ((empty_board_attacks[KING][wk] & square_bit[p]) && chebyshev_distance[sk][p] > 1)
            r.result = KPK_DRAW;  // the pawn falls
        else
            r.result = KPK_UNDECIDED;
    }
    return r;
}

// For the strong side: WIN if any successor wins, UNDECIDED if any is undecided, else DRAW. For
// the weak side: DRAW if any successor draws, UNDECIDED if any is undecided, else WIN. With no
// valid successor, the result is DRAW for the strong side and WIN for the weak side.
uint8_t reevaluate(const std::vector<KpkRecord>& records, const KpkRecord& r) {
    const Square sk = r.strong_king, wk = r.weak_king, p = r.pawn;
    uint8_t seen = 0;
    if (r.side_to_move == 0) {
        // King moves onto bad squares lead to indexes classified INVALID, which add nothing.
        for (Bitboard b = empty_board_attacks[KING][sk]; b;)
            seen |= records[kpk_index(1, pop_lsb(b), p, wk)].result;
        // A single push is looked up only up to relative rank index 5, so the new square stays
        // inside the table's pawn ranks.
        if (rank_of(p) <= 5)
            seen |= records[kpk_index(1, sk, Square(p + 8), wk)].result;
        // A double push from the second rank needs the square in between to be empty; a king on
        // the target square makes that index invalid.
        if (rank_of(p) == 1 && p + 8 != sk && p + 8 != wk)
            seen |= records[kpk_index(1, sk, Square(p + 16), wk)].result;
        return (seen & KPK_WIN) ? KPK_WIN : (seen & KPK_UNDECIDED) ? KPK_UNDECIDED : KPK_DRAW;
    }
    for (Bitboard b = empty_board_attacks[KING][wk]; b;)
        seen |= records[kpk_index(0, sk, p, pop_lsb(b))].result;
    return (seen & KPK_DRAW) ? KPK_DRAW : (seen & KPK_UNDECIDED) ? KPK_UNDECIDED : KPK_WIN;
}

}  // namespace

// Packs the fields in the order that classify unpacks them; the pawn must stand on files a to d
// and ranks 2 to 7.
int kpk_index(int us, Square strong_king, Square pawn, Square weak_king) {
    return strong_king | weak_king << 6 | us << 12 | (pawn & 7) << 13 | (6 - (pawn >> 3)) << 15;
}

void init_kpk_bitbase() {
    std::vector<KpkRecord> records(KPK_INDEX_COUNT);
    for (int i = 0; i < KPK_INDEX_COUNT; ++i)
        records[i] = classify(i);

    // Sweep until nothing changes; results found earlier in a pass are
    // used at once, which only shortens the number of passes.
    bool changed = true;
    // Stops after a full pass in which no result changed.
    while (changed) {
        changed = false;
        for (KpkRecord& r : records)
            if (r.result == KPK_UNDECIDED) {
                r.result = reevaluate(records, r);
                changed |= r.result != KPK_UNDECIDED;
            }
    }

    // Every word is cleared first, so calling this again leaves no stale bits.
    for (uint32_t& word : kpk_bitbase)
        word = 0;
    for (int i = 0; i < KPK_INDEX_COUNT; ++i)
        if (records[i].result == KPK_WIN)
            kpk_bitbase[i / 32] |= 1u << (i % 32);
}

bool probe_kpk(int us, Square strong_king, Square pawn, Square weak_king) {
    // the pawn index field only covers ranks 2 to 7 and files a to d
    assert(rank_of(pawn) >= 1 && rank_of(pawn) <= 6 && file_of(pawn) <= 3);
    // The index is split into a 32-bit word and the bit within it.
    const int index = kpk_index(us, strong_king, pawn, weak_king);
    return kpk_bitbase[index / 32] & (1u << (index % 32));
}
