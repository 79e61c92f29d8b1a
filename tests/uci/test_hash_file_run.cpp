#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The engine's replies after the start-up lines, up to the line starting
// with until (included), awaited with a generous guard.
std::vector<std::string> replies_until(EngineProcess& engine, const std::string& until) {
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.await(until, seen)) << "no '" << until << "'";
    return seen;
}

// A pipe under the hash file's name is refused at once and the engine goes on.
TEST(HashFileRun, PipeAsHashFileIsRefusedAndTheSearchGoesOn) {
    const TempDir dir;
    ASSERT_EQ(mkfifo((dir / "Hash.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", dir / "link.dat");
    EngineProcess engine(dir.path());
    ASSERT_TRUE(engine.await("info string Hash"));
    for (const char* name : {"Hash.dat", "link.dat"}) {
        engine.send(std::string("setoption name Hash File value ") + name);
        engine.send("setoption name Load Hash");
        engine.send("isready");
        EXPECT_EQ(replies_until(engine, "readyok"),
                  (std::vector<std::string>{"info string Hash not loaded from file '" + std::string(name) +
                                                "': it is not a regular file.",
                                            "readyok"}))
            << name;
        engine.send("position startpos");
        engine.send("go depth 3");
        EXPECT_EQ(replies_until(engine, "bestmove").back().rfind("bestmove ", 0), 0u) << name;
    }
    EXPECT_EQ(engine.quit(), 0);
}

// "<empty>" is no file, as for the other paths: nothing is written under
// that name, and both buttons say so.
TEST(HashFileRun, EmptyHashFileNamesNoFile) {
    const TempDir dir;
    EngineProcess engine(dir.path());
    ASSERT_TRUE(engine.await("info string Hash"));
    engine.send("setoption name Hash File value <empty>");
    engine.send("setoption name Save Hash");
    engine.send("setoption name Load Hash");
    engine.send("isready");
    EXPECT_EQ(replies_until(engine, "readyok"),
              (std::vector<std::string>{"info string Hash not saved: no file is named.",
                                        "info string Hash not loaded: no file is named.", "readyok"}));
    EXPECT_EQ(engine.quit(), 0);
    EXPECT_FALSE(fs::exists(dir / "<empty>"));
}

}  // namespace
