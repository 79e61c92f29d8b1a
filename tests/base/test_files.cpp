#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/files.h"
#include "support/temp_dir.h"

namespace {

struct OpenCase {
    const char* name;  // in the folder the fixture makes
    int flags;
    const char* fault;  // nullptr: opens
};

}  // namespace

// A pipe never blocks the open, a link is followed to what it names, and the
// kind is judged on the opened file.
TEST(UserFiles, OnlyRegularFilesOpen) {
    TempDir dir;
    { std::ofstream(dir / "plain") << "x"; }
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("plain", (dir / "to_plain").c_str()), 0);
    ASSERT_EQ(symlink("pipe", (dir / "to_pipe").c_str()), 0);
    ASSERT_EQ(symlink("gone", (dir / "dangling").c_str()), 0);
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
        const std::string path = c.name[0] ? dir / c.name : std::string();
        const OpenedFile opened = open_regular_file(path, c.flags);
        if (c.fault) {
            EXPECT_EQ(opened.fd, -1) << c.name;
            EXPECT_EQ(opened.fault, c.fault) << c.name;
        } else {
            EXPECT_GE(opened.fd, 0) << c.name << ": " << opened.fault;
            EXPECT_EQ(fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
        }
        if (opened.fd >= 0)
            close(opened.fd);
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
            EXPECT_EQ(opened.fd, -1) << c.path;
            EXPECT_EQ(opened.fault, c.fault) << c.path;
        } else {
            ASSERT_GE(opened.fd, 0) << c.path << ": " << opened.fault;
            EXPECT_EQ(fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
            std::string text;
            EXPECT_TRUE(read_to_end(opened.fd, text)) << c.path;
            EXPECT_EQ(text, c.text) << c.path;
        }
        if (opened.fd >= 0)
            close(opened.fd);
    }
}

TEST(UserFiles, WriteBufferKeepsSmallAndLargePiecesInOrder) {
    TempDir dir;
    const std::string path = dir / "out";
    const OpenedFile opened = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(opened.fd, 0);
    std::string expected;
    {
        FileWriteBuf buffer;
        buffer.attach(opened.fd);
        std::ostream out(&buffer);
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
