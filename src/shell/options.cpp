/*
 * Holds the engine's options in one table keyed by name without regard to letter case, and turns
 * accepted values into the plain settings the rest of the engine reads. init_option_table fills
 * the table through append_option, which numbers each entry in the order added, so the uci listing
 * can follow that order. A setoption value goes through Option::set_value, which checks it against
 * the option's type and range, stores the text and runs the option's handler. The handlers read
 * the values back through engine_options and copy them into globals, first ending any search when
 * memory the search uses is about to change.
 */
#include "shell/options.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "search/hash_file.h"
#include "search/hash_table.h"
#include "search/search.h"
#include "search/thread_pool.h"
#include "shell/debug_log.h"
#include "base/files.h"
#include "base/output.h"
#include "shell/text.h"
#include "base/settings.h"
#include "tablebases/tablebases.h"

OptionMap engine_options;
uint8_t option_insert_count = 0;

// std::tolower works on the byte as unsigned char, and in the default C locale it lowers only A to
// Z.
bool less_ignoring_case(unsigned char a, unsigned char b) { return std::tolower(a) < std::tolower(b); }

// Compares byte by byte, ignoring case. When one name is a prefix of the other the shorter sorts
// first, so "hash" comes before "Hash File", and "HASH" equals "hash".
bool option_name_less(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (less_ignoring_case(x, y))
            return true;
        if (less_ignoring_case(y, x))
            return false;
    }
    return a.size() < b.size();
}

bool OptionNameLess::operator()(const std::string& a, const std::string& b) const { return option_name_less(a, b); }

bool parse_spin_number(const std::string& text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A lone sign, a sign followed by a blank, or no digit at all is no number: "-" and "- 5" both
    // fail.
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The limit INT32_MAX + 1 lets "-2147483648" through. Stopping here also keeps a long run
        // of digits from overflowing the 64-bit sum.
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    // trailing junk makes no number ("12abc"); trailing white space is fine
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i != text.size())
        return false;
    const int64_t result = negative ? -magnitude : magnitude;
    // The positive side is checked here: "2147483648" passes the loop but fails now.
    if (result > INT32_MAX || result < INT32_MIN)
        return false;
    value = int32_t(result);
    return true;
}

void Option::set_value(const std::string& text) {
    // A button takes any text, empty too; every other type ignores an empty value.
    if (type != "button" && text.empty())
        return;
    // Only the exact lower-case words count, so "True" or "1" is ignored.
    if (type == "check" && text != "true" && text != "false")
        return;
    // a file name would end at the zero byte: another file than the one given
    if (type == "string" && text.find('\0') != std::string::npos)
        return;
    // A spin value must parse and lie within min and max inclusive. For Hash, "4096" is ignored
    // and the old size kept.
    if (type == "spin") {
        int32_t number;
        if (!parse_spin_number(text, number) || number < min || number > max)
            return;
    }
    // The text is stored as given, surrounding blanks included; as_int parses it again on each
    // call.
    if (type != "button")
        current_value = text;
    // The handler runs for every accepted value, even one equal to the current value, and never
    // for a refused one.
    if (on_change)
        on_change();
}

// The number stays 0 when the text does not parse, as for a check, a string or the blank option
// returned for an unknown name.
int Option::as_int() const {
    int32_t number = 0;
    parse_spin_number(current_value, number);
    return number;
}

// For Hash this gives " type spin default 16 min 0 max 2048"; a button gets only " type button".
std::string Option::describe_option() const {
    std::string text = " type " + type;
    if (type != "button")
        text += " default " + default_value;
    if (type == "spin")
        text += " min " + std::to_string(min) + " max " + std::to_string(max);
    return text;
}

Option init_button_option(OptionHandler handler) {
    Option option;
    option.type = "button";
    option.on_change = handler;
    return option;
}

Option init_check_option(bool value, OptionHandler handler) {
    Option option;
    option.type = "check";
    option.default_value = option.current_value = value ? "true" : "false";
    option.on_change = handler;
    return option;
}

Option init_string_option(const std::string& value, OptionHandler handler) {
    Option option;
    option.type = "string";
    option.default_value = option.current_value = value;
    option.on_change = handler;
    return option;
}

