#include "eval/material.h"

#include <algorithm>
#include <cassert>
#include <cstring>


const EvaluatorKXK evaluator_kxk[2] = {EvaluatorKXK(WHITE), EvaluatorKXK(BLACK)};
const ScalerKBPsK scaler_kbpsk[2] = {ScalerKBPsK(WHITE), ScalerKBPsK(BLACK)};
const ScalerKQKRPs scaler_kqkrps[2] = {ScalerKQKRPs(WHITE), ScalerKQKRPs(BLACK)};
const ScalerKPsK scaler_kpsk[2] = {ScalerKPsK(WHITE), ScalerKPsK(BLACK)};
const ScalerKPKP scaler_kpkp[2] = {ScalerKPKP(WHITE), ScalerKPKP(BLACK)};

// Imbalance: pawn, knight, bishop, rook, queen, then the bishop pair
const int imbalance_linear[6] = {-168, -1027, -166, 238, -138, 1667};

// Rows by piece type; columns by own pawn .. queen, own bishop pair
const int imbalance_own[6][6] = {
    {   2,   0,   0,    0, 0,   40},
    { 255,  -3,   0,    0, 0,   32},
    { 104,   4,   0,    0, 0,    0},
    {  -2,  47, 105, -149, 0,  -26},
    {  24, 122, 137, -134, 0, -185},
    {   0,   0,   0,    0, 0,    0},
};

// Rows by piece type; columns by the opponent's pawn .. queen, its pair
const int imbalance_other[6][6] = {
    {  0,   0,   0,   0, 0,  36},
    { 63,   0,   0,   0, 0,   9},
    { 65,  42,   0,   0, 0,  59},
    { 39,  24, -24,   0, 0,  46},
    {100, -37, 141, 268, 0, 101},
    {  0,   0,   0,   0, 0,   0},
};

namespace {

constexpr int BISHOP_PAIR = 5;

// Material thresholds of the probe
constexpr int ROOK_MG = piece_values[MG][ROOK];
constexpr int BISHOP_MG = piece_values[MG][BISHOP];
constexpr int QUEEN_MG = piece_values[MG][QUEEN];

// Default factors of a side without pawns that is not far ahead
constexpr ScaleFactor NO_PAWNS_AGAINST_MINOR = 4;
constexpr ScaleFactor NO_PAWNS_AGAINST_MORE = 14;

int side_total(const int n[2][5], const int pair[2], Color c) {
    const Color them = Color(c ^ 1);
    int total = imbalance_linear[BISHOP_PAIR] * pair[c];
    for (int t = PAWN; t <= QUEEN; ++t) {
        if (!n[c][t])
            continue;
        int v = imbalance_linear[t];
        for (int u = PAWN; u <= t; ++u)
            v += imbalance_own[t][u] * n[c][u] + imbalance_other[t][u] * n[them][u];
        v += imbalance_own[t][BISHOP_PAIR] * pair[c] + imbalance_other[t][BISHOP_PAIR] * pair[them];
        total += n[c][t] * v;
    }
    return total;
}

}  // namespace

MaterialTable::MaterialTable() : entries(new MaterialEntry[SIZE]) { clear(); }

void MaterialTable::clear() {
    std::memset(static_cast<void*>(entries.get()), 0, SIZE * sizeof(MaterialEntry));
    // a key whose low bits name another slot can never match its own slot,
    // so no slot counts as computed before it is
    for (size_t i = 0; i < SIZE; ++i)
        entries[i].key = Key(i ^ 1);
}

GamePhase compute_game_phase(int non_pawn_material_total) {
    const int npm = std::clamp(non_pawn_material_total, ENDGAME_MATERIAL, MIDGAME_MATERIAL);
    return GamePhase((npm - ENDGAME_MATERIAL) * PHASE_MIDGAME / (MIDGAME_MATERIAL - ENDGAME_MATERIAL));
}

int compute_imbalance(const Position& pos) {
    int n[2][5];
    int pair[2];
    for (Color c : {WHITE, BLACK}) {
        for (PieceType t = PAWN; t <= QUEEN; ++t)
            n[c][t] = pos.piece_count(c, t);
        // a pair means bishops on both square colours
        pair[c] = pos.has_bishop_pair(c) ? 1 : 0;
    }
    return (side_total(n, pair, WHITE) - side_total(n, pair, BLACK)) / 16;
}

void compute_material_entry(const Position& pos, MaterialEntry& e, Key slot_key) {
    const Key key = pos.material_key();

    // Fresh entry
    std::memset(static_cast<void*>(&e), 0, sizeof(MaterialEntry));
    e.key = slot_key;
    e.scale_factor[WHITE] = e.scale_factor[BLACK] = SCALE_NORMAL;

    const int32_t* npm = pos.state()->non_pawn_material;

    // Phase
    e.game_phase = compute_game_phase(npm[WHITE] + npm[BLACK]);

    // A registered evaluator decides
    if ((e.evaluator = find_evaluator(key)))
        return;

    // Decisive material against a lone king
    if (npm[WHITE] >= ROOK_MG && !more_than_one(pos.colour_bb[BLACK])) {
        e.evaluator = &evaluator_kxk[WHITE];
        return;
    }
    if (npm[BLACK] >= ROOK_MG && !more_than_one(pos.colour_bb[WHITE])) {
        e.evaluator = &evaluator_kxk[BLACK];
        return;
    }

    // A registered scaler
    if (const EndgameScaler* s = find_scaler(key)) {
        e.scaler[s->strong_side] = s;
        return;
    }

    // Scalers that apply to families of signatures
    for (Color c : {WHITE, BLACK}) {
        const Color them = Color(c ^ 1);
        if (npm[c] == BISHOP_MG && pos.piece_count(c, BISHOP) == 1 && pos.piece_count(c, PAWN) >= 1)
            e.scaler[c] = &scaler_kbpsk[c];
        else if (npm[c] == QUEEN_MG && pos.piece_count(c, QUEEN) == 1 && pos.piece_count(c, PAWN) == 0 &&
                 npm[them] == ROOK_MG && pos.piece_count(them, ROOK) == 1 && pos.piece_count(them, PAWN) >= 1)
            e.scaler[c] = &scaler_kqkrps[c];
    }

    // Pawns only
    if (npm[WHITE] + npm[BLACK] == 0 && pos.type_pieces(PAWN)) {
        if (!pos.pieces(BLACK, PAWN))
            e.scaler[WHITE] = &scaler_kpsk[WHITE];
        else if (!pos.pieces(WHITE, PAWN))
            e.scaler[BLACK] = &scaler_kpsk[BLACK];
        else if (pos.piece_count(WHITE, PAWN) == 1 && pos.piece_count(BLACK, PAWN) == 1) {
            e.scaler[WHITE] = &scaler_kpkp[WHITE];
            e.scaler[BLACK] = &scaler_kpkp[BLACK];
        }
    }

    // Few pawns and no decisive material edge make a win unlikely
    for (Color c : {WHITE, BLACK}) {
        const Color them = Color(c ^ 1);
        if (npm[c] - npm[them] > BISHOP_MG)
            continue;
        const int pawns = pos.piece_count(c, PAWN);
        if (pawns == 0)
            e.scale_factor[c] = npm[c] < ROOK_MG              ? SCALE_DRAW
                                : npm[them] <= BISHOP_MG ? NO_PAWNS_AGAINST_MINOR
                                                         : NO_PAWNS_AGAINST_MORE;
        else if (pawns == 1)
            e.scale_factor[c] = SCALE_ONE_PAWN;
    }

    // Imbalance
    const int v = compute_imbalance(pos);
    e.imbalance = make_score(v, v);
}
