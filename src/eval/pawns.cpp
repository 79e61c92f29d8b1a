/*
 * Scores each side's pawn structure into a PawnEntry and keeps it in a per-thread table keyed by
 * the pawn key. probe_pawns calls compute_pawn_entry on a miss, and that runs
 * evaluate_pawn_structure once per colour. Each run walks the side's pawn list, sums the
 * connected, isolated, unsupported, backward, lever and doubled terms, and stores the colour's
 * bitboards and file masks. init_pawn_tables must run before any entry is computed:
 * connected_pawn_bonus is a zero-initialised global that only that function fills from
 * connected_pawn_seed.
 */
#include "eval/pawns.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>


// Isolated pawns [opposed][file]
const Score isolated_pawn_penalty[2][8] = {
    {make_score(37, 45), make_score(54, 52), make_score(60, 52), make_score(60, 52),
     make_score(60, 52), make_score(60, 52), make_score(54, 52), make_score(37, 45)},
    {make_score(25, 30), make_score(36, 35), make_score(40, 35), make_score(40, 35),
     make_score(40, 35), make_score(40, 35), make_score(36, 35), make_score(25, 30)},
};

// Unsupported pawns [number of own pawns the pawn defends]
const Score unsupported_pawn_penalty[3] = {make_score(20, 10), make_score(22, 12), make_score(25, 15)};

// Backward pawns [opposed]
const Score backward_pawn_penalty[2] = {make_score(67, 42), make_score(49, 24)};

// Levers [relative rank]
const Score pawn_lever_bonus[8] = {
    make_score(0, 0),   make_score(0, 0),   make_score(0, 0), make_score(0, 0),
    make_score(20, 20), make_score(40, 40), make_score(0, 0), make_score(0, 0),
};

// Doubled pawns [file]
const Score doubled_pawn_penalty[8] = {
    make_score(13, 43), make_score(20, 48), make_score(23, 48), make_score(23, 48),
    make_score(23, 48), make_score(23, 48), make_score(20, 48), make_score(13, 43),
};

// Pawn race, per rank of the most advanced passed pawn
const Score unstoppable_bonus = make_score(0, 20);

// Connected pawns [opposed][phalanx][supported twice][relative rank]
Score connected_pawn_bonus[2][2][2][8];
// The seed is read for ranks 1 to 7, because the phalanx term of rank i uses seed[i + 1]. For
// example, unopposed, phalanx, supported once, rank 3: v = 10 + (57 - 10) / 2 = 33, which gives
// make_score(49, 33).
const int connected_pawn_seed[8] = {0, 6, 15, 10, 57, 75, 135, 258};

// Shelter weakness [distance from the edge][rank of the own pawn, 0 for none]
const int shelter_weakness[4][8] = {
    { 97, 21, 26, 51, 87,  89,  99, 0},
    {120,  0, 28, 76, 88, 103, 104, 0},
    {101,  7, 54, 78, 77,  92, 101, 0},
    { 80, 11, 44, 68, 87,  90, 119, 0},
};

// Pawn storm [kind][distance from the edge][rank of the enemy pawn, 0 for none]
const int storm_danger[4][4][8] = {
    {{ 0,   67,  134, 38, 32, 0, 0, 0},
     { 0,   57,  139, 37, 22, 0, 0, 0},
     { 0,   43,  115, 43, 27, 0, 0, 0},
     { 0,   68,  124, 57, 32, 0, 0, 0}},
    {{20,   43,  100, 56, 20, 0, 0, 0},
     {23,   20,   98, 40, 15, 0, 0, 0},
     {23,   39,  103, 36, 18, 0, 0, 0},
     {28,   19,  108, 42, 26, 0, 0, 0}},
    {{ 0,    0,   75, 14,  2, 0, 0, 0},
     { 0,    0,  150, 30,  4, 0, 0, 0},
     { 0,    0,  160, 22,  5, 0, 0, 0},
     { 0,    0,  166, 24, 13, 0, 0, 0}},
    {{ 0, -283, -281, 57, 31, 0, 0, 0},
     { 0,   58,  141, 39, 18, 0, 0, 0},
     { 0,   65,  142, 48, 32, 0, 0, 0},
     { 0,   60,  126, 51, 19, 0, 0, 0}},
};

