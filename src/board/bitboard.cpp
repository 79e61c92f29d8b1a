/*
 * Defines the constant masks and fills every other table in init_bitboards, which must run before
 * any attack lookup. It builds distances, pawn spans and step attacks directly. Next it searches
 * one multiplier per square for bishops and rooks by trial, packing each square's attack slice
 * into a shared table. Last it derives lines and between-sets from those lookups, with ray_attacks
 * as the slow walk that every slice is checked against.
 */
#include "board/bitboard.h"

#include <algorithm>
#include <cstdlib>

#include "board/random.h"

// Constant tables

#define SQ_BIT(s) (1ULL << (s))
// Bit s is square s, and each rank takes eight consecutive bits, which the rank and file masks
// below rely on.
const Bitboard square_bit[64] = {
    SQ_BIT(0),  SQ_BIT(1),  SQ_BIT(2),  SQ_BIT(3),  SQ_BIT(4),  SQ_BIT(5),  SQ_BIT(6),  SQ_BIT(7),
    SQ_BIT(8),  SQ_BIT(9),  SQ_BIT(10), SQ_BIT(11), SQ_BIT(12), SQ_BIT(13), SQ_BIT(14), SQ_BIT(15),
    SQ_BIT(16), SQ_BIT(17), SQ_BIT(18), SQ_BIT(19), SQ_BIT(20), SQ_BIT(21), SQ_BIT(22), SQ_BIT(23),
    SQ_BIT(24), SQ_BIT(25), SQ_BIT(26), SQ_BIT(27), SQ_BIT(28), SQ_BIT(29), SQ_BIT(30), SQ_BIT(31),
    SQ_BIT(32), SQ_BIT(33), SQ_BIT(34), SQ_BIT(35), SQ_BIT(36), SQ_BIT(37), SQ_BIT(38), SQ_BIT(39),
    SQ_BIT(40), SQ_BIT(41), SQ_BIT(42), SQ_BIT(43), SQ_BIT(44), SQ_BIT(45), SQ_BIT(46), SQ_BIT(47),
    SQ_BIT(48), SQ_BIT(49), SQ_BIT(50), SQ_BIT(51), SQ_BIT(52), SQ_BIT(53), SQ_BIT(54), SQ_BIT(55),
    SQ_BIT(56), SQ_BIT(57), SQ_BIT(58), SQ_BIT(59), SQ_BIT(60), SQ_BIT(61), SQ_BIT(62), SQ_BIT(63),
};
#undef SQ_BIT

const Bitboard file_mask[8] = {
    FILE_A_MASK << 0, FILE_A_MASK << 1, FILE_A_MASK << 2, FILE_A_MASK << 3,
    FILE_A_MASK << 4, FILE_A_MASK << 5, FILE_A_MASK << 6, FILE_A_MASK << 7,
};

const Bitboard rank_mask[8] = {
    RANK_1_MASK << 0,  RANK_1_MASK << 8,  RANK_1_MASK << 16, RANK_1_MASK << 24,
    RANK_1_MASK << 32, RANK_1_MASK << 40, RANK_1_MASK << 48, RANK_1_MASK << 56,
};

// Edge files have one neighbour only: the A file gets the B file, and the H file gets the G file.
const Bitboard adjacent_files_mask[8] = {
    FILE_A_MASK << 1,
    (FILE_A_MASK << 0) | (FILE_A_MASK << 2),
    (FILE_A_MASK << 1) | (FILE_A_MASK << 3),
    (FILE_A_MASK << 2) | (FILE_A_MASK << 4),
    (FILE_A_MASK << 3) | (FILE_A_MASK << 5),
    (FILE_A_MASK << 4) | (FILE_A_MASK << 6),
    (FILE_A_MASK << 5) | (FILE_A_MASK << 7),
    FILE_A_MASK << 6,
};

