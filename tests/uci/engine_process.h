// The engine binary as a child process talked to through pipes: lines are
// sent one at a time, with pauses between them or after waiting for a
// reply, while its output is read as it comes. Every wait has a deadline,
// and an engine that has not ended by its own is killed, so a hang fails
// the test instead of stalling it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "transcript.h"

// How long a wait for the engine lasts before it gives up.
constexpr int WAIT_LIMIT_MS = 60000;

inline int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class EngineProcess {
public:
    // Runs the engine in dir, or in a fresh directory of its own (removed
    // at the end) when dir is empty; its standard error goes to
    // dir/stderr.txt.
    explicit EngineProcess(const std::string& dir = "") {
        if (dir.empty())
            own_dir_.emplace();
        dir_ = own_dir_ ? own_dir_->path() : dir;
        // a write to an engine that has died must fail, not end the test program
        signal(SIGPIPE, SIG_IGN);
        const std::string err_path = dir_ + "/stderr.txt";
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (err < 0 || chdir(dir_.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0)
                _exit(127);
            signal(SIGPIPE, SIG_DFL);
            execl(VORLAX_BINARY, VORLAX_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_engine_ = in[1];
        from_engine_ = out[0];
        if (pid_ < 0)
            ADD_FAILURE() << "no fork";
    }

    ~EngineProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {to_engine_, from_engine_})
            if (fd >= 0)
                close(fd);
    }

    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // False when the engine has gone.
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (to_engine_ >= 0 && done < text.size()) {
            const ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return done == text.size();
    }

    // Reads the replies that come within ms milliseconds.
    void rest(int ms) {
        const int64_t until = steady_ms() + ms;
        for (int64_t now = steady_ms(); now < until && read_some(int(until - now)); now = steady_ms()) {
        }
    }

    // Reads until a line that starts with prefix, looking only after the
    // line found by the last await; the lines looked at, that one last, are
    // appended to seen. False when none comes in time.
    bool await(const std::string& prefix, std::vector<std::string>& seen, int limit_ms = WAIT_LIMIT_MS) {
        const int64_t until = steady_ms() + limit_ms;
        while (true) {
            while (cursor_ < lines_.size()) {
                seen.push_back(lines_[cursor_++]);
                if (seen.back().rfind(prefix, 0) == 0)
                    return true;
            }
            const int64_t now = steady_ms();
            if (now >= until || !read_some(int(until - now)))
                return false;
        }
    }

    bool await(const std::string& prefix, int limit_ms = WAIT_LIMIT_MS) {
        std::vector<std::string> seen;
        return await(prefix, seen, limit_ms);
    }

    bool ready() { return send("isready") && await("readyok"); }

    // Standard output read so far, the start-up lines included.
    const std::vector<std::string>& lines() const { return lines_; }

    // Standard error written so far.
    std::string errors() const { return read_file(dir_ + "/stderr.txt"); }

    // Ends standard input (the engine reads that as "quit") and reads the
    // output to its end; then all it wrote and its exit status, which is -1
    // when it ended by a signal or had to be killed for not ending in time.
    Transcript finish() {
        Transcript t;
        if (to_engine_ >= 0)
            close(to_engine_);
        to_engine_ = -1;
        if (pid_ > 0) {
            rest(WAIT_LIMIT_MS);
            if (from_engine_ >= 0)
                kill(pid_, SIGKILL);
            int raw = 0;
            if (waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw))
                t.status = WEXITSTATUS(raw);
            pid_ = -1;
        }
        if (!partial_.empty())
            lines_.push_back(partial_);
        partial_.clear();
        for (const std::string& line : lines_)
            t.out += line + "\n";
        t.err = errors();
        return t;
    }

    // "quit", then the exit status as finish gives it.
    int quit() {
        send("quit");
        return finish().status;
    }

private:
    // Waits up to ms for output and takes what came; false once it has ended.
    bool read_some(int ms) {
        if (from_engine_ < 0)
            return false;
        pollfd p{from_engine_, POLLIN, 0};
        const int ready = poll(&p, 1, ms);
        if (ready <= 0)
            return ready == 0 || errno == EINTR;
        char buffer[4096];
        const ssize_t n = read(from_engine_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0) {
            close(from_engine_);
            from_engine_ = -1;
            return false;
        }
        partial_.append(buffer, size_t(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }

    std::optional<TempDir> own_dir_;
    std::string dir_;
    pid_t pid_ = -1;
    int to_engine_ = -1;
    int from_engine_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t cursor_ = 0;
};