Option init_spin_option(int value, int min, int max, OptionHandler handler) {
    Option option;
    option.type = "spin";
    char text[16];
    // A 32-bit int needs at most eleven characters plus the terminator, which the 16-byte buffer
    // holds.
    std::snprintf(text, sizeof text, "%d", value);
    option.default_value = option.current_value = text;
    option.min = min;
    option.max = max;
    option.on_change = handler;
    return option;
}

Option& OptionMap::operator[](const std::string& name) {
    const auto entry = find(name);
    // Builds without assertions fall through to the blank option below.
    assert(entry != end());
    if (entry != end())
        return entry->second;
    static Option missing;
    // Reset on each miss, so a value one caller writes into the shared blank option does not reach
    // the next caller.
    missing = Option();
    return missing;
}

void append_option(const std::string& name, const Option& option) {
    // insert_or_assign replaces an entry whose name matches without regard to case and gives it a
    // new, later print index. The 8-bit counter is ample for the 27 options added here.
    Option& entry = engine_options.insert_or_assign(name, option).first->second;
    entry.print_index = option_insert_count++;
}

void clear_options() {
    engine_options.clear();
    // Resetting the counter lets a later init_option_table number from 0 again.
    option_insert_count = 0;
}

// Handlers. Those that change memory a search uses (hash table, threads,
// tablebases, the hash file) first end any search and wait for the pool.

void apply_hash_option() {
    // Stopping first keeps the table from being resized under a running search.
    stop_search_and_wait();
    hash_table.set_hash_size(engine_options["Hash"].as_int(), false);
}

void apply_clear_hash_option() {
    stop_search_and_wait();
    clear_search();
}

void apply_retain_hash_option() { retain_hash = engine_options["Retain Hash"].as_bool(); }

namespace {
// A file name, or the tablebases' list of folders: the value without white
// space at either end, with forward slashes; blanks and tabs inside it are
// the name's own.
std::string file_name_of(const std::string& option) {
    std::string name = engine_options[option].as_string();
    trim(name);
    return to_forward_slashes(name);
}

std::string hash_file_path() { return file_name_of("Hash File"); }
}  // namespace

void apply_save_hash_option() {
    const std::string path = hash_file_path();
    // The search is stopped only when names_a_file accepts the path; save_hash_file is called
    // either way.
    if (names_a_file(path))
        stop_search_and_wait();
    save_hash_file(path);
}

void apply_load_hash_option() {
    // As with saving, the search stops only for a path that names_a_file accepts.
    const std::string path = hash_file_path();
    if (names_a_file(path))
        stop_search_and_wait();
    load_hash_file(path);
}

// All four book options share this handler, so changing any one of them re-reads them all.
void apply_book_options() {
    own_book = engine_options["OwnBook"].as_bool();
    book_file_name = file_name_of("Book File");
    book_move_best = engine_options["Book Move Best"].as_bool();
    book_upto_move = int16_t(engine_options["Book Upto Move"].as_int());
}

void apply_threads_option() {
    stop_search_and_wait();
    search_threads.set_thread_count(size_t(engine_options["Threads"].as_int()));
}

void apply_skill_level_option() { skill_level = uint8_t(engine_options["Skill Level"].as_int()); }

void apply_multipv_option() { multi_pv = int16_t(engine_options["MultiPV"].as_int() & 0xff); }

void apply_contempt_options() {
    fixed_contempt = int16_t(engine_options["Fixed Contempt"].as_int());
    timed_contempt = int16_t(engine_options["Timed Contempt (sec)"].as_int());
    valued_contempt = int16_t(engine_options["Valued Contempt (cp)"].as_int());
}

// The setting holds twice the option value, so 25 becomes 50; init_option_table lists the setting
// halved as the default.
void apply_draw_clock_option() { draw_clock_setting = uint8_t(2 * engine_options["Draw Clock Dist"].as_int()); }

void apply_timing_options() {
    // A percentage becomes a factor: 150 becomes 1.5. init_option_table turns the factor back with
    // int(), which truncates.
    move_slowness = engine_options["Move Slowness"].as_int() / 100.0;
    nodes_time = engine_options["Nodes Time"].as_int();
    ponder_enabled = engine_options["Ponder"].as_bool();
}

