// Whole-program dialogues of the search: "go" under each limit, "stop",
// "ponderhit" and "quit", the commands that meet a running search, the
// "info" and "bestmove" lines, and a few positions with one winning move.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "script.h"
#include "support/mate_in_n_solver.h"
#include "search_output.h"
#include "support/test_support.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
// White to move and mate in two: Rd8+ Rxd8 Rxd8#.
const std::string DOUBLED_ROOKS = "1r4k1/5ppp/8/8/8/8/3R1PPP/3R2K1 w - - 0 1";

size_t count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return lines_starting(lines, prefix).size();
}

size_t index_of(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return lines.size();
}

// The depth of each "multipv 1" line, in order.
std::vector<int> iteration_depths(const std::vector<std::string>& lines) {
    std::vector<int> depths;
    for (const std::string& line : lines_starting(lines, "info multipv 1 depth "))
        depths.push_back(std::stoi(words_of(line)[4]));
    return depths;
}

void expect_clean(const Transcript& t) {
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.err, "");
}

TEST(Go, DepthSearchesEachDepthOnceThenNamesMoveAndReply) {
    const Transcript t = run_script({{"position startpos"}, {"go depth 6", "bestmove"}});
    const auto lines = replies(t);
    check_searches(lines, START, 1);
    EXPECT_EQ(iteration_depths(lines), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(words_of(lines.back()).size(), 4u) << lines.back();  // "bestmove X ponder Y"
    expect_clean(t);
}

TEST(Go, OneShotFromTheCommandLineSearchesAndExits) {
    const Transcript t = run_engine_with("", {"go", "depth", "5"});
    const auto lines = replies(t);
    check_searches(lines, START, 1);
    EXPECT_EQ(iteration_depths(lines), (std::vector<int>{1, 2, 3, 4, 5}));
    expect_clean(t);
}

// A number too large for 64 bits is read as the largest one: the words
// after it still count, here the depth that bounds the search.
TEST(Go, NumberBeyondTheRangeLeavesTheRestOfTheLineRead) {
    const Transcript t = run_script({{"position startpos"},
                                     {"go wtime 100000000000000000000 btime 1000 depth 3", "bestmove"},
                                     {"go nodes 99999999999999999999 depth 2", "bestmove"}});
    const auto lines = replies(t);
    check_searches(lines, START, 2);
    EXPECT_EQ(iteration_depths(lines), (std::vector<int>{1, 2, 3, 1, 2}));
    expect_clean(t);
}

// Each search ends by itself, well within its bound (one engine for all).
TEST(Go, LimitedSearchesEndByThemselves) {
    struct Case {
        const char* position;
        const std::string& fen;
        const char* go;
        int64_t bound_ms;
    };
    const Case cases[] = {
        {"position startpos", START, "go movetime 300", 5000},
        {"position startpos", START, "go nodes 20000", 5000},
        {"position startpos", START, "go wtime 3000 btime 3000 winc 100 binc 100 movestogo 10", 5000},
        {"position startpos moves e2e4", AFTER_E4, "go wtime 600000 btime 2000 winc 0 binc 20", 5000},
        {"position startpos", START, "go", 3000},                          // no clock: the least plan
        {"position startpos", START, "go wtime -900 btime 5000", 3000},  // a side already out of time
        {"position startpos", START, "go movestogo 1 wtime 1 winc 1", 3000},
    };
    EngineProcess engine;
    std::vector<std::string> fens;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        const size_t from = engine.lines().size();
        engine.send(c.position);
        const int64_t sent = steady_ms();
        engine.send(c.go);
        EXPECT_TRUE(engine.await("bestmove"));
        EXPECT_LT(steady_ms() - sent, c.bound_ms);
        fens.push_back(c.fen);
        if (std::string(c.go) != "go nodes 20000")
            continue;
        // the poll overshoots a little
        for (size_t i = from; i < engine.lines().size(); ++i) {
            const std::string& line = engine.lines()[i];
            const auto w = words_of(line);
            const auto at = std::find(w.begin(), w.end(), "nodes");
            if (!w.empty() && w[0] == "info" && at != w.end() && at + 1 != w.end()) {
                EXPECT_LT(std::stoull(*(at + 1)), 200000u) << line;
            }
        }
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

TEST(Go, MateLimitStopsAtTheMateAndPlaysIt) {
    const Transcript t = run_script({{"position fen " + DOUBLED_ROOKS}, {"go mate 2", "bestmove"}});
    const auto lines = replies(t);
    check_searches(lines, DOUBLED_ROOKS, 1);
    const auto pv_lines = lines_starting(lines, "info multipv 1 ");
    ASSERT_FALSE(pv_lines.empty());
    EXPECT_NE(pv_lines.back().find(" score mate 2 "), std::string::npos) << pv_lines.back();
    Replay root(DOUBLED_ROOKS);
    const std::vector<Move> mates = mating_moves(root.pos, 2);
    ASSERT_EQ(mates.size(), 1u);
    EXPECT_EQ(words_of(lines.back())[1], move_to_uci(mates[0], false));
    expect_clean(t);
}

TEST(Go, SearchmovesRestrictsTheRootAndReportsTheRest) {
    const Transcript t = run_script({{"position startpos"}, {"go depth 6 searchmoves a2a3 zz h2h4", "bestmove"}});
    const auto lines = replies(t);
    check_searches(lines, START, 1);
    for (const std::string& line : lines)
        if (line.rfind("info multipv", 0) == 0 || line.rfind("bestmove", 0) == 0) {
            const auto w = words_of(line);
            const std::string first = w[0] == "bestmove" ? w[1] : *(std::find(w.begin(), w.end(), "pv") + 1);
            EXPECT_TRUE(first == "a2a3" || first == "h2h4") << line;
        }
    EXPECT_EQ(t.err, "ERROR: Illegal Move 'zz'\n");
    EXPECT_EQ(t.status, 0);
}

// The one search of this program that runs past three seconds, for the
// lines that come only then: it is stopped at its first current-move line.
TEST(Go, InfiniteSearchesUntilStopThenNamesTheStoppedIteration) {
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    EngineProcess engine;
    engine.send("position fen " + fen);
    engine.send("go infinite");
    EXPECT_TRUE(engine.await("info depth ", 30000));
    EXPECT_EQ(count_starting(engine.lines(), "bestmove"), 0u);
    engine.send("stop");
    EXPECT_TRUE(engine.await("bestmove"));
    const Transcript t = engine.finish();
    const auto lines = replies(t);
    check_searches(lines, fen, 1);
    // a slow build may finish no iteration between one and three seconds:
    // then no line is due to show hashfull
    bool full_shown = false, full_due = false;
    for (const std::string& line : lines_starting(lines, "info multipv ")) {
        full_shown |= line.find(" hashfull ") != std::string::npos;
        const auto w = words_of(line);
        const auto time = std::find(w.begin(), w.end(), "time");
        full_due |= time != w.end() && time + 1 != w.end() && std::stoll(*(time + 1)) > 1000;
    }
    EXPECT_EQ(full_shown, full_due);
    // the stopped iteration's line; then, when that iteration changed the
    // best move, the line of the move played
    const size_t stopped = index_of(lines, "info nodes ");
    ASSERT_LT(stopped, lines.size());
    EXPECT_TRUE(fits(lines[stopped], "info nodes + time +")) << lines[stopped];
    ASSERT_TRUE(stopped + 2 == lines.size() || stopped + 3 == lines.size()) << lines.back();
    if (stopped + 3 == lines.size()) {
        const auto w = words_of(lines[stopped + 1]);
        EXPECT_EQ(*(std::find(w.begin(), w.end(), "pv") + 1), words_of(lines.back())[1]) << lines[stopped + 1];
    }
    expect_clean(t);
}

// An "info multipv" line as a stopped depth is judged: its place, depth,
// first move and score words, and whether it names a bound.
struct ShownPv {
    int line = 0, depth = 0;
    std::string move, score;
    bool bound = false;
};

ShownPv shown_pv(const std::string& line) {
    const auto w = words_of(line);
    ShownPv p;
    p.line = std::stoi(w.at(2));
    p.depth = std::stoi(w.at(4));
    const auto score = std::find(w.begin(), w.end(), "score");
    p.score = *(score + 1) + " " + *(score + 2);
    p.bound = *(score + 3) == "lowerbound" || *(score + 3) == "upperbound";
    p.move = *(std::find(w.begin(), w.end(), "pv") + 1);
    return p;
}

// A node limit stops a five-line search at many places inside a depth. The
// same search with no stop finishes each line it prints, so its lines hold
// every result a stopped one may show: each line of a stopped depth shows a
// depth, move and score that a finished line found, never a bound; a block
// names each move once, and the last block leads with the move played.
TEST(Go, StoppedMultiPvDepthShowsOnlyFinishedLines) {
    const std::string fen = "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1";
    EngineProcess engine;
    engine.send("setoption name MultiPV value 5");
    std::vector<std::string> fens;
    auto search = [&](const std::string& go) {
        engine.send("ucinewgame");
        engine.send("position fen " + fen);
        engine.send(go);
        fens.push_back(fen);
        std::vector<std::string> seen;
        EXPECT_TRUE(engine.await("bestmove", seen)) << go;
        return seen;
    };
    std::set<std::tuple<int, std::string, std::string>> finished;
    for (const std::string& line : lines_starting(search("go depth 11"), "info multipv ")) {
        const ShownPv p = shown_pv(line);
        finished.insert({p.depth, p.move, p.score});
    }
    ASSERT_GT(finished.size(), 40u);

    int stopped_inside = 0;  // searches whose last block mixes two depths
    for (uint64_t nodes = 3000; nodes <= 75000; nodes += 2000) {
        SCOPED_TRACE("go nodes " + std::to_string(nodes));
        const std::vector<std::string> seen = search("go nodes " + std::to_string(nodes));
        std::vector<ShownPv> block;
        std::set<std::string> moves;
        for (const std::string& line : seen) {
            if (line.rfind("info multipv ", 0) != 0)
                continue;
            const ShownPv p = shown_pv(line);
            if (p.line == 1) {
                block.clear();
                moves.clear();
            }
            EXPECT_EQ(p.line, int(block.size()) + 1) << line;
            block.push_back(p);
            EXPECT_TRUE(moves.insert(p.move).second) << "twice in a block: " << line;
            EXPECT_FALSE(p.bound) << line;
            EXPECT_EQ(finished.count({p.depth, p.move, p.score}), 1u) << "found by no finished line: " << line;
        }
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(block[0].move, words_of(seen.back())[1]);
        stopped_inside += block.front().depth != block.back().depth;
    }
    // the limits above stop inside a depth often enough to matter
    EXPECT_GE(stopped_inside, 5);
    engine.send("isready");
    EXPECT_TRUE(engine.await("readyok"));
    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

// "infinite" outweighs every other limit on the line: the search may end
// its iterations, but "bestmove" waits for "stop".
TEST(Go, InfiniteWithALimitStillWaitsForStop) {
    const std::string back_rank = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    struct Case {
        const std::string& fen;
        const char* go;
    };
    const Case cases[] = {
        {START, "go infinite movetime 100"},
        {START, "go infinite nodes 20000"},
        {START, "go infinite depth 3"},
        {back_rank, "go infinite mate 1"},
        {back_rank, "go mate 1 infinite"},
    };
    EngineProcess engine;
    std::vector<std::string> fens;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        engine.send("position fen " + c.fen);
        engine.send(c.go);
        engine.rest(1000);
        std::vector<std::string> seen;
        engine.send("isready");
        EXPECT_TRUE(engine.await("readyok", seen));
        EXPECT_EQ(count_starting(seen, "bestmove"), 0u);
        engine.send("stop");
        seen.clear();
        EXPECT_TRUE(engine.await("bestmove", seen));
        fens.push_back(c.fen);
    }
    engine.send("isready");
    EXPECT_TRUE(engine.await("readyok"));
    const Transcript t = engine.finish();
    const auto lines = replies(t);
    EXPECT_EQ(count_starting(lines, "bestmove"), std::size(cases));
    check_searches(lines, fens);
    expect_clean(t);
}

// The line printed with a mate score is the line that earned it: a mate in
// N is at most 2N - 1 moves, and a whole one ends in checkmate (a line can
// stop short where the search cut it).
TEST(Go, EveryMateLineEndsInCheckmate) {
    const std::string fen = "8/8/8/8/8/5k2/8/4K2R w K - 0 1";
    const Transcript t = run_script({{"position fen " + fen}, {"go nodes 1000000", "bestmove"}});
    const auto lines = replies(t);
    size_t mate_lines = 0;
    for (const std::string& line : lines_starting(lines, "info multipv 1 ")) {
        const auto w = words_of(line);
        const auto score = std::find(w.begin(), w.end(), "score");
        if (score + 2 >= w.end() || *(score + 1) != "mate")
            continue;
        ++mate_lines;
        const int n = std::stoi(*(score + 2));
        ASSERT_GT(n, 0) << line;
        const auto pv = std::find(w.begin(), w.end(), "pv");
        ASSERT_NE(pv, w.end()) << line;
        const long moves = w.end() - pv - 1;
        EXPECT_LE(moves, 2 * n - 1) << line;
        Replay game(fen);
        for (auto m = pv + 1; m != w.end(); ++m)
            ASSERT_TRUE(game.play(*m)) << line;
        const bool mated = game.legal_move_count() == 0 && game.pos.checkers();
        EXPECT_EQ(mated, moves == 2 * n - 1) << line;
    }
    EXPECT_GT(mate_lines, 5u);
    expect_clean(t);
}

// A search stopped before its first iteration has nothing to show but its
// "bestmove".
TEST(Go, StopAtOnceGivesOnlyTheBestmove) {
    EngineProcess engine;
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        engine.send("go infinite\nstop");
        EXPECT_TRUE(engine.await("bestmove"));
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), START, rounds);
    expect_clean(t);
}

