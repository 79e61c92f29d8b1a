// Per-thread cache of everything that depends on the pawns alone, with the
// king-shelter cache the king term fills.
#pragma once

#include <algorithm>
#include <memory>

#include "board/position.h"

// Storm kinds of the shelter evaluation
constexpr int STORM_NO_SHIELD = 0;
constexpr int STORM_FREE = 1;
constexpr int STORM_PAWN_BLOCKED = 2;
constexpr int STORM_KING_BLOCKED = 3;

constexpr int SHELTER_BASE = 258;


struct PawnEntry {
    Key key;
    Score score;  // White's minus Black's
    int32_t asymmetry;
    Bitboard pawn_attacks[2];
    Bitboard passed_pawns[2];
    Bitboard pawn_attack_span[2];
    uint8_t semiopen_files[2];
    uint8_t pawn_span[2];
    uint8_t pawns_on_squares[2][2];  // [colour][0 light, 1 dark]
    // shelter cache, filled by the king term. The shelter depends on the
    // pawns and the square alone: the latest king squares of each side keep
    // theirs, with the distance to the nearest own pawn, because the search
    // moves a king back and forth among a few squares (three earlier ones
    // suit the bench best: more cost more to search); the castling squares'
    // shelter is computed when first asked for.
    static constexpr int EARLIER_KING_SQUARES = 3;
    struct KingShelter {
        int32_t shelter;
        uint8_t square;
        uint8_t pawn_distance;  // to the nearest own pawn
    };
    KingShelter king_shelters[2][1 + EARLIER_KING_SQUARES];  // [colour][the latest first]
    uint8_t castling_shelter_known[2];  // bit 0 g1/g8, bit 1 c1/c8
    int32_t castling_shelter[2][2];  // [colour][g1/g8, c1/c8]
};

// 16384 entries indexed by the low 14 bits of the pawn key, recomputed in
// place on a miss.
struct PawnTable {
    static constexpr size_t SIZE = 16384;

    std::unique_ptr<PawnEntry[]> entries;

    PawnTable();
    PawnTable(const PawnTable&) = delete;
    PawnTable& operator=(const PawnTable&) = delete;

    // zeroes every slot and marks it as never computed
    void clear();
    PawnEntry* slot(Key key) { return &entries[key & (SIZE - 1)]; }
};

// Pawn-structure terms
extern const Score isolated_pawn_penalty[2][8];
extern const Score unsupported_pawn_penalty[3];
extern const Score backward_pawn_penalty[2];
extern const Score pawn_lever_bonus[8];
extern const Score doubled_pawn_penalty[8];
extern const Score unstoppable_bonus;
extern Score connected_pawn_bonus[2][2][2][8];
extern const int connected_pawn_seed[8];

// Shelter tables
extern const int shelter_weakness[4][8];
extern const int storm_danger[4][4][8];

void init_pawn_tables();

// The computation on a miss, apart so that a hit costs only the key test.
void compute_pawn_entry(const Position& pos, PawnEntry& e);
// Entry of the position's pawn structure, computed into the table on a miss;
// inline, as the evaluation makes it every time.
inline PawnEntry* probe_pawns(const Position& pos, PawnTable& table) {
    const Key key = pos.pawn_key();
    PawnEntry* e = table.slot(key);
    if (e->key != key) compute_pawn_entry(pos, *e);
    return e;
}

// The shelter of a king on ksq; the colour as a template argument, so that
// the bit scans and ranks need no run-time choice, and in the header, so that
// the king term has it inline.
template <Color Us>
inline int shelter_of(const Position& pos, Square ksq) {
    constexpr Color Them = Us ^ 1;
    // pawns on the king's rank or ahead of it
    const Bitboard zone = ranks_ahead[Us][rank_of(ksq)] | rank_mask[rank_of(ksq)];
    const Bitboard ours = pos.pieces(Us, PAWN) & zone;
    const Bitboard theirs = pos.pieces(Them, PAWN) & zone;
    const int king_rank = relative_rank(Us, rank_of(ksq));

    const int kf = std::clamp(file_of(ksq), 1, 6);
    int safety = SHELTER_BASE;
    for (int f = kf - 1; f <= kf + 1; ++f) {
        // the rearmost pawn of each side on the file, as seen from us
        const Bitboard own_file = ours & file_mask[f];
        const Bitboard their_file = theirs & file_mask[f];
        const int rk_us = own_file ? relative_rank(Us, rank_of(Us == WHITE ? lsb(own_file) : msb(own_file))) : 0;
        const int rk_them =
            their_file ? relative_rank(Us, rank_of(Us == WHITE ? lsb(their_file) : msb(their_file))) : 0;

        const int kind = f == file_of(ksq) && rk_them == king_rank + 1 ? STORM_KING_BLOCKED
                         : rk_us == 0                                  ? STORM_NO_SHIELD
                         : rk_them == rk_us + 1                        ? STORM_PAWN_BLOCKED
                                                                       : STORM_FREE;
        const int d = std::min(f, 7 - f);
        safety -= storm_danger[kind][d][rk_them] + shelter_weakness[d][rk_us];
    }
    return safety;
}

int evaluate_shelter(const Position& pos, Color us, Square ksq);
Score evaluate_unstoppable(const PawnEntry& entry, Color us);
