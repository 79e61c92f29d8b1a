/*
 * Tests the material hash table: what probe_material stores per material signature (key, game
 * phase, imbalance, per-colour scale factors and scalers, and a special evaluator), how
 * compute_imbalance and compute_game_phase derive their values, and that entries depend neither on
 * probe order nor on which colour holds the material. MaterialProbe loads a FEN and probes a
 * private table, while other tests share one EvalCaches across evaluate calls or across random
 * games. Colour-flipped positions serve as a check throughout: the phase stays, the imbalance
 * negates, and per-colour fields swap sides.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <utility>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "board/movegen.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/eval_caches.h"
#include "support/test_support.h"

namespace {

// Owns a heap-allocated table and the entry probed for one position. Members are initialised in
// declaration order, so table and pos must stay declared before entry, whose initialiser reads
// both; entry points into table and is valid only while the probe lives.
struct MaterialProbe {
    std::unique_ptr<MaterialTable> table = std::make_unique<MaterialTable>();
    Position pos;
    const MaterialEntry* entry;

    explicit MaterialProbe(const std::string& fen) : pos(load(fen)), entry(probe_material(pos, *table)) {}
};

TEST(MaterialTable, BareKings) {
    init_engine_tables();
    MaterialProbe p("8/8/3k4/8/8/4K3/8/8 w - - 0 1");
    EXPECT_EQ(p.entry->key, p.pos.material_key());
    EXPECT_EQ(p.entry->evaluator, nullptr);
    EXPECT_EQ(p.entry->scaler[WHITE], nullptr);
    EXPECT_EQ(p.entry->scaler[BLACK], nullptr);
    // Neither side can win with a bare king, so both scale factors are 0 rather than SCALE_NORMAL.
    EXPECT_EQ(p.entry->scale_factor[WHITE], 0);
    EXPECT_EQ(p.entry->scale_factor[BLACK], 0);
    EXPECT_EQ(p.entry->imbalance, 0);
    EXPECT_EQ(p.entry->game_phase, 0);
}

TEST(MaterialTable, StartPosition) {
    init_engine_tables();
    MaterialProbe p(START_FEN);
    EXPECT_EQ(p.entry->game_phase, PHASE_MIDGAME);
    EXPECT_EQ(p.entry->imbalance, make_score(0, 0));
    EXPECT_EQ(p.entry->scale_factor[WHITE], SCALE_NORMAL);
    EXPECT_EQ(p.entry->scale_factor[BLACK], SCALE_NORMAL);
    EXPECT_EQ(p.entry->evaluator, nullptr);
    EXPECT_EQ(p.entry->scaler[WHITE], nullptr);
    EXPECT_EQ(p.entry->scaler[BLACK], nullptr);
}

TEST(MaterialTable, EndgameChoice) {
    init_engine_tables();
    // decisive material against a lone king
    EXPECT_EQ(MaterialProbe("7k/8/8/8/8/8/8/R6K w - - 0 1").entry->evaluator, &evaluator_kxk[WHITE]);
    EXPECT_EQ(MaterialProbe("7K/8/8/8/8/8/8/r6k w - - 0 1").entry->evaluator, &evaluator_kxk[BLACK]);
    // the registry is asked first
    {
        MaterialProbe p("8/8/3k4/8/8/8/8/2NBK3 w - - 0 1");
        // compute_code_key builds a key from a material code and the strong colour; the entry must
        // hold whatever the registry returns for that key, and the next check makes sure the
        // lookup found something.
        EXPECT_EQ(p.entry->evaluator, find_evaluator(compute_code_key("KBNK", WHITE)));
        EXPECT_NE(p.entry->evaluator, nullptr);
    }
    // a lone bishop: no evaluator, no scaler, no winning chances
    {
        MaterialProbe p("8/8/3k4/8/8/8/8/2B1K3 w - - 0 1");
        EXPECT_EQ(p.entry->evaluator, nullptr);
        EXPECT_EQ(p.entry->scaler[WHITE], nullptr);
        // A lone bishop gets scale factor 0 for the side that has it as well as for the bare side.
        EXPECT_EQ(p.entry->scale_factor[WHITE], 0);
        EXPECT_EQ(p.entry->scale_factor[BLACK], 0);
    }
    {
        MaterialProbe p("8/8/3k4/8/8/8/4P3/2B1K3 w - - 0 1");
        // Adding one pawn to the bishop selects the bishop-and-pawns scaler, with SCALE_ONE_PAWN
        // as the starting factor.
        EXPECT_EQ(p.entry->scaler[WHITE], &scaler_kbpsk[WHITE]);
        EXPECT_EQ(p.entry->scale_factor[WHITE], SCALE_ONE_PAWN);
    }
    {
        MaterialProbe p("8/8/3k4/8/8/8/3PP3/4K3 w - - 0 1");
        EXPECT_EQ(p.entry->scaler[WHITE], &scaler_kpsk[WHITE]);
        EXPECT_EQ(p.entry->scale_factor[WHITE], SCALE_NORMAL);
        // Black has only its king, so its factor is 0 while White's stays normal.
        EXPECT_EQ(p.entry->scale_factor[BLACK], 0);
    }
    {
        MaterialProbe p("8/3p4/3k4/8/8/8/4P3/4K3 w - - 0 1");
        EXPECT_EQ(p.entry->scaler[WHITE], &scaler_kpkp[WHITE]);
        EXPECT_EQ(p.entry->scaler[BLACK], &scaler_kpkp[BLACK]);
        EXPECT_EQ(p.entry->scale_factor[WHITE], SCALE_ONE_PAWN);
        EXPECT_EQ(p.entry->scale_factor[BLACK], SCALE_ONE_PAWN);
    }
    {
        MaterialProbe p("8/3r4/3k4/8/8/8/4P3/R3K3 w - - 0 1");
        // Registry scalers are also found through compute_code_key; only the side with the extra
        // pawn gets one, and both factors stay normal.
        EXPECT_EQ(p.entry->scaler[WHITE], find_scaler(compute_code_key("KRPKR", WHITE)));
        EXPECT_NE(p.entry->scaler[WHITE], nullptr);
        EXPECT_EQ(p.entry->scaler[BLACK], nullptr);
        EXPECT_EQ(p.entry->scale_factor[WHITE], SCALE_NORMAL);
        EXPECT_EQ(p.entry->scale_factor[BLACK], SCALE_NORMAL);
        EXPECT_EQ(p.entry->imbalance, 0);
    }
    {
        MaterialProbe p("6k1/6p1/5r2/4K3/8/8/8/Q7 w - - 0 1");
        EXPECT_EQ(p.entry->scaler[WHITE], &scaler_kqkrps[WHITE]);
    }
}

TEST(MaterialTable, ImbalanceExamples) {
    init_engine_tables();
    const struct {
        const char* fen;
        int value;
    } cases[] = {
        // queen against two rooks, no pawns
        {"r3k2r/8/8/8/8/8/8/3QK3 w - - 0 1", 32},
        // rook and five pawns against knight, bishop and five pawns
        {"2b1k1n1/ppppp3/8/8/8/8/PPPPP3/R3K3 w - - 0 1", -60},
        // the bishop pair and four pawns against knight, bishop and four pawns
        {"2b1k1n1/pppp4/8/8/8/8/PPPP4/2B1KB2 w - - 0 1", 122},
    };
    // Each expected value is the single integer compute_imbalance returns; the entry stores it as
    // both halves of a Score, and the colour flip must negate it.
    for (const auto& c : cases) {
        MaterialProbe p(c.fen);
        EXPECT_EQ(p.entry->imbalance, make_score(c.value, c.value)) << c.fen;
        EXPECT_EQ(compute_imbalance(p.pos), c.value) << c.fen;
        Position flipped = p.pos;
        flipped.flip_colours();
        EXPECT_EQ(compute_imbalance(flipped), -c.value) << c.fen;
    }
}

// A pair means bishops on both square colours, whatever the order of the
// bishop list.
TEST(MaterialTable, BishopPairIsBothSquareColours) {
    init_engine_tables();
    // c1 and e3 are both dark: 2 * -166 / 16
    EXPECT_EQ(compute_imbalance(load("4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1")), -20);
    // c1 dark, f1 light: (1667 - 332) / 16
    EXPECT_EQ(compute_imbalance(load("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1")), 83);
    // c8 and e8 light come first in the list, c1 dark last: (1667 - 498) / 16
    EXPECT_EQ(compute_imbalance(load("2B1B2k/8/8/8/8/8/8/2B1K3 w - - 0 1")), 73);
}

// Same counts, bishops on one or on both square colours: the values do not
// depend on which was met first.
TEST(MaterialTable, EntriesDependOnThePositionAlone) {
    init_engine_tables();
    const std::pair<const char*, const char*> twins[] = {
        {"4k3/pppp4/8/8/8/B7/PPPP4/2B1K3 w - - 0 1", "4k3/pppp4/8/8/8/1B6/PPPP4/2B1K3 w - - 0 1"},
        {"2b1k3/pppp4/b7/8/8/8/PPPP4/2B1KB2 b - - 0 1", "2b1k3/pppp4/1b6/8/8/8/PPPP4/2B1KB2 b - - 0 1"},
        {"2b1kb2/pppp4/b7/8/8/8/PPPP4/2B1K3 w - - 0 1", "2b1k3/pppp4/b7/8/8/8/PPPPb3/2B1K3 w - - 0 1"},
        {"rnbqk1nr/pppp1ppp/8/8/8/5b2/PPPPPPPP/RN1QKBNR w KQkq - 0 1",
         "rnbqk1nr/pppp1ppp/8/8/8/6b1/PPPPPPPP/RN1QKBNR w KQkq - 0 1"},
    };
    auto value = [](const Position& pos, EvalCaches& caches) { return evaluate(pos, caches); };
    for (const auto& [first, second] : twins) {
        const Position a = load(first), b = load(second);
        // Each twin pair differs only in a bishop's square colour, so the material keys match: c1
        // and a3 are both dark, while b3 is light. This is asserted before anything relies on it.
        ASSERT_EQ(a.material_key(), b.material_key()) << first;
        auto fresh = std::make_unique<EvalCaches>();
        const Value va = value(a, *fresh);
        fresh = std::make_unique<EvalCaches>();
        const Value vb = value(b, *fresh);
        // Fresh caches give each position its own value, and the two values must differ, or the
        // shared-cache checks below would prove nothing.
        EXPECT_NE(va, vb) << first;
        auto shared = std::make_unique<EvalCaches>();
        // Evaluating both through one cache in either order, and repeating b last, must reproduce
        // the fresh values, so a cached entry for the shared key cannot carry one position's
        // bishop colours over to the other.
        EXPECT_EQ(value(a, *shared), va) << first;
        EXPECT_EQ(value(b, *shared), vb) << second;
        shared = std::make_unique<EvalCaches>();
        EXPECT_EQ(value(b, *shared), vb) << second;
        EXPECT_EQ(value(a, *shared), va) << first;
        EXPECT_EQ(value(b, *shared), vb) << second;
    }
}

// One table over many games, where captures leave bishops on one colour or
// on both: every entry equals the one computed for its own position, and a
// colour-flipped position evaluates the same.
TEST(MaterialTable, SharedTableOverRandomGames) {
    init_engine_tables();
    const char* starts[] = {
        "r1b1kb1r/ppppppp1/2b2b2/8/8/2B2B2/PPPPPPP1/R1B1KB1R w KQkq - 0 1",
        "2b1kb2/pp3ppp/2bb4/8/8/4BB2/PPP3PP/2B1KB2 w - - 0 1",
        "4k3/1b1b1b2/8/8/8/8/2B1B1B1/4K3 w - - 0 1",
    };
    auto caches = std::make_unique<EvalCaches>();
    // A fixed seed keeps the random games reproducible.
    std::mt19937 random(4242);
    int checked = 0;
    for (const char* start : starts)
        for (int game = 0; game < (sanitized() ? 6 : 24); ++game) {
            Position pos = load(start);
            // make_move is handed a new PositionState each ply; a deque keeps earlier states at
            // fixed addresses as it grows, where a vector could move them.
            std::deque<PositionState> states;
            for (int ply = 0; ply < 60; ++ply) {
                LegalMoveList moves(pos);
                if (moves.size() == 0)
                    break;
                const MaterialEntry* e = probe_material(pos, caches->material_table);
                // The imbalance is compared only when no special evaluator owns the entry.
                if (!e->evaluator) {
                    const int v = compute_imbalance(pos);
                    ASSERT_EQ(e->imbalance, make_score(v, v)) << pos.to_fen();
                }
                Position flipped = pos;
                flipped.flip_colours();
                // The position and its colour flip go through the same caches, so an entry wrongly
                // reused between them would show up as a mismatch.
                ASSERT_EQ(evaluate(flipped, *caches), evaluate(pos, *caches)) << pos.to_fen();
                ++checked;
                const Move m = moves.entries[random() % moves.size()].move;
                pos.make_move(m, states.emplace_back());
            }
        }
    // Guards against the loops silently doing too little work, for instance if every game ended at
    // once.
    EXPECT_GT(checked, 500);
}

TEST(MaterialTable, GamePhase) {
    const struct {
        int npm;
        int phase;
    } cases[] = {{15581, 128}, {16000, 128}, {15580, 127}, {3998, 0}, {0, 0}, {9789, 63}, {9790, 64}, {16734, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(compute_game_phase(c.npm), c.phase) << c.npm;
}

// Entries depend on the material only; the colour mirror mirrors them.
TEST(MaterialTable, ColourMirror) {
    init_engine_tables();
    for (const char* fen : {START_FEN, "2b1k1n1/ppppp3/8/8/8/8/PPPPP3/R3K3 w - - 0 1",
                            "8/8/3k4/8/8/8/4P3/2B1K3 w - - 0 1", "6k1/6p1/5r2/4K3/8/8/8/Q7 w - - 0 1",
                            "r3k2r/8/8/8/8/8/8/3QK3 w - - 0 1", "8/8/3k4/8/8/8/3PP3/4K3 w - - 0 1"}) {
        MaterialProbe p(fen);
        // Copied by value before the second probe, which uses the same table and may reuse the
        // slot.
        const MaterialEntry original = *p.entry;
        Position flipped = p.pos;
        flipped.flip_colours();
        const MaterialEntry* e = probe_material(flipped, *p.table);
        EXPECT_EQ(e->key, flipped.material_key()) << fen;
        EXPECT_EQ(e->game_phase, original.game_phase) << fen;
        EXPECT_EQ(e->imbalance, make_score(-mg_value(original.imbalance), -eg_value(original.imbalance))) << fen;
        EXPECT_EQ(e->scale_factor[WHITE], original.scale_factor[BLACK]) << fen;
        EXPECT_EQ(e->scale_factor[BLACK], original.scale_factor[WHITE]) << fen;
        // Scalers are per-colour objects, so only their presence is compared across the flip.
        EXPECT_EQ(e->scaler[WHITE] != nullptr, original.scaler[BLACK] != nullptr) << fen;
        EXPECT_EQ(e->scaler[BLACK] != nullptr, original.scaler[WHITE] != nullptr) << fen;
    }
}

TEST(MaterialTable, HitReturnsTheSameEntry) {
    init_engine_tables();
    MaterialProbe p(START_FEN);
    // A second probe of the same position returns the same slot pointer.
    EXPECT_EQ(probe_material(p.pos, *p.table), p.entry);
    // a fresh table has no slot that passes for computed
    MaterialTable fresh;
    // The check treats key & (SIZE - 1) as a slot's index, so no fresh slot's stored key may map
    // back to its own index, or an untouched slot could be taken as already computed.
    for (size_t i = 0; i < MaterialTable::SIZE; ++i)
        ASSERT_NE(fresh.entries[i].key & (MaterialTable::SIZE - 1), i);
}

TEST(MaterialTable, EntryLivesInTheGivenTable) {
    init_engine_tables();
    // Static storage keeps the caches off the stack; the entry returned must be the very slot the
    // table names for the material key.
    static EvalCaches caches;
    Position pos;
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    const MaterialEntry* e = probe_material(pos, caches.material_table);
    EXPECT_EQ(e, caches.material_table.slot(pos.material_key()));
    EXPECT_EQ(e->game_phase, PHASE_MIDGAME);
}

}  // namespace
