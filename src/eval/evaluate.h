// Static evaluation: a Value for the side to move, built from middle-game
// and end-game Score pairs seen from White and blended by the game phase.
#pragma once

#include "board/position.h"
#include "eval/endgame.h"
#include "eval/eval_caches.h"
#include "eval/material.h"
#include "eval/pawns.h"

constexpr Value TEMPO_BONUS = 20;
// every evaluation lies within this bound, clear of tablebase wins and mates
constexpr Value EVALUATION_LIMIT = TABLEBASE_WIN - MAX_SEARCH_PLY - 1;

// Per-call record shared by the steps of one evaluation.
struct AttackInfo {
    Bitboard attacked_by[2][7];
    // a pinned piece's attacks limited to the line through its own king
    Bitboard restricted_attacks[2][7];
    Bitboard pinned_pieces[2];
    Bitboard king_ring[2];
    uint8_t king_attackers_count[2];
    int32_t king_attackers_weight[2];
    uint8_t king_adjacent_attacks[2];
    PawnEntry* pawn_entry;
    MaterialEntry* material_entry;
    // computed once per call after both colours' attack information
    Bitboard mobility_area[2];
    Score mobility[2];
};

Value evaluate(const Position& pos, EvalCaches& caches);

// Steps of the evaluation, open to the trace and to the tests.
// Probes both tables into ai, fills the attack information of both colours
// and the mobility areas, and zeroes the maps and sums the piece terms add
// to: everything the piece terms expect, in an AttackInfo left uninitialised.
void prepare_attack_info(const Position& pos, AttackInfo& ai, MaterialEntry* me, PawnTable& pawn_table);
// Us's pieces of one type without mobility; adds their mobility to ai.mobility[us].
Score evaluate_pieces(const Position& pos, AttackInfo& ai, Color us, PieceType type);
Score evaluate_king(const Position& pos, AttackInfo& ai, Color us);
Score evaluate_threats(const Position& pos, const AttackInfo& ai, Color us);
Score evaluate_passed_pawns(const Position& pos, const AttackInfo& ai, Color us);
int evaluate_space(const Position& pos, const AttackInfo& ai, Color us);

// The same steps for both colours in one call, as the evaluation makes them.
struct ColourScores {
    Score white;
    Score black;
};
ColourScores evaluate_both_kings(const Position& pos, AttackInfo& ai);
ColourScores evaluate_both_threats(const Position& pos, const AttackInfo& ai);
ColourScores evaluate_both_passed_pawns(const Position& pos, const AttackInfo& ai);

Score evaluate_initiative(const Position& pos, const PawnEntry& pe, Score score);
ScaleFactor compute_scale_factor(const Position& pos, const PawnEntry& pe, const MaterialEntry& me,
                                 Score score);

// King danger by attack units; only the middle-game half is non-zero.
extern Score king_attack_penalty[400];
void init_king_attack_penalty();

// The evaluation's start-up tables, in order: KPK bitbase, pawn terms,
// king danger, endgame registry. The board's tables come first.
void init_eval_tables();
