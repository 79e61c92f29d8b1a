// Shared by the tablebase tests: the table directories, registration with
// the count line captured, and random positions of a material signature.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "board/movegen.h"
#include "support/captured_output.h"
#include "support/temp_dir.h"
#include "support/test_support.h"
#include "tablebases/tablebases.h"
#include "uci/transcript.h"

// The 3- and 4-piece tables copied for the tests.
inline std::string test_syzygy_dir() { return std::string(VORLAX_TEST_DATA) + "/syzygy"; }

// The shared set with five 5-piece tables, when this checkout sits beside it.
inline std::string shared_syzygy_dir() {
    return std::string(VORLAX_TEST_DATA) + "/../../../shared/data/syzygy";
}

inline bool file_exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

inline bool shared_tables_present() { return file_exists(shared_syzygy_dir() + "/KRPvKR.rtbw"); }

// Registers the tables of path and returns the count line printed.
inline std::string use_tables(const std::string& path) {
    init_engine_tables();
    syzygy_path = path;
    testing::internal::CaptureStdout();
    init_tablebases();
    return testing::internal::GetCapturedStdout();
}

// The pieces of a signature such as "KRPvKR" as FEN letters, the first side
// White (or Black when flipped).
inline std::vector<char> signature_letters(const std::string& name, bool first_is_black = false) {
    std::vector<char> letters;
    bool second = false;
    for (char c : name) {
        if (c == 'v') {
            second = true;
            continue;
        }
        const bool black = second != first_is_black;
        letters.push_back(black ? char(c - 'A' + 'a') : c);
    }
    return letters;
}

// A random legal position of the signature with the given side to move.
inline Position random_position(const std::string& name, std::mt19937& rng, Color to_move,
                                bool first_is_black = false) {
    init_engine_tables();
    const std::vector<char> letters = signature_letters(name, first_is_black);
    std::uniform_int_distribution<int> square(0, 63);
    for (;;) {
        char board[64] = {};
        bool placed = true;
        for (char letter : letters) {
            int s = square(rng), tries = 0;
            const bool pawn = letter == 'P' || letter == 'p';
            while ((board[s] || (pawn && (rank_of(s) == 0 || rank_of(s) == 7))) && ++tries < 200)
                s = square(rng);
            if (board[s]) {
                placed = false;
                break;
            }
            board[s] = letter;
        }
        if (!placed)
            continue;
        Position pos;
        if (pos.set_from_fen(fen_of_board(board, to_move), nullptr, false, true))
            return pos;
    }
}

inline std::vector<std::string> table_names_in(const std::string& dir, int max_pieces) {
    static const char* ALL[] = {
        "KQvK",   "KRvK",   "KBvK",   "KNvK",   "KPvK",   "KQvKQ",  "KQvKR",  "KQvKB",  "KQvKN",
        "KQvKP",  "KRvKR",  "KRvKB",  "KRvKN",  "KRvKP",  "KBvKB",  "KBvKN",  "KBvKP",  "KNvKN",
        "KNvKP",  "KPvKP",  "KQQvK",  "KQRvK",  "KQBvK",  "KQNvK",  "KQPvK",  "KRRvK",  "KRBvK",
        "KRNvK",  "KRPvK",  "KBBvK",  "KBNvK",  "KBPvK",  "KNNvK",  "KNPvK",  "KPPvK",  "KQRvKR",
        "KRRvKR", "KRBvKR", "KRNvKR", "KRPvKR",
    };
    std::vector<std::string> names;
    for (const char* name : ALL)
        if (std::string(name).size() - 1 <= size_t(max_pieces) &&
            file_exists(dir + "/" + name + ".rtbw"))
            names.push_back(name);
    return names;
}
