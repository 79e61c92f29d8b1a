/*
 * Copies the option-backed settings into search_settings, the copy that a search reads, together
 * with the draw clock, which is a global of its own.
 */
#include "search/search_settings.h"

#include "base/settings.h"

SearchSettings search_settings;

void copy_search_settings() {
    draw_clock_plies = draw_clock_setting;
    search_settings.multi_pv = multi_pv;
    search_settings.skill_level = skill_level;
    search_settings.fixed_contempt = fixed_contempt;
    search_settings.timed_contempt = timed_contempt;
    search_settings.valued_contempt = valued_contempt;
    search_settings.chess960 = uci_chess960;
    search_settings.move_slowness = move_slowness;
    search_settings.nodes_time = nodes_time;
    search_settings.ponder_enabled = ponder_enabled;
    search_settings.own_book = own_book;
    search_settings.book_file_name = book_file_name;
    search_settings.book_move_best = book_move_best;
    search_settings.book_upto_move = book_upto_move;
    search_settings.log_file_name = log_file_name;
    // Aggregate initialisation fills TablebaseLimits' fields in their declaration order, so these
    // three settings must stay in that order.
    search_settings.tablebase_limits = TablebaseLimits{syzygy_depth_limit, syzygy_piece_limit, syzygy_use_rule50};
}
