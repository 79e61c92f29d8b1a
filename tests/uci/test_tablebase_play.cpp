// The tablebases as a controlling program sees them: scores and "tbhits"
// from the tables, the fifty-move rule in the root score, the limits that
// gate the probes, the root filters, play with files missing, and won
// endings played out by the engine against itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "base/settings.h"
#include "board/notation.h"
#include "engine_process.h"
#include "search_output.h"
#include "support/crafted_table.h"
#include "support/test_support.h"
#include "support/unusable_files.h"
#include "tablebases/tablebases.h"

namespace {

const std::string TABLES = std::string(VORLAX_TEST_DATA) + "/syzygy";

// The win of a full table, 32636 internal units, as the "info" line shows it.
constexpr const char* TABLE_WIN = "cp 12649";
constexpr const char* TABLE_LOSS = "cp -12649";

std::string word_after(const std::string& line, const std::string& word) {
    std::istringstream words(line);
    for (std::string w; words >> w;)
        if (w == word && words >> w)
            return w;
    return "";
}

// What one search showed.
struct Answer {
    std::string score;  // of the last line of the first principal variation: "cp 0", "mate 3"
    long tbhits = -1;   // on that line
    std::string best;   // the move of "bestmove"
    std::set<std::string> first_moves;  // of the lines of the deepest iteration
    std::vector<std::string> lines;
};

Answer answer_of(const std::vector<std::string>& lines) {
    Answer a;
    a.lines = lines;
    std::string deepest;
    for (const std::string& line : lines) {
        if (line.rfind("info multipv ", 0) != 0)
            continue;
        if (word_after(line, "depth") != deepest) {
            deepest = word_after(line, "depth");
            a.first_moves.clear();
        }
        a.first_moves.insert(word_after(line, "pv"));
        const size_t at = line.find(" score ");
        if (word_after(line, "multipv") == "1" && at != std::string::npos) {
            std::istringstream words(line.substr(at + 7));
            std::string kind, value;
            words >> kind >> value;
            a.score = kind + " " + value;
            a.tbhits = std::strtol(word_after(line, "tbhits").c_str(), nullptr, 10);
        }
    }
    if (!lines.empty())
        a.best = word_after(lines.back(), "bestmove");
    return a;
}

std::string all_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The engine's own notices among the lines of a search.
std::vector<std::string> notices(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind("info string ", 0) == 0 && line != "info string Hash cleared.")
            found.push_back(line);
    return found;
}

// The test tables in this process too, to judge the engine's moves.
void register_tables_here() {
    static const bool done = [] {
        init_engine_tables();
        syzygy_path = TABLES;
        testing::internal::CaptureStdout();
        init_tablebases();
        testing::internal::GetCapturedStdout();
        return true;
    }();
    (void)done;
}

int result_of(Position& pos) {
    register_tables_here();
    ProbeStatus status;
    const int v = lookup_wdl(pos, &status);
    EXPECT_NE(status, PROBE_FAILED) << pos.to_fen();
    return v;
}

// The result for the side to move, and for the mover after its move.
int result_of(const std::string& fen) {
    Position pos = load(fen);
    return result_of(pos);
}

int result_after(const std::string& fen, const std::string& move) {
    Position pos = load(fen);
    PositionState st;
    EXPECT_NE(uci_to_move(move, pos), NO_MOVE) << fen << " " << move;
    pos.play_uci_move(move, st);
    return -result_of(pos);
}

std::set<std::string> legal_moves(const std::string& fen) {
    Position pos = load(fen);
    std::set<std::string> moves;
    LegalMoveList legal(pos);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e)
        moves.insert(move_to_uci(e->move, false));
    return moves;
}

// Copies of the named table files in dir.
void copy_tables(const TempDir& dir, const std::vector<std::string>& files) {
    for (const std::string& name : files)
        write_file(dir / name, read_file(TABLES + "/" + name));
}

// One search with "searchmoves" and what it should show.
struct SearchmovesCase {
    const char* fen;
    const char* moves;  // none: every move
    const char* score;
    std::set<std::string> answers;  // none: any move
};

// An engine with "Syzygy Path" set; each search starts from a cleared hash
// table, so the counts it shows are its own.
class TablebaseRun : public testing::Test {
protected:
    void SetUp() override { start(TABLES); }

