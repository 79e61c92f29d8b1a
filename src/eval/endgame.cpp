/*
 * Builds the table of known endings and scores them. create_endgame_registry builds the registry
 * once. It keys each evaluator and scaler by the material key that compute_code_key derives from a
 * code such as "KRPKR", with one entry for each choice of strong colour, and find_evaluator and
 * find_scaler look them up by that key. Evaluators return a whole score from the side to move's
 * view, mostly built from the king-distance, edge and corner tables below. Scalers return a factor
 * over 64 for the end-game half: SCALE_DRAW for a known draw, or SCALE_NONE to keep the usual
 * factor. Several of them first mirror the board with Normaliser or an XOR of 56, so that one set
 * of rules covers both colours.
 */
#include "eval/endgame.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <type_traits>

#include "board/movegen.h"
#include "eval/kpk.h"

// Null until create_endgame_registry runs and again after destroy_endgame_registry; the find
// functions check it, so lookups before creation return null.
EndgameRegistry* endgame_registry = nullptr;

// Driving tables, by king-step distance or by square (rank 1 first)
const int king_closeness_bonus[8] = {0, 0, 100, 80, 60, 40, 20, 10};
// Indexed by the distance between the weak king and its knight, so a larger gap scores more: one
// step gives 5, seven give 100.
const int separation_bonus[8] = {0, 5, 20, 40, 60, 80, 90, 100};

// Indexed by square with a1 as 0; corners read 100 and the four centre squares 20, so a weak king
// nearer an edge raises the strong side's score.
const int edge_proximity_bonus[64] = {
    100, 90, 80, 70, 70, 80, 90, 100,
     90, 70, 60, 50, 50, 60, 70,  90,
     80, 60, 40, 30, 30, 40, 60,  80,
     70, 50, 30, 20, 20, 30, 50,  70,
     70, 50, 30, 20, 20, 30, 50,  70,
     80, 60, 40, 30, 30, 40, 60,  80,
     90, 70, 60, 50, 50, 60, 70,  90,
    100, 90, 80, 70, 70, 80, 90, 100,
};

// The peaks of 200 sit on a1 and h8, while a8 and h1 read only 130; KBNK and KBBKN flip ranks when
// needed so that the weak king is always measured against the a1/h8 corners.
const int corner_proximity_bonus[64] = {
    200, 190, 180, 170, 160, 150, 140, 130,
    190, 180, 170, 160, 150, 140, 130, 140,
    180, 170, 155, 140, 140, 125, 140, 150,
    170, 160, 140, 120, 110, 140, 150, 160,
    160, 150, 140, 110, 120, 140, 160, 170,
    150, 140, 125, 140, 140, 155, 170, 180,
    140, 130, 140, 150, 160, 170, 180, 190,
    130, 140, 150, 160, 170, 180, 190, 200,
};

// Indexed by the relative rank of the more advanced strong pawn in KRPPKRP; for example, rank
// index 4 gives 21 out of 64.
const int krppkrp_scale[8] = {0, 9, 10, 14, 21, 44, 0, 0};

