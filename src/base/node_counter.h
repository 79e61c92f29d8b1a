// A count that one thread writes and others read while it runs: a relaxed
// atomic, so a reader never sees half a value and the writer pays no locked
// instruction.
#pragma once

#include <atomic>
#include <cstdint>

struct NodeCounter {
    std::atomic<uint64_t> value{0};

    NodeCounter& operator=(uint64_t v) {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    // only the owning thread increments
    void increment() { value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    operator uint64_t() const { return value.load(std::memory_order_relaxed); }
};
