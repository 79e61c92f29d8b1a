#include "search/search.h"

#include "search/hash_table.h"
#include "base/settings.h"

void init_search() {
    // the pruning and reduction tables come with the search
}

void clear_search() {
    if (!retain_hash)
        hash_table.clear();
    // history and refutation tables and the previous score come with the search
}