    void TearDown() override { stop(); }

    void start(const std::string& path) {
        engine = std::make_unique<EngineProcess>();
        ASSERT_TRUE(engine->started());
        engine->send("setoption name Syzygy Path value " + path);
        engine->send("isready");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine->await("readyok", lines));
        registered = all_text(lines);
    }

    void stop() {
        engine->send("quit");
        const Transcript t = engine->finish();
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.err, "");
    }

    std::vector<std::string> send_and_await(const std::vector<std::string>& commands, const std::string& reply) {
        for (const std::string& command : commands)
            engine->send(command);
        std::vector<std::string> lines;
        EXPECT_TRUE(engine->await(reply, lines)) << commands.back();
        return lines;
    }

    Answer search(std::vector<std::string> commands) {
        commands.insert(commands.begin(), "ucinewgame");
        return answer_of(send_and_await(commands, "bestmove"));
    }

    Answer search_fen(const std::string& fen, const std::string& go, std::vector<std::string> options = {}) {
        options.push_back("position fen " + fen);
        options.push_back(go);
        return search(options);
    }

    void expect_scores(const std::vector<SearchmovesCase>& cases) {
        for (const SearchmovesCase& c : cases) {
            const std::string go = std::string("go depth 8") + (*c.moves ? " searchmoves " : "") + c.moves;
            const Answer a = search_fen(c.fen, go);
            EXPECT_EQ(a.score, c.score) << c.fen << " " << go << "\n" << all_text(a.lines);
            EXPECT_GT(a.tbhits, 0) << c.fen << " " << go;
            if (!c.answers.empty()) {
                EXPECT_TRUE(c.answers.count(a.best)) << c.fen << " " << go << ": " << a.best;
            }
        }
    }

    std::unique_ptr<EngineProcess> engine;
    std::string registered;  // what setting the path printed
};

TEST_F(TablebaseRun, ScoresAndHitsComeFromTheTables) {
    EXPECT_NE(registered.find("info string Syzygy Tablebases found 35"), std::string::npos) << registered;
    struct Case {
        const char* fen;
        const char* score;
        const char* what;
    } cases[] = {
        {"4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1", TABLE_WIN, "queen against rook"},
        {"8/8/8/8/8/2k5/3r4/KQ6 b - - 0 1", TABLE_LOSS, "rook against queen"},
        {"4k3/8/8/8/8/8/1r6/4K2Q b - - 0 1", TABLE_WIN, "the rook skewers king and queen"},
        {"8/8/3k4/3b4/8/3K4/8/7R w - - 0 1", "cp 0", "rook against bishop, a rook up but drawn"},
        {"8/8/3k4/3b4/8/3K4/8/7R b - - 0 1", "cp 0", "bishop against rook"},
    };
    for (const Case& c : cases) {
        const Answer a = search_fen(c.fen, "go depth 6");
        EXPECT_EQ(a.score, c.score) << c.what;
        EXPECT_GT(a.tbhits, 0) << c.what;
        // the move played keeps the result
        EXPECT_TRUE(legal_moves(c.fen).count(a.best)) << c.what << ": " << a.best;
        EXPECT_EQ(result_after(c.fen, a.best), result_of(c.fen)) << c.what << ": " << a.best;
    }
}

// Both wins below end the count at once, by a capture or by a promotion, so
// their distance is one ply: with 99 plies on the clock they still win, with
// 100 the fifty-move rule spoils them, and the root score falls to
// (200 - 1 - 100) * 258 / 200 = 127 internal units, 49 centipawns.
TEST_F(TablebaseRun, FiftyMoveRuleLowersTheRootScoreOfALateWin) {
    struct Case {
        const char* board;
        int clock;
        const char* rule50;
        const char* score;
    } cases[] = {
        {"8/8/8/8/8/2k5/8/KQ5r w - -", 99, "true", "cp 12649"},
        {"8/8/8/8/8/2k5/8/KQ5r w - -", 100, "true", "cp 49"},
        {"8/8/8/8/8/2k5/8/KQ5r w - -", 100, "false", "cp 12649"},
        {"8/4P3/8/8/8/8/k7/4K3 w - -", 99, "true", "cp 12649"},
        {"8/4P3/8/8/8/8/k7/4K3 w - -", 100, "true", "cp 49"},
        {"8/4P3/8/8/8/8/k7/4K3 w - -", 100, "false", "cp 12649"},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string(c.board) + " " + std::to_string(c.clock) + " 80";
        const Answer a = search_fen(fen, "go depth 5", {std::string("setoption name Syzygy Use Rule 50 value ") + c.rule50});
        EXPECT_EQ(a.score, c.score) << fen << " rule 50 " << c.rule50;
        EXPECT_GT(a.tbhits, 0) << fen;
    }
}

