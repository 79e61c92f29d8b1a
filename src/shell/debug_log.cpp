/*
 * Copies the engine's standard input and output into DebugLog.txt while they still reach the
 * console. When logging starts, cin and cout are switched to TeeStreamBuf objects that pass each
 * character through to the console buffers and hand it to log_char, which prefixes every line with
 * ">> " for input and "<< " for output. A failed write to the log only sets debug_log_failed, and
 * check_debug_log later stops the logger and reports it, so the stream paths never swap buffers
 * themselves. The DebugLogger is a function-local static, and stop_logging restores the console
 * buffers before the file is closed.
 */
#include "shell/debug_log.h"

#include <chrono>
#include <iostream>
#include <utility>

#include "base/output.h"
#include "shell/text.h"

// Starts at a line end so that the first character logged gets its prefix; start_logging resets
// it.
int last_logged_char = '\n';
// Atomic because any writing thread may set it while check_debug_log reads and clears it.
std::atomic<bool> debug_log_failed{false};

namespace {
constexpr const char* DEBUG_LOG_NAME = "DebugLog.txt";

int64_t system_time_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

int log_char(std::streambuf* log_buffer, int c, const char* prefix) {
    // readers (protocol thread) and writers (any thread) share the log and
    // last_logged_char; the lock is recursive, so a writer holding it for
    // its line passes straight through
    std::lock_guard<std::recursive_mutex> guard(output_mutex());
    // The prefix is written only where a line begins; a short write of it reports end of file,
    // which marks the log as failed.
    if (last_logged_char == '\n' && log_buffer->sputn(prefix, 3) != 3)
        return std::char_traits<char>::eof();
    last_logged_char = log_buffer->sputc(char(c));
    return last_logged_char;
}

void TeeStreamBuf::copy_to_log(int_type c, const char* prefix) {
    // Once the log has failed, nothing more is written to it until check_debug_log clears the
    // flag.
    if (debug_log_failed.load())
        return;
    if (traits_type::eq_int_type(log_char(log_buffer, c, prefix), traits_type::eof()))
        debug_log_failed = true;
}

int TeeStreamBuf::sync() {
    {
        // reading flushes standard output too (the streams are tied), not
        // always under the writers' lock
        std::lock_guard<std::recursive_mutex> guard(output_mutex());
        if (!debug_log_failed.load() && log_buffer->pubsync() != 0)
            debug_log_failed = true;
    }
    // Only the console's sync result is returned; a failed log flush just sets the flag.
    return console_buffer->pubsync();
}

// Peeking consumes nothing and logs nothing; only uflow logs, so each character read is logged
// once.
TeeStreamBuf::int_type TeeStreamBuf::underflow() { return console_buffer->sgetc(); }

TeeStreamBuf::int_type TeeStreamBuf::uflow() {
    const int_type c = console_buffer->sbumpc();
    // end of input stays end of input and is not logged
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        copy_to_log(c, ">> ");
    return c;
}

TeeStreamBuf::int_type TeeStreamBuf::overflow(int_type c) {
    // Overflow with end of file is a flush request.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    const int_type result = console_buffer->sputc(traits_type::to_char_type(c));
    // A character the console refused is not logged, so the log shows only what actually went out.
    if (!traits_type::eq_int_type(result, traits_type::eof()))
        copy_to_log(c, "<< ");
    return result;
}

DebugLogger::DebugLogger()
    : input_tee(std::cin.rdbuf(), nullptr), output_tee(std::cout.rdbuf(), nullptr) {
    input_tee.log_buffer = &log_file;
    output_tee.log_buffer = &log_file;
    // the output lock must outlive the logger, whose destructor takes it
    output_mutex();
}

DebugLogger::~DebugLogger() { stop_logging(); }

void DebugLogger::start_logging() {
    if (log_file.is_open())
        return;
    // The file is appended to, so each session adds to earlier logs.
    OpenedFile opened = open_regular_file(DEBUG_LOG_NAME, O_WRONLY | O_CREAT | O_APPEND, 0666);
    std::string reason = opened.fault;
    if (opened.file.is_open()) {
        log_file.attach(std::move(opened.file));
        const std::string opening = "[" + format_log_timestamp(system_time_ns()) + "] ->\n";
        // The opening line must be written and flushed before the streams are switched; otherwise
        // the file is closed and the streams stay untouched.
        if (log_file.sputn(opening.data(), std::streamsize(opening.size())) == std::streamsize(opening.size()) &&
            log_file.pubsync() == 0) {
            debug_log_failed = false;
            last_logged_char = '\n';
            // The buffers are swapped under the output lock so that no writer is midway through a
            // line.
            std::lock_guard<std::recursive_mutex> guard(output_mutex());
            std::cin.rdbuf(&input_tee);
            std::cout.rdbuf(&output_tee);
            return;
        }
        log_file.close_file();
        reason = "writing to it failed";
    }
    // the dialogue goes on without the log
    print_info_string("Unable to write DebugLog.txt, debug log stays off: " + reason + ".");
}

void DebugLogger::stop_logging() {
    if (!log_file.is_open())
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(output_mutex());
        // The console buffers come back before the file closes, so no writer can reach a closed
        // log.
        std::cout.rdbuf(output_tee.console_buffer);
        std::cin.rdbuf(input_tee.console_buffer);
    }
    const std::string closing = "[" + format_log_timestamp(system_time_ns()) + "] <-\n";
    log_file.sputn(closing.data(), std::streamsize(closing.size()));
    log_file.close_file();
}

DebugLogger& get_debug_logger() {
    static DebugLogger logger;
    return logger;
}

void check_debug_log() {
    if (!debug_log_failed.load())
        return;
    DebugLogger& logger = get_debug_logger();
    // A failure flag left over when no logging is running is simply cleared, with no message.
    if (!logger.is_logging()) {
        debug_log_failed = false;
        return;
    }
    logger.stop_logging();
    debug_log_failed = false;
    print_info_string("Writing DebugLog.txt failed, debug log stopped");
}
