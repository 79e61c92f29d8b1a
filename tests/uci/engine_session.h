// The engine binary as a child process that is talked to line by line, for
// dialogues that must see a reply before sending the next command: the end
// of input means "quit", which would cut a search short.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"

class EngineSession {
public:
    // Runs the engine in dir; its standard error goes to dir/stderr.txt.
    explicit EngineSession(const std::string& dir) {
        // a write to an engine that has died must fail, not end the tests
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe(in) != 0)
            return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        const std::string err_path = dir + "/stderr.txt";
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            if (chdir(dir.c_str()) == 0)
                execl(VORLAX_BINARY, VORLAX_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_engine = in[1];
        from_engine = out[0];
    }

    ~EngineSession() {
        if (to_engine >= 0)
            close(to_engine);
        if (from_engine >= 0)
            close(from_engine);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    bool started() const { return pid > 0; }

    // Each line is sent with its line end.
    void send(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const std::string text = line + "\n";
            size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = write(to_engine, text.data() + done, text.size() - done);
                if (n <= 0)
                    return;
                done += size_t(n);
            }
        }
    }

    // Appends the lines read to lines, up to and including the first that
    // begins with prefix; false when the output ends or the time runs out
    // first.
    bool read_until(const std::string& prefix, std::vector<std::string>& lines, int timeout_ms = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                if (lines.back().compare(0, prefix.size(), prefix) == 0)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            pollfd p = {from_engine, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(from_engine, buffer, sizeof buffer);
            if (n <= 0) {
                output_ended = true;
                return false;
            }
            pending.append(buffer, size_t(n));
        }
    }

    // Sends "quit" and returns the exit status (-1 when the engine did not
    // exit normally).
    int quit() {
        send({"quit"});
        close(to_engine);
        to_engine = -1;
        std::vector<std::string> rest;
        read_until("\x01", rest);  // drains the output until the engine closes it
        if (!output_ended)
            kill(pid, SIGKILL);
        int status = 0;
        const pid_t waited = waitpid(pid, &status, 0);
        pid = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::string pending;
    bool output_ended = false;
};

// A temporary directory of plain files, with its files.
inline void remove_temp_dir(const std::string& dir) {
    for (const std::string& name : entries_of(dir))
        std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}