// KBNvK and KBBvK store distances in moves, which can be a ply short of the
// true one: at the fifty-move limit the win (or loss) is the rule's, with
// the reduced score (200 - 2 - 98) * 258 / 200 = 129 units, 50 centipawns,
// unless the search sees the mate itself in time.
TEST_F(TablebaseRun, DistancesInMovesLeaveTheLimitToTheFiftyMoveRule) {
    struct Case {
        const char* board;
        int clock;
        const char* score;
    } cases[] = {
        {"8/8/5N2/8/8/8/5K2/5B1k w - -", 97, "mate 2"},  // three plies to mate, read as two
        {"8/8/5N2/8/8/8/5K2/5B1k w - -", 98, "cp 50"},
        {"8/8/5N2/8/8/8/5K2/5B1k w - -", 99, "cp 49"},
        {"8/8/5N2/8/8/8/5KB1/7k b - -", 98, "mate -1"},  // mated in two plies, read as one
        {"8/8/5N2/8/8/8/5KB1/7k b - -", 99, "cp -50"},
        {"8/8/5N2/8/8/8/5KB1/7k b - -", 100, "cp -49"},
        {"8/8/8/8/8/4B3/2B2K2/7k w - -", 96, "cp 50"},
        {"8/8/8/8/8/K7/3BB3/k7 b - -", 97, "cp -50"},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string(c.board) + " " + std::to_string(c.clock) + " 1";
        const Answer a = search_fen(fen, "go depth 5");
        EXPECT_EQ(a.score, c.score) << fen << "\n" << all_text(a.lines);
        EXPECT_GT(a.tbhits, 0) << fen;
    }
}

// The probes inside the search: below the piece limit always, at it only
// where the remaining depth reaches the depth limit. The root below has five
// pieces, more than any test table, and one capture into four.
TEST_F(TablebaseRun, PieceAndDepthLimitsGateTheProbes) {
    const char* five = "r6k/8/8/8/8/8/1P6/R6K w - - 0 1";
    struct Case {
        const char* fen;
        int piece_limit;
        int depth_limit;
        bool hits;
        const char* what;
    } cases[] = {
        {five, 4, 1, true, "four pieces probed at any depth"},
        {five, 4, 100, false, "four pieces never deep enough"},
        {five, 6, 100, true, "a limit above the largest table drops the depth limit"},
        {five, 0, 1, false, "limit 0: no probes"},
        {"4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1", 0, 1, false, "limit 0: the root is not ranked either"},
        {"4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1", 4, 100, true, "the root is ranked whatever the depth limit"},
    };
    for (const Case& c : cases) {
        const Answer a = search_fen(c.fen, "go depth 4",
                                    {"setoption name Syzygy Piece Limit value " + std::to_string(c.piece_limit),
                                     "setoption name Syzygy Depth Limit value " + std::to_string(c.depth_limit)});
        EXPECT_EQ(a.tbhits > 0, c.hits) << c.what << ": " << a.tbhits;
        EXPECT_TRUE(legal_moves(c.fen).count(a.best)) << c.what;
        if (!c.hits) {
            EXPECT_NE(a.score, TABLE_WIN) << c.what;
        }
    }
}

