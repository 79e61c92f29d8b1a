// xorshift64*, the engine's one small generator. The magic search of the
// attack tables, the book's weighted choice and the skill level's pick each
// keep a state of their own and draw from it here. The magic numbers follow
// its exact sequence, so a change here moves them; a zero state never leaves
// zero, so every owner seeds with a value other than 0.
#pragma once

#include <cstdint>

constexpr uint64_t XORSHIFT_MULTIPLIER = 0x2545F4914F6CDD1DULL;

// Advances state and returns the draw, all 64 bits; a caller that wants
// fewer keeps the low ones.
inline uint64_t next_xorshift(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * XORSHIFT_MULTIPLIER;
}
