// An independent solution of king and queen (or rook) against king by
// retrograde passes over all positions: the distance to mate in plies. With
// no pawn and nothing for the strong side to take, the only zeroing move is
// the bare king taking the piece (a draw), so in these endings the distance
// to zeroing of a win is the distance to mate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "board/bitboard.h"
#include "board/types.h"

class KxkRetrogradeSolver {
public:
    static constexpr int16_t UNKNOWN = -1;
    static constexpr int16_t DRAW = -2;
    static constexpr int16_t ILLEGAL = -3;

    // piece: QUEEN or ROOK, held by White.
    explicit KxkRetrogradeSolver(PieceType piece) : piece_(piece), values_(2 * 64 * 64 * 64, UNKNOWN) { solve(); }

    // White to move: plies to mate, or DRAW. Black to move: plies until
    // Black is mated (0 when mated now), or DRAW. ILLEGAL for impossible
    // placements.
    int16_t value(Color stm, int wk, int x, int bk) const { return values_[index(stm, wk, x, bk)]; }

private:
    PieceType piece_;
    std::vector<int16_t> values_;

    static int index(Color stm, int wk, int x, int bk) { return ((stm * 64 + wk) * 64 + x) * 64 + bk; }
    static bool adjacent(int a, int b) { return chebyshev_distance[a][b] <= 1; }

    Bitboard piece_attacks(int x, Bitboard occupied) const {
        return piece_ == QUEEN ? queen_attacks(Square(x), occupied) : rook_attacks(Square(x), occupied);
    }

    bool legal(Color stm, int wk, int x, int bk) const {
        if (wk == x || wk == bk || x == bk || adjacent(wk, bk))
            return false;
        const Bitboard occupied = square_bit[wk] | square_bit[x] | square_bit[bk];
        // the side not to move is never in check
        return stm == BLACK || !(piece_attacks(x, occupied) & square_bit[bk]);
    }

    template <typename Visit>
    void white_moves(int wk, int x, int bk, Visit visit) const {
        const Bitboard occupied = square_bit[wk] | square_bit[x] | square_bit[bk];
        for (Bitboard b = empty_board_attacks[KING][wk] & ~occupied; b;) {
            const int to = pop_lsb(b);
            if (!adjacent(to, bk))
                visit(to, x);
        }
        for (Bitboard b = piece_attacks(x, occupied) & ~occupied; b;)
            visit(wk, int(pop_lsb(b)));
    }

    // Black's king moves; capture is set when one of them takes the piece.
    template <typename Visit>
    void black_moves(int wk, int x, int bk, bool& capture, Visit visit) const {
        capture = false;
        const Bitboard occupied = square_bit[wk] | square_bit[x];
        for (Bitboard b = empty_board_attacks[KING][bk] & ~square_bit[wk]; b;) {
            const int to = pop_lsb(b);
            if (adjacent(to, wk))
                continue;
            if (to == x) {
                capture = true;
                continue;
            }
            if (piece_attacks(x, occupied) & square_bit[to])
                continue;
            visit(to);
        }
    }

    void solve() {
        // Black to move: mates, stalemates and captures of the piece first
        for (int wk = 0; wk < 64; ++wk)
            for (int x = 0; x < 64; ++x)
                for (int bk = 0; bk < 64; ++bk) {
                    for (Color stm : {WHITE, BLACK})
                        if (!legal(stm, wk, x, bk))
                            values_[index(stm, wk, x, bk)] = ILLEGAL;
                    if (!legal(BLACK, wk, x, bk))
                        continue;
                    bool capture;
                    int moves = 0;
                    black_moves(wk, x, bk, capture, [&](int) { ++moves; });
                    const Bitboard occupied = square_bit[wk] | square_bit[x] | square_bit[bk];
                    const bool check = piece_attacks(x, occupied) & square_bit[bk];
                    int16_t& v = values_[index(BLACK, wk, x, bk)];
                    if (capture)
                        v = DRAW;
                    else if (moves == 0)
                        v = check ? 0 : DRAW;
                }

        for (int ply = 1, quiet = 0; quiet < 2; ++ply) {
            bool changed = false;
            for (int wk = 0; wk < 64; ++wk)
                for (int x = 0; x < 64; ++x)
                    for (int bk = 0; bk < 64; ++bk) {
                        const Color stm = ply % 2 ? WHITE : BLACK;
                        int16_t& v = values_[index(stm, wk, x, bk)];
                        if (v != UNKNOWN)
                            continue;
                        if (stm == WHITE) {
                            bool mates = false;
                            white_moves(wk, x, bk, [&](int nwk, int nx) {
                                mates |= values_[index(BLACK, nwk, nx, bk)] == ply - 1;
                            });
                            if (mates) {
                                v = int16_t(ply);
                                changed = true;
                            }
                        } else {
                            bool capture, all_lost = true;
                            int longest = -1;
                            black_moves(wk, x, bk, capture, [&](int nbk) {
                                const int16_t w = values_[index(WHITE, wk, x, nbk)];
                                if (w < 0)
                                    all_lost = false;
                                else
                                    longest = std::max<int>(longest, w);
                            });
                            if (all_lost && longest == ply - 1) {
                                v = int16_t(ply);
                                changed = true;
                            }
                        }
                    }
            quiet = changed ? 0 : quiet + 1;
        }
        for (int16_t& v : values_)
            if (v == UNKNOWN)
                v = DRAW;
    }
};
