/*
 * Defines each setting with the value the engine starts with, before any option handler overwrites
 * it.
 */
#include "base/settings.h"

bool retain_hash = false;
bool own_book = false;
std::string book_file_name = "Book.bin";
bool book_move_best = true;
int16_t book_upto_move = 20;
int16_t multi_pv = 1;
int16_t fixed_contempt = 0;
int16_t timed_contempt = 30;
int16_t valued_contempt = 50;
// Both draw-clock values start equal, so a search begun before any setoption copies the same
// value.
uint8_t draw_clock_setting = 100;
uint8_t draw_clock_plies = 100;
double move_slowness = 1.1;
int32_t nodes_time = 0;
bool ponder_enabled = true;
// "<empty>" is what names_a_file treats as no file, so no tablebase path and no log file are set
// at start.
std::string syzygy_path = "<empty>";
std::string log_file_name = "<empty>";
bool uci_chess960 = false;
uint8_t skill_level = 32;

int16_t syzygy_depth_limit = 1;
int32_t syzygy_piece_limit = 6;
bool syzygy_use_rule50 = true;
