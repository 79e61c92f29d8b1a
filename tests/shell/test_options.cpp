/*
 * Exercises the engine's option records, the table of options and the "setoption" command that
 * writes the global settings. init_*_option builds records of each type with a handler. set_value
 * checks the text against the type's rules and runs the handler only when the text is taken.
 * engine_options is a map whose names compare without regard to letter case. execute_uci_line
 * sends a setoption line to the matching record, whose handler writes a global. These globals, the
 * thread pool and the hash table are shared by all tests, so TearDown sets them back and rebuilds
 * the table.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "search/hash_table.h"
#include "shell/options.h"
#include "base/settings.h"
#include "shell/uci.h"
#include "shell_setup.h"

namespace {

// Counts runs of count_call. SetUp and every case zero it first, so a case can tell whether
// set_value ran the handler.
int handler_calls = 0;
void count_call() { ++handler_calls; }

// The settings the handlers write, put back after each test.
struct SettingsSnapshot {
    // The members are read when the fixture is constructed, which happens before the test body
    // changes any setting.
    bool retain = retain_hash, book = own_book, best = book_move_best, ponder = ponder_enabled, c960 = uci_chess960;
    std::string book_name = book_file_name, syzygy = syzygy_path, log = log_file_name;
    int16_t upto = book_upto_move, pv = multi_pv, fixed = fixed_contempt, timed = timed_contempt,
            valued = valued_contempt;
    uint8_t draw = draw_clock_setting, level = skill_level;
    double slowness = move_slowness;
    int32_t nodes = nodes_time;

    // Writes every held setting back. Threads and Hash are not held here, so TearDown sets them
    // back through setoption lines instead.
    void restore() const {
        retain_hash = retain, own_book = book, book_move_best = best, ponder_enabled = ponder, uci_chess960 = c960;
        book_file_name = book_name, syzygy_path = syzygy, log_file_name = log;
        book_upto_move = upto, multi_pv = pv, fixed_contempt = fixed, timed_contempt = timed;
        valued_contempt = valued, draw_clock_setting = draw, skill_level = level;
        move_slowness = slowness, nodes_time = nodes;
    }
};

struct OptionsTest : ::testing::Test {
    static void SetUpTestSuite() { prepare_engine(); }
    void SetUp() override { handler_calls = 0; }
    // The output of the two resizes is captured and thrown away, so it does not reach the console.
    // clear_options followed by init_option_table gives every record its default current value
    // again, because the tests change values in the shared table.
    void TearDown() override {
        testing::internal::CaptureStdout();
        execute_uci_line("setoption name Threads value 1");
        execute_uci_line("setoption name Hash value 16");
        testing::internal::GetCapturedStdout();
        saved.restore();
        clear_options();
        init_option_table();
    }
    SettingsSnapshot saved;
};

// A spin takes only text that reads whole as an integer within [min, max], and it stores the text
// as written, so "7 " is stored as "7 ". A check takes only "true" or "false" in lower case. A
// button runs its handler for any text. A string refuses empty text. Refused text leaves the
// current value and runs no handler.
TEST_F(OptionsTest, SetValueAcceptsOnlyValidValues) {
    struct Case {
        Option option;
        std::string text;
        std::string stored;  // current value afterwards
        bool handler_ran;
    };
    // Defaults to 20 within [0, 50], so a refused text can be seen by the 20 it leaves behind.
    const Option spin = init_spin_option(20, 0, 50, count_call);
    // Covers the full 32-bit range, so 2147483648 lies just past the top. The lower bound is
    // written as -2147483647 - 1 so that the expression stays an int.
    const Option wide = init_spin_option(0, -2147483647 - 1, 2147483647, count_call);
    const Option check = init_check_option(true, count_call);
    const Option button = init_button_option(count_call);
    const Option text = init_string_option("Book.bin", count_call);
    const Case cases[] = {
        {spin, "7", "7", true},
        {spin, "20", "20", true},  // the same value runs the handler again
        {spin, "0", "0", true},
        {spin, "50", "50", true},
        {spin, "51", "20", false},
        {spin, "-1", "20", false},
        {spin, "abc", "20", false},
        {spin, "12abc", "20", false},
        {spin, "2x", "20", false},
        {spin, "7 x", "20", false},
        {spin, "7 ", "7 ", true},
        {spin, " +7", " +7", true},
        {spin, "", "20", false},
        {spin, "- 5", "20", false},
        {wide, "-2147483648", "-2147483648", true},
        {wide, "2147483648", "0", false},
        {wide, "99999999999999999999", "0", false},
        {check, "false", "false", true},
        {check, "TRUE", "true", false},
        {check, "1", "true", false},
        {check, "", "true", false},
        {button, "", "", true},
        {button, "x", "", true},
        {text, "my book.bin", "my book.bin", true},
        {text, "", "Book.bin", false},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case, so each case starts from the default and not from the
        // previous case's value.
        Option option = c.option;
        handler_calls = 0;
        option.set_value(c.text);
        EXPECT_EQ(option.current_value, c.stored) << option.type << " '" << c.text << "'";
        EXPECT_EQ(handler_calls, c.handler_ran ? 1 : 0) << option.type << " '" << c.text << "'";
    }
    // set_value_cstr follows the same rules. as_int reads the current value, and setting a value
    // never changes default_value.
    Option option = spin;
    option.set_value_cstr("12abc");
    EXPECT_EQ(option.as_int(), 20);
    option.set_value_cstr("12");
    EXPECT_EQ(option.as_int(), 12);
    EXPECT_EQ(option.default_value, "20");
}

TEST_F(OptionsTest, DescriptionsByType) {
    // The description starts with a blank. It gives the type, then the default, then min and max
    // for a spin only.
    EXPECT_EQ(init_spin_option(-5, -100, 100, nullptr).describe_option(), " type spin default -5 min -100 max 100");
    EXPECT_EQ(init_check_option(false, nullptr).describe_option(), " type check default false");
    EXPECT_EQ(init_string_option("<empty>", nullptr).describe_option(), " type string default <empty>");
    EXPECT_EQ(init_button_option(nullptr).describe_option(), " type button");
    // A default-constructed Option describes itself as a button.
    EXPECT_EQ(Option().describe_option(), " type button");
}

// The 27 registered options take print_index 0 to 26, each exactly once. Hash is first, Threads is
// 10th and UCI_Chess960 is last.
TEST_F(OptionsTest, TableHoldsTwentySevenOptionsInRegistrationOrder) {
    ASSERT_EQ(engine_options.size(), 27u);
    EXPECT_EQ(engine_options["Hash"].print_index, 0);
    EXPECT_EQ(engine_options["Threads"].print_index, 10);
    EXPECT_EQ(engine_options["UCI_Chess960"].print_index, 26);
    std::vector<bool> seen(27, false);
    for (const auto& entry : engine_options) {
        // This assertion stops the test before seen could be indexed out of range.
        ASSERT_LT(entry.second.print_index, 27);
        EXPECT_FALSE(seen[entry.second.print_index]) << entry.first;
        seen[entry.second.print_index] = true;
    }
}

TEST_F(OptionsTest, NamesIgnoreLetterCase) {
    // Lookup ignores letter case, but the key keeps the spelling used when the option was
    // registered.
    const auto found = engine_options.find("hASH fILE");
    ASSERT_NE(found, engine_options.end());
    EXPECT_EQ(found->first, "Hash File");
    // option_name_less compares without regard to case. Names that differ only in case are neither
    // less than the other, so they name the same key.
    EXPECT_TRUE(option_name_less("Hash", "hash file"));  // a prefix comes first
    EXPECT_FALSE(option_name_less("hash", "HASH"));
    EXPECT_FALSE(option_name_less("HASH", "hash"));
    EXPECT_TRUE(option_name_less("a", "B"));
    EXPECT_FALSE(option_name_less("B", "a"));
}

// Each case runs its line or lines, checks its predicate, and then restores the settings and the
// table, so no case leaks into the next. Some handlers scale the value: a Move Slowness of 250
// becomes 2.5, and a Draw Clock Dist of 30 becomes 60. File names turn backslashes into slashes. A
// blank value, or a spin text such as "7  8", is refused and leaves the old value, which is 20 for
// Book Upto Move. Setting OwnBook leaves the book name at Book.bin.
TEST_F(OptionsTest, SetoptionLinesReachTheSettings) {
    using namespace std::string_literals;
    struct Case {
        std::string line;
        // A lambda without captures that reads the globals after the line has run. It converts to
        // this function pointer.
        bool (*holds)();
    };
    const Case cases[] = {
        {"setoption name Book File value my book.bin", [] { return book_file_name == "my book.bin"; }},
        // the value is the text after "value" and one blank, as written;
        // a file name drops the white space at its ends
        {"setoption   name  Book   File   value  my    book.bin ", [] { return book_file_name == "my    book.bin"; }},
        {"setoption name Book File value my\tbook.bin\t \r", [] { return book_file_name == "my\tbook.bin"; }},
        {"setoption name Book File\tvalue\tmy book.bin", [] { return book_file_name == "my book.bin"; }},
        {"setoption name Book File value my book.bin\nsetoption name Book File value  \t ",
         [] { return book_file_name == "my book.bin"; }},
        // a zero byte would end the name early, at another file
        {"setoption name Book File value my book.bin\nsetoption name Book File value a\0b"s,
         [] { return book_file_name == "my book.bin"; }},
        {"setoption name Book File value C:\\books\\main.bin", [] { return book_file_name == "C:/books/main.bin"; }},
        {"setoption name OwnBook value true", [] { return own_book && book_file_name == "Book.bin"; }},
        {"setoption name Book Upto Move value 7", [] { return book_upto_move == 7; }},
        {"setoption name Move Slowness value 250", [] { return move_slowness == 2.5; }},
        {"setoption name Nodes Time value 40", [] { return nodes_time == 40; }},
        {"setoption name Draw Clock Dist value 30", [] { return draw_clock_setting == 60; }},
        {"setoption name ponder value false", [] { return !ponder_enabled; }},
        // the setting is true to begin with: false first, so that TRUE could change it
        {"setoption name Ponder value false\nsetoption name Ponder value TRUE", [] { return !ponder_enabled; }},
        {"setoption name Ponder value false\nsetoption name Ponder value true", [] { return ponder_enabled; }},
        {"setoption name Fixed Contempt value -100", [] { return fixed_contempt == -100; }},
        {"setoption name Timed Contempt (sec) value 900", [] { return timed_contempt == 900; }},
        {"setoption name Valued Contempt (cp) value 0", [] { return valued_contempt == 0; }},
        {"setoption name MultiPV value 3", [] { return multi_pv == 3; }},
        {"setoption name Skill Level value 10", [] { return skill_level == 10; }},
        {"setoption name Retain Hash value true", [] { return retain_hash; }},
        {"setoption name UCI_Chess960 value true", [] { return uci_chess960; }},
        {"setoption name Log File value  logs\\search.txt ", [] { return log_file_name == "logs/search.txt"; }},
        {"setoption name Log File value logs\\search  run.txt ", [] { return log_file_name == "logs/search  run.txt"; }},
        {"setoption name Syzygy Path value  /tb ", [] { return syzygy_path == "/tb"; }},
        {"setoption name Syzygy Path value /tb  one;/tb\ttwo ", [] { return syzygy_path == "/tb  one;/tb\ttwo"; }},
        {"setoption name Syzygy Path value \tC:\\tb;D:\\more ", [] { return syzygy_path == "C:/tb;D:/more"; }},
        // the other types read their words as before
        {"setoption name Ponder value false\nsetoption name Ponder value  true  ", [] { return ponder_enabled; }},
        {"setoption name Ponder value false\nsetoption name Ponder value\ttrue\r", [] { return ponder_enabled; }},
        {"setoption name Book Upto Move value  7 ", [] { return book_upto_move == 7; }},
        {"setoption name Book Upto Move value 7  8", [] { return book_upto_move == 20; }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        std::istringstream lines(c.line);
        // A case may hold several lines joined by newlines, and they run in order.
        for (std::string line; std::getline(lines, line);)
            execute_uci_line(line);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(c.holds()) << c.line;
        saved.restore();
        clear_options();
        init_option_table();
    }
}

// Each case runs on the state the one before left. A Threads value of 0 is refused silently and
// the pool stays at 2 threads, while repeating a valid count prints it again. A Hash value is
// rounded down to a power of two, so 100 gives 64 MB. A value that leaves the size unchanged
// prints nothing, as 3 after 1 and 2048 after 0 show. Every row has 32 bytes per cluster: 16 MB is
// 2^24 bytes, which gives 2^19 clusters.
TEST_F(OptionsTest, ThreadsAndHashResizeThePoolAndTheTable) {
    struct Case {
        const char* line;
        size_t threads;
        uint32_t clusters;
        const char* printed;
    };
    const Case cases[] = {
        {"setoption name Threads value 4", 4, 1u << 19, "info string Thread(s) used 4\n"},
        {"setoption name Threads value 2", 2, 1u << 19, "info string Thread(s) used 2\n"},
        {"setoption name Threads value 2", 2, 1u << 19, "info string Thread(s) used 2\n"},
        {"setoption name Threads value 0", 2, 1u << 19, ""},
        {"setoption name Hash value 100", 2, 1u << 21, "info string Hash 64 MB\n"},
        {"setoption name Hash value 1", 2, 1u << 17, "info string Hash 4 MB\n"},
        {"setoption name Hash value 3", 2, 1u << 17, ""},
        {"setoption name Hash value 0", 2, 1u << 26, "info string Hash 2048 MB\n"},
        {"setoption name Hash value 2048", 2, 1u << 26, ""},
        {"setoption name Hash value 16", 2, 1u << 19, "info string Hash 16 MB\n"},
    };
    testing::internal::CaptureStdout();
    // Sets 16 MB first, so the first cases start from a known 2^19 clusters.
    execute_uci_line("setoption name Hash value 16");
    testing::internal::GetCapturedStdout();
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        execute_uci_line(c.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.line;
        EXPECT_EQ(search_threads.size(), c.threads) << c.line;
        EXPECT_EQ(hash_table.cluster_count, c.clusters) << c.line;
    }
    // Resizing the pool still leaves main_thread() as the pool's first thread.
    EXPECT_EQ(main_thread(), search_threads.threads[0].get());
}

// An unknown name is reported on standard output, quoting the name as it was written.
TEST_F(OptionsTest, UnknownNameIsReported) {
    testing::internal::CaptureStdout();
    execute_uci_line("setoption name No Such Thing value 1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No such option: 'No Such Thing'\n");
}

}  // namespace