namespace {

constexpr Square A1 = 0, H1 = 7, A7 = 48, A8 = 56, G7 = 54, H7 = 55, H8 = 63;

// Chebyshev distance: the number of king steps between two squares.
int dist(int a, int b) { return chebyshev_distance[a][b]; }

bool is_light(int s) { return (LIGHT_SQUARES & square_bit[s]) != 0; }
// Squares share a colour when their file-plus-rank sums have the same parity; a1 (0+0) and b2
// (1+1) both sum to even values, so they match.
bool same_colour(int a, int b) { return ((file_of(a) + rank_of(a) + file_of(b) + rank_of(b)) & 1) == 0; }

Value for_side_to_move(const Position& pos, Color strong, Value v) {
    // Evaluators score from the strong side's view; this negates the score when the weak side is
    // to move, as the interface's side-to-move convention requires.
    return pos.side_to_move == strong ? v : -v;
}

// Takes the first listed square of that piece type, so the caller must know at least one such
// piece exists.
Square first(const Position& pos, Color c, PieceType t) { return pos.piece_squares[c][t].squares[0]; }

// Mirror so the strong pawn stands on files a-d and moves up the board.
struct Normaliser {
    // XOR mask: 7 mirrors files (file f becomes 7-f) and 56 mirrors ranks. A black strong pawn on
    // g5 (square 38) gets a mask of 63 and maps to 25, which is b4.
    int flip;
    Normaliser(Color strong, Square pawn)
        : flip((file_of(pawn) >= 4 ? 7 : 0) ^ (strong == BLACK ? 56 : 0)) {}
    Square operator()(Square s) const { return Square(s ^ flip); }
};

int relative_rank_of(Color c, int s) { return relative_rank(c, rank_of(s)); }

// Most advanced pawn of colour c in b (b not empty)
Square most_advanced(Color c, Bitboard b) { return c == WHITE ? msb(b) : lsb(b); }

// One rank step toward the strong colour's promotion rank, in square-index units.
int push(Color c) { return c == WHITE ? 8 : -8; }

// Endgame values
constexpr Value PAWN_EG = piece_values[EG][PAWN];
constexpr Value ROOK_EG = piece_values[EG][ROOK];
constexpr Value BISHOP_MG = piece_values[MG][BISHOP];
constexpr Value QUEEN_OVER_ROOK_EG = piece_values[EG][QUEEN] - piece_values[EG][ROOK];
// KXK clamps its raw sum to this cap before it may add KNOWN_WIN_VALUE, so the raw part never
// reaches a known win by itself.
constexpr Value KXK_CAP = KNOWN_WIN_VALUE - 1;
// KQKP adds the margin when no fortress holds; the three KRKP_ constants weight the third and
// fallback cases of the KRKP evaluator.
constexpr Value KQKP_WIN_MARGIN = 2300;
constexpr Value KRKP_RULE3_BASE = 80;
constexpr Value KRKP_DISTANCE_WEIGHT = 8;
constexpr Value KRKP_BASE_DISTANCE = 25;

// Piece counts of a code's half, letters "PNBRQK"
void add_code_half(Key& key, const std::string& letters, Color c) {
    // Letters outside "PNBRQK" match no type and are ignored; a repeated letter raises that type's
    // count, and each count adds one XOR term per piece index.
    int counts[6] = {};
    for (char ch : letters)
        for (PieceType t = PAWN; t <= KING; ++t)
            if (ch == "PNBRQK"[t])
                ++counts[t];
    for (PieceType t = PAWN; t <= KING; ++t)
        for (int k = 0; k < counts[t]; ++k)
            key ^= zobrist_piece(c, t, k);
}

}  // namespace

bool bishops_on_both_colours(Bitboard bishops) {
    // True only when there is at least one bishop on a light square and at least one on a dark
    // square.
    return (bishops & LIGHT_SQUARES) && (bishops & ~LIGHT_SQUARES);
}

Key compute_code_key(const std::string& code, Color c) {
    // The search starts at index 1 so that the leading king is skipped; the strong half runs up to
    // the second 'K' and the weak half from it. For "KRPKR" these are "KRP" and "KR".
    const size_t second_king = code.find('K', 1);
    assert(code.size() >= 2 && code[0] == 'K' && second_king != std::string::npos);
    Key key = 0;
    add_code_half(key, code.substr(0, second_king), c);
    // The weak half uses the other colour, so the same code gives two different keys, one for each
    // strong colour.
    add_code_half(key, code.substr(second_king), Color(c ^ 1));
    return key;
}

// ---------------------------------------------------------------------------
// Registry

template <typename T>
void EndgameRegistry::register_endgame(const char* code) {
    // Registers the code twice, once with each colour as the strong side, so either colour can
    // hold the winning material.
    for (Color c : {WHITE, BLACK}) {
        const Key key = compute_code_key(code, c);
        // Resolved at compile time: a type derived from EndgameEvaluator goes to the evaluator map
        // and any other type to the scaler map. The map takes ownership through unique_ptr.
        if constexpr (std::is_base_of_v<EndgameEvaluator, T>)
            evaluators[key] = std::make_unique<T>(c);
        else
            scalers[key] = std::make_unique<T>(c);
    }
}