// Every line of a many-line search starts with a move that keeps the
// result; in a draw, every drawing move is searched. Each position has
// moves that spoil its result.
TEST_F(TablebaseRun, RootFiltersKeepTheMovesThatKeepTheResult) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1",  // won
        "8/3k4/8/8/8/2r5/4K3/7R w - - 0 1",  // drawn, where some moves hang the rook
        "8/8/8/4k3/2K5/2P5/8/8 w - - 0 1",   // king and pawn
    };
    for (const char* fen : fens) {
        const Answer a = search_fen(fen, "go depth 2", {"setoption name MultiPV value 50"});
        const int result = result_of(fen);
        std::set<std::string> keeping;
        for (const std::string& move : legal_moves(fen))
            if (result_after(fen, move) == result)
                keeping.insert(move);
        ASSERT_FALSE(a.first_moves.empty()) << fen;
        for (const std::string& move : a.first_moves)
            EXPECT_TRUE(keeping.count(move)) << fen << ": " << move;
        if (result == 0) {
            EXPECT_EQ(a.first_moves, keeping) << fen;
        }
        EXPECT_LT(a.first_moves.size(), legal_moves(fen).size()) << fen;
    }
}

TEST_F(TablebaseRun, SearchmovesStillAnswer) {
    const char* fen = "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1";
    ASSERT_EQ(result_after(fen, "h1b7"), -2);  // the rook takes the queen
    ASSERT_EQ(result_after(fen, "h1h8"), 2);
    struct Case {
        const char* moves;
        std::set<std::string> answers;
    } cases[] = {
        {"h1b7 h1h8", {"h1h8"}},         // the filter keeps the win among the moves given
        {"h1b7", {"h1b7"}},              // no move keeps it: the one given is played
        {"e1d1 e1f1", {"e1d1", "e1f1"}},  // both keep it
    };
    for (const Case& c : cases) {
        const Answer a = search_fen(fen, std::string("go depth 4 searchmoves ") + c.moves);
        EXPECT_TRUE(c.answers.count(a.best)) << c.moves << ": " << a.best;
    }
}

// A root of the tables searched with "searchmoves" shows the best of the
// moves given, not the root's own result, and the fifty-move rule judges
// that move's distance. White wins in 11 plies, by d1e2 in 15; on b3, c2,
// d2, d3 or d4 the king takes the queen. The black king draws by taking the
// rook; its other moves lose.
constexpr const char* QUEEN_ROOT = "8/8/8/8/8/2k5/8/K2Q4 w - - 0 1";
constexpr const char* ROOK_ROOT = "8/8/8/8/8/2k5/3R4/K7 b - - 0 1";

TEST_F(TablebaseRun, SearchmovesScoreTheMovesGiven) {
    const char* queen_late = "8/8/8/8/8/2k5/8/K2Q4 w - - 88 80";
    expect_scores({
        {QUEEN_ROOT, "", TABLE_WIN, {}},
        {QUEEN_ROOT, "d1d2", "cp 0", {"d1d2"}},
        {QUEEN_ROOT, "d1d2 d1c2", "cp 0", {"d1d2", "d1c2"}},
        {QUEEN_ROOT, "d1d2 d1e2", TABLE_WIN, {"d1e2"}},
        {queen_late, "", TABLE_WIN, {}},  // 88 + 11 plies: in time
        // 88 + 15 plies: spoilt, (200 - 15 - 88) * 258 / 200 = 125 units
        {queen_late, "d1d2 d1e2", "cp 48", {"d1e2"}},
        {ROOK_ROOT, "", "cp 0", {"c3d2"}},
        {ROOK_ROOT, "c3b3", TABLE_LOSS, {"c3b3"}},
        {ROOK_ROOT, "c3b3 c3c4", TABLE_LOSS, {"c3b3", "c3c4"}},
    });
}

TEST_F(TablebaseRun, SearchmovesScoreTheMovesGivenByWdlFilesAlone) {
    const TempDir tables;
    copy_tables(tables, {"KQvK.rtbw", "KRvK.rtbw"});
    stop();
    start(tables.path());
    expect_scores({
        {QUEEN_ROOT, "d1d2", "cp 0", {"d1d2"}},
        {QUEEN_ROOT, "d1d2 d1e2", TABLE_WIN, {"d1e2"}},
        {ROOK_ROOT, "c3b3", TABLE_LOSS, {"c3b3"}},
    });
}

