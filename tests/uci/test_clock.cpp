// Whole-program dialogues of the clock: a clock for the side to move counts
// beside every other limit of "go", whichever ends the search first, and
// under "Nodes Time" a clock of nodes is never overdrawn by the plan.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_process.h"
#include "search_output.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// A quiet middle game: no limit below ends here by itself for minutes.
const std::string MIDDLE_GAME = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
// White to move and mate in two: Rd8+ Rxd8 Rxd8#.
const std::string DOUBLED_ROOKS = "1r4k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1";

// Far beyond what the clocks below let a search run, far below what the
// limits beside them would take alone.
constexpr int GUARD_MS = 20000;

// The largest node count in the lines from `from` on.
uint64_t nodes_searched(const std::vector<std::string>& lines, size_t from) {
    uint64_t most = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        const auto w = words_of(lines[i]);
        const auto at = std::find(w.begin(), w.end(), "nodes");
        if (!w.empty() && w[0] == "info" && at != w.end() && at + 1 != w.end())
            most = std::max<uint64_t>(most, std::stoull(*(at + 1)));
    }
    return most;
}

// The depth of each "multipv 1" line from `from` on.
std::vector<int> depths_from(const std::vector<std::string>& lines, size_t from) {
    std::vector<int> depths;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("info multipv 1 depth ", 0) == 0)
            depths.push_back(std::stoi(words_of(lines[i])[4]));
    return depths;
}

// Sends "go"; true when "bestmove" comes before the guard. Else the search
// is stopped, so that the engine is left as the next case needs it.
bool answers_in_time(EngineProcess& engine, const std::string& go, int guard_ms = GUARD_MS) {
    engine.send(go);
    if (engine.await("bestmove", guard_ms))
        return true;
    engine.send("stop");
    engine.await("bestmove");
    return false;
}

void expect_clean(const Transcript& t) {
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.err, "");
}

