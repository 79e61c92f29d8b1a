// Whole-program dialogues with clocks and hash contents at the edges of
// their ranges: the draw values stay within ten pawns, the aspiration
// window never overflows, and the timed contempt compares milliseconds
// with milliseconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "script.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search_output.h"

namespace {

// The score words ("cp 12", "mate -3") of every "multipv 1" line.
struct LineScore {
    std::string kind;
    int value = 0;
    int depth = 0;
};

std::vector<LineScore> line_scores(const std::vector<std::string>& lines) {
    std::vector<LineScore> scores;
    for (const std::string& line : lines_starting(lines, "info multipv 1 depth ")) {
        const auto w = words_of(line);
        for (size_t i = 0; i + 2 < w.size(); ++i)
            if (w[i] == "score") {
                scores.push_back({w[i + 1], std::stoi(w[i + 2]), std::stoi(w[4])});
                break;
            }
    }
    return scores;
}

// Sends the lines, lets the search run until it prints a line that starts
// with reached (the search plans for hours), stops it and returns the whole
// dialogue.
Transcript search_then_stop(const std::vector<std::string>& lines, const std::string& reached) {
    EngineProcess engine;
    for (const std::string& line : lines)
        engine.send(line);
    EXPECT_TRUE(engine.await(reached)) << reached;
    engine.send("stop");
    EXPECT_TRUE(engine.await("bestmove"));
    return engine.finish();
}

void expect_clean(const Transcript& t) {
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.err, "");
}

TEST(ContemptClocks, OpponentClockAtTheMostNegativeNumberIsOutOfTime) {
    const Transcript t = run_script({{"position startpos"},
                                     {"go wtime 1000 btime -9223372036854775808", "bestmove"},
                                     {"go wtime -9223372036854775808 btime 9223372036854775807", "bestmove"}});
    const auto lines = replies(t);
    EXPECT_EQ(lines_starting(lines, "bestmove").size(), 2u);
    for (const LineScore& s : line_scores(lines))
        EXPECT_EQ(s.kind, "cp");
    expect_clean(t);
}

