#include "tablebases/tablebases.h"

#include <iostream>

void init_tablebases() {
    // no table is registered until the prober exists
    const int found = 0;
    std::cout << "info string Syzygy Tablebases found " << found << std::endl;
}