// Indexed by colour and rank, it holds every square strictly beyond that rank for that side.
// Example: white rank 0 gives ranks 2 to 8, black rank 7 gives ranks 1 to 7, and a side's last
// rank gives 0.
const Bitboard ranks_ahead[2][8] = {
    {~0ULL << 8, ~0ULL << 16, ~0ULL << 24, ~0ULL << 32, ~0ULL << 40, ~0ULL << 48, ~0ULL << 56, 0},
    {0, ~0ULL >> 56, ~0ULL >> 48, ~0ULL >> 40, ~0ULL >> 32, ~0ULL >> 24, ~0ULL >> 16, ~0ULL >> 8},
};

// White pawns attack up a rank and black pawns down; the 0 ends each list, and is_step drops steps
// that wrap across the A or H file.
const int8_t pawn_attack_deltas[2][3] = {{7, 9, 0}, {-7, -9, 0}};

// One 0-terminated row per piece type, the first row empty. Queen and king share the eight single
// steps, which sliders repeat until blocked.
const int8_t piece_deltas[6][9] = {
    {0},
    {-17, -15, -10, -6, 6, 10, 15, 17, 0},
    {-9, -7, 7, 9, 0},
    {-8, -1, 1, 8, 0},
    {-9, -8, -7, -1, 1, 7, 8, 9, 0},
    {-9, -8, -7, -1, 1, 7, 8, 9, 0},
};

// One seed per rank, used to restart the generator for each square in init_magics.
const int32_t magic_seeds[8] = {8977, 44560, 54343, 38998, 5731, 95205, 104912, 17020};

// Tables filled by init_bitboards

uint8_t chebyshev_distance[64][64];
Bitboard distance_rings[64][8];
Bitboard file_ahead[2][64];
Bitboard front_attack_span[2][64];
Bitboard passed_pawn_span[2][64];
Bitboard pawn_attack_table[2][64];
Bitboard empty_board_attacks[6][64];
Bitboard bishop_occupancy_masks[64];
Bitboard rook_occupancy_masks[64];
uint64_t bishop_magics[64];
uint64_t rook_magics[64];
uint8_t bishop_shifts[64];
uint8_t rook_shifts[64];
Bitboard* bishop_attack_slices[64];
Bitboard* rook_attack_slices[64];
// Each square's slice lies back to back in these tables, so their sizes must cover the sum over
// all squares of 2 to the number of mask bits.
Bitboard bishop_attack_table[5248];
Bitboard rook_attack_table[102400];
Bitboard full_line[64][64];
Bitboard squares_between[64][64];

// Attacks

Bitboard attacks_of_piece(Piece pc, Square s, Bitboard occupancy) {
    // Pawns read the table of their colour, knights and kings the step table, and sliders the
    // magic lookups; any other type gives 0.
    switch (type_of(pc)) {
    case PAWN:
        return pawn_attack_table[color_of(pc)][s];
    case KNIGHT:
    case KING:
        return empty_board_attacks[type_of(pc)][s];
    case BISHOP:
        return bishop_attacks(s, occupancy);
    case ROOK:
        return rook_attacks(s, occupancy);
    case QUEEN:
        return queen_attacks(s, occupancy);
    default:
        return 0;
    }
}

namespace {
int square_distance(int a, int b) {
    // The larger of the file gap and the rank gap, so a king step is 1 and a knight jump 2.
    return std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}

// a step onto the board that does not wrap around an edge
bool is_step(int from, int to, int distance) {
    // Example: from h1 (square 7), the step +1 lands on square 8, which is a2; it is on the board
    // but at distance 7, so the wrap is refused.
    return to >= 0 && to < 64 && square_distance(from, to) == distance;
}
}  // namespace

// Walks each direction to the edge and stops after the first occupied square, keeping that square,
// so a blocker counts as attacked. Example: a rook on a1 with a3 occupied sees a2 and a3 along the
// file.
Bitboard ray_attacks(const int8_t* deltas, Square s, Bitboard occupancy) {
    Bitboard attacks = 0;
    for (; *deltas; ++deltas) {
        int at = s;
        while (is_step(at, at + *deltas, 1)) {
            at += *deltas;
            attacks |= square_bit[at];
            if (occupancy & square_bit[at])
                break;
        }
    }
    return attacks;
}

