// Ranking and filtering of the root moves, and the root step of a search.
#include <deque>

#include "tablebase_fixture.h"
#include "tablebases/probe.h"

namespace {

RootMoves root_moves_of(const Position& pos) {
    RootMoves moves;
    LegalMoveList legal(pos);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e)
        moves.emplace_back(e->move);
    return moves;
}

// The result for the mover after the move, by the WDL lookup.
int result_after(Position& pos, Move m) {
    CheckContext ci;
    pos.build_check_context(ci);
    PositionState st;
    pos.make_move(m, st, pos.gives_check(m, ci));
    ProbeStatus status;
    const int v = -lookup_wdl(pos, &status);
    EXPECT_NE(status, PROBE_FAILED);
    pos.unmake_move();
    return v;
}

class RootFilters : public testing::Test {
protected:
    void SetUp() override {
        use_tables(test_syzygy_dir());
        limits = TablebaseLimits{1, 6, true};
    }
    TablebaseLimits limits;  // as copied when a search begins
};

// Without a repetition and with time on the fifty-move count, the DTZ
// filter keeps exactly the moves that keep the result.
TEST_F(RootFilters, DtzFilterKeepsTheMovesThatKeepTheResult) {
    const char* fens[] = {
        "8/8/8/4k3/8/8/8/4K2Q w - - 0 1",    // queen against king
        "7k/8/6K1/8/8/8/8/1Q6 w - - 0 1",    // with a mate among the moves
        "8/3k4/8/8/8/2r5/4K3/7R w - - 0 1",  // rook against rook, where some moves hang the rook
        "8/8/8/4k3/2K5/2P5/8/8 w - - 0 1",   // king and pawn
        "8/8/8/8/8/2k5/3r4/KQ6 w - - 0 1",   // queen against rook
    };
    for (const char* fen : fens) {
        Position pos = load(fen);
        ProbeStatus status;
        const int result = lookup_wdl(pos, &status);
        RootMoves moves = root_moves_of(pos);
        const size_t all = moves.size();
        ASSERT_TRUE(filter_root_moves_dtz(pos, moves)) << fen;
        EXPECT_EQ(pos.to_fen(), load(fen).to_fen());
        size_t keeping = 0;
        for (const RootMove& rm : root_moves_of(pos))
            keeping += result_after(pos, rm.pv[0]) == result;
        EXPECT_EQ(moves.size(), keeping) << fen;
        EXPECT_LT(moves.size(), all) << fen;
        for (const RootMove& rm : moves)
            EXPECT_EQ(result_after(pos, rm.pv[0]), result) << fen;
    }
}

TEST_F(RootFilters, MateScoresOne) {
    Position pos = load("7k/8/6K1/8/8/8/8/1Q6 w - - 0 1");
    RootMoves moves = root_moves_of(pos);
    ASSERT_TRUE(filter_root_moves_dtz(pos, moves));
    const Move mate = encode_move(sq("b1"), sq("b8"));
    const auto it = std::find_if(moves.begin(), moves.end(), [mate](const RootMove& rm) { return rm.pv[0] == mate; });
    ASSERT_NE(it, moves.end());
    EXPECT_EQ(it->score, 1);
}

// With a repetition in the game, only the quickest way on is kept.
TEST_F(RootFilters, ARepetitionKeepsOnlyTheQuickest) {
    const std::string fen = "8/8/8/4k3/8/8/8/K6Q w - - 0 1";
    Position fresh = load(fen);
    RootMoves without = root_moves_of(fresh);
    ASSERT_TRUE(filter_root_moves_dtz(fresh, without));

    Position pos = load(fen);
    std::deque<PositionState> states;
    for (const char* move : {"a1b1", "e5e6", "b1a1", "e6e5"}) {
        states.emplace_back();
        pos.play_uci_move(move, states.back());
    }
    ASSERT_EQ(pos.position_key(), fresh.position_key());
    RootMoves with = root_moves_of(pos);
    ASSERT_TRUE(filter_root_moves_dtz(pos, with));
    EXPECT_LT(with.size(), without.size());
    int quickest = INFINITE_VALUE;
    for (const RootMove& rm : without)
        quickest = std::min(quickest, rm.score);
    for (const RootMove& rm : with)
        EXPECT_EQ(rm.score, quickest);
}

TEST_F(RootFilters, ALossWithTimeToSpareKeepsEveryMove) {
    Position pos = load("7k/8/8/8/8/8/P7/K7 b - - 0 1");
    RootMoves moves = root_moves_of(pos);
    const size_t all = moves.size();
    ASSERT_TRUE(filter_root_moves_dtz(pos, moves));
    EXPECT_EQ(moves.size(), all);
}

// The fifty-move rule at the root: a mate in one with the count at 100 is
// a cursed win, (200 - 1 - 100) * 258 / 200 = 127; a loss in two plies with
// the count at 99 is a blessed loss, -((200 - 2 - 99) * 258 / 200) = -127.
TEST_F(RootFilters, FiftyMoveRootScores) {
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        {"k7/8/1K6/8/8/8/8/7R w - - 100 80", 127},
        {"7k/8/8/8/8/8/P7/K7 b - - 99 80", -127},
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 32636},
        {"7k/8/8/8/8/8/P7/K7 b - - 0 1", -32636},
        {"8/3k4/8/8/8/2r5/4K3/7R w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen);
        RootMoves moves = root_moves_of(pos);
        ASSERT_TRUE(filter_root_moves_dtz(pos, moves)) << c.fen;
        EXPECT_EQ(tablebase_root_score, c.score) << c.fen;
    }
}