// A short clock makes the draw welcome, but never worth more than ten pawns.
TEST(ContemptClocks, DrawIntoRepetitionScoresAtMostTenPawns) {
    const Transcript t = run_script({{"setoption name Timed Contempt (sec) value 1"},
                                     {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1"},
                                     {"go wtime 14400000 btime 1000", "bestmove"}});
    const auto scores = line_scores(replies(t));
    ASSERT_FALSE(scores.empty());
    for (const LineScore& s : scores) {
        EXPECT_EQ(s.kind, "cp") << "depth " << s.depth;
        EXPECT_LE(std::abs(s.value), 1000) << "depth " << s.depth;
    }
    expect_clean(t);
}

// A clock lead so large that a 16-bit term would wrap: the draw stays
// unwelcome and the mate is found.
TEST(ContemptClocks, HugeClockLeadStillMates) {
    const Transcript t = search_then_stop(
        {"position fen 7k/8/8/8/8/8/8/KQ6 w - - 0 1", "go wtime 983040000 btime 0"}, "info multipv 1 depth 16 ");
    const auto scores = line_scores(replies(t));
    ASSERT_FALSE(scores.empty());
    EXPECT_EQ(scores.back().kind, "mate");
    EXPECT_GT(scores.back().value, 0);
    EXPECT_LE(scores.back().value, 7);
    expect_clean(t);
}

// Every move draws by the fifty-move rule; equal clocks in milliseconds
// are equal, also when the time plan counts nodes.
TEST(ContemptClocks, NodesTimeComparesEqualClocksAsEqual) {
    const Transcript t = run_script({{"setoption name Nodes Time value 1000"},
                                     {"position fen 7k/8/8/8/8/8/8/KR6 w - - 99 80"},
                                     {"go wtime 60000 btime 60000", "bestmove"}});
    const auto scores = line_scores(replies(t));
    ASSERT_FALSE(scores.empty());
    EXPECT_EQ(scores.back().kind, "cp");
    EXPECT_EQ(scores.back().value, 0);
    expect_clean(t);
}

// Every move draws by the fifty-move rule, so the root value is the draw
// value. A clock that "go" leaves out is no lead of the other side: the
// timed contempt stays off, and only two clocks move the draw value.
TEST(ContemptClocks, ClockLeftOutKeepsTimedContemptOff) {
    const struct {
        const char* go;
        int sign;  // of the last score
    } cases[] = {
        {"go wtime 60000", 0},
        {"go btime 60000", 0},
        {"go wtime 60000 winc 1000 binc 1000", 0},
        {"go btime 60000 movestogo 10", 0},
        {"go wtime 60000 btime 0", -1},  // a lead: the draw is worth less
        {"go wtime 0 btime 60000", 1},
    };
    EngineProcess engine;
    engine.send("setoption name Timed Contempt (sec) value 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.go);
        const size_t from = engine.lines().size();
        engine.send("position fen 7k/8/8/8/8/8/8/KR6 w - - 99 80");
        engine.send(c.go);
        ASSERT_TRUE(engine.await("bestmove"));
        const std::vector<std::string> lines(engine.lines().begin() + long(from), engine.lines().end());
        const auto scores = line_scores(lines);
        ASSERT_FALSE(scores.empty());
        EXPECT_EQ(scores.back().kind, "cp");
        EXPECT_EQ((scores.back().value > 0) - (scores.back().value < 0), c.sign) << scores.back().value;
    }
    expect_clean(engine.finish());
}

// The root value is the bounded draw value; the search deepens instead of
// widening its window without end.
TEST(ContemptClocks, AspirationDeepensAtTheDrawValueLimit) {
    const Transcript t = search_then_stop({"setoption name Timed Contempt (sec) value 1",
                                           "position fen 7k/8/8/8/8/8/8/KQ6 w - - 99 80",
                                           "go wtime 13000000 btime 1000"},
                                          "info multipv 1 depth 9 ");
    const auto scores = line_scores(replies(t));
    ASSERT_FALSE(scores.empty());
    EXPECT_GE(scores.back().depth, 8);
    // ten pawns, less what valued contempt takes back for the bad score
    EXPECT_EQ(scores.back().kind, "cp");
    EXPECT_LE(scores.back().value, -950);
    EXPECT_GE(scores.back().value, -1000);
    expect_clean(t);
}

// A hash file whose entries are random bytes, but for the start position
// and the positions two plies from it, whose values and evaluations lie
// beyond a mate: those read as no values, and the search runs through every
// depth.
TEST(ContemptClocks, HashFileValuesBeyondMateAreNoValues) {
    constexpr uint32_t clusters = (16u << 20) / 32;
    std::string image(12 + size_t(clusters) * 32, '\0');
    image[0] = 16;  // megabytes, little-endian
    image[7] = 8;   // generation
    for (int i = 0; i < 4; ++i)
        image[8 + i] = char(clusters >> (8 * i));
    std::mt19937_64 random(20261216);
    for (size_t i = 12; i < image.size(); ++i)
        image[i] = char(random());
    const auto put16 = [&](size_t at, uint16_t v) {
        image[at] = char(v & 0xFF);
        image[at + 1] = char(v >> 8);
    };
    const int16_t beyond[] = {-32768, -32767, -32766, 32766};
    int made = 0;
    const auto poison = [&](const Position& pos) {
        const Key key = pos.position_key();
        const size_t at = 12 + size_t(uint32_t(key) & (clusters - 1)) * 32 + size_t(made % 3) * 10;
        put16(at, uint16_t(key >> 48));
        put16(at + 2, 0);  // no move
        put16(at + 4, uint16_t(beyond[made % 4]));
        put16(at + 6, uint16_t(beyond[(made + 1) % 4]));
        image[at + 8] = char(100);         // deep enough for any cut-off
        image[at + 9] = char(8 | 3);       // exact
        ++made;
    };
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    Replay root(start);
    poison(root.pos);
    const LegalMoveList first(root.pos);
    for (const ScoredMove* m = first.begin(); m != first.finish(); ++m) {
        Replay one(start);
        one.play(move_to_uci(m->move, false));
        poison(one.pos);
        const LegalMoveList second(one.pos);
        for (const ScoredMove* r = second.begin(); r != second.finish(); ++r) {
            Replay two(one.pos.to_fen());
            two.play(move_to_uci(r->move, false));
            poison(two.pos);
        }
    }

    const TempDir dir;
    write_file(dir / "poisoned.dat", image);
    EngineProcess engine(dir.path());
    engine.send("setoption name Hash File value poisoned.dat");
    engine.send("setoption name Load Hash");
    engine.send("position startpos");
    engine.send("go depth 10");
    EXPECT_TRUE(engine.await("bestmove"));
    const Transcript t = engine.finish();
    const auto lines = replies(t);
    EXPECT_EQ(lines_starting(lines, "bestmove").size(), 1u);
    const auto scores = line_scores(lines);
    ASSERT_FALSE(scores.empty());
    EXPECT_EQ(scores.back().depth, 10);
    for (const LineScore& s : scores)
        EXPECT_TRUE(s.kind == "cp" && std::abs(s.value) < 1000) << s.kind << " " << s.value;
    expect_clean(t);
}

}  // namespace
