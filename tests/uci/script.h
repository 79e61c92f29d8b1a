// A live dialogue with the engine binary: lines are sent one at a time,
// with pauses between them or after waiting for a reply, while its output
// is read as it comes. The engine runs under timeout(1), so a hang ends as
// exit status 124 rather than as a stuck test, and every wait here has its
// own deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "transcript.h"

// Seconds after which the engine is killed; a status of 124 means it hung.
constexpr int ENGINE_TIME_LIMIT_S = 60;
// How long await looks for a reply before it gives up.
constexpr int AWAIT_LIMIT_MS = 40000;

inline int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class LiveEngine {
public:
    explicit LiveEngine(const std::vector<std::string>& args = {}, int time_limit_s = ENGINE_TIME_LIMIT_S)
        : dir_(make_temp_dir()) {
        // a write to an engine that has died must fail, not end the test program
        signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> words = {"timeout", "-k", "5", std::to_string(time_limit_s), VORLAX_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string err_path = dir_ + "/stderr.txt";

        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || chdir(dir_.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0)
                _exit(127);
            signal(SIGPIPE, SIG_DFL);
            execvp("timeout", argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_engine_ = in[1];
        from_engine_ = out[0];
        if (pid_ < 0)
            ADD_FAILURE() << "no fork";
    }

    ~LiveEngine() { finish(); }
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (to_engine_ >= 0 && done < text.size()) {
            const ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
            if (n <= 0)
                return;  // the engine has gone: finish reports how
            done += size_t(n);
        }
    }

    // Reads the replies that come within ms milliseconds.
    void rest(int ms) {
        const int64_t until = steady_ms() + ms;
        for (int64_t now = steady_ms(); now < until && read_some(int(until - now)); now = steady_ms()) {
        }
    }

    // Reads until a line that starts with prefix, looking only after the
    // line found by the last await; false when none comes in time.
    bool await(const std::string& prefix, int limit_ms = AWAIT_LIMIT_MS) {
        const int64_t until = steady_ms() + limit_ms;
        while (true) {
            for (; cursor_ < lines_.size(); ++cursor_)
                if (lines_[cursor_].rfind(prefix, 0) == 0) {
                    ++cursor_;
                    return true;
                }
            const int64_t now = steady_ms();
            if (now >= until || !read_some(int(until - now)))
                return false;
        }
    }

    // Standard output read so far, the start-up lines included.
    const std::vector<std::string>& lines() const { return lines_; }

    // Ends standard input (the engine reads that as "quit"), reads to the
    // end of its output and collects standard error and the exit status.
    Transcript finish() {
        if (pid_ <= 0)
            return result_;
        close(to_engine_);
        to_engine_ = -1;
        // timeout(1) ends the engine in time, so this read ends too
        while (read_some(1000 * (ENGINE_TIME_LIMIT_S + 10))) {
        }
        close(from_engine_);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = 0;
        result_.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (!partial_.empty())
            lines_.push_back(partial_);
        for (const std::string& line : lines_)
            result_.out += line + "\n";
        result_.err = read_file(dir_ + "/stderr.txt");
        std::remove((dir_ + "/stderr.txt").c_str());
        rmdir(dir_.c_str());  // fails, harmlessly, when the engine left files
        return result_;
    }

private:
    // Waits up to ms for output and takes what came; false at the end of it.
    bool read_some(int ms) {
        if (from_engine_ < 0)
            return false;
        pollfd p{from_engine_, POLLIN, 0};
        const int ready = poll(&p, 1, ms);
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return true;
        char buffer[4096];
        const ssize_t n = read(from_engine_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        partial_.append(buffer, size_t(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }

    std::string dir_;
    pid_t pid_ = -1;
    int to_engine_ = -1;
    int from_engine_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t cursor_ = 0;
    Transcript result_;
};

// One step of a timed script: a line to send (none when empty), then a
// reply to wait for (a line start; none when empty), then a pause.
struct Step {
    std::string text;
    std::string await = "";
    int pause_ms = 0;
};

// Runs the steps, then ends standard input. A reply that never comes is a
// test failure naming its step.
inline Transcript run_script(const std::vector<Step>& steps, const std::vector<std::string>& args = {}) {
    LiveEngine engine(args);
    for (const Step& step : steps) {
        if (!step.text.empty())
            engine.send(step.text);
        if (!step.await.empty()) {
            EXPECT_TRUE(engine.await(step.await)) << "no '" << step.await << "' after '" << step.text << "'";
        }
        if (step.pause_ms > 0)
            engine.rest(step.pause_ms);
    }
    return engine.finish();
}