TEST_F(RootFilters, WdlFilterKeepsTheBestResult) {
    Position pos = load("8/3k4/8/8/8/2r5/4K3/7R w - - 0 1");
    RootMoves moves = root_moves_of(pos);
    ASSERT_TRUE(filter_root_moves_wdl(pos, moves));
    EXPECT_EQ(tablebase_root_score, 0);
    for (const RootMove& rm : moves) {
        EXPECT_EQ(rm.score, 0);
        EXPECT_EQ(result_after(pos, rm.pv[0]), 0);
    }
}

// A list that holds no move keeping the result (as "searchmoves" can make
// it) stays as it was; the WDL filter then ranks what there is.
TEST_F(RootFilters, AFilterThatWouldKeepNothing) {
    Position pos = load("8/8/8/4k3/8/8/8/4K2Q w - - 0 1");
    RootMoves moves{RootMove(encode_move(sq("h1"), sq("e4")))};  // the king takes it
    EXPECT_FALSE(filter_root_moves_dtz(pos, moves));
    ASSERT_EQ(moves.size(), 1u);
    tablebase_root_step(pos, moves, limits);
    EXPECT_TRUE(root_in_tablebase);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].pv[0], encode_move(sq("h1"), sq("e4")));

    RootMoves none;
    Position mated = load("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_FALSE(filter_root_moves_dtz(mated, none));
    EXPECT_FALSE(filter_root_moves_wdl(mated, none));
    tablebase_root_step(mated, none, limits);
    EXPECT_FALSE(root_in_tablebase);
    EXPECT_TRUE(none.empty());
}

TEST_F(RootFilters, RootStep) {
    struct Case {
        const char* fen;
        bool rule50;
        bool in_tables;
        int score;
        int piece_limit;
        int probe_depth;
    };
    const Case cases[] = {
        {START_FEN, true, false, NO_VALUE, 4, 0},  // the limits shrink to the tables
        {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", true, true, 32636, 0, 0},
        {"k7/8/1K6/8/8/8/8/7R w - - 100 80", true, true, 127, 0, 0},
        {"k7/8/1K6/8/8/8/8/7R w - - 100 80", false, true, 32636, 0, 0},
        {"7k/8/8/8/8/8/P7/K7 b - - 99 80", false, true, -32636, 0, 0},
        {"8/3k4/8/8/8/2r5/4K3/7R w - - 0 1", true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos = load(c.fen);
        RootMoves moves = root_moves_of(pos);
        limits.use_rule50 = c.rule50;
        tablebase_root_score = NO_VALUE;
        tablebase_hits = 12345;
        tablebase_root_step(pos, moves, limits);
        EXPECT_EQ(root_in_tablebase, c.in_tables);
        EXPECT_EQ(tablebase_root_score, c.score);
        EXPECT_EQ(tablebase_limits.piece_limit, c.piece_limit);
        EXPECT_EQ(tablebase_limits.probe_depth, c.probe_depth);
        EXPECT_EQ(tablebase_limits.use_rule50, c.rule50);
        EXPECT_EQ(tablebase_hits.load(), c.in_tables ? moves.size() : 0u);
    }
    // within the tables' reach the limits stay as set
    limits.piece_limit = 3;
    limits.probe_depth = 7;
    Position pos = load(START_FEN);
    RootMoves moves = root_moves_of(pos);
    tablebase_root_step(pos, moves, limits);
    EXPECT_EQ(tablebase_limits.piece_limit, 3);
    EXPECT_EQ(tablebase_limits.probe_depth, 7);
    EXPECT_EQ(moves.size(), 20u);
}

// Without DTZ files the WDL filter ranks the root; probing inside the
// search goes on only while winning, judged by this search's own result.
TEST_F(RootFilters, RootStepWithoutDtzFiles) {
    const std::string dir = make_temp_dir();
    for (const char* name : {"KQvK", "KRvK", "KRvKR", "KPvK"})
        write_file(dir + "/" + name + ".rtbw", read_file(test_syzygy_dir() + "/" + name + ".rtbw"));
    use_tables(dir);
    struct Case {
        const char* fen;
        bool in_tables;
        int score;
        int piece_limit;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", true, 32636, 4},
        {"7k/8/8/8/8/8/P7/K7 b - - 0 1", true, -32636, 0},
        // castling rights: no probe, and the last search's loss is no reason
        // to stop probing
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", false, -32636, 4},
        {"8/3k4/8/8/8/2r5/4K3/7R w - - 0 1", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos = load(c.fen);
        RootMoves moves = root_moves_of(pos);
        const size_t all = moves.size();
        tablebase_root_step(pos, moves, limits);
        EXPECT_EQ(root_in_tablebase, c.in_tables);
        EXPECT_EQ(tablebase_root_score, c.score);
        EXPECT_EQ(tablebase_limits.piece_limit, c.piece_limit);
        if (!c.in_tables) {
            EXPECT_EQ(moves.size(), all);
        }
    }
    remove_dir(dir);
}

}  // namespace
