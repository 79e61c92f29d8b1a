/*
 * Tests for the file helpers of base/files.h. open_regular_file and open_file_or_pipe are run over
 * tables of file kinds (plain, folder, pipe, links that resolve, dangle or loop, missing paths, an
 * empty name) against the expected fault text. Further tests check that FileWriteBuf keeps pieces
 * in order and holds its first error, that FileDescriptor closes exactly once however it is given
 * up, that read_all_at and write_all return the system's error number, and that to_forward_slashes
 * rewrites in place. Each test builds its files inside its own TempDir.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <utility>

#include "base/files.h"
#include "support/temp_dir.h"

namespace {

struct OpenCase {
    const char* name;  // in the folder the fixture makes
    // Passed as the open flags; with O_CREAT the same missing path reports a different fault.
    int flags;
    const char* fault;  // nullptr: opens
};

}  // namespace

// A pipe never blocks the open, a link is followed to what it names, and the
// kind is judged on the opened file.
TEST(UserFiles, OnlyRegularFilesOpen) {
    TempDir dir;
    { std::ofstream(dir / "plain") << "x"; }
    // One byte and mode 0640, so that every successful open can check size 1 and mode 0640, the
    // link to it included.
    ASSERT_EQ(chmod((dir / "plain").c_str(), 0640), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("plain", (dir / "to_plain").c_str()), 0);
    ASSERT_EQ(symlink("pipe", (dir / "to_pipe").c_str()), 0);
    ASSERT_EQ(symlink("gone", (dir / "dangling").c_str()), 0);
    // loop_a and loop_b name each other, so resolving either never ends in a file.
    ASSERT_EQ(symlink("loop_b", (dir / "loop_a").c_str()), 0);
    ASSERT_EQ(symlink("loop_a", (dir / "loop_b").c_str()), 0);
    const OpenCase cases[] = {
        {"plain", O_RDONLY, nullptr},
        {"plain", O_WRONLY | O_APPEND, nullptr},
        {"to_plain", O_RDONLY, nullptr},
        {"missing", O_RDONLY, "there is no such file"},
        {"no_folder/file", O_RDONLY, "there is no such file"},
        {"no_folder/file", O_WRONLY | O_CREAT | O_APPEND, "there is no such folder"},
        {"dangling", O_RDONLY, "there is no such file"},
        {"folder", O_RDONLY, "it is a directory"},
        {"folder", O_WRONLY | O_CREAT | O_APPEND, "it is a directory"},
        {"pipe", O_RDONLY, "it is not a regular file"},
        {"pipe", O_WRONLY | O_CREAT | O_APPEND, "it is not a regular file"},
        {"to_pipe", O_RDONLY, "it is not a regular file"},
        {"loop_a", O_RDONLY, "it goes through too many links"},
        {"", O_RDONLY, "no file is named"},
    };
    for (const OpenCase& c : cases) {
        // An empty name stays an empty path rather than becoming the folder itself.
        const std::string path = c.name[0] ? dir / c.name : std::string();
        const OpenedFile opened = open_regular_file(path, c.flags);
        if (c.fault) {
            EXPECT_FALSE(opened.file.is_open()) << c.name;
            EXPECT_EQ(opened.fault, c.fault) << c.name;
        } else {
            ASSERT_TRUE(opened.file.is_open()) << c.name << ": " << opened.fault;
            // O_NONBLOCK must be clear on success: the descriptor handed back is in blocking mode.
            EXPECT_EQ(fcntl(opened.file.fd(), F_GETFL) & O_NONBLOCK, 0) << c.name;
            EXPECT_EQ(opened.size, 1u) << c.name;
            EXPECT_EQ(opened.mode, 0640) << c.name;
        }
    }
}

// A pipe is opened for reading too, and one without a writer reads as empty
// instead of waiting for one; every other kind is refused as before.
TEST(UserFiles, FilesAndPipesOpenForReading) {
    TempDir dir;
    { std::ofstream(dir / "plain") << "x\n"; }
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", (dir / "to_pipe").c_str()), 0);
    ASSERT_EQ(symlink("loop_b", (dir / "loop_a").c_str()), 0);
    ASSERT_EQ(symlink("loop_a", (dir / "loop_b").c_str()), 0);
    struct ReadCase {
        std::string path;
        const char* fault;  // nullptr: opens and reads text
        const char* text;
    };
    // /dev/null is a device, not a pipe, so open_file_or_pipe still refuses it.
    const ReadCase cases[] = {
        {dir / "plain", nullptr, "x\n"},
        {dir / "pipe", nullptr, ""},
        {dir / "to_pipe", nullptr, ""},
        {dir / "missing", "there is no such file", nullptr},
        {dir / "folder", "it is a directory", nullptr},
        {"/dev/null", "it is not a regular file", nullptr},
        {dir / "loop_a", "it goes through too many links", nullptr},
        {"", "no file is named", nullptr},
    };
    for (const ReadCase& c : cases) {
        const OpenedFile opened = open_file_or_pipe(c.path);
        if (c.fault) {
            EXPECT_FALSE(opened.file.is_open()) << c.path;
            EXPECT_EQ(opened.fault, c.fault) << c.path;
        } else {
            ASSERT_TRUE(opened.file.is_open()) << c.path << ": " << opened.fault;
            EXPECT_EQ(fcntl(opened.file.fd(), F_GETFL) & O_NONBLOCK, 0) << c.path;
            std::string text;
            EXPECT_TRUE(read_to_end(opened.file.fd(), text)) << c.path;
            EXPECT_EQ(text, c.text) << c.path;
        }
    }
}

TEST(UserFiles, WriteBufferKeepsSmallAndLargePiecesInOrder) {
    TempDir dir;
    const std::string path = dir / "out";
    OpenedFile opened = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_TRUE(opened.file.is_open());
    std::string expected;
    {
        // The buffer lives in its own scope so it is gone before the file is read back.
        FileWriteBuf buffer;
        buffer.attach(std::move(opened.file));
        std::ostream out(&buffer);
        // A 10000-byte piece between a short string and a single character checks that pieces of
        // very different sizes reach the file in the order written.
        const std::string large(10000, 'L');
        out << "head ";
        out << large;
        out << 'c' << std::flush;
        expected = "head " + large + "c";
        EXPECT_TRUE(buffer.close_file());
    }
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
}

// fcntl with F_GETFD gives -1 when fd is not an open descriptor.
bool is_open_descriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Every way a descriptor leaves its owner closes it once: the end of the
// scope, a move onto an open one, an explicit close; a moved-from owner
// closes nothing.
TEST(UserFiles, DescriptorClosesOnceAndKeepsTheErrorNumber) {
    TempDir dir;
    const std::string path = dir / "file";
    { std::ofstream(path) << "x"; }
    int first = -1, second = -1;
    {
        OpenedFile opened = open_regular_file(path, O_RDONLY);
        // Moving out leaves the source closed.
        FileDescriptor held = std::move(opened.file);
        EXPECT_FALSE(opened.file.is_open());
        first = held.fd();
        FileDescriptor other(::open(path.c_str(), O_RDONLY));
        second = other.fd();
        ASSERT_TRUE(is_open_descriptor(first));
        ASSERT_TRUE(is_open_descriptor(second));
        // Move assignment closes the descriptor held before and takes over the other.
        held = std::move(other);
        EXPECT_FALSE(is_open_descriptor(first));
        EXPECT_EQ(held.fd(), second);
        // Set just before the scope ends, so that the check after it shows closing at scope end
        // leaves errno alone.
        errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(is_open_descriptor(second));

    FileDescriptor closed(::open(path.c_str(), O_RDONLY));
    const int fd = closed.fd();
    EXPECT_EQ(closed.close(), 0);
    EXPECT_FALSE(closed.is_open());
    EXPECT_FALSE(is_open_descriptor(fd));
    // A second close on a closed owner also returns 0.
    EXPECT_EQ(closed.close(), 0);
}

// A failed read or write answers with the system's reason, and a read past
// the end says that the file ended; the writer keeps its first error.
TEST(UserFiles, ReadsAndWritesNameTheirFailure) {
    TempDir dir;
    const std::string path = dir / "four";
    { std::ofstream(path) << "four"; }
    const FileDescriptor reading(::open(path.c_str(), O_RDONLY));
    const FileDescriptor writing(::open(path.c_str(), O_WRONLY));
    const FileDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(reading.is_open() && writing.is_open() && folder.is_open());
    char bytes[8];
    struct Case {
        const char* what;
        int outcome, expected;
    };
    // The calls run in order as the array is built; the write of "FOUR" comes last, so every read
    // before it sees the four bytes of "four". A read of 5 from offset 0 and a read of 1 from
    // offset 4 both run off the end.
    const Case cases[] = {
        {"whole", read_all_at(reading.fd(), bytes, 4, 0), 0},
        {"tail", read_all_at(reading.fd(), bytes, 2, 2), 0},
        {"past the end", read_all_at(reading.fd(), bytes, 5, 0), FILE_ENDED_EARLY},
        {"from the end", read_all_at(reading.fd(), bytes, 1, 4), FILE_ENDED_EARLY},
        {"write-only", read_all_at(writing.fd(), bytes, 1, 0), EBADF},
        {"folder", read_all_at(folder.fd(), bytes, 1, 0), EISDIR},
        {"write into read-only", write_all(reading.fd(), "x", 1), EBADF},
        {"write", write_all(writing.fd(), "FOUR", 4), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.what;

    // A read-only descriptor makes the flush fail: the stream goes bad, the error is EBADF, and
    // sync and close both report failure while keeping that error.
    FileWriteBuf buffer(FileDescriptor(::open(path.c_str(), O_RDONLY)));
    std::ostream out(&buffer);
    out << "small" << std::flush;
    EXPECT_FALSE(out);
    EXPECT_EQ(buffer.error(), EBADF);
    EXPECT_FALSE(buffer.sync_to_disk());
    EXPECT_FALSE(buffer.close_file());
    EXPECT_EQ(buffer.error(), EBADF);

    buffer.attach(FileDescriptor(::open(path.c_str(), O_WRONLY | O_APPEND)));
    // The stream's failed state must be cleared or no further output reaches the buffer.
    out.clear();
    out << " more" << std::flush;
    EXPECT_TRUE(buffer.sync_to_disk());
    EXPECT_EQ(buffer.error(), 0);
    EXPECT_TRUE(buffer.close_file());
    std::ifstream in(path);
    // "FOUR" from the case table, then " more" appended through the second descriptor.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "FOUR more");
}

TEST(UserFiles, BackslashesBecomeForwardSlashes) {
    std::string path = "C:\\books\\main.bin";
    // The result is returned and path itself is changed as well.
    EXPECT_EQ(to_forward_slashes(path), "C:/books/main.bin");
    EXPECT_EQ(path, "C:/books/main.bin");
}