namespace {

using MagicIndex = unsigned (*)(Square, Bitboard);

// Fills one slider's masks, shifts, multipliers and slices in one pass over the squares; table
// must hold all 64 slices end to end.
void init_magics(Bitboard* table, Bitboard** slices, Bitboard* masks, uint64_t* magics,
                 uint8_t* shifts, const int8_t* deltas, MagicIndex index) {
    // the epochs tell which slots the current candidate has written, so a
    // failed candidate needs no clearing of its slice
    int magic_slot_epoch[4096] = {};
    Bitboard subsets[4096];
    Bitboard references[4096];
    // Epoch 0 makes every slot free for the first attempt.
    int magic_attempt_epoch = 0;

    slices[0] = table;
    for (int s = 0; s < 64; ++s) {
        // Mask without the edges the square does not stand on
        Bitboard edges = ((rank_mask[0] | rank_mask[7]) & ~rank_mask[rank_of(s)]) |
                         ((file_mask[0] | file_mask[7]) & ~file_mask[file_of(s)]);
        // Edge squares are dropped from the mask unless the piece stands on that edge. Example: a
        // rook on a1 keeps b1 to g1 and a2 to a7, 12 bits.
        masks[s] = ray_attacks(deltas, Square(s), 0) & ~edges;
        // The shift leaves as many index bits as the mask has: 12 bits give shift 20 and indices
        // below 4096, the size of the local arrays.
        shifts[s] = uint8_t(32 - popcount(masks[s]));

        // Every subset of the mask with its attacks
        int n = 0;
        Bitboard b = 0;
        do {
            subsets[n] = b;
            references[n] = ray_attacks(deltas, Square(s), b);
            ++n;
            // The carry-rippler step visits every subset of the mask from the empty set and
            // returns to 0 after the last, so n ends at 2 to the mask's bit count.
            b = (b - masks[s]) & masks[s];
        } while (b);
        // Slice s+1 begins right after the n entries of slice s.
        if (s < 63)
            slices[s + 1] = slices[s] + n;

        // Generator restarted per square from the seed of its rank
        uint64_t rng = uint64_t(uint32_t(magic_seeds[rank_of(s)]));

        for (;;) {
            // Candidates with few high bits in the product are hopeless
            uint64_t candidate;
            // Anding three draws gives candidates with few bits; the test counts the bits in the
            // top byte of candidate times mask.
            do {
                candidate = next_xorshift(rng);
                candidate &= next_xorshift(rng);
                candidate &= next_xorshift(rng);
            } while (popcount((candidate * masks[s]) >> 56) < 6);

            // A new attempt: slots filled for earlier candidates count as empty
            magics[s] = candidate;
            // magics[s] is stored before the fill because index reads the multiplier from the
            // global array, not from candidate.
            ++magic_attempt_epoch;

            // Fill the slice; a clash of different attacks fails it
            bool ok = true;
            for (int i = 0; i < n; ++i) {
                unsigned idx = index(Square(s), subsets[i]);
                // Two subsets may share a slot only when their attacks are equal; such a collision
                // keeps the entry and passes.
                if (magic_slot_epoch[idx] < magic_attempt_epoch) {
                    magic_slot_epoch[idx] = magic_attempt_epoch;
                    slices[s][idx] = references[i];
                } else if (slices[s][idx] != references[i]) {
                    ok = false;
                    break;
                }
            }
            if (ok)
                break;
        }
#if VORLAX_PEXT_SLIDERS
        // the multiplier stays found (and reported), the slice is laid out anew
        for (int i = 0; i < n; ++i)
            slices[s][_pext_u64(subsets[i], masks[s])] = references[i];
#endif
    }
}

}  // namespace

