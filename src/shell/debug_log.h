// The debug log: a copy of the console dialogue in "DebugLog.txt". While
// it is on, standard input and standard output run through tee buffers
// that pass every character on and copy it into the file, with ">> "
// before a line that was read and "<< " before a line that was written.
#pragma once

#include <atomic>
#include <streambuf>

#include "base/files.h"

// Last character either tee wrote into the log ('\n' at the start); shared
// so that prefixes mark the start of each log line, not each change of
// direction.
extern int last_logged_char;

// Set by a tee when a write into the log failed; the console keeps working
// and the loop turns logging off at its next look (check_debug_log).
extern std::atomic<bool> debug_log_failed;

// Copies c into the log, after the prefix when a log line begins; returns c
// or the end-of-file value when the write failed.
int log_char(std::streambuf* log_buffer, int c, const char* prefix);

// No buffer of its own: every character passes through these operations.
class TeeStreamBuf : public std::streambuf {
public:
    TeeStreamBuf(std::streambuf* console, std::streambuf* log) : console_buffer(console), log_buffer(log) {}

    std::streambuf* console_buffer;
    std::streambuf* log_buffer;

protected:
    int sync() override;
    int_type underflow() override;
    int_type uflow() override;
    int_type overflow(int_type c) override;

private:
    // a failed log write never fails the console operation that caused it
    void copy_to_log(int_type c, const char* prefix);
};

struct DebugLogger {
    // the descriptor of the one open of "DebugLog.txt": a pipe or a device
    // under the name is refused there, never waited for or written to
    FileWriteBuf log_file;
    TeeStreamBuf input_tee;
    TeeStreamBuf output_tee;

    DebugLogger();
    ~DebugLogger();
    DebugLogger(const DebugLogger&) = delete;
    DebugLogger& operator=(const DebugLogger&) = delete;

    void start_logging();
    void stop_logging();
    bool is_logging() const { return log_file.is_open(); }
};

// Built on first use; at exit it stops logging (closing line) and goes.
DebugLogger& get_debug_logger();

// After a failed log write: logging off, with a notice. Cheap when the log
// never failed; the protocol thread calls it after every command.
void check_debug_log();
