// Per-thread cache of everything that depends on the pawns alone, with the
// king-shelter cache the king term fills.
#pragma once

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
    // pawns and the square alone: the two latest king squares of each side
    // keep theirs, with the distance to the nearest own pawn, because the
    // search moves a king back and forth; the castling squares' shelter is
    // computed when first asked for.
    uint8_t king_squares[2];          // the latest
    uint8_t earlier_king_squares[2];
    uint8_t king_pawn_distance[2][2];  // [colour][latest, earlier]
    uint8_t castling_shelter_known[2];  // bit 0 g1/g8, bit 1 c1/c8
    int32_t king_shelter[2][2];        // [colour][latest, earlier]
    int32_t castling_shelter[2][2];    // [colour][g1/g8, c1/c8]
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

int evaluate_shelter(const Position& pos, Color us, Square ksq);
Score evaluate_unstoppable(const PawnEntry& entry, Color us);