// Without the distance files the root is ranked by win, draw and loss alone,
// silently, and the tables are probed inside the search while it wins: more
// hits than the root moves kept.
TEST_F(TablebaseRun, WdlFilesAloneRankTheRoot) {
    const TempDir tables;
    copy_tables(tables, {"KQvKR.rtbw", "KQvK.rtbw", "KRvK.rtbw"});
    stop();
    start(tables.path());
    EXPECT_NE(registered.find("info string Syzygy Tablebases found 3"), std::string::npos) << registered;
    const char* fen = "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1";
    const Answer a = search_fen(fen, "go depth 6", {"setoption name MultiPV value 50"});
    EXPECT_EQ(a.score, TABLE_WIN);
    for (const std::string& move : a.first_moves)
        EXPECT_EQ(result_after(fen, move), 2) << move;
    EXPECT_GT(a.tbhits, long(a.first_moves.size()));
    EXPECT_EQ(result_after(fen, a.best), 2) << a.best;
    EXPECT_EQ(all_text(a.lines).find("Could not find"), std::string::npos) << all_text(a.lines);
}

// The hit count is shared by the threads; the thread-sanitizer run of the
// engine covers this one.
TEST_F(TablebaseRun, FourThreadsScoreFromTheTables) {
    struct Case {
        const char* fen;
        const char* best;  // nullptr: any move that keeps the win
    } cases[] = {
        {"4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1", nullptr},
        {"r6k/8/8/8/8/8/1P6/R6K w - - 0 1", "a1a8"},  // five pieces: probed inside the tree
    };
    for (const Case& c : cases) {
        const Answer a = search_fen(c.fen, sanitized() ? "go depth 6" : "go depth 10",
                                    {"setoption name Threads value 4"});
        EXPECT_EQ(a.score, TABLE_WIN) << c.fen;
        EXPECT_GT(a.tbhits, 0) << c.fen;
        if (c.best) {
            EXPECT_EQ(a.best, c.best) << c.fen;
        } else {
            EXPECT_EQ(result_after(c.fen, a.best), 2) << c.fen << ": " << a.best;
        }
    }
}

