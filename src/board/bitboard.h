// Sets of squares and the attack tables. Sliders use magic bitboards whose
// multipliers are found at start-up; the index folds the two 32-bit halves,
// which decides the multipliers the search accepts.
#pragma once

#include "board/types.h"

// Where the processor extracts bits in one fast instruction, the slider
// tables are indexed by the occupied squares of the mask in order instead of
// by the magic product; the attacks read are the same. (The first two Zen
// generations have the instruction but run it slowly.)
#if defined(__BMI2__) && !defined(__znver1__) && !defined(__znver2__)
#include <immintrin.h>
#define VORLAX_PEXT_SLIDERS 1
#else
#define VORLAX_PEXT_SLIDERS 0
#endif

// Constant tables
inline constexpr Bitboard FILE_A_MASK = 0x0101010101010101ULL;
inline constexpr Bitboard RANK_1_MASK = 0xFFULL;
inline constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAULL;  // b1, a2, ...
inline constexpr Bitboard FILE_H_MASK = FILE_A_MASK << 7;

// One rank towards the far side of Us.
template <Color Us>
constexpr Bitboard shift_up(Bitboard b) {
    return Us == WHITE ? b << 8 : b >> 8;
}

// Every square some pawn of the set attacks, all pawns at once.
template <Color Us>
constexpr Bitboard pawn_attacks_bb(Bitboard pawns) {
    if constexpr (Us == WHITE)
        return ((pawns & ~FILE_A_MASK) << 7) | ((pawns & ~FILE_H_MASK) << 9);
    else
        return ((pawns & ~FILE_A_MASK) >> 9) | ((pawns & ~FILE_H_MASK) >> 7);
}

// The same with the colour known only at run time.
constexpr Bitboard shift_up(Color c, Bitboard b) { return c == WHITE ? shift_up<WHITE>(b) : shift_up<BLACK>(b); }
constexpr Bitboard pawn_attacks_bb(Color c, Bitboard pawns) {
    return c == WHITE ? pawn_attacks_bb<WHITE>(pawns) : pawn_attacks_bb<BLACK>(pawns);
}

extern const Bitboard square_bit[64];
extern const Bitboard file_mask[8];
extern const Bitboard rank_mask[8];
extern const Bitboard adjacent_files_mask[8];
extern const Bitboard ranks_ahead[2][8];
extern const int8_t pawn_attack_deltas[2][3];
extern const int8_t piece_deltas[6][9];
extern const int32_t magic_seeds[8];

// Tables filled by init_bitboards
extern uint8_t chebyshev_distance[64][64];
extern Bitboard distance_rings[64][8];
extern Bitboard file_ahead[2][64];
extern Bitboard front_attack_span[2][64];
extern Bitboard passed_pawn_span[2][64];
extern Bitboard pawn_attack_table[2][64];
extern Bitboard empty_board_attacks[6][64];
extern Bitboard bishop_occupancy_masks[64];
extern Bitboard rook_occupancy_masks[64];
extern uint64_t bishop_magics[64];
extern uint64_t rook_magics[64];
extern uint8_t bishop_shifts[64];
extern uint8_t rook_shifts[64];
extern Bitboard* bishop_attack_slices[64];
extern Bitboard* rook_attack_slices[64];
extern Bitboard bishop_attack_table[5248];
extern Bitboard rook_attack_table[102400];
extern Bitboard full_line[64][64];
extern Bitboard squares_between[64][64];

void init_bitboards();

// Bit scans and counts are the evaluation's inner loop: the compiler's
// builtins give the same results as the folded-table forms for every
// argument the callers pass (never 0 to lsb).
inline Square lsb(Bitboard b) { return Square(__builtin_ctzll(b)); }

inline Square pop_lsb(Bitboard& b) {
    Square s = lsb(b);
    b &= b - 1;
    return s;
}

inline Square msb(Bitboard b) { return b ? Square(63 - __builtin_clzll(b)) : NO_SQUARE; }
inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
// for sets of fewer than 16 squares
inline int popcount_sparse(Bitboard b) { return __builtin_popcountll(b); }

// The magic index: the masked occupancy's halves multiplied by the
// multiplier's halves, folded and shifted.
inline unsigned magic_index(Bitboard occupancy, Bitboard mask, uint64_t magic, unsigned shift) {
    Bitboard o = occupancy & mask;
    uint32_t lo = uint32_t(o) * uint32_t(magic);
    uint32_t hi = uint32_t(o >> 32) * uint32_t(magic >> 32);
    return (lo ^ hi) >> shift;
}
inline unsigned bishop_magic_index(Square s, Bitboard occupancy) {
    return magic_index(occupancy, bishop_occupancy_masks[s], bishop_magics[s], bishop_shifts[s]);
}
inline unsigned rook_magic_index(Square s, Bitboard occupancy) {
    return magic_index(occupancy, rook_occupancy_masks[s], rook_magics[s], rook_shifts[s]);
}

// The index of occupancy in a slider's slice as the tables are laid out.
inline unsigned slice_index(Bitboard occupancy, Bitboard mask, uint64_t magic, unsigned shift) {
#if VORLAX_PEXT_SLIDERS
    (void)magic, (void)shift;
    return unsigned(_pext_u64(occupancy, mask));
#else
    return magic_index(occupancy, mask, magic, shift);
#endif
}

inline Bitboard bishop_attacks(Square s, Bitboard occupancy) {
    return bishop_attack_slices[s][slice_index(occupancy, bishop_occupancy_masks[s], bishop_magics[s], bishop_shifts[s])];
}
inline Bitboard rook_attacks(Square s, Bitboard occupancy) {
    return rook_attack_slices[s][slice_index(occupancy, rook_occupancy_masks[s], rook_magics[s], rook_shifts[s])];
}
inline Bitboard queen_attacks(Square s, Bitboard occupancy) {
    return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
}

// Attacks of a piece code; types 6 and 7 attack nothing.
Bitboard attacks_of_piece(Piece pc, Square s, Bitboard occupancy);

// Reference attacks by walking the 0-terminated delta list.
Bitboard ray_attacks(const int8_t* deltas, Square s, Bitboard occupancy);

inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }
