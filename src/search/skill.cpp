#include "search/skill.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "board/random.h"

SkillHandicap skill_handicap;
uint64_t skill_random_state = 0;

namespace {

constexpr int MAX_DELTA = 198;
constexpr int PUSH_DIVISOR = 129;

// splitmix64's finaliser: every input bit reaches every output bit
uint64_t mix_bits(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Two engines started in the same millisecond (a tournament starting both
// sides at once) would share a seed made of the clock alone and play alike;
// the wall clock's nanoseconds, an address placed by the loader and the
// thread id set them apart.
uint64_t fresh_seed() {
    const int local = 0;
    const uint64_t parts[] = {
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()),
        uint64_t(std::chrono::system_clock::now().time_since_epoch().count()),
        uint64_t(reinterpret_cast<uintptr_t>(&local)),
        uint64_t(std::hash<std::thread::id>{}(std::this_thread::get_id())),
    };
    uint64_t seed = 0;
    for (uint64_t part : parts)
        seed = mix_bits(seed ^ part);
    return seed;
}

// the pick keeps the low 32 bits of each draw
uint32_t next_random() { return uint32_t(next_xorshift(skill_random_state)); }

}  // namespace

void seed_skill_random(uint64_t seed) { skill_random_state = seed != 0 ? seed : SKILL_ZERO_SEED_STATE; }

Move SkillHandicap::pick_weaker_move(const RootMoves& root_moves, int line_count) {
    // A zero state is an unseeded one: seeding never leaves it at zero
    if (skill_random_state == 0)
        seed_skill_random(fresh_seed());

    // Lines to choose from; at full strength the best one
    const int n = std::min<int>(line_count, int(root_moves.size()));
    chosen_move = NO_MOVE;
    if (n <= 0)
        return chosen_move;
    if (level >= FULL_STRENGTH_SKILL_LEVEL) {
        chosen_move = root_moves[0].pv[0];
        return chosen_move;
    }

    // The spread of the lines' scores, capped, and the weakness of the level
    const int top = root_moves[0].score;
    const int delta = std::min(top - root_moves[n - 1].score, MAX_DELTA);
    const int weakness = 4 * (FULL_STRENGTH_SKILL_LEVEL - level);
    int best = -INFINITE_VALUE;

    // Ties keep the line nearer the top
    for (int i = 0; i < n; ++i) {
        const int s = root_moves[i].score;
        const uint32_t r = next_random();
        const int push = ((top - s) * weakness + delta * int(r % uint32_t(weakness))) / PUSH_DIVISOR;
        if (s + push > best) {
            best = s + push;
            chosen_move = root_moves[i].pv[0];
        }
    }
    return chosen_move;
}
