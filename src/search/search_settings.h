// The settings a search reads, copied from the option-backed settings when
// the search begins, so that "setoption" during a search never races with it.
#pragma once

#include <cstdint>
#include <string>

#include "search/skill.h"
#include "tablebases/tablebases.h"

struct SearchSettings {
    int multi_pv = 1;
    int skill_level = FULL_STRENGTH_SKILL_LEVEL;
    int fixed_contempt = 0;
    int timed_contempt = 30;
    int valued_contempt = 50;
    bool chess960 = false;
    double move_slowness = 1.1;
    int32_t nodes_time = 0;
    bool ponder_enabled = true;
    bool own_book = false;
    std::string book_file_name;
    bool book_move_best = true;
    int book_upto_move = 20;
    std::string log_file_name;
    TablebaseLimits tablebase_limits = {1, 6, true};
};

// Written by begin_search on the protocol thread while the pool is idle.
extern SearchSettings search_settings;

// Copies the option-backed settings.
void copy_search_settings();
