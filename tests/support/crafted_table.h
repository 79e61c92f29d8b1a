// A hand-made KQvK.rtbw of 128 bytes for the decoder's bounds. Both sides
// are stored: side 0 (White to move) is one compressed block whose codes
// all have one length and whose one symbol is the literal 4 (a win); side 1
// is constant. The block's bytes are the caller's, so a code can be made
// to name a symbol the table does not have.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct CraftedCode {
    int length;             // the shortest and the longest code length
    uint16_t first_symbol;  // the number of the first symbol of that length
    uint8_t first_byte;     // the block's first byte
    uint8_t fill;           // its other 31 bytes
};

inline std::string crafted_kqvk_wdl(const CraftedCode& c) {
    std::string b(128, '\0');
    auto put = [&b](size_t at, std::initializer_list<int> bytes) {
        for (int x : bytes)
            b[at++] = char(x);
    };
    put(0, {0x71, 0xE8, 0x23, 0x5D});  // the WDL magic
    put(4, {0x01, 0x00});              // both sides, no pawns; order 0 for both
    put(6, {0x66, 0x55, 0xEE});        // king, queen, the other king, for both sides
    // side 0 at 10: block size 2^5, 15 index bits, no extra block, one
    // block, the code lengths, the first symbol, one symbol (4, a
    // literal), one byte of padding
    put(10, {0x00, 5, 15, 0, 1, 0, 0, 0, c.length, c.length, c.first_symbol & 0xFF, c.first_symbol >> 8, 1, 0});
    put(24, {0x04, 0xF0, 0xFF, 0x00});
    put(28, {0x80, 0x02});                  // side 1: constant
    put(30, {0, 0, 0, 0, 0x00, 0x40});      // index: block 0, offset 0x4000
    put(36, {0xFF, 0xFF});                  // size table: 65536 values in the block
    b[64] = char(c.first_byte);             // the data block, 64-aligned
    for (size_t i = 65; i < 96; ++i)
        b[i] = char(c.fill);
    return b;
}
