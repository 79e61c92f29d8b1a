/*
 * Rebuilds the registry from the syzygy_path setting: init_tablebases empties it, turns
 * backslashes to forward slashes, splits the setting into tb_paths, tries each candidate name and
 * reports how many tables were registered.
 */
#include "tablebases/tablebases.h"

#include <cctype>
#include <string>

#include "base/files.h"
#include "base/output.h"
#include "base/settings.h"
#include "tablebases/registry.h"

namespace {

// Items are separated by ';', trimmed of surrounding whitespace, and empty ones dropped: " a ; ;b"
// gives {"a", "b"}.
std::vector<std::string> split_paths(const std::string& text) {
    std::vector<std::string> paths;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t first = 0, last = item.size();
        while (first < last && std::isspace(static_cast<unsigned char>(item[first])))
            ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(item[last - 1])))
            --last;
        if (last > first)
            paths.push_back(item.substr(first, last - first));
        if (end == std::string::npos)
            return paths;
        start = end + 1;
    }
}

}  // namespace

void init_tablebases() {
    clear_registry();
    // the option's reader turns them already; a setting written elsewhere may not
    to_forward_slashes(syzygy_path);
    tb_paths.clear();
    // When names_a_file rejects the setting, tb_paths stays empty, no name is tried and the count
    // printed is 0.
    if (names_a_file(syzygy_path)) {
        tb_paths = split_paths(syzygy_path);
        for (const std::string& name : candidate_table_names())
            register_table(name);
    }
    const int found = wdl_piece_table_count + wdl_pawn_table_count;
    print_info_string("Syzygy Tablebases found " + std::to_string(found));
}

int tablebase_max_pieces() { return tb_max_pieces; }
