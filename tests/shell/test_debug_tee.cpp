/*
 * Tests a stream buffer that passes console input and output through and copies each character to
 * a log. Each log line of input starts with ">> " and each line of output with "<< ". Both tees
 * share two globals: last_logged_char decides whether the next logged character starts a line, and
 * debug_log_failed records a log write that failed. The fixture resets both so that no test
 * depends on the one before it.
 */
#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <sstream>

#include "shell/debug_log.h"

namespace {

// A log that takes no character.
struct FullBuffer : std::streambuf {
    // Both put paths report failure, so every write to this log fails.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

struct TeeTest : ::testing::Test {
    void SetUp() override {
        // A newline here means the next logged character begins a line and takes a prefix, which
        // is why each expected log opens with one.
        last_logged_char = '\n';
        debug_log_failed = false;
    }
    void TearDown() override { debug_log_failed = false; }
};

TEST_F(TeeTest, PrefixesMarkTheStartOfEachLogLine) {
    std::stringbuf console_in("isready\nquit\n"), console_out, log;
    TeeStreamBuf in_tee(&console_in, &log), out_tee(&console_out, &log);
    std::istream in(&in_tee);
    std::ostream out(&out_tee);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "isready");
    out << "readyok" << std::endl;
    in.peek();  // a peeked character is logged only when it is taken
    EXPECT_EQ(log.str(), ">> isready\n<< readyok\n");
    std::getline(in, line);
    EXPECT_EQ(line, "quit");
    EXPECT_EQ(log.str(), ">> isready\n<< readyok\n>> quit\n");
    EXPECT_EQ(console_out.str(), "readyok\n");
}

TEST_F(TeeTest, EndOfInputStaysEndOfInput) {
    std::stringbuf console_in("go"), log;
    TeeStreamBuf in_tee(&console_in, &log);
    std::istream in(&in_tee);
    std::string line;
    EXPECT_TRUE(bool(std::getline(in, line)));
    EXPECT_EQ(line, "go");
    EXPECT_FALSE(bool(std::getline(in, line)));
    // The input ends without a newline, so the log ends without one and no new prefix follows.
    EXPECT_EQ(log.str(), ">> go");
    EXPECT_FALSE(debug_log_failed.load());
}

TEST_F(TeeTest, AFailingLogLeavesTheConsoleWorking) {
    std::stringbuf console_in("isready\n"), console_out;
    FullBuffer log;
    TeeStreamBuf in_tee(&console_in, &log), out_tee(&console_out, &log);
    std::istream in(&in_tee);
    std::ostream out(&out_tee);
    std::string line;
    EXPECT_TRUE(bool(std::getline(in, line)));
    EXPECT_EQ(line, "isready");
    out << "readyok" << std::endl;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(console_out.str(), "readyok\n");
    EXPECT_TRUE(debug_log_failed.load());
}

TEST_F(TeeTest, LogCharWritesThePrefixOnlyAtALineStart) {
    std::stringbuf log;
    EXPECT_EQ(log_char(&log, 'a', "<< "), 'a');
    EXPECT_EQ(log_char(&log, '\n', ">> "), '\n');
    EXPECT_EQ(log_char(&log, 'b', ">> "), 'b');
    EXPECT_EQ(log.str(), "<< a\n>> b");
    FullBuffer full;
    // The calls above left it at 'b'. It is reset so the prefix would be due, and a log that takes
    // nothing makes log_char return eof instead of the character.
    last_logged_char = '\n';
    EXPECT_EQ(log_char(&full, 'c', "<< "), std::char_traits<char>::eof());
}

}  // namespace
