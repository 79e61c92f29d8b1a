// Shared by the hash table and hash file tests: a fresh small table for
// each test, allocation failures switched off again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "search/hash_table.h"

// A key whose cluster is index and whose check bits are key16.
constexpr Key hash_key(uint32_t index, uint16_t key16) { return Key(key16) << 48 | Key(0x1234) << 32 | index; }

struct Printed {
    std::string out, err;
};

// What f writes to standard output and standard error.
template <class F>
Printed printed_by(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Printed p;
    p.err = testing::internal::GetCapturedStderr();
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

struct HashTest : ::testing::Test {
    void SetUp() override { fresh_table(4); }
    void TearDown() override {
        hash_allocation_limit = SIZE_MAX;
        hash_fatal_exit = nullptr;
    }
    static void fresh_table(int megabytes) {
        hash_allocation_limit = SIZE_MAX;
        hash_fatal_exit = nullptr;
        printed_by([&] { hash_table.set_hash_size(megabytes, true); });
        ASSERT_NE(hash_table.clusters, nullptr);
    }
    static HashEntry& entry_at(uint32_t cluster, int i) { return hash_table.clusters[cluster].entry[i]; }
};
