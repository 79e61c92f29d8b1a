// Ranking and filtering of the root moves, and the root step of a search.
#include <cstdlib>
#include <deque>
#include <random>

#include "board/notation.h"
#include "support/mate_in_n_solver.h"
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

// Whether the side to move mates, or is mated, within the plies, searched
// full width: the truth against which the tables' distances are judged. A
// mate in n moves takes 2n - 1 plies; mated after n - 1 moves of the
// winner, 2n - 2.
bool mates_within(Position& pos, int plies) { return plies >= 1 && forces_mate(pos, (plies + 1) / 2); }
bool is_mated_within(Position& pos, int plies) { return is_lost_against_mate(pos, plies / 2 + 1); }

// The position's FEN with its fifty-move count set.
std::string with_count(const Position& pos, int count) {
    std::string fen = pos.to_fen();
    fen.erase(fen.rfind(' ', fen.rfind(' ') - 1));
    return fen + " " + std::to_string(count) + " 1";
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
    const auto it = std::find_if(moves.begin(), moves.end(), [&](const RootMove& rm) { return rm.pv[0] == mate; });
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

// KBNvK and KBBvK store distances in moves: the distances read are a ply
// short, or a ply long where a mate comes next. At the limit a result is the
// fifty-move rule's unless the next ply settles it; the scores of the
// reduced class are (200 - |dtz| - count) * 258 / 200.
TEST_F(RootFilters, DistancesInMovesAtTheFiftyMoveLimit) {
    struct Case {
        const char* board;  // with the side to move, no castling, no en passant
        int dtz;            // as read
        int count;
        int score;
    };
    const Case cases[] = {
        // mate in two moves, three plies, read as two
        {"8/8/5N2/8/8/8/5K2/5B1k w - -", 2, 97, 32636},
        {"8/8/5N2/8/8/8/5K2/5B1k w - -", 2, 98, 129},
        {"8/8/5N2/8/8/8/5K2/5B1k w - -", 2, 99, 127},
        // mated in two plies, read as one
        {"8/8/5N2/8/8/8/5KB1/7k b - -", -1, 98, -32636},
        {"8/8/5N2/8/8/8/5KB1/7k b - -", -1, 99, -129},
        {"8/8/5N2/8/8/8/5KB1/7k b - -", -1, 100, -127},
        {"8/8/8/8/8/4B3/2B2K2/7k w - -", 4, 95, 32636},
        {"8/8/8/8/8/4B3/2B2K2/7k w - -", 4, 96, 129},
        {"8/8/8/8/8/4B3/2B2K2/7k w - -", 4, 97, 127},
        {"8/8/8/8/8/K7/3BB3/k7 b - -", -3, 96, -32636},
        {"8/8/8/8/8/K7/3BB3/k7 b - -", -3, 97, -129},
        {"8/8/8/8/8/K7/3BB3/k7 b - -", -3, 98, -127},
        // a mate in one, read as two: the mate settles it
        {"8/8/5N2/8/8/8/5KBk/8 w - -", 2, 99, 32636},
        {"8/8/5N2/8/8/8/5KBk/8 w - -", 2, 100, 126},
        {"k7/8/1K6/7B/8/6B1/8/8 w - -", 2, 99, 32636},
        // the one move pushes the pawn into a mate
        {"7k/5Q2/5K2/1p6/8/8/8/8 b - -", -1, 99, -32636},
        {"7k/5Q2/5K2/1p6/8/8/8/8 b - -", -1, 100, -127},
        // right after a capture or pawn move the WDL result decides
        {"8/8/4k3/7B/8/6K1/8/2N5 w - -", 52, 0, 32636},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string(c.board) + " " + std::to_string(c.count) + " 80";
        SCOPED_TRACE(fen);
        Position pos = load(fen);
        ProbeStatus status;
        EXPECT_EQ(lookup_dtz(pos, &status), c.dtz);
        RootMoves moves = root_moves_of(pos);
        ASSERT_TRUE(filter_root_moves_dtz(pos, moves));
        EXPECT_EQ(tablebase_root_score, c.score);
    }
}

// In KBNvK and KBBvK the only zeroing move of a win is the mate, so the
// true distance is the distance to mate. Near mate, with either side to
// move and the count around the limit, a certain result is claimed only
// where the mate comes in time, and always where the distance read leaves a
// ply to spare; otherwise the score is the reduced one.
TEST_F(RootFilters, NoCertainResultBeyondTheTrueDistance) {
    const int per_side = sanitized() ? 3 : 10;
    std::mt19937 rng(11);
    for (const char* name : {"KBNvK", "KBBvK"})
        for (Color to_move : {WHITE, BLACK}) {
            int found = 0;
            for (int tries = 0; found < per_side && tries < 1000000; ++tries) {
                Position pos = random_position(name, rng, to_move);
                ProbeStatus status;
                const int dtz = lookup_dtz(pos, &status);
                if (status == PROBE_FAILED || dtz == 0 || std::abs(dtz) > 4 || LegalMoveList(pos).size() == 0)
                    continue;
                ++found;
                const int d = std::abs(dtz);
                for (int count = 99 - d; count <= 101 - d; ++count) {
                    const std::string fen = with_count(pos, count);
                    SCOPED_TRACE(fen);
                    Position at = load(fen);
                    RootMoves moves = root_moves_of(at);
                    ASSERT_TRUE(filter_root_moves_dtz(at, moves));
                    const bool certain = std::abs(tablebase_root_score) == 32636;
                    EXPECT_EQ(tablebase_root_score > 0, dtz > 0);
                    if (certain) {
                        EXPECT_TRUE(dtz > 0 ? mates_within(at, 100 - count) : is_mated_within(at, 100 - count));
                    } else {
                        EXPECT_EQ(std::abs(tablebase_root_score), (200 - d - count) * 258 / 200);
                    }
                    if (d + count <= 99) {
                        EXPECT_TRUE(certain);
                    }
                }
            }
            EXPECT_EQ(found, per_side) << name;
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

// A list without every legal move, as "searchmoves" leaves it, is the
// root's whole choice: the best move in it gives the result, with the
// fifty-move rule judged on that move's distance. The queen wins by d1e2 in
// 15 plies and hangs on d2 or c2; the black king draws by taking the rook,
// loses in 22 plies by c3c4 and in 26 by c3b3.
TEST_F(RootFilters, AShortenedListTakesTheResultOfItsBestMove) {
    struct Case {
        const char* fen;
        std::vector<const char*> moves;
        int score;
        std::vector<const char*> kept;
    };
    const Case cases[] = {
        {"8/8/8/8/8/2k5/8/K2Q4 w - - 88 80", {"d1d2", "d1e2"}, (200 - 15 - 88) * 258 / 200, {"d1e2"}},
        {"8/8/8/8/8/2k5/8/K2Q4 w - - 88 80", {"d1d2", "d1c2"}, 0, {"d1d2", "d1c2"}},
        {"8/8/8/8/8/2k5/3R4/K7 b - - 80 80", {"c3c4"}, -((200 - 22 - 80) * 258 / 200), {"c3c4"}},
        // the longest loss, which only it keeps
        {"8/8/8/8/8/2k5/3R4/K7 b - - 80 80", {"c3b3", "c3c4"}, -((200 - 26 - 80) * 258 / 200), {"c3b3"}},
        {"8/8/8/8/8/2k5/3R4/K7 b - - 0 1", {"c3b3", "c3c4"}, -32636, {"c3b3", "c3c4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos = load(c.fen);
        RootMoves moves;
        for (const char* m : c.moves)
            moves.emplace_back(uci_to_move(m, pos));
        ASSERT_TRUE(filter_root_moves_dtz(pos, moves));
        EXPECT_EQ(tablebase_root_score, c.score);
        std::vector<std::string> kept;
        for (const RootMove& rm : moves)
            kept.push_back(move_to_uci(rm.pv[0], false));
        EXPECT_EQ(kept, std::vector<std::string>(c.kept.begin(), c.kept.end()));
    }

    // each move alone, by either filter
    for (const char* fen : {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", "8/8/8/8/8/2k5/3R4/K7 b - - 0 1",
                            "8/3k4/8/8/8/2r5/4K3/7R w - - 0 1"}) {
        Position pos = load(fen);
        for (const RootMove& rm : root_moves_of(pos)) {
            SCOPED_TRACE(std::string(fen) + " " + move_to_uci(rm.pv[0], false));
            const int result = result_after(pos, rm.pv[0]);
            RootMoves one{rm};
            ASSERT_TRUE(filter_root_moves_dtz(pos, one));
            EXPECT_EQ(one.size(), 1u);
            EXPECT_EQ(tablebase_root_score > 0, result > 0);
            EXPECT_EQ(tablebase_root_score < 0, result < 0);
            one = {rm};
            ASSERT_TRUE(filter_root_moves_wdl(pos, one));
            EXPECT_EQ(tablebase_root_score, tb_wdl_values[result + 2]);
        }
    }

    // a move that hangs the queen searched alone
    Position pos = load("8/8/8/4k3/8/8/8/4K2Q w - - 0 1");
    RootMoves moves{RootMove(encode_move(sq("h1"), sq("e4")))};
    tablebase_root_step(pos, moves, limits);
    EXPECT_TRUE(root_in_tablebase);
    EXPECT_EQ(tablebase_root_score, 0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].pv[0], encode_move(sq("h1"), sq("e4")));
}

// An empty list keeps nothing, and the root is not ranked.
TEST_F(RootFilters, AFilterThatWouldKeepNothing) {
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
    const TempDir dir;
    for (const char* name : {"KQvK", "KRvK", "KRvKR", "KPvK"})
        write_file(dir / (std::string(name) + ".rtbw"), read_file(test_syzygy_dir() + "/" + name + ".rtbw"));
    use_tables(dir.path());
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
}

}  // namespace