EndgameRegistry::EndgameRegistry() {
    // Nine evaluator codes and eight scaler codes, each stored under two keys, give the counts of
    // 18 and 16 that the assert checks.
    register_endgame<EvaluatorKPK>("KPK");
    register_endgame<EvaluatorKNNK>("KNNK");
    register_endgame<EvaluatorKBNK>("KBNK");
    register_endgame<EvaluatorKRKP>("KRKP");
    register_endgame<EvaluatorKRKB>("KRKB");
    register_endgame<EvaluatorKRKN>("KRKN");
    register_endgame<EvaluatorKQKP>("KQKP");
    register_endgame<EvaluatorKQKR>("KQKR");
    register_endgame<EvaluatorKBBKN>("KBBKN");

    register_endgame<ScalerKNPK>("KNPK");
    register_endgame<ScalerKNPKB>("KNPKB");
    register_endgame<ScalerKRPKR>("KRPKR");
    register_endgame<ScalerKRPKB>("KRPKB");
    register_endgame<ScalerKBPKB>("KBPKB");
    register_endgame<ScalerKBPKN>("KBPKN");
    register_endgame<ScalerKBPPKB>("KBPPKB");
    register_endgame<ScalerKRPPKRP>("KRPPKRP");

    // a clash of keys would silently drop an ending
    assert(evaluators.size() == 18 && scalers.size() == 16);
    // A key must not appear in both maps: each registered ending is either evaluated in full or
    // only scaled.
    for ([[maybe_unused]] const auto& [key, scaler] : scalers)
        assert(evaluators.find(key) == evaluators.end());
}

EndgameRegistry::~EndgameRegistry() {
    scalers.clear();
    evaluators.clear();
}

void create_endgame_registry() {
    // Repeated calls keep the existing registry rather than building a new one.
    if (!endgame_registry)
        endgame_registry = new EndgameRegistry();
}

void destroy_endgame_registry() {
    delete endgame_registry;
    // Reset to null so that later lookups return null instead of touching freed memory, and so
    // that create can build a new registry.
    endgame_registry = nullptr;
}

const EndgameEvaluator* find_evaluator(Key key) {
    if (!endgame_registry)
        return nullptr;
    auto it = endgame_registry->evaluators.find(key);
    return it == endgame_registry->evaluators.end() ? nullptr : it->second.get();
}

