// Runs the engine binary as a child process with a prepared standard input
// and collects its standard output, standard error and exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

struct Transcript {
    std::string out;
    std::string err;
    int status = -1;

    std::vector<std::string> out_lines() const { return split_lines(out); }
    std::vector<std::string> err_lines() const { return split_lines(err); }

    static std::vector<std::string> split_lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// input is sent as it stands (lines end with '\n' unless the test says
// otherwise); args become the engine's command line. The engine runs in dir,
// or in a fresh directory of its own when dir is empty.
// shell_setup runs in the child's shell first (limits, signals).
inline Transcript run_engine_with(const std::string& input, const std::vector<std::string>& args = {},
                                  const std::string& dir = "", const std::string& shell_setup = "") {
    std::optional<TempDir> own;
    if (dir.empty())
        own.emplace();
    const std::string work = own ? own->path() : dir;
    write_file(work + "/stdin.txt", input);
    std::string command = "cd " + shell_quote(work) + " && " + shell_setup + " " + shell_quote(VORLAX_BINARY);
    for (const std::string& arg : args) {
        command += ' ';
        command += shell_quote(arg);
    }
    command += " < stdin.txt > stdout.txt 2> stderr.txt";
    Transcript t;
    const int raw = std::system(command.c_str());
    t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    t.out = read_file(work + "/stdout.txt");
    t.err = read_file(work + "/stderr.txt");
    return t;
}

// Whether text has the shape: '#' stands for one digit, 'H' for one
// upper-case hexadecimal digit, '+' for one or more digits; every other
// character stands for itself.
inline bool fits(const std::string& text, const std::string& shape) {
    size_t t = 0;
    for (char c : shape) {
        auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
        if (c == '#') {
            if (!digit(t++))
                return false;
        } else if (c == 'H') {
            if (!(digit(t) || (t < text.size() && text[t] >= 'A' && text[t] <= 'F')))
                return false;
            ++t;
        } else if (c == '+') {
            if (!digit(t))
                return false;
            while (digit(t))
                ++t;
        } else if (t >= text.size() || text[t++] != c)
            return false;
    }
    return t == text.size();
}

// The five lines printed before any command.
constexpr size_t STARTUP_LINE_COUNT = 5;

// Standard output after the start-up lines.
inline std::vector<std::string> replies(const Transcript& t) {
    std::vector<std::string> lines = t.out_lines();
    if (lines.size() < STARTUP_LINE_COUNT)
        return {};
    return std::vector<std::string>(lines.begin() + STARTUP_LINE_COUNT, lines.end());
}
