// Per-thread cache of everything that depends on the material signature
// alone: imbalance, game phase, default scale factors and the endgame
// objects chosen for the signature.
#pragma once

#include <memory>

#include "board/position.h"
#include "eval/endgame.h"

using GamePhase = uint8_t;

constexpr int ENDGAME_MATERIAL = 3998;
constexpr int MIDGAME_MATERIAL = 15581;
constexpr GamePhase PHASE_MIDGAME = 128;

struct MaterialEntry {
    Key key;  // the material key, marked for bishops that share a square colour
    Score imbalance;  // both halves equal
    ScaleFactor scale_factor[2];
    GamePhase game_phase;
    const EndgameEvaluator* evaluator;
    const EndgameScaler* scaler[2];
};

// 8192 entries indexed by the low 13 bits of the material key, always
// replaced on a miss.
struct MaterialTable {
    static constexpr size_t SIZE = 8192;

    std::unique_ptr<MaterialEntry[]> entries;

    MaterialTable();
    MaterialTable(const MaterialTable&) = delete;
    MaterialTable& operator=(const MaterialTable&) = delete;

    // zeroes every slot and marks it as never computed
    void clear();
    MaterialEntry* slot(Key key) { return &entries[key & (SIZE - 1)]; }
};

// Endgame objects used directly by the material probe, element 0 with
// White as the strong side, element 1 with Black.
extern const EvaluatorKXK evaluator_kxk[2];
extern const ScalerKBPsK scaler_kbpsk[2];
extern const ScalerKQKRPs scaler_kqkrps[2];
extern const ScalerKPsK scaler_kpsk[2];
extern const ScalerKPKP scaler_kpkp[2];

extern const int imbalance_linear[6];
extern const int imbalance_own[6][6];
extern const int imbalance_other[6][6];

// The computation on a miss, apart so that a hit costs only the key test;
// slot_key is the key the probe looked for.
void compute_material_entry(const Position& pos, MaterialEntry& e, Key slot_key);

// The imbalance counts a bishop pair only for bishops on both square
// colours, which the piece counts of the material key cannot tell: the slot
// key marks each side whose two or more bishops share one colour.
constexpr Key SAME_COLOURED_BISHOPS[2] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL};

inline Key material_slot_key(const Position& pos) {
    Key key = pos.material_key();
    for (Color c : {WHITE, BLACK})
        if (pos.piece_count(c, BISHOP) >= 2 && !pos.has_bishop_pair(c))
            key ^= SAME_COLOURED_BISHOPS[c];
    return key;
}

// Entry of the position's material signature, computed into the table on a
// miss; inline, as the evaluation makes it every time.
inline MaterialEntry* probe_material(const Position& pos, MaterialTable& table) {
    const Key slot_key = material_slot_key(pos);
    MaterialEntry* e = table.slot(slot_key);
    if (e->key != slot_key) compute_material_entry(pos, *e, slot_key);
    return e;
}

GamePhase compute_game_phase(int non_pawn_material_total);
// imbalance value v of the position (the entry stores make_score(v, v))
int compute_imbalance(const Position& pos);
