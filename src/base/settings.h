// Plain settings written by the option handlers and read by the rest of
// the engine. They live apart from the option table so that the board and
// the search can link them on their own.
#pragma once

#include <cstdint>
#include <string>

extern bool retain_hash;
extern bool own_book;
extern std::string book_file_name;
extern bool book_move_best;
extern int16_t book_upto_move;
extern int16_t multi_pv;
extern int16_t fixed_contempt;
extern int16_t timed_contempt;
extern int16_t valued_contempt;
// "Draw Clock Dist" in plies, as the option handler writes it
extern uint8_t draw_clock_setting;
// What the draw test reads at every node: copied from draw_clock_setting
// when a search begins, so a "setoption" during a search never races with it
extern uint8_t draw_clock_plies;
extern double move_slowness;
extern int32_t nodes_time;
extern bool ponder_enabled;
extern std::string syzygy_path;
extern std::string log_file_name;
extern bool uci_chess960;

extern uint8_t skill_level;

// Tablebase limits, copied for each search when it begins.
extern int16_t syzygy_depth_limit;
extern int32_t syzygy_piece_limit;
extern bool syzygy_use_rule50;