// A clock at or below the reserve for "bestmove" (no clock at all among
// them) has nothing to spare: the first iteration answers.
TEST(Go, ClockAtTheReserveAnswersAfterTheFirstIteration) {
    for (const char* go : {"go wtime 1 btime 1", "go wtime 10 btime 10 winc 10 binc 10", "go btime 5000", "go"}) {
        SCOPED_TRACE(go);
        const Transcript t = run_script({{"position startpos"}, {go, "bestmove"}});
        const auto lines = replies(t);
        check_searches(lines, START, 1);
        EXPECT_EQ(iteration_depths(lines), (std::vector<int>{1}));
        expect_clean(t);
    }
}

// With "Nodes Time" the clock counts nodes, so the lines due after one and
// after three seconds, fail-high and fail-low lines among them, come at the
// same place in every run.
TEST(Go, NodesAsTimeShowsEveryLineFormInAFixedOrder) {
    const Transcript t = run_script({{"setoption name Nodes Time value 1"}, {"go depth 9", "bestmove"}});
    const auto lines = replies(t);
    check_searches(lines, START, 1);
    const auto pv_lines = lines_starting(lines, "info multipv 1 ");
    ASSERT_FALSE(pv_lines.empty());
    EXPECT_EQ(pv_lines.front().find(" hashfull "), std::string::npos) << pv_lines.front();
    EXPECT_NE(pv_lines.back().find(" hashfull "), std::string::npos) << pv_lines.back();
    size_t low = 0, high = 0;
    for (const std::string& line : pv_lines) {
        low += line.find(" upperbound ") != std::string::npos;
        high += line.find(" lowerbound ") != std::string::npos;
    }
    EXPECT_GT(low, 0u);
    EXPECT_GT(high, 0u);
    EXPECT_GT(count_starting(lines, "info depth "), 0u);
    EXPECT_EQ(iteration_depths(lines).back(), 9);
    expect_clean(t);
}