const EndgameScaler* find_scaler(Key key) {
    if (!endgame_registry)
        return nullptr;
    auto it = endgame_registry->scalers.find(key);
    return it == endgame_registry->scalers.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Evaluators

// Decisive material against a lone king: drive the king to the edge and
// keep the own king close.
Value EvaluatorKXK::evaluate_endgame(const Position& pos) const {
    // A stalemated lone king is a draw whatever the material, so this check comes before any
    // winning score.
    if (pos.side_to_move == weak_side && LegalMoveList(pos).size() == 0)
        return DRAW_VALUE;

    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    Value v = pos.state()->non_pawn_material[strong_side] + PAWN_EG * pos.piece_count(strong_side, PAWN) +
              edge_proximity_bonus[wk] + king_closeness_bonus[dist(sk, wk)];
    // For example, a large material sum is held at KNOWN_WIN_VALUE - 1 here, so the known-win
    // bonus below is what separates mating material from the rest.
    v = std::min(v, KXK_CAP);

    const int knights = pos.piece_count(strong_side, KNIGHT), bishops = pos.piece_count(strong_side, BISHOP);
    // Mating material is a queen, a rook, bishops on both colours, a bishop with a knight, or at
    // least three knights with no bishop; other sets get only the capped drive score.
    if (pos.piece_count(strong_side, QUEEN) || pos.piece_count(strong_side, ROOK) ||
        bishops_on_both_colours(pos.pieces(strong_side, BISHOP)) || (bishops && knights) ||
        (!bishops && knights >= 3))
        v += KNOWN_WIN_VALUE;

    return for_side_to_move(pos, strong_side, v);
}

Value EvaluatorKPK::evaluate_endgame(const Position& pos) const {
    const Normaliser n(strong_side, first(pos, strong_side, PAWN));
    const Square sk = n(pos.king_square(strong_side)), wk = n(pos.king_square(weak_side));
    const Square p = n(first(pos, strong_side, PAWN));
    // probe_kpk takes 0 when the pawn's side moves and 1 when the defender moves, in the mirrored
    // frame.
    const int us = pos.side_to_move == strong_side ? 0 : 1;

    if (!probe_kpk(us, sk, p, wk))
        return DRAW_VALUE;
    // The normalised pawn's rank (0 to 7) is added so that among won positions a further advanced
    // pawn scores higher; for example, rank index 5 adds 5.
    return for_side_to_move(pos, strong_side, KNOWN_WIN_VALUE + PAWN_EG + rank_of(p));
}

Value EvaluatorKNNK::evaluate_endgame(const Position&) const { return DRAW_VALUE; }

// Drive the weak king to a corner of the bishop's colour.
Value EvaluatorKBNK::evaluate_endgame(const Position& pos) const {
    Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    // The a1/h8 peaks of the corner table are dark squares. For a light bishop, flipping ranks
    // turns a8 and h1 into a1 and h8, so a king on h1 (square 7) becomes 63 and gets 200.
    if (is_light(first(pos, strong_side, BISHOP))) {
        sk ^= 56;
        wk ^= 56;
    }
    const Value v = KNOWN_WIN_VALUE + king_closeness_bonus[dist(sk, wk)] + corner_proximity_bonus[wk];
    return for_side_to_move(pos, strong_side, v);
}

Value EvaluatorKRKP::evaluate_endgame(const Position& pos) const {
    // Mirrors ranks so the rook's side plays upward and the weak pawn runs down toward rank 0; q
    // is then the pawn's queening square and f the square just in front of it.
    const int flip = strong_side == BLACK ? 56 : 0;
    const Square sk = pos.king_square(strong_side) ^ flip, wk = pos.king_square(weak_side) ^ flip;
    const Square r = first(pos, strong_side, ROOK) ^ flip, p = first(pos, weak_side, PAWN) ^ flip;
    const Square q = Square(file_of(p)), f = Square(p - 8);
    const int strong_to_move = pos.side_to_move == strong_side ? 1 : 0;

    Value v;
    // The first two cases count as a plain rook win. Either the strong king stands on the pawn's
    // file in front of it, or the weak king is at least 3 steps from the pawn (4 when the defender
    // moves) and 3 from the rook.
    if (file_of(sk) == file_of(p) && sk < p)
        v = ROOK_EG - dist(sk, p);
    else if (dist(wk, p) >= 3 + (1 - strong_to_move) && dist(wk, r) >= 3)
        v = ROOK_EG - dist(sk, p);
    else if (rank_of(wk) <= 2 && dist(wk, p) == 1 && rank_of(sk) >= 3 && dist(sk, p) > 2 + strong_to_move)
        v = KRKP_RULE3_BASE - KRKP_DISTANCE_WEIGHT * dist(sk, p);
    else
        v = KRKP_DISTANCE_WEIGHT * (KRKP_BASE_DISTANCE + dist(wk, f) - dist(sk, f) + dist(p, q));
    return for_side_to_move(pos, strong_side, v);
}

// Drawish when the bishop shields a cornered king from the other colour.
Value EvaluatorKRKB::evaluate_endgame(const Position& pos) const {
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    const Square b = first(pos, weak_side, BISHOP);
    // Corner squares a1, h1, a8, h8 as indices 0, 7, 56, 63.
    const bool corner = wk == A1 || wk == H1 || wk == A8 || wk == H8;
    Value v = edge_proximity_bonus[wk];
    // Draw when the weak king sits in a corner with its bishop adjacent on the other square colour
    // and the strong king not adjacent to that bishop; otherwise only the edge bonus counts.
    if (corner && !same_colour(b, wk) && dist(b, wk) == 1 && dist(sk, b) > 1)
        v = DRAW_VALUE;
    return for_side_to_move(pos, strong_side, v);
}

// Drawish while the knight stays near its king and cannot be taken.
Value EvaluatorKRKN::evaluate_endgame(const Position& pos) const {
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    const Square n = first(pos, weak_side, KNIGHT);
    const int strong_to_move = pos.side_to_move == strong_side ? 1 : 0;
    Value v = edge_proximity_bonus[wk] + separation_bonus[dist(wk, n)];
    // Draw while the knight stays close to its king and the strong king does not touch the knight.
    // With the strong side to move the allowed gap shrinks by one: two steps plus one gives 3,
    // still a draw.
    if (dist(wk, n) + strong_to_move <= 3 && dist(sk, n) > 1)
        v = DRAW_VALUE;
    return for_side_to_move(pos, strong_side, v);
}

// A rook or bishop pawn on the seventh with its king beside it holds.
Value EvaluatorKQKP::evaluate_endgame(const Position& pos) const {
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    const Square p = first(pos, weak_side, PAWN);
    Value v = king_closeness_bonus[dist(sk, wk)];
    const int f = file_of(p);
    // A pawn on its seventh rank (relative index 6) on file a, c, f or h, with its king adjacent,
    // is treated as a fortress and gets no win margin.
    const bool fortress = relative_rank_of(weak_side, p) == 6 && dist(wk, p) == 1 &&
                          (f == 0 || f == 2 || f == 5 || f == 7);
    if (!fortress)
        v += KQKP_WIN_MARGIN;
    return for_side_to_move(pos, strong_side, v);
}

Value EvaluatorKQKR::evaluate_endgame(const Position& pos) const {
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    const Value v = QUEEN_OVER_ROOK_EG + edge_proximity_bonus[wk] + king_closeness_bonus[dist(sk, wk)];
    return for_side_to_move(pos, strong_side, v);
}

// Bishops of both colours win against a knight; drive the king to a corner
// and keep the knight away from it.
Value EvaluatorKBBKN::evaluate_endgame(const Position& pos) const {
    Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    Square n = first(pos, weak_side, KNIGHT);
    Value v;
    if (bishops_on_both_colours(pos.pieces(strong_side, BISHOP))) {
        // If the weak king is nearer h1 or a8 than a1 or h8, the board is flipped by ranks so that
        // the corner table's a1/h8 peaks measure it. The knight is flipped too, so its edge bonus
        // stays consistent.
        if (std::min(dist(wk, H1), dist(wk, A8)) < std::min(dist(wk, A1), dist(wk, H8))) {
            n ^= 56;
            sk ^= 56;
            wk ^= 56;
        }
        // Rewards a cornered king, a knight far from its king, close kings, and a knight on the
        // edge.
        v = BISHOP_MG + corner_proximity_bonus[wk] + separation_bonus[dist(wk, n)] +
            king_closeness_bonus[dist(sk, wk)] + edge_proximity_bonus[n];
    } else
        v = king_closeness_bonus[dist(sk, wk)];
    return for_side_to_move(pos, strong_side, v);
}

// ---------------------------------------------------------------------------
// Scalers

ScaleFactor ScalerKRPKR::scale_endgame(const Position& pos) const {
    const Normaliser n(strong_side, first(pos, strong_side, PAWN));
    const Square sk = n(pos.king_square(strong_side)), wk = n(pos.king_square(weak_side));
    const Square sr = n(first(pos, strong_side, ROOK)), wr = n(first(pos, weak_side, ROOK));
    const Square p = n(first(pos, strong_side, PAWN));
    const int f = file_of(p), r = rank_of(p);
    // In the mirrored frame the pawn moves up: q is its queening square on rank 7 and front the
    // square just ahead. t is 1 when the strong side moves, and it shifts the tempo-dependent
    // distances below.
    const Square q = make_square(f, 7), front = Square(p + 8);
    const int t = pos.side_to_move == strong_side ? 1 : 0;

    // Philidor: the defending king in front, the rook on the third rank
    if (r <= 4 && rank_of(sk) <= 4 && dist(wk, q) <= 1) {
        if (rank_of(wr) == 5)
            return SCALE_DRAW;
        if (r <= 2 && rank_of(sr) != 5)
            return SCALE_DRAW;
    }
    // The pawn on the sixth, checks from behind or from the side
    if (r == 5 && dist(wk, q) <= 1 && rank_of(sk) + t <= 5) {
        if (rank_of(wr) == 0)
            return SCALE_DRAW;
        if (!t && std::abs(file_of(wr) - f) > 2)
            return SCALE_DRAW;
    }
    // The defending king on the queening square, rook on the first rank
    if (r >= 5 && wk == q && rank_of(wr) == 0 && (!t || dist(sk, p) > 1))
        return SCALE_DRAW;
    // Rook pawn on the seventh, rook in front of it
    if (p == A7 && sr == A8 && (wk == H7 || wk == G7) && file_of(wr) == 0 &&
        (rank_of(wr) <= 2 || file_of(sk) >= 3 || rank_of(sk) <= 4))
        return SCALE_DRAW;
    // The defending king blocks the pawn
    if (r <= 4 && wk == front && dist(sk, p) - t > 1 && dist(sk, wr) - t > 1)
        return SCALE_DRAW;
    // Pawn on the seventh supported by the rook from behind
    if (r == 6 && f != 0 && file_of(sr) == f && sr != q) {
        const int d = dist(sk, q);
        if (dist(wk, q) + t - 2 > d && dist(wk, sr) + t > d)
            return ScaleFactor(128 - 2 * d);
    }
    // Rook behind the pawn, defending king cut off
    if (f != 0 && file_of(sr) == f && sr < p) {
        const int dq = dist(sk, q), x = dist(wk, sr) + t;
        if (dist(wk, q) + t - 2 > dq && dist(wk, front) + t - 2 > dist(sk, front) &&
            (x > 2 || (x > dq && x > dist(sk, front))))
            return ScaleFactor(128 - 8 * dist(p, q) - 2 * dq);
    }
    // Defending king in front of a pawn that is still far back
    if (r <= 3 && wk > p) {
        if (file_of(wk) == f)
            return 10;
        if (std::abs(file_of(wk) - f) == 1 && dist(sk, wk) > 2)
            return ScaleFactor(24 - 2 * dist(sk, wk));
    }
    return SCALE_NONE;
}

ScaleFactor ScalerKRPKB::scale_endgame(const Position& pos) const {
    const int up = push(strong_side);
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    const Square p = first(pos, strong_side, PAWN), b = first(pos, weak_side, BISHOP);

    // Only rook-file pawns are judged; any strong pawn off files a and h leaves the usual factor.
    if (!(pos.pieces(strong_side, PAWN) & (file_mask[0] | file_mask[7])))
        return SCALE_NONE;
    const int r = relative_rank_of(strong_side, p);
    if (r == 4) {
        if (!same_colour(b, p))
            return SCALE_NONE;
        // From the fifth rank, three steps ahead is the queening square. A weak king more than two
        // steps away gives 48; one or two steps give 24; standing on that square gives 48 only
        // when it is exactly two ranks in front of the strong king.
        const int d = dist(wk, p + 3 * up);
        if (d > 2)
            return 48;
        if (d >= 1)
            return 24;
        return wk == sk + 2 * up ? 48 : 24;
    }
    // With the pawn on the sixth rank, a weak king near its queening square, and a bishop that on
    // an empty board sees the stop square from at least two files away, the factor is cut to 8.
    if (r == 5 && dist(wk, p + 2 * up) <= 1 && (empty_board_attacks[BISHOP][b] & square_bit[p + up]) &&
        std::abs(file_of(p) - file_of(b)) >= 2)
        return 8;
    return SCALE_NONE;
}

// Two pawns against one with the defending king in front of both.
ScaleFactor ScalerKRPPKRP::scale_endgame(const Position& pos) const {
    const Square p1 = pos.piece_squares[strong_side][PAWN].squares[0];
    const Square p2 = pos.piece_squares[strong_side][PAWN].squares[1];
    const Square wk = pos.king_square(weak_side);
    const Bitboard weak_pawns = pos.pieces(weak_side, PAWN);

    // Both strong pawns must have a weak pawn in their passed-pawn span, so neither is passed.
    if (!(weak_pawns & passed_pawn_span[strong_side][p1]) || !(weak_pawns & passed_pawn_span[strong_side][p2]))
        return SCALE_NONE;
    if (std::abs(file_of(wk) - file_of(p1)) > 1 || std::abs(file_of(wk) - file_of(p2)) > 1)
        return SCALE_NONE;
    const int m = std::max(relative_rank_of(strong_side, p1), relative_rank_of(strong_side, p2));
    // The weak king must stand beyond the more advanced pawn. The factor then comes from
    // krppkrp_scale; for example, a pawn on rank index 5 gives 44.
    if (relative_rank_of(strong_side, wk) > m)
        return ScaleFactor(krppkrp_scale[m]);
    return SCALE_NONE;
}

ScaleFactor ScalerKNPK::scale_endgame(const Position& pos) const {
    const Normaliser n(strong_side, first(pos, strong_side, PAWN));
    // After mirroring, this covers a rook pawn on the seventh rank with the weak king at most one
    // step from the queening corner.
    if (n(first(pos, strong_side, PAWN)) == A7 && dist(n(pos.king_square(weak_side)), A8) <= 1)
        return SCALE_DRAW;
    return SCALE_NONE;
}

// The bishop stops the pawn; the factor grows with the king's distance.
ScaleFactor ScalerKNPKB::scale_endgame(const Position& pos) const {
    const Square p = first(pos, strong_side, PAWN), b = first(pos, weak_side, BISHOP);
    // Uses the bishop's attacks with the real blockers. If any square ahead of the pawn on its
    // file is seen, the factor is the weak king's distance to the pawn: a king three steps away
    // gives 3 of 64.
    if (bishop_attacks(b, pos.all_pieces()) & file_ahead[strong_side][p])
        return ScaleFactor(dist(pos.king_square(weak_side), p));
    return SCALE_NONE;
}

ScaleFactor ScalerKBPKB::scale_endgame(const Position& pos) const {
    const Square p = first(pos, strong_side, PAWN), wk = pos.king_square(weak_side);
    const Square sb = first(pos, strong_side, BISHOP), wb = first(pos, weak_side, BISHOP);

    // King in front of the pawn, off the bishop's colour or far back
    if (file_of(wk) == file_of(p) && relative_rank_of(strong_side, wk) > relative_rank_of(strong_side, p) &&
        (!same_colour(wk, sb) || relative_rank_of(strong_side, wk) <= 5))
        return SCALE_DRAW;
    if (same_colour(sb, wb))
        return SCALE_NONE;
    // Opposite-coloured bishops
    if (relative_rank_of(strong_side, p) <= 4)
        return SCALE_DRAW;
    const Bitboard path = file_ahead[strong_side][p];
    if (square_bit[wk] & path)
        return SCALE_DRAW;
    if ((bishop_attacks(wb, pos.all_pieces()) & path) && dist(wb, p) > 2)
        return SCALE_DRAW;
    return SCALE_NONE;
}

ScaleFactor ScalerKBPKN::scale_endgame(const Position& pos) const {
    const Square p = first(pos, strong_side, PAWN), b = first(pos, strong_side, BISHOP);
    const Square wk = pos.king_square(weak_side);
    // The same blockade test as the first test of KBPKB: the knight plays no part in it.
    if (file_of(wk) == file_of(p) && relative_rank_of(strong_side, wk) > relative_rank_of(strong_side, p) &&
        (!same_colour(wk, b) || relative_rank_of(strong_side, wk) <= 5))
        return SCALE_DRAW;
    return SCALE_NONE;
}

// Opposite-coloured bishops with two pawns: the king and bishop blockade.
ScaleFactor ScalerKBPPKB::scale_endgame(const Position& pos) const {
    const Square sb = first(pos, strong_side, BISHOP), wb = first(pos, weak_side, BISHOP);
    if (same_colour(sb, wb))
        return SCALE_NONE;

    const Square wk = pos.king_square(weak_side);
    const Square p1 = pos.piece_squares[strong_side][PAWN].squares[0];
    const Square p2 = pos.piece_squares[strong_side][PAWN].squares[1];
    const bool p1_front = relative_rank_of(strong_side, p1) > relative_rank_of(strong_side, p2);
    const Square front = p1_front ? p1 : p2, rear = p1_front ? p2 : p1;
    // b1 is the square just ahead of the more advanced pawn; b2 lies on the rear pawn's file at
    // the front pawn's rank. These are the two blockade squares the rules test.
    const Square b1 = Square(front + push(strong_side));
    const Square b2 = make_square(file_of(rear), rank_of(front));
    const Bitboard wb_attacks = bishop_attacks(wb, pos.all_pieces());

    const int file_gap = std::abs(file_of(p1) - file_of(p2));
    // With doubled pawns, a weak king anywhere on the file at or beyond b1 holds, as long as it
    // stands on a square the strong bishop cannot attack.
    if (file_gap == 0) {
        if (file_of(wk) == file_of(b1) && relative_rank_of(strong_side, wk) >= relative_rank_of(strong_side, b1) &&
            !same_colour(wk, sb))
            return SCALE_DRAW;
    } else if (file_gap == 1) {
        if (wk == b1 && !same_colour(b1, sb)) {
            // King on b1 (off the strong bishop's colour) holds if its bishop stands on or sees
            // b2, or if the pawns stand two or more ranks apart.
            if (wb == b2 || (wb_attacks & square_bit[b2]) || std::abs(rank_of(p1) - rank_of(p2)) >= 2)
                return SCALE_DRAW;
        } else if (wk == b2 && !same_colour(b2, sb)) {
            if (wb == b1 || (wb_attacks & square_bit[b1]))
                return SCALE_DRAW;
        }
    }
    return SCALE_NONE;
}

// Wrong bishop for a rook pawn, and the b/g-pawn fortresses.
ScaleFactor ScalerKBPsK::scale_endgame(const Position& pos) const {
    const Bitboard strong_pawns = pos.pieces(strong_side, PAWN);
    // The most advanced strong pawn decides the file; q is the queening square on that file for
    // the strong side.
    const Square f = most_advanced(strong_side, strong_pawns);
    const int file = file_of(f);
    const Square q = relative_square(strong_side, make_square(file, 7));
    const Square sb = first(pos, strong_side, BISHOP);
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);

    if (file == 0 || file == 7) {
        // Wrong bishop: all strong pawns are on the rook file, the bishop cannot reach the
        // queening square's colour, and the weak king is within one step of it.
        if (!(strong_pawns & ~file_mask[file]) && !same_colour(sb, q) && dist(q, wk) <= 1)
            return SCALE_DRAW;
        return SCALE_NONE;
    }
    if (file != 1 && file != 6)
        return SCALE_NONE;
    // The b- and g-file rules apply only when every pawn on the board is on that file and the weak
    // side has no pieces.
    if ((pos.type_pieces(PAWN) & ~file_mask[file]) || pos.state()->non_pawn_material[weak_side] != 0)
        return SCALE_NONE;

    const Bitboard weak_pawns = pos.pieces(weak_side, PAWN);
    if (weak_pawns) {
        // Chooses the weak pawn nearest its own starting side. in_front_of_w is the square the
        // weak pawn would move to, so a strong pawn there blocks it.
        const Square w = weak_side == WHITE ? lsb(weak_pawns) : msb(weak_pawns);
        const int in_front_of_w = w - push(strong_side);
        if (relative_rank_of(strong_side, w) == 6 && (strong_pawns & square_bit[in_front_of_w]) &&
            (!same_colour(sb, w) || pos.piece_count(strong_side, PAWN) == 1) &&
            relative_rank_of(strong_side, wk) > 5 && dist(w, wk) <= 2 && dist(w, wk) <= dist(w, sk))
            return SCALE_DRAW;
    }
    // The strong bishop is shut in on its seventh rank on an edge file: a strong pawn stands on a
    // square that a weak pawn on the bishop's square would attack, the pawn is on the sixth, and
    // the weak king guards the queening square.
    if (dist(q, wk) <= 1 && dist(f, sk) >= 2 && relative_rank_of(strong_side, f) == 5 &&
        relative_rank_of(strong_side, sb) == 6 && (file_of(sb) == 0 || file_of(sb) == 7) &&
        (strong_pawns & pawn_attack_table[weak_side][sb]))
        return SCALE_DRAW;
    return SCALE_NONE;
}

