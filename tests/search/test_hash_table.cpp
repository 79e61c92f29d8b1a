/*
 * Tests the search hash table using the fixture helpers fresh_table, entry_at and printed_by, with
 * hash_allocation_limit capping allocations so that failures can be staged. set_hash_size rounds a
 * request to a power of two in megabytes and halves it when allocation fails, while resize_hash
 * makes a single attempt; both report on the captured output and error text. probe_hash returns
 * either the matching entry or a victim chosen by depth and age, and save_entry decides which
 * fields of that entry to overwrite. Scores pass through value_to_hash and value_from_hash around
 * a save and a read, and new_search sets the generation that probe hits, replacement and hashfull
 * compare against.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hash_fixture.h"
#include "search/hash_table.h"
#include "support/test_support.h"

namespace {

using HashTableTest = HashTest;

// Requests round down to a power of two with a floor of 4 MB, at 32 bytes per cluster: 16 MB is
// 2^24 bytes over 2^19 clusters. Nothing is printed when the rounded size matches the current
// table, so 17 and 31 stay silent, while 100 becomes 64 MB and 2^21 clusters.
TEST_F(HashTableTest, SizesRoundDownToAPowerOfTwo) {
    struct Case {
        int megabytes;
        uint32_t clusters;
        int in_use;
        const char* printed;
    };
    // each row starts from a 16 MB table and is not forced
    const Case cases[] = {
        {16, 1u << 19, 16, ""},
        {17, 1u << 19, 16, ""},
        {31, 1u << 19, 16, ""},
        {100, 1u << 21, 64, "info string Hash 64 MB\n"},
        {33, 1u << 20, 32, "info string Hash 32 MB\n"},
        {4, 1u << 17, 4, "info string Hash 4 MB\n"},
        {3, 1u << 17, 4, "info string Hash 4 MB\n"},
        {2, 1u << 17, 4, "info string Hash 4 MB\n"},
        {1, 1u << 17, 4, "info string Hash 4 MB\n"},
    };
    for (const Case& c : cases) {
        // Each row starts from a 16 MB table, so the silent rows compare against a table that is
        // already 16 MB.
        fresh_table(16);
        int in_use = 0;
        const Printed p = printed_by([&] { in_use = hash_table.set_hash_size(c.megabytes, false); });
        EXPECT_EQ(in_use, c.in_use) << c.megabytes;
        EXPECT_EQ(hash_table.cluster_count, c.clusters) << c.megabytes;
        EXPECT_EQ(hash_table.cluster_mask, c.clusters - 1) << c.megabytes;
        EXPECT_EQ(p.out, c.printed) << c.megabytes;
        EXPECT_EQ(p.err, "") << c.megabytes;
        // Whatever size is chosen, the cluster array must start on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(hash_table.clusters) % 64, 0u);
    }
}

// Allocations are capped so that the large sizes show in their error
// lines without being made.
TEST_F(HashTableTest, LargeRequestsAskForAtMost2048MegabytesAndHalveOnFailure) {
    // With an 8 MB cap, a request of either 0 or 2048 starts at 2048 MB and halves through eight
    // failures down to 16 MB. The ninth try, 8 MB, fits and gives 2^18 clusters.
    hash_allocation_limit = size_t(8) << 20;
    for (int megabytes : {0, 2048}) {
        fresh_table(4);
        hash_allocation_limit = size_t(8) << 20;
        int in_use = 0;
        const Printed p = printed_by([&] { in_use = hash_table.set_hash_size(megabytes, false); });
        EXPECT_EQ(in_use, 8) << megabytes;
        EXPECT_EQ(hash_table.cluster_count, 1u << 18) << megabytes;
        EXPECT_EQ(p.err,
                  "ERROR: Hash memory allocate failed 2048 MB\n"
                  "ERROR: Hash memory allocate failed 1024 MB\n"
                  "ERROR: Hash memory allocate failed 512 MB\n"
                  "ERROR: Hash memory allocate failed 256 MB\n"
                  "ERROR: Hash memory allocate failed 128 MB\n"
                  "ERROR: Hash memory allocate failed 64 MB\n"
                  "ERROR: Hash memory allocate failed 32 MB\n"
                  "ERROR: Hash memory allocate failed 16 MB\n")
            << megabytes;
        EXPECT_EQ(p.out, "info string Hash 8 MB\n") << megabytes;
    }
    // Unlike set_hash_size, resize_hash lowers 5000 to 2048, tries once, and returns 0 after a
    // single error line without halving.
    const Printed p = printed_by([] { EXPECT_EQ(hash_table.resize_hash(5000, false), 0); });
    EXPECT_EQ(p.err, "ERROR: Hash memory allocate failed 2048 MB\n");
}

TEST_F(HashTableTest, FailedResizeLeavesNoTable) {
    // A failed resize leaves the table empty: no memory, zero cluster count and mask, and a
    // generation reset from 8 to 0.
    hash_table.generation = 8;
    hash_allocation_limit = size_t(4) << 20;
    int in_use = -1;
    const Printed p = printed_by([&] { in_use = hash_table.resize_hash(16, false); });
    EXPECT_EQ(in_use, 0);
    EXPECT_EQ(p.err, "ERROR: Hash memory allocate failed 16 MB\n");
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(hash_table.raw_memory, nullptr);
    EXPECT_EQ(hash_table.clusters, nullptr);
    EXPECT_EQ(hash_table.cluster_count, 0u);
    EXPECT_EQ(hash_table.cluster_mask, 0u);
    EXPECT_EQ(hash_table.generation, 0);
}

// Holds the status passed to hash_fatal_exit, so the test keeps running and can check it.
int fatal_status = -1;
void record_fatal(int status) { fatal_status = status; }

TEST_F(HashTableTest, NoSizeAtAllCallsTheFatalExit) {
    struct Case {
        int megabytes;
        const char* errors;
    };
    // A forced request under a 1 MB cap halves only down to the 4 MB floor. A request of 5 rounds
    // down to 4 and 1 rises to 4, so each tries just 4 MB, then the fatal hook runs with status 1
    // and set_hash_size returns 0.
    const Case cases[] = {
        {16,
         "ERROR: Hash memory allocate failed 16 MB\n"
         "ERROR: Hash memory allocate failed 8 MB\n"
         "ERROR: Hash memory allocate failed 4 MB\n"},
        {5, "ERROR: Hash memory allocate failed 4 MB\n"},
        {1, "ERROR: Hash memory allocate failed 4 MB\n"},
    };
    for (const Case& c : cases) {
        fresh_table(4);
        hash_allocation_limit = size_t(1) << 20;
        // The hook is assigned after fresh_table on every row so that the fatal path reaches
        // record_fatal.
        hash_fatal_exit = record_fatal;
        fatal_status = -1;
        int in_use = -1;
        const Printed p = printed_by([&] { in_use = hash_table.set_hash_size(c.megabytes, true); });
        EXPECT_EQ(fatal_status, 1) << c.megabytes;
        EXPECT_EQ(in_use, 0) << c.megabytes;
        EXPECT_EQ(hash_table.cluster_count, 0u) << c.megabytes;
        EXPECT_EQ(p.err, c.errors) << c.megabytes;
        EXPECT_EQ(p.out, "") << c.megabytes;
    }
}

// A request of 17 rounds to the current 2^19 clusters, so the same block, the generation and the
// saved entry all survive. Only the forced call rebuilds the table, prints, resets the generation
// and loses the entry.
TEST_F(HashTableTest, SameClusterCountKeepsTheEntriesUnlessForced) {
    fresh_table(16);
    bool found = false;
    const Key key = hash_key(77, 0xBEEF);
    hash_table.generation = 12;
    hash_table.probe_hash(key, found)->save_entry(key, 50, HASH_EXACT, 7, encode_move(12, 28), 20);
    const void* block = hash_table.raw_memory;

    EXPECT_EQ(printed_by([] { hash_table.set_hash_size(17, false); }).out, "");
    EXPECT_EQ(hash_table.raw_memory, block);
    EXPECT_EQ(hash_table.generation, 12);
    hash_table.probe_hash(key, found);
    EXPECT_TRUE(found);

    EXPECT_EQ(printed_by([] { hash_table.set_hash_size(16, true); }).out, "info string Hash 16 MB\n");
    EXPECT_EQ(hash_table.generation, 0);
    hash_table.probe_hash(key, found);
    EXPECT_FALSE(found);
}

TEST_F(HashTableTest, ProbeOfAnEmptyClusterReturnsItsFirstEntry) {
    bool found = true;
    // A miss in an empty cluster offers slot 0 as the place to save.
    HashEntry* e = hash_table.probe_hash(hash_key(5, 0x4242), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(e, &entry_at(5, 0));

    // a key whose check bits are 0 is reported found at an empty entry
    hash_table.generation = 0;
    e = hash_table.probe_hash(hash_key(6, 0), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(e, &entry_at(6, 0));
    EXPECT_EQ(e->move, NO_MOVE);
    EXPECT_EQ(e->value, 0);
    EXPECT_EQ(e->depth, 0);
}

TEST_F(HashTableTest, ProbeHitRefreshesOnlyTheGeneration) {
    entry_at(9, 0) = {0x1111, 0, 0, 0, 3, 4 | HASH_LOWER};
    entry_at(9, 1) = {0x2222, encode_move(1, 2), 10, 11, 4, 4 | HASH_UPPER};
    bool found = false;
    hash_table.generation = 8;
    // gen_bound holds the generation in steps of 4 above a bound in the low two bits. The hit
    // rewrites only the generation part, 4 to 8, and keeps HASH_UPPER.
    HashEntry* e = hash_table.probe_hash(hash_key(9, 0x2222), found);
    EXPECT_TRUE(found);
    EXPECT_EQ(e, &entry_at(9, 1));
    // a hit refreshes the generation and keeps the bound and all else
    EXPECT_EQ(e->gen_bound, 8 | HASH_UPPER);
    EXPECT_EQ(e->move, encode_move(1, 2));
    EXPECT_EQ(e->depth, 4);
    EXPECT_EQ(entry_at(9, 0).gen_bound, 4 | HASH_LOWER);

    // The miss chooses slot 2. Slot 0 is depth 3 and one step old, worth 3 - 8 = -5. Slot 1 is now
    // current, worth 4. Empty slot 2 is generation 0, two steps behind 8, worth 0 - 16 = -16, the
    // lowest.
    e = hash_table.probe_hash(hash_key(9, 0x3333), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(e, &entry_at(9, 2));
}

// A slot's worth is its depth minus 8 per generation step of age, plus 2 if exact. The slot with
// the lowest worth is chosen, and the earliest wins a tie. A miss never changes the cluster.
TEST_F(HashTableTest, ReplacementPrefersShallowInexactAndOldEntries) {
    struct Slot {
        int depth;
        bool exact;
        int steps_ago;  // generation steps since last touched
    };
    struct Case {
        uint8_t generation;
        Slot slots[3];
        int victim;
    };
    const Case cases[] = {
        {40, {{10, false, 0}, {5, false, 0}, {5, false, 0}}, 1},
        {40, {{5, true, 0}, {6, false, 0}, {7, false, 0}}, 1},  // worths 7, 6, 7
        {40, {{5, false, 0}, {20, false, 2}, {9, false, 0}}, 1},  // 20 - 16 = 4 below 5
        {40, {{5, false, 0}, {5, false, 0}, {5, false, 0}}, 0},  // ties keep the earliest
        {40, {{7, false, 0}, {5, true, 0}, {7, false, 0}}, 0},
        {0, {{3, false, 0}, {10, false, 1}, {4, false, 0}}, 1},  // generation 252 is one step before 0
        {4, {{3, false, 0}, {60, false, 64}, {4, false, 0}}, 0},  // age counts modulo 64
    };
    for (const Case& c : cases) {
        hash_table.generation = c.generation;
        for (int i = 0; i < 3; ++i) {
            const Slot& s = c.slots[i];
            // The slot's generation is steps_ago times 4 back from the current one, wrapped to 8
            // bits. In the last row, 4 - 256 wraps back to 4, so the depth-60 slot is age 0, worth
            // 60, and slot 0 loses.
            const uint8_t gen = uint8_t(c.generation - 4 * s.steps_ago);
            entry_at(3, i) = {uint16_t(0x100 + i), 0, 0, 0, int8_t(s.depth),
                              uint8_t(gen | (s.exact ? HASH_EXACT : HASH_LOWER))};
        }
        const HashCluster before = hash_table.clusters[3];
        bool found = true;
        const HashEntry* e = hash_table.probe_hash(hash_key(3, 0x999), found);
        EXPECT_FALSE(found);
        EXPECT_EQ(e, &entry_at(3, c.victim)) << int(c.generation) << " " << c.slots[0].depth;
        EXPECT_EQ(std::memcmp(&before, &hash_table.clusters[3], sizeof before), 0);
    }
    // Age is the generation difference in steps of 4 modulo 64, ignoring the bound bits: 0 - 252
    // is one step, and 8 - 12 is -4, which wraps to 63.
    for (uint8_t bound = 0; bound < 4; ++bound) {
        EXPECT_EQ(hash_entry_age(0, uint8_t(252 | bound)), 1);
        EXPECT_EQ(hash_entry_age(8, uint8_t(8 | bound)), 0);
        EXPECT_EQ(hash_entry_age(8, uint8_t(12 | bound)), 63);
    }
}

// An entry is rewritten when the key differs, when the bound is exact, or when the new depth is at
// least the stored depth minus 1 (5 against 4, or -5 against -6). Otherwise only a real move is
// stored. A matching key keeps its move when NO_MOVE is saved, but a different key clears it.
TEST_F(HashTableTest, SaveRule) {
    const Key key = hash_key(20, 0xABCD);
    const Move stored_move = encode_move(12, 28);
    const Move new_move = encode_move(6, 21);
    struct Case {
        const char* what;
        Key key;
        int8_t stored_depth;
        Depth depth;
        HashBound bound;
        Move move;
        bool writes;  // value, eval, depth and gen_bound
        Move move_after;
    };
    const Case cases[] = {
        {"shallower by two keeps all but the move", key, 5, 3, HASH_LOWER, new_move, false, new_move},
        {"shallower by two without a move changes nothing", key, 5, 3, HASH_UPPER, NO_MOVE, false, stored_move},
        {"shallower by one overwrites", key, 5, 4, HASH_LOWER, NO_MOVE, true, stored_move},
        {"deeper overwrites", key, 5, 9, HASH_UPPER, new_move, true, new_move},
        {"exact always overwrites", key, 5, 3, HASH_EXACT, NO_MOVE, true, stored_move},
        {"a stranger is overwritten and loses its move", hash_key(20, 0x1357), 30, 1, HASH_UPPER, NO_MOVE, true,
         NO_MOVE},
        {"evaluation only over depth -5", key, -5, -6, HASH_NO_BOUND, NO_MOVE, true, stored_move},
        {"evaluation only over depth -4", key, -4, -6, HASH_NO_BOUND, NO_MOVE, false, stored_move},
    };
    for (const Case& c : cases) {
        HashEntry& e = entry_at(20, 0);
        e = {0xABCD, stored_move, 100, 90, c.stored_depth, 4 | HASH_LOWER};
        hash_table.generation = 16;
        e.save_entry(c.key, -77, c.bound, c.depth, c.move, -66);
        // key16 is the top 16 bits of the full key.
        const uint16_t key16 = uint16_t(c.key >> 48);
        EXPECT_EQ(e.move, c.move_after) << c.what;
        if (c.writes) {
            EXPECT_EQ(e.key16, key16) << c.what;
            EXPECT_EQ(e.value, -77) << c.what;
            EXPECT_EQ(e.eval, -66) << c.what;
            EXPECT_EQ(e.depth, c.depth) << c.what;
            // A write also stamps the table's current generation, 16, beside the new bound.
            EXPECT_EQ(e.gen_bound, 16 | c.bound) << c.what;
        } else {
            EXPECT_EQ(e.key16, 0xABCD) << c.what;
            EXPECT_EQ(e.value, 100) << c.what;
            EXPECT_EQ(e.eval, 90) << c.what;
            EXPECT_EQ(e.depth, c.stored_depth) << c.what;
            EXPECT_EQ(e.gen_bound, 4 | HASH_LOWER) << c.what;
        }
    }
}

// value_to_hash moves positive mate and tablebase-win scores up by ply and negative mate scores
// down by ply, so MATE_VALUE - 13 at ply 10 is stored as MATE_VALUE - 3. MATE_BOUND itself is
// unchanged while MATE_BOUND + 1 shifts, and value_from_hash reverses this, passing NO_VALUE
// through.
TEST(HashValues, MateDistanceIsStoredRelativeToTheNode) {
    struct Case {
        Value root_value;
        int ply;
        Value stored;
    };
    const Case to_hash[] = {
        {MATE_VALUE - 13, 10, MATE_VALUE - 3},
        {-MATE_VALUE + 13, 10, -MATE_VALUE + 3},
        {TABLEBASE_WIN - 7, 7, TABLEBASE_WIN},
        {MATE_BOUND, 10, MATE_BOUND},
        {-MATE_BOUND, 10, -MATE_BOUND},
        {MATE_BOUND + 1, 10, MATE_BOUND + 11},
        {250, 10, 250},
        {0, 3, 0},
    };
    for (const Case& c : to_hash)
        EXPECT_EQ(value_to_hash(c.root_value, c.ply), c.stored) << c.root_value;
    const Case from_hash[] = {
        {MATE_VALUE - 7, 4, MATE_VALUE - 3},
        {-MATE_VALUE + 7, 4, -MATE_VALUE + 3},
        {NO_VALUE, 4, NO_VALUE},
        {MATE_BOUND, 4, MATE_BOUND},
        {-250, 4, -250},
    };
    for (const Case& c : from_hash)
        EXPECT_EQ(value_from_hash(c.stored, c.ply), c.root_value) << c.stored;
}

TEST_F(HashTableTest, MateSeenAtOnePlyIsReadBackAtAnother) {
    const Key key = hash_key(31, 0x7777);
    bool found = false;
    const Value mate_in_3 = MATE_VALUE - 13;  // seen at ply 10
    // Saved from ply 10 as MATE_VALUE - 3 and read back at ply 4, this gives MATE_VALUE - 7.
    hash_table.probe_hash(key, found)->save_entry(key, value_to_hash(mate_in_3, 10), HASH_EXACT, 8, NO_MOVE, NO_VALUE);
    const HashEntry* e = hash_table.probe_hash(key, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(e->read_key16(), 0x7777);
    const HashData data = e->read();
    EXPECT_EQ(data.value, MATE_VALUE - 3);
    EXPECT_EQ(value_from_hash(data.value, 4), MATE_VALUE - 7);
    EXPECT_EQ(data.eval, NO_VALUE);
    EXPECT_EQ(data.depth, 8);
    EXPECT_EQ(data.bound, HASH_EXACT);
}

// The generation depends only on the argument: 4 × (ply + 1) modulo 256, so 63 gives 256, which
// wraps to 0, and 300 gives 1204 - 1024 = 180.
TEST_F(HashTableTest, GenerationOfANewSearch) {
    const std::pair<int, int> cases[] = {{0, 4}, {1, 8}, {10, 44}, {62, 252}, {63, 0}, {64, 4}, {300, 180}};
    for (const auto& [ply, generation] : cases) {
        hash_table.new_search(ply);
        EXPECT_EQ(hash_table.generation, generation) << ply;
    }
}

// hashfull samples the three entries of the first 333 clusters, 999 slots, and counts those
// holding data at the current generation, so a full table reports 999.
TEST_F(HashTableTest, HashfullCountsHeldEntriesOfTheCurrentGeneration) {
    // an empty table at generation 0 is empty, not full
    hash_table.generation = 0;
    EXPECT_EQ(hash_table.hashfull(), 0);

    hash_table.generation = 20;
    for (uint32_t c = 0; c < 400; ++c)
        for (int i = 0; i < 3; ++i)
            entry_at(c, i) = {uint16_t(1 + i), 0, 0, 0, 1, uint8_t((c % 2 ? 20 : 16) | HASH_EXACT)};
    // The odd clusters below 333 are 1, 3, …, 331, which is 166 clusters of 3 entries each.
    EXPECT_EQ(hash_table.hashfull(), 3 * 166);  // odd clusters below 333

    for (uint32_t c = 0; c < 400; ++c)
        for (int i = 0; i < 3; ++i)
            entry_at(c, i).gen_bound = 20 | HASH_UPPER;
    EXPECT_EQ(hash_table.hashfull(), 999);

    hash_table.generation = 0;
    EXPECT_EQ(hash_table.hashfull(), 0);
    // At generation 0, the entry at cluster 0 with gen_bound 0 still counts because it holds a key
    // and a depth, while the zeroed entries of an empty table did not. Cluster 333 lies outside
    // the sample, so the count is 2.
    entry_at(0, 0).gen_bound = 0;
    entry_at(332, 2).gen_bound = HASH_LOWER;
    entry_at(333, 0).gen_bound = HASH_LOWER;  // beyond the sample
    EXPECT_EQ(hash_table.hashfull(), 2);
}

TEST_F(HashTableTest, ClearEmptiesTheTableAndSaysSo) {
    const Key key = hash_key(1000, 0x5151);
    bool found = false;
    hash_table.generation = 44;
    hash_table.probe_hash(key, found)->save_entry(key, 5, HASH_EXACT, 3, encode_move(8, 16), 5);
    hash_table.clusters[hash_table.cluster_mask].entry[2] = {1, 2, 3, 4, 5, 6};

    // clear zeroes every cluster up to the last one at cluster_mask and resets the generation, but
    // keeps the allocation of 2^17 clusters.
    EXPECT_EQ(printed_by([] { hash_table.clear(); }).out, "info string Hash cleared.\n");
    EXPECT_EQ(hash_table.generation, 0);
    const HashCluster zero{};
    for (uint32_t c : {1000u, hash_table.cluster_mask})
        EXPECT_EQ(std::memcmp(&hash_table.clusters[c], &zero, sizeof zero), 0) << c;
    EXPECT_EQ(hash_table.cluster_count, 1u << 17);

    // without a table there is nothing to clear or report
    HashTable none;
    EXPECT_EQ(printed_by([&] { none.clear(); }).out, "");
}

// Threads probing and saving the same clusters at once: the entries stay
// well formed (a torn entry still holds one save's fields per field).
TEST_F(HashTableTest, ConcurrentProbesAndSaves) {
    // Fewer rounds run under a sanitizer, which slows each access.
    const int rounds = sanitized() ? 5000 : 50000;
    hash_table.generation = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, rounds] {
            std::mt19937_64 random(t + 1);
            for (int i = 0; i < rounds; ++i) {
                // Keys fall in clusters 0 to 15 with check values 1 to 40, never 0. Each thread
                // saves value and eval 4 × t, so a value that is not a multiple of 4 would show a
                // field that no single save wrote.
                const Key key = hash_key(uint32_t(random() & 15), uint16_t(1 + random() % 40));
                bool found = false;
                HashEntry* e = hash_table.probe_hash(key, found);
                const Depth depth = Depth(random() % 20);
                e->save_entry(key, 4 * t, HASH_LOWER, depth, encode_move(t, 8 + t), 4 * t);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t c = 0; c < 16; ++c)
        for (const HashEntry& e : hash_table.clusters[c].entry) {
            EXPECT_NE(e.key16, 0);
            EXPECT_EQ(e.value % 4, 0);
            // Every save uses generation 8 and HASH_LOWER, so any written entry must hold exactly
            // 8 | HASH_LOWER.
            EXPECT_EQ(e.gen_bound, 8 | HASH_LOWER);
        }
}

}  // namespace
