// The weaker pick of the skill handicap, from known generator states.
#include <gtest/gtest.h>

#include <vector>

#include "search/skill.h"

namespace {

// Root moves with the given scores, best first; the moves need only differ.
RootMoves lines_scored(const std::vector<int>& scores) {
    // The move given to each root move becomes its pv[0], which pick_index looks up.
    RootMoves lines;
    for (size_t i = 0; i < scores.size(); ++i) {
        lines.emplace_back(Move(0x100 + i));
        lines.back().score = scores[i];
    }
    return lines;
}

// The generator as the pick advances it, once per line.
uint64_t advanced(uint64_t x, int steps) {
    // A xorshift step (right 12, left 25, right 27) per line, the same number of steps the pick is
    // expected to take for each line it weighs.
    for (int i = 0; i < steps; ++i) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
    }
    return x;
}

// Returns the position of the chosen move among the lines, or lines.size() when no line holds it.
size_t pick_index(uint8_t level, const RootMoves& lines, int line_count) {
    SkillHandicap skill;
    skill.level = level;
    const Move m = skill.pick_weaker_move(lines, line_count);
    EXPECT_EQ(m, skill.chosen_move);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].pv[0] == m)
            return i;
    return lines.size();
}

// Pins advanced to fixed values, so the state checks of the other tests rest on a known sequence.
TEST(Skill, GeneratorStepsAreXorshift) {
    // the first steps from state 1
    EXPECT_EQ(advanced(1, 1), 0x2000001u);
    EXPECT_EQ(advanced(1, 2), 0x4004000802801u);
    EXPECT_EQ(advanced(1, 3), 0xD004003202803u);
}

TEST(Skill, PicksByCase) {
    struct Case {
        uint64_t seed;
        uint8_t level;
        std::vector<int> scores;
        size_t expected;
        const char* why;
    };
    const Case cases[] = {
        {12345, 0, {40, 30, 20, 10}, 0, "adjusted 63 63 55 40: the tie keeps the upper line"},
        {987654321, 10, {50, 48, 45, 44}, 1, "adjusted 52 53 49 49: the second line"},
        {1, 0, {0, -5, -100}, 2, "adjusted 22 22 66: the weakest line"},
        {12345, 31, {100, 0, -50, -100}, 0, "weakness 4 cannot bridge the gaps"},
        {7, 20, {60, 10, 0, -200}, 0, "delta capped at 198"},
        {5, 0, {20, 20, 20, 20}, 0, "equal scores: delta 0, no push, the first"},
        {5, 0, {-30}, 0, "a single move: n 1, delta 0"},
    };
    for (const Case& c : cases) {
        seed_skill_random(c.seed);
        const RootMoves lines = lines_scored(c.scores);
        EXPECT_EQ(pick_index(c.level, lines, int(lines.size())), c.expected) << c.why;
        // The state must move on exactly one step per score.
        EXPECT_EQ(skill_random_state, advanced(c.seed, int(c.scores.size()))) << c.why;
    }
}

// Only the first line_count lines are weighed and the generator steps once for each of them; a
// larger count is cut to the number of moves.
TEST(Skill, OnlyTheFirstLineCountLinesCount) {
    const RootMoves lines = lines_scored({0, -5, -100});
    seed_skill_random(1);
    EXPECT_EQ(pick_index(0, lines, 2), 0u);  // the weakest line, picked over three, is out of reach
    EXPECT_EQ(skill_random_state, advanced(1, 2));
    seed_skill_random(1);
    EXPECT_EQ(pick_index(0, lines, 9), 2u);  // no more lines than there are moves
    // Continues from the state the previous pick left; a count of 0 chooses a move that is in no
    // line.
    EXPECT_EQ(pick_index(0, lines, 0), lines.size());
}

TEST(Skill, SuccessivePicksContinueOneSequence) {
    const RootMoves lines = lines_scored({40, 30, 20, 10});
    seed_skill_random(12345);
    std::vector<size_t> picked;
    for (int i = 0; i < 8; ++i)
        picked.push_back(pick_index(0, lines, 4));
    EXPECT_EQ(picked, (std::vector<size_t>{0, 3, 2, 2, 1, 1, 0, 0}));
    // Eight picks of four lines advance the state 32 steps, so no pick reseeds.
    EXPECT_EQ(skill_random_state, advanced(12345, 32));
}

// A xorshift state of 0 stays 0 after every step, so seed 0 is mapped to SKILL_ZERO_SEED_STATE.
TEST(Skill, ZeroSeedCannotFreezeTheGenerator) {
    seed_skill_random(0);
    EXPECT_EQ(skill_random_state, SKILL_ZERO_SEED_STATE);
    const RootMoves lines = lines_scored({40, 30, 20, 10});
    pick_index(0, lines, 4);
    EXPECT_EQ(skill_random_state, advanced(SKILL_ZERO_SEED_STATE, 4));
    EXPECT_NE(skill_random_state, 0u);
}

TEST(Skill, FirstPickSeedsFromMoreThanTheMillisecond) {
    const RootMoves lines = lines_scored({40, 30});
    std::vector<uint64_t> seeded;
    for (int i = 0; i < 2; ++i) {
        // A zero state makes the pick seed the generator itself before stepping.
        skill_random_state = 0;  // as at process start
        pick_index(16, lines, 2);
        EXPECT_NE(skill_random_state, 0u);
        seeded.push_back(skill_random_state);
    }
    // two seeds made moments apart differ
    EXPECT_NE(seeded[0], seeded[1]);
}

TEST(Skill, FullStrengthPicksTheBest) {
    seed_skill_random(1);
    // Level 32 keeps the best line even where level 0 from seed 1 picked the weakest.
    EXPECT_EQ(pick_index(32, lines_scored({0, -5, -100}), 3), 0u);
}

}  // namespace
