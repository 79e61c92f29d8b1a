// The engine's UCI options: names, types, defaults, ranges and current
// values, the validation of "setoption" values, and the handlers that copy
// accepted values into the plain settings the rest of the engine reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>

using OptionHandler = void (*)();

struct Option {
    uint8_t print_index = 0;
    std::string type = "button";  // "button", "check", "spin" or "string"
    std::string default_value;
    std::string current_value;
    int32_t min = 0;
    int32_t max = 0;
    OptionHandler on_change = nullptr;

    // Invalid values are ignored without a word; a button runs its handler
    // for any text.
    void set_value(const std::string& text);
    void set_value_cstr(const char* text) { set_value(std::string(text)); }

    bool as_bool() const { return current_value == "true"; }
    int as_int() const;
    std::string as_string() const { return current_value; }
    // Text after the name in the "uci" listing.
    std::string describe_option() const;
};

Option init_button_option(OptionHandler handler);
Option init_check_option(bool value, OptionHandler handler);
Option init_string_option(const std::string& value, OptionHandler handler);
Option init_spin_option(int value, int min, int max, OptionHandler handler);

// Names compare with ASCII letters lowered, so names differing only in
// letter case are the same key.
bool less_ignoring_case(unsigned char a, unsigned char b);
struct OptionNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool option_name_less(const std::string& a, const std::string& b);

// Looking an option up by name never adds one: only append_option does.
struct OptionMap : std::map<std::string, Option, OptionNameLess> {
    // A name that is not in the table (a misspelling in the code) gets a
    // blank stand-in, which is never listed.
    Option& operator[](const std::string& name);
};

extern OptionMap engine_options;
extern uint8_t option_insert_count;

void init_option_table();
void append_option(const std::string& name, const Option& option);
void clear_options();

// A decimal number as "spin" values are read: white space around an
// optional sign and digits. False when there is no number, something else
// follows it, or it does not fit 32 bits.
bool parse_spin_number(const std::string& text, int32_t& value);

// Handlers, open to the tests.
void apply_hash_option();
void apply_clear_hash_option();
void apply_retain_hash_option();
void apply_save_hash_option();
void apply_load_hash_option();
void apply_book_options();
void apply_threads_option();
void apply_skill_level_option();
void apply_multipv_option();
void apply_contempt_options();
void apply_draw_clock_option();
void apply_timing_options();
void apply_syzygy_path_option();
void apply_syzygy_limit_options();
void apply_debug_log_option();
void apply_log_file_option();
void apply_chess960_option();