TEST(Ponder, PonderhitLetsTheClockRuleCountedFromGo) {
    EngineProcess engine;
    engine.send("go ponder wtime 1000 btime 1000");
    engine.rest(400);  // longer than the plan: only pondering keeps it going
    EXPECT_EQ(count_starting(engine.lines(), "bestmove"), 0u);
    engine.send("ponderhit");
    const int64_t sent = steady_ms();
    EXPECT_TRUE(engine.await("bestmove"));
    EXPECT_LT(steady_ms() - sent, 3000);
    const Transcript t = engine.finish();
    check_searches(replies(t), START, 1);
    expect_clean(t);
}

TEST(Ponder, FinishedDepthWaitsSilentlyForPonderhit) {
    EngineProcess engine;
    engine.send("go ponder depth 3");
    EXPECT_TRUE(engine.await("info multipv 1 depth 3 "));
    engine.rest(300);
    EXPECT_EQ(engine.lines().size(), index_of(engine.lines(), "info multipv 1 depth 3 ") + 1);
    engine.send("ponderhit");
    EXPECT_TRUE(engine.await("bestmove"));
    const Transcript t = engine.finish();
    check_searches(replies(t), START, 1);
    expect_clean(t);
}

// The clock values are far beyond any real game: the plan must not overflow.
TEST(Ponder, StopEndsAPonderingSearch) {
    const std::string huge = "9223372036854775807";
    EngineProcess engine;
    engine.send("go ponder wtime " + huge + " btime " + huge + " winc " + huge + " binc " + huge + " movestogo 255");
    engine.rest(300);
    EXPECT_EQ(count_starting(engine.lines(), "bestmove"), 0u);
    engine.send("stop");
    EXPECT_TRUE(engine.await("bestmove"));
    const Transcript t = engine.finish();
    check_searches(replies(t), START, 1);
    expect_clean(t);
}