// The weak king stays on its first two ranks with the rook held by a pawn.
ScaleFactor ScalerKQKRPs::scale_endgame(const Position& pos) const {
    const Square sk = pos.king_square(strong_side), wk = pos.king_square(weak_side);
    const Square wr = first(pos, weak_side, ROOK);
    // A weak pawn beside its king must guard the rook: pawn_attack_table for the strong side from
    // the rook's square gives exactly the squares from which a weak pawn defends it.
    if (relative_rank_of(weak_side, wk) <= 1 && relative_rank_of(weak_side, sk) >= 3 &&
        relative_rank_of(weak_side, wr) == 2 &&
        (pos.pieces(weak_side, PAWN) & empty_board_attacks[KING][wk] & pawn_attack_table[strong_side][wr]))
        return SCALE_DRAW;
    return SCALE_NONE;
}

// Rook pawns with the defending king in front of them.
ScaleFactor ScalerKPsK::scale_endgame(const Position& pos) const {
    const Bitboard pawns = pos.pieces(strong_side, PAWN);
    const Square wk = pos.king_square(weak_side);
    const Square f = most_advanced(strong_side, pawns);
    // Every strong pawn lies in front of the weak king from the strong side's view, all of them on
    // file a or all on file h, and the king is within one file of the most advanced pawn.
    if (!(pawns & ~ranks_ahead[weak_side][rank_of(wk)]) &&
        (!(pawns & ~file_mask[0]) || !(pawns & ~file_mask[7])) && std::abs(file_of(wk) - file_of(f)) <= 1)
        return SCALE_DRAW;
    return SCALE_NONE;
}

ScaleFactor ScalerKPKP::scale_endgame(const Position& pos) const {
    const Normaliser n(strong_side, first(pos, strong_side, PAWN));
    const Square p = n(first(pos, strong_side, PAWN));
    // an advanced pawn off the rook file wins or draws by the other pawn
    if (rank_of(p) >= 4 && file_of(p) != 0)
        return SCALE_NONE;
    const int us = pos.side_to_move == strong_side ? 0 : 1;
    // The weak side's pawn is ignored: the position is probed as plain KPK, and anything probe_kpk
    // does not call won is scaled to a draw.
    if (probe_kpk(us, n(pos.king_square(strong_side)), p, n(pos.king_square(weak_side))))
        return SCALE_NONE;
    return SCALE_DRAW;
}