namespace {

// Squares counted for the bishop's pawns: files b-g, relative ranks 2-6
constexpr Bitboard COUNTED_SQUARES[2][2] = {
    {0x0000542A542A5400ULL, 0x00002A542A542A00ULL},
    {0x002A542A542A0000ULL, 0x00542A542A540000ULL},
};

// The colour as a template argument, as for the shelter (pawns.h)
template <Color Us>
Score evaluate_pawn_structure(const Position& pos, PawnEntry& e) {
    constexpr Color Them = Us ^ 1;
    constexpr int Up = Us == WHITE ? 8 : -8;
    const Bitboard ours = pos.pieces(Us, PAWN), theirs = pos.pieces(Them, PAWN);
    const Bitboard all_pawns = ours | theirs;

    // Sets of the whole colour
    e.pawn_attacks[Us] = pawn_attacks_bb<Us>(ours);
    // Cached shelters depend on the pawns, so a recomputed entry drops every king square and
    // castling shelter the previous structure filled in.
    for (PawnEntry::KingShelter& k : e.king_shelters[Us]) k.square = NO_SQUARE;
    e.castling_shelter_known[Us] = 0;
    e.pawns_on_squares[Us][0] = uint8_t(popcount(ours & COUNTED_SQUARES[Us][0]));
    e.pawns_on_squares[Us][1] = uint8_t(popcount(ours & COUNTED_SQUARES[Us][1]));

    // gathered in locals and stored once: the entry may alias the board for the compiler
    unsigned semiopen = 0xFF;
    Bitboard attack_span = 0;
    Bitboard passed_pawns = 0;
    Score sum = 0;
    const SquareList& list = pos.piece_squares[Us][PAWN];
    for (int i = 0; i < list.count; ++i) {
        const Square s = list.squares[i];
        const int f = file_of(s);
        const int r = relative_rank(Us, rank_of(s));

        // Starts with all eight files set and clears each file that holds an own pawn, so a set
        // bit means the file has none of our pawns.
        semiopen &= ~(1u << f);
        attack_span |= front_attack_span[Us][s];

        const Bitboard neighbours = ours & adjacent_files_mask[f];
        const Bitboard phalanx = neighbours & rank_mask[rank_of(s)];
        // Support comes from own pawns on adjacent files one rank behind; a phalanx is own pawns
        // beside it on the same rank.
        const Bitboard supported = neighbours & rank_mask[rank_of(s - Up)];
        const bool opposed = (theirs & file_ahead[Us][s]) != 0;
        const bool connected = (phalanx | supported) != 0;
        const bool lever = (theirs & pawn_attack_table[Us][s]) != 0;
        const bool passed = (theirs & passed_pawn_span[Us][s]) == 0;
        const bool isolated = neighbours == 0;
        const bool doubled = (ours & file_ahead[Us][s]) != 0;

        // r runs 1 to 6 for pawns on the second to seventh rank, the only ranks init_pawn_tables
        // fills. Two supporters pick the supported-twice column.
        Score v = connected ? connected_pawn_bonus[opposed][phalanx != 0][more_than_one(supported)][r] : 0;

        if (isolated)
            v -= isolated_pawn_penalty[opposed][f];
        else {
            // backward: cannot advance safely and has no pawn behind it to help
            bool backward = false;
            if (!passed && !connected && !lever && r <= 4) {
                // An own pawn on an adjacent file behind it can still come up to support it, so
                // the pawn is not backward unless an enemy pawn stands directly behind it.
                if ((ours & front_attack_span[Them][s]) && !(theirs & square_bit[s - Up]))
                    backward = false;
                else {
                    const Bitboard ahead = front_attack_span[Us][s] & all_pawns;
                    if (ahead) {
                        // b is the nearest pawn of either colour on the adjacent files ahead. The
                        // pawn counts as backward if an enemy pawn sits on b's rank, or one rank
                        // beyond it, within that span.
                        const Square b = Us == WHITE ? lsb(ahead) : msb(ahead);
                        const Bitboard stop_rank = front_attack_span[Us][s] & rank_mask[rank_of(b)];
                        backward = (theirs & (stop_rank | shift_up<Us>(stop_rank))) != 0;
                    }
                }
            }
            if (!supported)
                v -= unsupported_pawn_penalty[popcount(neighbours & rank_mask[rank_of(s + Up)])];
            if (backward)
                v -= backward_pawn_penalty[opposed];
        }

        if (lever)
            v += pawn_lever_bonus[r];

        if (doubled) {
            const Bitboard front = ours & file_ahead[Us][s];
            // t is the farthest own pawn ahead on the file, and the penalty is divided by the rank
            // gap. For example, white pawns on d2 and d5 give d = 3, so d2 pays make_score(7, 16).
            // Only the rear pawns pay, because the front pawn has no own pawn ahead.
            const Square t = Us == WHITE ? msb(front) : lsb(front);
            const int d = std::abs(rank_of(s) - rank_of(t));
            const Score penalty = doubled_pawn_penalty[f];
            v -= make_score(mg_value(penalty) / d, eg_value(penalty) / d);
        } else if (passed)
            passed_pawns |= square_bit[s];

        sum += v;
    }

    e.semiopen_files[Us] = uint8_t(semiopen);
    e.pawn_attack_span[Us] = attack_span;
    e.passed_pawns[Us] = passed_pawns;
    const unsigned files = uint8_t(~semiopen);
    // Distance between the outermost files holding own pawns. For example, pawns on b and g give 6
    // - 1 = 5; no pawns give 0.
    e.pawn_span[Us] = files ? uint8_t(msb(files) - lsb(files)) : 0;
    return sum;
}

}  // namespace

