// Names under which no usable file can be opened, made in a test's own
// directory: the kinds a user may point a file option at by mistake.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

// A pipe's reading end held open without waiting, so that a writer's open
// does not fail at once but would block on a full pipe or hand its bytes to
// us; closed at the end.
class PipeReader {
public:
    explicit PipeReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~PipeReader() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Whatever was written into the pipe so far.
    std::string drain() const {
        std::string text;
        char buffer[256];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        return text;
    }

private:
    int fd_;
};

// Makes under name in dir what kind says, for the test to point an option
// at: "directory", "pipe" (also for "pipe with a reader", whose reader the
// caller holds), "link to a pipe", "loop of links", "dangling link", "empty
// file", "short file" (15 bytes, less than one book entry); "missing folder"
// makes nothing. The answer is the name to use, empty when it could not be made.
inline std::string make_unusable(const TempDir& dir, const std::string& name, const std::string& kind) {
    const std::string path = dir / name;
    bool made = false;
    if (kind == "missing folder")
        return "no/such/folder/" + name;
    if (kind == "directory")
        made = ::mkdir(path.c_str(), 0700) == 0;
    else if (kind == "pipe" || kind == "pipe with a reader")
        made = ::mkfifo(path.c_str(), 0600) == 0;
    else if (kind == "link to a pipe")
        made = ::mkfifo((path + ".pipe").c_str(), 0600) == 0 && ::symlink((name + ".pipe").c_str(), path.c_str()) == 0;
    else if (kind == "loop of links")
        made = ::symlink((name + ".loop").c_str(), path.c_str()) == 0 &&
               ::symlink(name.c_str(), (path + ".loop").c_str()) == 0;
    else if (kind == "dangling link")
        made = ::symlink((name + ".gone").c_str(), path.c_str()) == 0;
    else if (kind == "empty file" || kind == "short file") {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const size_t size = kind == "empty file" ? 0 : 15;
        made = fd >= 0 && ::write(fd, "vorlax-fifteen!", size) == ssize_t(size);
        if (fd >= 0)
            ::close(fd);
    }
    return made ? name : std::string();
}

// make_unusable's name, with the reading end held open for "pipe with a
// reader" as long as the object lives.
struct UnusableFile {
    UnusableFile(const TempDir& dir, const std::string& wanted, const std::string& kind)
        : name(make_unusable(dir, wanted, kind)) {
        if (kind == "pipe with a reader" && !name.empty())
            reader.emplace(dir / name);
    }

    const std::string name;  // empty when it could not be made
    std::optional<PipeReader> reader;
};

// A kind for make_unusable and the reason the engine gives for it.
struct UnusableCase {
    const char* kind;
    const char* reason;
};

// The kinds that every open of a user's file refuses, whatever the file is for.
inline std::vector<UnusableCase> refused_kinds() {
    return {
        {"directory", "it is a directory"},
        {"pipe", "it is not a regular file"},
        {"pipe with a reader", "it is not a regular file"},
        {"link to a pipe", "it is not a regular file"},
        {"loop of links", "it goes through too many links"},
    };
}
