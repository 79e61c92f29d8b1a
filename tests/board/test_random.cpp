// The shared xorshift64* generator: the magic search, the book and the skill
// level all follow these sequences.
#include <gtest/gtest.h>

#include "board/random.h"

namespace {

// Pins next_xorshift for three seeds. draws[i] is the value the i-th call returns and states[i] is
// the state it leaves behind, so both the state update and the output step are fixed. Seed 1's
// first draw and state are the same pair the book generator is checked against.
TEST(Xorshift, KnownSequences) {
    struct Case {
        uint64_t seed;
        uint64_t states[3];
        uint64_t draws[3];
    };
    const Case cases[] = {
        {1,
         {0x2000001ULL, 0x4004000802801ULL, 0xd004003202803ULL},
         {0x47e4ce4b896cdd1dULL, 0xabcfa6a8e079651dULL, 0xb9d10d8feb731f57ULL}},
        {0x9E3779B97F4A7C15ULL,
         {0x3f721dffe39b342ULL, 0x5830920757d41153ULL, 0x44da53dec8eb16d8ULL},
         {0xd83b3e29a21487aULL, 0x54c44c79f1fe9d67ULL, 0xa845f342007a0e78ULL}},
        {12345,
         {0x6074003c34ULL, 0xc0e40e800086af34ULL, 0x41390d8673a71694ULL},
         {0x9857fb32c9efb5e4ULL, 0xc0ceba4b4a71bce4ULL, 0x1399ce5b8adb52c4ULL}},
    };
    for (const Case& c : cases) {
        uint64_t state = c.seed;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(next_xorshift(state), c.draws[i]) << "seed " << c.seed << " draw " << i;
            EXPECT_EQ(state, c.states[i]) << "seed " << c.seed << " draw " << i;
        }
    }
}

// Zero is a fixed point, so the state stays at zero and the draw is zero too.
TEST(Xorshift, ZeroStateStaysZero) {
    uint64_t state = 0;
    EXPECT_EQ(next_xorshift(state), 0u);
    EXPECT_EQ(state, 0u);
}

}  // namespace