void apply_syzygy_path_option() {
    syzygy_path = file_name_of("Syzygy Path");
    // A blank value stores the empty path and returns without stopping a search or calling
    // init_tablebases.
    if (syzygy_path.empty())
        return;
    stop_search_and_wait();
    init_tablebases();
}

void apply_syzygy_limit_options() {
    syzygy_depth_limit = int16_t(engine_options["Syzygy Depth Limit"].as_int());
    syzygy_piece_limit = engine_options["Syzygy Piece Limit"].as_int();
    syzygy_use_rule50 = engine_options["Syzygy Use Rule 50"].as_bool();
}

// Both directions go through the single logger that get_debug_logger builds on first use.
void apply_debug_log_option() {
    if (engine_options["Debug Log"].as_bool())
        get_debug_logger().start_logging();
    else
        get_debug_logger().stop_logging();
}

void apply_log_file_option() {
    log_file_name = file_name_of("Log File");
}

void apply_chess960_option() { uci_chess960 = engine_options["UCI_Chess960"].as_bool(); }

// The listing follows this order. Most defaults are the settings' values at start-up; Hash,
// Threads, Skill Level and Hash File use fixed values.
void init_option_table() {
    append_option("Hash", init_spin_option(16, 0, 2048, apply_hash_option));
    append_option("Clear Hash", init_button_option(apply_clear_hash_option));
    append_option("Retain Hash", init_check_option(retain_hash, apply_retain_hash_option));
    // No handler: the name is read only when Save Hash or Load Hash runs.
    append_option("Hash File", init_string_option("Hash.dat", nullptr));
    append_option("Save Hash", init_button_option(apply_save_hash_option));
    append_option("Load Hash", init_button_option(apply_load_hash_option));
    append_option("OwnBook", init_check_option(own_book, apply_book_options));
    append_option("Book File", init_string_option(book_file_name, apply_book_options));
    append_option("Book Move Best", init_check_option(book_move_best, apply_book_options));
    append_option("Book Upto Move", init_spin_option(book_upto_move, 0, 50, apply_book_options));
    // Threads starts at 1, the value run_engine reads to build the pool.
    append_option("Threads", init_spin_option(1, 1, 128, apply_threads_option));
    append_option("Skill Level", init_spin_option(32, 0, 32, apply_skill_level_option));
    append_option("MultiPV", init_spin_option(multi_pv, 1, 50, apply_multipv_option));
    append_option("Fixed Contempt", init_spin_option(fixed_contempt, -100, 100, apply_contempt_options));
    append_option("Timed Contempt (sec)", init_spin_option(timed_contempt, 0, 900, apply_contempt_options));
    append_option("Valued Contempt (cp)", init_spin_option(valued_contempt, 0, 1000, apply_contempt_options));
    append_option("Draw Clock Dist", init_spin_option(draw_clock_setting / 2, 5, 50, apply_draw_clock_option));
    append_option("Move Slowness", init_spin_option(int(move_slowness * 100.0), 10, 1000, apply_timing_options));
    append_option("Nodes Time", init_spin_option(nodes_time, 0, 10000, apply_timing_options));
    append_option("Ponder", init_check_option(ponder_enabled, apply_timing_options));
    append_option("Syzygy Path", init_string_option(syzygy_path, apply_syzygy_path_option));
    append_option("Syzygy Depth Limit", init_spin_option(syzygy_depth_limit, 1, 100, apply_syzygy_limit_options));
    append_option("Syzygy Piece Limit", init_spin_option(syzygy_piece_limit, 0, 6, apply_syzygy_limit_options));
    append_option("Syzygy Use Rule 50", init_check_option(syzygy_use_rule50, apply_syzygy_limit_options));
    append_option("Debug Log", init_check_option(false, apply_debug_log_option));
    append_option("Log File", init_string_option(log_file_name, apply_log_file_option));
    append_option("UCI_Chess960", init_check_option(uci_chess960, apply_chess960_option));
}
