// Syzygy endgame tablebases.
#pragma once

// (Re)registers the tables under syzygy_path and reports how many it found.
void init_tablebases();