PawnTable::PawnTable() : entries(new PawnEntry[SIZE]) { clear(); }

void PawnTable::clear() {
    std::memset(static_cast<void*>(entries.get()), 0, SIZE * sizeof(PawnEntry));
    // the pawn key of every pawnless position is 0, the key of a cleared
    // slot: give each slot a key that maps elsewhere, so none counts as
    // computed before it is
    for (size_t i = 0; i < SIZE; ++i)
        entries[i].key = Key(i ^ 1);
}

void init_pawn_tables() {
    const int* seed = connected_pawn_seed;
    for (int opposed = 0; opposed <= 1; ++opposed)
        for (int phalanx = 0; phalanx <= 1; ++phalanx)
            for (int twice = 0; twice <= 1; ++twice)
                for (int i = 1; i <= 6; ++i) {
                    int v = seed[i] + (phalanx ? (seed[i + 1] - seed[i]) / 2 : 0);
                    v >>= opposed;
                    v += twice ? v / 2 : 0;
                    connected_pawn_bonus[opposed][phalanx][twice][i] = make_score(3 * v / 2, v);
                }
}

void compute_pawn_entry(const Position& pos, PawnEntry& e) {
    e.key = pos.pawn_key();
    const Score black = evaluate_pawn_structure<BLACK>(pos, e);
    const Score white = evaluate_pawn_structure<WHITE>(pos, e);
    e.score = white - black;
    // Counts the files that are semi-open for exactly one side.
    e.asymmetry = popcount(Bitboard(e.semiopen_files[WHITE] ^ e.semiopen_files[BLACK]));
}

int evaluate_shelter(const Position& pos, Color us, Square ksq) {
    return us == WHITE ? shelter_of<WHITE>(pos, ksq) : shelter_of<BLACK>(pos, ksq);
}

Score evaluate_unstoppable(const PawnEntry& entry, Color us) {
    const Bitboard b = entry.passed_pawns[us];
    if (!b)
        return 0;
    // Takes the most advanced passed pawn and multiplies the bonus by its relative rank. For
    // example, a white passer on e6 at relative rank 5 gives make_score(0, 100).
    const Square s = us == WHITE ? msb(b) : lsb(b);
    const int r = relative_rank(us, rank_of(s));
    return make_score(mg_value(unstoppable_bonus) * r, eg_value(unstoppable_bonus) * r);
}