// Each of these limits alone runs for minutes; beside a clock of 300 ms the
// clock ends the search. "movetime" is counted from "go" like the clock.
TEST(Clock, EveryLimitBesideALowClockEndsAtTheClock) {
    const char* limits[] = {"depth 60", "movetime 600000", "nodes 1000000000", "mate 20", "depth 60 movestogo 1"};
    EngineProcess engine;
    std::vector<std::string> fens;
    for (const char* limit : limits) {
        const std::string go = std::string("go wtime 300 btime 300 ") + limit;
        SCOPED_TRACE(go);
        engine.send("position fen " + MIDDLE_GAME);
        EXPECT_TRUE(answers_in_time(engine, go));
        fens.push_back(MIDDLE_GAME);
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

// Beside an hour on the clock each limit ends the search as it would alone.
TEST(Clock, EveryLimitBesideAnAmpleClockEndsAtTheLimit) {
    const std::string hour = "go wtime 3600000 btime 3600000 ";
    EngineProcess engine;
    std::vector<std::string> fens;

    // depth: every depth once, up to the limit
    size_t from = engine.lines().size();
    engine.send("position startpos");
    EXPECT_TRUE(answers_in_time(engine, hour + "depth 5"));
    EXPECT_EQ(depths_from(engine.lines(), from), (std::vector<int>{1, 2, 3, 4, 5}));
    fens.push_back(START);

    // nodes: the poll overshoots a little, the plan would search millions
    from = engine.lines().size();
    EXPECT_TRUE(answers_in_time(engine, hour + "nodes 20000"));
    EXPECT_LT(nodes_searched(engine.lines(), from), 200000u);
    fens.push_back(START);

    // movetime: the plan for an hour is more than a minute
    EXPECT_TRUE(answers_in_time(engine, hour + "movetime 300"));
    fens.push_back(START);

    // mate: the mate found ends the search
    from = engine.lines().size();
    engine.send("position fen " + DOUBLED_ROOKS);
    EXPECT_TRUE(answers_in_time(engine, hour + "mate 2"));
    const std::vector<std::string> seen(engine.lines().begin() + long(from), engine.lines().end());
    const auto pv_lines = lines_starting(seen, "info multipv 1 ");
    ASSERT_FALSE(pv_lines.empty());
    EXPECT_NE(pv_lines.back().find(" score mate 2 "), std::string::npos) << pv_lines.back();
    EXPECT_EQ(words_of(seen.back())[1], "d2d8");
    fens.push_back(DOUBLED_ROOKS);

    // the opponent's clock alone is no clock for the side to move
    from = engine.lines().size();
    engine.send("position startpos");
    EXPECT_TRUE(answers_in_time(engine, "go btime 300 depth 5"));
    EXPECT_EQ(depths_from(engine.lines(), from), (std::vector<int>{1, 2, 3, 4, 5}));
    fens.push_back(START);

    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

// "infinite" waits for "stop" and a pondering search for "ponderhit"
// whatever the clock; after "ponderhit" the clock ends the search.
TEST(Clock, InfiniteAndPonderStillWaitBesideAClock) {
    EngineProcess engine;
    engine.send("position fen " + MIDDLE_GAME);
    for (const char* go : {"go wtime 300 btime 300 infinite", "go ponder wtime 300 btime 300 depth 60"}) {
        SCOPED_TRACE(go);
        engine.send(go);
        engine.rest(1000);
        std::vector<std::string> seen;
        engine.send("isready");
        EXPECT_TRUE(engine.await("readyok", seen));
        EXPECT_EQ(lines_starting(seen, "bestmove").size(), 0u);
        engine.send(std::string(go).find("ponder") != std::string::npos ? "ponderhit" : "stop");
        EXPECT_TRUE(engine.await("bestmove", GUARD_MS));
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), MIDDLE_GAME, 2);
    expect_clean(t);
}

// Under "Nodes Time" the clock is in nodes and one search runs on one
// thread, so each count below is exact in every run: the plan's reserve for
// "bestmove", the poll's margin and the overheads count in nodes too, and
// the search stays within the clock whatever other limit stands beside it.
TEST(Clock, NodesTimeNeverOverdrawsAClockOfNodes) {
    // with one move to go most of the clock is for this move, less what a
    // low clock keeps back (more than 30 ms and an eighth of 100 ms)
    struct Case {
        const std::string& fen;
        const char* go;
        uint64_t clock_nodes, at_least;
    } cases[] = {
        {START, "go wtime 1000 btime 1000 movestogo 1", 1000000, 500000},
        {START, "go wtime 100 btime 100 movestogo 1", 100000, 25000},
        {MIDDLE_GAME, "go wtime 100 btime 100 movestogo 1", 100000, 25000},
        {MIDDLE_GAME, "go wtime 100 btime 100 depth 60", 100000, 1},
        {MIDDLE_GAME, "go wtime 100 btime 100 nodes 1000000000", 100000, 1},
        {MIDDLE_GAME, "go wtime 100 btime 100 mate 20", 100000, 1},
    };
    EngineProcess engine;
    engine.send("setoption name Nodes Time value 1000");
    std::vector<std::string> fens;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        // a new game: the node budget starts from this clock
        engine.send("ucinewgame");
        engine.send("position fen " + c.fen);
        const size_t from = engine.lines().size();
        // a slow build searches these nodes slowly, but searches no more
        EXPECT_TRUE(answers_in_time(engine, c.go, WAIT_LIMIT_MS));
        const uint64_t nodes = nodes_searched(engine.lines(), from);
        EXPECT_GE(nodes, c.at_least);
        EXPECT_LE(nodes, c.clock_nodes);
        fens.push_back(c.fen);
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

// Under "Nodes Time" a "movetime" counts in nodes like the clock beside it:
// 1000 ms at 1000 nodes a millisecond is a million nodes, alone and beside
// an ample clock (whose own plan would run longer).
TEST(Clock, NodesTimeCountsMovetimeInNodes) {
    const char* goes[] = {"go movetime 1000", "go wtime 60000 btime 60000 movetime 1000"};
    EngineProcess engine;
    engine.send("setoption name Nodes Time value 1000");
    std::vector<std::string> fens;
    for (const char* go : goes) {
        SCOPED_TRACE(go);
        engine.send("ucinewgame");
        engine.send("position fen " + START);
        const size_t from = engine.lines().size();
        EXPECT_TRUE(answers_in_time(engine, go, WAIT_LIMIT_MS));
        const uint64_t nodes = nodes_searched(engine.lines(), from);
        EXPECT_GE(nodes, 500000u);
        EXPECT_LE(nodes, 2000000u);
        fens.push_back(START);
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

}  // namespace