void init_bitboards() {
    // Distances
    for (int s1 = 0; s1 < 64; ++s1)
        for (int s2 = 0; s2 < 64; ++s2)
            chebyshev_distance[s1][s2] = uint8_t(square_distance(s1, s2));
    // Ring d-1 holds the squares at distance d. A square is never in its own rings, and all its
    // rings together hold the other 63 squares.
    for (int s1 = 0; s1 < 64; ++s1) {
        for (int d = 0; d < 8; ++d)
            distance_rings[s1][d] = 0;
        for (int s2 = 0; s2 < 64; ++s2)
            if (s1 != s2)
                distance_rings[s1][chebyshev_distance[s1][s2] - 1] |= square_bit[s2];
    }

    // Pawn spans
    for (Color c = WHITE; c <= BLACK; ++c)
        for (int s = 0; s < 64; ++s) {
            // Example: a white pawn on e4 gets e5 to e8 ahead, d5 to d8 and f5 to f8 as its front
            // attack span, and all twelve squares as its passed-pawn span.
            file_ahead[c][s] = file_mask[file_of(s)] & ranks_ahead[c][rank_of(s)];
            front_attack_span[c][s] = adjacent_files_mask[file_of(s)] & ranks_ahead[c][rank_of(s)];
            passed_pawn_span[c][s] = file_ahead[c][s] | front_attack_span[c][s];
        }

    // Step attacks and empty-board slider attacks
    for (int s = 0; s < 64; ++s) {
        for (Color c = WHITE; c <= BLACK; ++c) {
            pawn_attack_table[c][s] = 0;
            for (const int8_t* d = pawn_attack_deltas[c]; *d; ++d)
                if (is_step(s, s + *d, 1))
                    pawn_attack_table[c][s] |= square_bit[s + *d];
        }
        // A knight jump must be distance 2 and a king step distance 1; a delta that wraps across
        // an edge gives another distance and is dropped.
        for (PieceType t : {KNIGHT, KING}) {
            int distance = t == KNIGHT ? 2 : 1;
            empty_board_attacks[t][s] = 0;
            for (const int8_t* d = piece_deltas[t]; *d; ++d)
                if (is_step(s, s + *d, distance))
                    empty_board_attacks[t][s] |= square_bit[s + *d];
        }
        // Pawn attacks depend on colour, so they live in pawn_attack_table instead.
        empty_board_attacks[PAWN][s] = 0;
        empty_board_attacks[BISHOP][s] = ray_attacks(piece_deltas[BISHOP], Square(s), 0);
        empty_board_attacks[ROOK][s] = ray_attacks(piece_deltas[ROOK], Square(s), 0);
        empty_board_attacks[QUEEN][s] = empty_board_attacks[BISHOP][s] | empty_board_attacks[ROOK][s];
    }

    // Magic tables
    init_magics(bishop_attack_table, bishop_attack_slices, bishop_occupancy_masks, bishop_magics,
                bishop_shifts, piece_deltas[BISHOP], bishop_magic_index);
    // Both calls must finish before any bishop_attacks or rook_attacks call, including those in
    // the line loop below.
    init_magics(rook_attack_table, rook_attack_slices, rook_occupancy_masks, rook_magics, rook_shifts,
                piece_deltas[ROOK], rook_magic_index);

    // Lines and the squares between, from the magic lookups
    for (int s1 = 0; s1 < 64; ++s1)
        for (int s2 = 0; s2 < 64; ++s2) {
            // Pairs of squares that share no line keep 0 in both tables.
            full_line[s1][s2] = 0;
            squares_between[s1][s2] = 0;
        }
    for (PieceType t : {BISHOP, ROOK}) {
        Piece pc = make_piece(WHITE, t);
        for (int s1 = 0; s1 < 64; ++s1) {
            Bitboard targets = empty_board_attacks[t][s1];
            while (targets) {
                Square s2 = pop_lsb(targets);
                // Example: a rook's view from a1 blocked at a4 gives a2 to a4, and from a4 blocked
                // at a1 gives a1 to a3; they meet in a2 and a3, and adjacent squares give 0.
                squares_between[s1][s2] = attacks_of_piece(pc, Square(s1), square_bit[s2]) &
                                          attacks_of_piece(pc, s2, square_bit[s1]);
                // The two empty-board views meet along the shared line beyond and between both
                // ends, and adding both squares completes it. Example: a1 and a4 give the whole A
                // file.
                full_line[s1][s2] = (attacks_of_piece(pc, Square(s1), 0) & attacks_of_piece(pc, s2, 0)) |
                                    square_bit[s1] | square_bit[s2];
            }
        }
    }
}
