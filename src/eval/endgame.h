// Known endings: evaluators that replace the whole evaluation of a material
// signature, scalers that damp or amplify its end-game half, and the
// registry that finds them by material key.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "board/position.h"

// Factor over 64 applied to the end-game half.
using ScaleFactor = uint8_t;

constexpr ScaleFactor SCALE_DRAW = 0;
constexpr ScaleFactor SCALE_ONE_PAWN = 48;
constexpr ScaleFactor SCALE_NORMAL = 64;
constexpr ScaleFactor SCALE_NONE = 255;  // no opinion: the material entry's factor applies

extern const int king_closeness_bonus[8];
extern const int separation_bonus[8];
extern const int edge_proximity_bonus[64];
extern const int corner_proximity_bonus[64];
extern const int krppkrp_scale[8];

// A set of bishops covers both square colours.
bool bishops_on_both_colours(Bitboard bishops);

struct EndgameEvaluator {
    Color strong_side;
    Color weak_side;

    constexpr explicit EndgameEvaluator(Color strong) : strong_side(strong), weak_side(Color(strong ^ 1)) {}
    virtual ~EndgameEvaluator() = default;
    // from the side to move's point of view
    virtual Value evaluate_endgame(const Position& pos) const = 0;
};

struct EndgameScaler {
    Color strong_side;
    Color weak_side;

    constexpr explicit EndgameScaler(Color strong) : strong_side(strong), weak_side(Color(strong ^ 1)) {}
    virtual ~EndgameScaler() = default;
    virtual ScaleFactor scale_endgame(const Position& pos) const = 0;
};

#define VORLAX_EVALUATOR(Name)                                             \
    struct Name final : EndgameEvaluator {                                 \
        constexpr explicit Name(Color strong) : EndgameEvaluator(strong) {} \
        Value evaluate_endgame(const Position& pos) const override;        \
    }
#define VORLAX_SCALER(Name)                                                \
    struct Name final : EndgameScaler {                                    \
        constexpr explicit Name(Color strong) : EndgameScaler(strong) {}   \
        ScaleFactor scale_endgame(const Position& pos) const override;     \
    }

VORLAX_EVALUATOR(EvaluatorKXK);
VORLAX_EVALUATOR(EvaluatorKPK);
VORLAX_EVALUATOR(EvaluatorKNNK);
VORLAX_EVALUATOR(EvaluatorKBNK);
VORLAX_EVALUATOR(EvaluatorKRKP);
VORLAX_EVALUATOR(EvaluatorKRKB);
VORLAX_EVALUATOR(EvaluatorKRKN);
VORLAX_EVALUATOR(EvaluatorKQKP);
VORLAX_EVALUATOR(EvaluatorKQKR);
VORLAX_EVALUATOR(EvaluatorKBBKN);

VORLAX_SCALER(ScalerKBPsK);
VORLAX_SCALER(ScalerKQKRPs);
VORLAX_SCALER(ScalerKRPKR);
VORLAX_SCALER(ScalerKRPKB);
VORLAX_SCALER(ScalerKRPPKRP);
VORLAX_SCALER(ScalerKPsK);
VORLAX_SCALER(ScalerKPKP);
VORLAX_SCALER(ScalerKNPK);
VORLAX_SCALER(ScalerKBPKB);
VORLAX_SCALER(ScalerKBPPKB);
VORLAX_SCALER(ScalerKBPKN);
VORLAX_SCALER(ScalerKNPKB);

#undef VORLAX_EVALUATOR
#undef VORLAX_SCALER

struct EndgameRegistry {
    // ordered by the unsigned key
    std::map<Key, std::unique_ptr<EndgameEvaluator>> evaluators;
    std::map<Key, std::unique_ptr<EndgameScaler>> scalers;

    EndgameRegistry();
    ~EndgameRegistry();

    template <typename T>
    void register_endgame(const char* code);
};

extern EndgameRegistry* endgame_registry;

void create_endgame_registry();
void destroy_endgame_registry();

// null when nothing is registered under the key (or no registry exists)
const EndgameEvaluator* find_evaluator(Key key);
const EndgameScaler* find_scaler(Key key);

// Material key of a code such as "KRPKR" with colour c holding the first
// (strong) half; computed from the piece counts alone.
Key compute_code_key(const std::string& code, Color c);