// A table whose file went after registration is missed when first needed,
// also by a search already running; the engine says so and plays on.
TEST_F(TablebaseRun, TablesThatVanishLeaveTheEngineToPlayOn) {
    std::vector<std::string> files;
    for (const std::string& name : entries_of(TABLES))
        files.push_back(name);
    const TempDir tables;
    copy_tables(tables, files);
    stop();
    start(tables.path());

    // gone before its first use
    std::remove((tables / "KQvKR.rtbw").c_str());
    std::remove((tables / "KQvKR.rtbz").c_str());
    const char* queen = "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1";
    Answer a = search_fen(queen, "go depth 5");
    EXPECT_EQ(notices(a.lines), std::vector<std::string>{"info string Could not find KQvKR.rtbw"}) << all_text(a.lines);
    EXPECT_TRUE(legal_moves(queen).count(a.best)) << a.best;

    // gone while a search probes the tables
    const char* five = "r6k/8/8/8/8/8/1P6/R6K w - - 0 1";
    std::vector<std::string> lines =
        send_and_await({"ucinewgame", std::string("position fen ") + five, "go infinite"}, "info multipv");
    std::filesystem::remove_all(tables.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> end = send_and_await({"stop"}, "bestmove");
    lines.insert(lines.end(), end.begin(), end.end());
    EXPECT_TRUE(legal_moves(five).count(answer_of(lines).best)) << all_text(lines);

    // and a table first needed after that
    const char* knight = "8/8/8/8/8/2k5/8/KB3N2 w - - 0 1";
    a = search_fen(knight, "go depth 5");
    EXPECT_NE(all_text(a.lines).find("\ninfo string Could not find KBNvK.rtbw\n"), std::string::npos)
        << all_text(a.lines);
    EXPECT_TRUE(legal_moves(knight).count(a.best)) << a.best;
}

// A directory or a FIFO named like a table in an earlier directory is
// passed over: the later directory's file is the table, silently.
TEST_F(TablebaseRun, ANameThatIsNoFileHidesNoTable) {
    const std::string count = registered.substr(registered.find("info string Syzygy Tablebases found"));
    for (const char* kind : {"directory", "pipe"}) {
        SCOPED_TRACE(kind);
        const TempDir first;
        ASSERT_FALSE(make_unusable(first, "KQvK.rtbw", kind).empty());
        stop();
        start(first.path() + ";" + TABLES);
        EXPECT_EQ(registered.substr(registered.find("info string Syzygy Tablebases found")), count);
        const Answer a = search_fen("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", "go depth 10");
        EXPECT_EQ(a.score, TABLE_WIN) << all_text(a.lines);
        EXPECT_GT(a.tbhits, 0);
        EXPECT_EQ(notices(a.lines), std::vector<std::string>{}) << all_text(a.lines);
        for (const std::string& line : a.lines)
            EXPECT_TRUE(line.rfind("info ", 0) == 0 || line.rfind("bestmove ", 0) == 0) << line;
    }
}

// A table that cannot be used says so once, as a UCI line naming the file,
// and the engine plays on without it.
TEST_F(TablebaseRun, AMissingOrCorruptedTableSaysSoOnce) {
    const char* fen = "8/8/8/4k3/8/8/8/4KQ2 w - - 0 1";
    const TempDir tables;
    copy_tables(tables, {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz"});
    std::string bytes = read_file(TABLES + "/KQvK.rtbw");
    bytes[0] = 0;
    write_file(tables / "KQvK.rtbw", bytes);
    stop();
    start(tables.path());
    Answer a = search_fen(fen, "go depth 8");
    EXPECT_EQ(notices(a.lines), std::vector<std::string>{"info string Corrupted table " + tables / "KQvK.rtbw"});
    EXPECT_TRUE(legal_moves(fen).count(a.best)) << a.best;

    std::remove((tables / "KQvK.rtbw").c_str());
    stop();
    // registered while the file is there, gone when first needed
    copy_tables(tables, {"KQvK.rtbw"});
    start(tables.path());
    std::remove((tables / "KQvK.rtbw").c_str());
    a = search_fen(fen, "go depth 8");
    EXPECT_EQ(notices(a.lines), std::vector<std::string>{"info string Could not find KQvK.rtbw"});
    EXPECT_TRUE(legal_moves(fen).count(a.best)) << a.best;
}

// A file the system cannot map (here: larger than the address space the
// engine may have) is named with the system's reason.
TEST_F(TablebaseRun, AMappingThatFailsSaysWhy) {
    if (sanitized())
        GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    const TempDir tables;
    write_file(tables / "KQvK.rtbw", "");
    std::error_code error;
    std::filesystem::resize_file(tables / "KQvK.rtbw", uint64_t(4) << 30, error);
    if (error)
        GTEST_SKIP() << "no room for a sparse file of 4 GB: " << error.message();
    const Transcript t = run_engine_with("setoption name Syzygy Path value " + tables.path() +
                                             "\nposition fen 8/8/8/4k3/8/8/8/4KQ2 w - - 0 1\ngo depth 3\n",
                                         {}, "", "ulimit -v 1048576;");
    EXPECT_EQ(t.status, 0) << t.err;
    std::vector<std::string> lines = replies(t);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "info string Syzygy Tablebases found 1");
    EXPECT_EQ(notices({lines.begin() + 1, lines.end()}),
              std::vector<std::string>{"info string Could not map " + tables / "KQvK.rtbw" + ": no memory"})
        << t.out;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << t.out;
}

// A table whose header holds together but whose codes name symbols it does
// not have: the probes of that side fail, so the root is not ranked (no hits
// in the first iteration) and the engine searches on without the table.
TEST_F(TablebaseRun, ATableWithCodesBeyondItsSymbolsIsNotUsed) {
    const char* fen = "8/8/8/8/8/2k5/8/KQ6 w - - 0 1";
    struct Case {
        CraftedCode code;
        const char* what;
    } cases[] = {
        {{32, 0, 0xFF, 0xFF}, "the largest 32-bit code"},
        {{32, 0, 0x80, 0x00}, "a 32-bit code with its top bit set"},
        {{31, 1, 0xFF, 0xFF}, "a 31-bit code past a first symbol of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir tables;
        write_file(tables / "KQvK.rtbw", crafted_kqvk_wdl(c.code));
        stop();
        start(tables.path());
        EXPECT_NE(registered.find("info string Syzygy Tablebases found 1"), std::string::npos) << registered;
        const Answer a = search_fen(fen, "go depth 5");
        EXPECT_TRUE(legal_moves(fen).count(a.best)) << all_text(a.lines);
        EXPECT_NE(a.score, TABLE_WIN) << all_text(a.lines);
        const auto first = std::find_if(a.lines.begin(), a.lines.end(), [](const std::string& line) {
            return line.rfind("info multipv 1 depth 1 ", 0) == 0;
        });
        ASSERT_NE(first, a.lines.end()) << all_text(a.lines);
        EXPECT_EQ(word_after(*first, "tbhits"), "0") << all_text(a.lines);
        // and the engine is still there
        send_and_await({"isready"}, "readyok");
    }
}

// A knight and bishop win whose mate comes a ply after the fifty-move limit,
// played out by the engine against itself: the game is drawn by the rule,
// and neither side is ever told of a certain result.
TEST_F(TablebaseRun, ALateWinInMovesIsDrawnAndNeverClaimed) {
    const std::string fen = "8/8/4k3/7B/8/6K1/8/2N5 w - - 48 1";
    const std::string go = sanitized() ? "go depth 5" : "go depth 8";
    Replay game(fen);
    std::string moves;
    engine->send("ucinewgame");
    while (game.pos.state()->halfmove_clock < 100 && game.legal_move_count() > 0) {
        const Answer a =
            answer_of(send_and_await({"position fen " + fen + (moves.empty() ? "" : " moves" + moves), go}, "bestmove"));
        const bool white = game.pos.side_to_move == WHITE;
        EXPECT_EQ(a.score, white ? "cp 50" : "cp -50") << "after" << moves;
        ASSERT_TRUE(game.play(a.best)) << a.best << " after" << moves;
        moves += " " + a.best;
    }
    EXPECT_EQ(game.pos.state()->halfmove_clock, 100) << moves;
    EXPECT_NE(game.legal_move_count(), 0u) << moves;
}

// The engine plays both sides of won endings, one short search a move,
// judged by the rules on our own board: every position the winner moves in
// is in the tables and won, and the game ends in its mate.
TEST_F(TablebaseRun, WinsEndingsAgainstItself) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/1r6/4K2Q w - - 0 1",  // queen against rook
        "k7/8/8/8/8/3r4/8/3K2Q1 w - - 0 1",  // queen against rook, a longer fight
        "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",    // rook
        "8/8/8/4k3/2K5/2P5/8/8 w - - 0 1",   // a pawn to promote first
    };
    const std::string go = sanitized() ? "go depth 5" : "go depth 8";
    constexpr int MAX_PLIES = 120;
    for (const std::string fen : fens) {
        Position game = load(fen);
        std::deque<PositionState> states;
        std::vector<Key> keys = {game.state()->position_key};  // since the last capture or pawn move
        std::string moves;
        int plies = 0;
        engine->send("ucinewgame");
        for (; plies < MAX_PLIES; ++plies) {
            if (LegalMoveList(game).size() == 0)
                break;
            ASSERT_LT(game.state()->halfmove_clock, 100) << "fifty-move draw:" << moves;
            ASSERT_LT(std::count(keys.begin(), keys.end(), keys.back()), 3) << "repetition:" << moves;
            if (game.side_to_move == WHITE) {
                ASSERT_EQ(result_of(game), 2) << "the win is lost:" << moves;
            }
            const std::string best =
                answer_of(send_and_await({"position fen " + fen + (moves.empty() ? "" : " moves" + moves), go},
                                         "bestmove"))
                    .best;
            const Move m = uci_to_move(best, game);
            ASSERT_NE(m, NO_MOVE) << best << " after" << moves;
            game.make_move(m, states.emplace_back());
            if (game.state()->halfmove_clock == 0)
                keys.clear();
            keys.push_back(game.state()->position_key);
            moves += " " + best;
        }
        EXPECT_EQ(LegalMoveList(game).size(), 0u) << fen << ": no end in " << MAX_PLIES << " plies:" << moves;
        EXPECT_NE(game.checkers(), 0u) << fen << ": stalemate:" << moves;
        EXPECT_EQ(game.side_to_move, BLACK) << fen << moves;
    }
}

}  // namespace
