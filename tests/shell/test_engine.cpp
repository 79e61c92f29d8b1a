#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "shell/engine.h"

namespace {

TEST(Identification, VersionIsDayMonthYear) {
    const std::pair<const char*, const char*> cases[] = {
        {"Mar  7 2019", "070319"}, {"Dec 25 2023", "251223"}, {"Jan  1 2001", "010101"},
        {"Sep 30 1999", "300999"}, {"Foo 12 2020", "120020"},
    };
    for (const auto& [date, version] : cases)
        EXPECT_EQ(version_from_date(date), version) << date;
}

// The version is the engine's own build date, which need not be the day
// this test was compiled: its shape is checked, and both forms name it.
TEST(Identification, UciAndStartupForms) {
    const std::string startup = build_engine_id(false);
    const std::string head = "Vorlax ", tail = ".32 by Orlemund";
    ASSERT_EQ(startup.size(), head.size() + 6 + tail.size()) << startup;
    EXPECT_EQ(startup.substr(0, head.size()), head);
    EXPECT_EQ(startup.substr(head.size() + 6), tail);
    const std::string date = startup.substr(head.size(), 6);  // DDMMYY
    ASSERT_EQ(date.find_first_not_of("0123456789"), std::string::npos) << startup;
    EXPECT_GE(std::stoi(date.substr(0, 2)), 1) << startup;
    EXPECT_LE(std::stoi(date.substr(0, 2)), 31) << startup;
    EXPECT_GE(std::stoi(date.substr(2, 2)), 1) << startup;
    EXPECT_LE(std::stoi(date.substr(2, 2)), 12) << startup;
    EXPECT_EQ(build_engine_id(true), "id name Vorlax " + date + ".32\nid author Orlemund");
}

TEST(Identification, CountsTheProcessorsOfThisProcess) { EXPECT_GE(processor_count(), 1u); }

// Death-test matcher: the child's standard error lacks the text.
class Lacks : public ::testing::MatcherInterface<const std::string&> {
public:
    explicit Lacks(std::string text) : text_(std::move(text)) {}
    bool MatchAndExplain(const std::string& s, ::testing::MatchResultListener*) const override {
        return s.find(text_) == std::string::npos;
    }
    void DescribeTo(std::ostream* os) const override { *os << "lacks \"" << text_ << "\""; }

private:
    std::string text_;
};

void note_static_exit() { std::fputs("at-exit actions ran\n", stderr); }

// A fatal failure on a search thread ends the process at once: pending
// output reaches its file, no at-exit action runs under the live threads.
TEST(ShutdownDeathTest, FromASearchThreadFlushesAndEndsAtOnce) {
    const std::string file = ::testing::TempDir() + "vorlax_fatal_exit.txt";
    std::remove(file.c_str());
    EXPECT_EXIT(
        {
            std::atexit(note_static_exit);
            if (!std::freopen(file.c_str(), "w", stdout))
                std::abort();
            std::cout << "pending line";
            std::thread search([] { shutdown_and_exit(1); });
            search.join();
        },
        ::testing::ExitedWithCode(1), ::testing::Matcher<const std::string&>(new Lacks("at-exit actions ran")));
    std::ifstream written(file);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), "pending line");
    std::remove(file.c_str());
}

TEST(ShutdownDeathTest, FromTheProtocolThreadRunsTheExitPath) {
    EXPECT_EXIT(
        {
            std::atexit(note_static_exit);
            shutdown_and_exit(0);
        },
        ::testing::ExitedWithCode(0), "at-exit actions ran");
}

}  // namespace