// Each "ponderhit" must end its own search: the next "go" is sent only
// after that search's "bestmove", so a lost one shows as a wait that fails.
// Every other round it comes just as the search decides to wait, else at once.
TEST(Ponder, EveryPonderhitEndsItsSearch) {
    const int rounds = 500;
    EngineProcess engine;
    int ended = 0;
    for (int i = 0; i < rounds; ++i) {
        engine.send("go ponder depth 1");
        if (i % 2 && !engine.await("info multipv 1 depth 1 ", 10000))
            break;
        engine.send("ponderhit");
        if (!engine.await("bestmove", 10000))
            break;
        ++ended;
    }
    EXPECT_EQ(ended, rounds);
    const Transcript t = engine.finish();
    check_searches(replies(t), START, size_t(rounds));
    expect_clean(t);
}

TEST(SearchDialogue, NewGoEndsAnInfiniteSearchFirst) {
    EngineProcess engine;
    engine.send("go infinite");
    engine.rest(200);
    engine.send("go depth 3");
    EXPECT_TRUE(engine.await("bestmove"));
    EXPECT_TRUE(engine.await("bestmove"));
    const Transcript t = engine.finish();
    const auto lines = replies(t);
    check_searches(lines, START, 2);
    // the second search's lines all follow the first "bestmove"
    const size_t first = index_of(lines, "bestmove");
    const std::vector<std::string> second(lines.begin() + long(first) + 1, lines.end());
    EXPECT_EQ(iteration_depths(second), (std::vector<int>{1, 2, 3}));
    expect_clean(t);
}

TEST(SearchDialogue, IsreadyIsAnsweredDuringASearch) {
    EngineProcess engine;
    engine.send("go infinite");
    engine.rest(100);
    engine.send("isready");
    EXPECT_TRUE(engine.await("readyok", 10000));
    EXPECT_EQ(count_starting(engine.lines(), "bestmove"), 0u);
    engine.send("stop");
    EXPECT_TRUE(engine.await("bestmove"));
    const Transcript t = engine.finish();
    const auto lines = replies(t);
    EXPECT_LT(index_of(lines, "readyok"), index_of(lines, "bestmove"));
    check_searches(lines, START, 1);
    expect_clean(t);
}

TEST(SearchDialogue, QuitDuringASearchPrintsItsBestmoveAndExitsZero) {
    for (const char* go : {"go infinite", "go depth 60", "go ponder", "go ponder depth 2"}) {
        SCOPED_TRACE(go);
        const Transcript t = run_script({{go, "", 200}, {"quit"}, {"isready"}});
        const auto lines = replies(t);
        check_searches(lines, START, 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("bestmove", 0), 0u) << lines.back();
        expect_clean(t);
    }
}

// Commands that change what a search uses, sent while one runs: no crash,
// no hang, and each "go" still ends with one "bestmove" (whether the
// command ended the search or "stop" did).
TEST(SearchDialogue, OptionsAndNewGameDuringAnInfiniteSearch) {
    const char* commands[] = {"setoption name Threads value 3", "setoption name Hash value 32", "ucinewgame",
                              "setoption name Clear Hash", "setoption name MultiPV value 3"};
    std::vector<Step> steps;
    for (const char* command : commands) {
        steps.push_back({"go infinite", "", 150});
        steps.push_back({command, "", 150});
        steps.push_back({"stop", "bestmove"});
        steps.push_back({"go depth 4", "bestmove"});
    }
    const Transcript t = run_script(steps);
    check_searches(replies(t), START, 2 * std::size(commands));
    expect_clean(t);
}

TEST(SearchDialogue, TwoThreadsSearchCleanly) {
    const Transcript t = run_script({{"setoption name Threads value 2"},
                                     {"go depth 10", "bestmove"},
                                     {"go movetime 300", "bestmove"},
                                     {"go infinite", "", 200},
                                     {"stop", "bestmove"}});
    check_searches(replies(t), START, 3);
    expect_clean(t);
}

TEST(Go, OneLegalMoveUnderTheClockIsPlayedAtOnce) {
    const std::string fen = "7k/8/8/8/8/8/7P/r6K w - - 0 1";  // in check, only Kg2
    EngineProcess engine;
    engine.send("position fen " + fen);
    EXPECT_TRUE(engine.ready());  // the time taken by the start-up is not the search's
    const int64_t sent = steady_ms();
    engine.send("go wtime 100000 btime 100000");
    EXPECT_TRUE(engine.await("bestmove"));
    EXPECT_LT(steady_ms() - sent, 2000);
    const Transcript t = engine.finish();
    const auto lines = replies(t);
    check_searches(lines, fen, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(words_of(lines.back())[1], "h1g2");
    expect_clean(t);
}

// Whatever the limits, a root without moves answers at once with depth 0;
// an infinite search of it still waits for "stop".
TEST(Go, RootWithoutMovesAnswersDepthZeroAndNone) {
    const struct {
        std::string fen;
        const char* info;
    } cases[] = {
        {"k7/8/8/8/8/8/5PPP/r5K1 w - - 0 1", "info depth 0 score mate 0 time 0"},
        {"7k/8/8/8/8/8/5q2/7K w - - 0 1", "info depth 0 score cp 0 time 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        EngineProcess engine;
        engine.send("position fen " + c.fen);
        engine.send("go depth 5");
        EXPECT_TRUE(engine.await("bestmove"));
        engine.send("go wtime 1000 btime 1000");
        EXPECT_TRUE(engine.await("bestmove"));
        engine.send("go infinite");
        engine.rest(200);
        EXPECT_EQ(count_starting(engine.lines(), "bestmove"), 2u);
        engine.send("stop");
        EXPECT_TRUE(engine.await("bestmove"));
        const Transcript t = engine.finish();
        const std::vector<std::string> one = {c.info, "bestmove (none)"};
        std::vector<std::string> expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), one.begin(), one.end());
        EXPECT_EQ(replies(t), expected);
        expect_clean(t);
    }
}

// "go depth 8" finds the one winning move; a mate is judged by the solver.
TEST(Go, FindsTheWinningMove) {
    const struct {
        const char* what;
        std::string fen;
        int mate_in;  // 0: the move below wins material
        const char* move;
    } cases[] = {
        {"hanging queen", "rnb1kbnr/pppp1ppp/8/4q3/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1", 0, "f3e5"},
        {"knight fork", "2q3k1/5ppp/8/3N4/8/8/5PPP/6K1 w - - 0 1", 0, "d5e7"},
        {"back-rank mate", "3r2k1/5ppp/8/8/8/8/5PPP/3RR1K1 w - - 0 1", 1, ""},
        {"back-rank mate in two", DOUBLED_ROOKS, 2, ""},
    };
    EngineProcess engine;
    std::vector<std::string> fens;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t from = engine.lines().size();
        engine.send("position fen " + c.fen);
        engine.send("go depth 8");
        ASSERT_TRUE(engine.await("bestmove"));
        fens.push_back(c.fen);
        const std::vector<std::string> lines(engine.lines().begin() + long(from), engine.lines().end());
        const std::string best = words_of(lines.back())[1];
        if (c.mate_in == 0) {
            EXPECT_EQ(best, c.move);
            continue;
        }
        Replay root(c.fen);
        ASSERT_EQ(mate_distance(root.pos, 3), c.mate_in);
        std::vector<std::string> mates;
        for (Move m : mating_moves(root.pos, c.mate_in))
            mates.push_back(move_to_uci(m, false));
        EXPECT_NE(std::find(mates.begin(), mates.end(), best), mates.end()) << best;
        const auto pv_lines = lines_starting(lines, "info multipv 1 ");
        ASSERT_FALSE(pv_lines.empty());
        EXPECT_NE(pv_lines.back().find(" score mate " + std::to_string(c.mate_in) + " "), std::string::npos)
            << pv_lines.back();
    }
    const Transcript t = engine.finish();
    check_searches(replies(t), fens);
    expect_clean(t);
}

}  // namespace
