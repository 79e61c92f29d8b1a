// WDL and DTZ lookups against results known without the tables: mates and
// stalemates one move from a table's end, captures into smaller tables, the
// KPK bitbase, an independent solution of KQvK and KRvK, colour symmetry,
// and agreement of every position with the results of its moves.
#include <cstdlib>

#include "eval/kpk.h"
#include "kxk_retrograde_solver.h"
#include "tablebase_fixture.h"

namespace {

constexpr int UNKNOWN_DTZ = 9999;  // only the sign and the fifty-move class are known

struct ExpectedCase {
    std::string fen;
    int wdl;
    int dtz;
    std::string why;
};

int sign(int v) { return (v > 0) - (v < 0); }

// Each row's result follows from the row's reason, not from the tables.
const ExpectedCase HAND_CASES[] = {
    // One move from the end
    {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -2, -1, "mated by the queen"},
    {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0, 0, "stalemated by the queen"},
    {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", 2, 1, "Qb8 mates"},
    {"R6k/8/7K/8/8/8/8/8 b - - 0 1", -2, -1, "mated by the rook"},
    {"k7/1RK5/8/8/8/8/8/8 b - - 0 1", 0, 0, "stalemated by the rook"},
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 2, 1, "Rh8 mates"},
    // Captures into smaller tables
    {"8/8/8/8/8/8/3kQ3/6K1 b - - 0 1", 0, 0, "the bare king takes the queen"},
    {"8/8/8/8/8/8/kP6/7K b - - 0 1", 0, 0, "the bare king takes the pawn"},
    {"8/8/8/2k5/8/8/1r6/KQ6 w - - 0 1", 2, 1, "Qxb2 leaves queen against king"},
    {"8/8/8/2k5/8/8/1r6/KQ6 w - - 99 90", 2, 1, "the same with the fifty-move count nearly out"},
    {"1r6/8/8/1Q6/8/8/8/k5K1 b - - 0 1", 2, 1, "Rxb5 leaves rook against king"},
    {"8/8/3k4/8/8/8/r7/R5K1 w - - 0 1", 2, 1, "Rxa2 leaves rook against king"},
    {"8/8/3k4/8/8/8/r7/R5K1 b - - 0 1", 2, 1, "Rxa1 leaves rook against king"},
    {"8/8/5k2/8/8/8/8/q2QK3 w - - 0 1", 2, 1, "Qxa1 leaves queen against king"},
    {"n7/1P6/8/8/8/8/8/4K2k w - - 0 1", 2, 1, "bxa8=Q leaves queen against king"},
    // Material that cannot mate, and material that always does
    {"8/8/8/3k4/8/8/2b5/4K3 w - - 0 1", 0, 0, "a bishop cannot mate"},
    {"8/8/8/3k4/8/8/8/4K1N1 b - - 0 1", 0, 0, "a knight cannot mate"},
    {"8/8/8/4k3/8/8/8/4K2Q w - - 50 60", 2, UNKNOWN_DTZ, "queen against bare king"},
    {"8/8/8/4k3/8/8/8/2B1K1N1 w - - 0 1", 2, UNKNOWN_DTZ, "bishop and knight win within 33 moves"},
    {"8/8/8/4k3/8/8/8/2B1K1N1 b - - 0 1", -2, UNKNOWN_DTZ, "bishop and knight win within 33 moves"},
    // A pawn outside the king's square
    {"7k/8/8/8/8/8/P7/K7 w - - 0 1", 2, 1, "a4 runs home"},
    {"7k/8/8/8/8/8/P7/K7 b - - 0 1", -2, -2, "every king move lets a4 run home"},
    // En passant, which the tables ignore
    {"7k/8/8/3pP3/8/8/8/K7 w - d6 0 1", 2, 1, "exd6 leaves a pawn the king cannot catch"},
    {"k7/8/8/8/3Pp3/8/8/7K b - d3 0 1", 2, 1, "exd3 leaves a pawn the king cannot catch"},
};

// Five-piece rows, for the shared tables.
const ExpectedCase FIVE_PIECE_CASES[] = {
    {"8/8/3k4/8/8/8/r7/R4RK1 w - - 0 1", 2, 1, "Rxa2 leaves two rooks against king"},
    {"8/8/3k4/8/8/8/r7/Q4RK1 w - - 0 1", 2, 1, "Qxa2 leaves queen and rook against king"},
    {"8/8/3k4/8/8/8/r7/R4BK1 w - - 0 1", 2, 1, "Rxa2 leaves rook and bishop against king"},
    {"8/8/3k4/8/8/8/r7/R4NK1 w - - 0 1", 2, 1, "Rxa2 leaves rook and knight against king"},
    {"8/8/3k4/8/8/7P/r7/R5K1 w - - 0 1", 2, 1, "Rxa2 leaves rook and pawn against king"},
};

// King and pawn against king from the bitbase. The distance is known when
// it is 0 (a draw) or 1 (a pawn push that keeps the win).
std::vector<ExpectedCase> kpk_cases(std::mt19937& rng, int count) {
    std::vector<ExpectedCase> cases;
    while (int(cases.size()) < count) {
        const Color stm = Color(rng() & 1);
        Position pos = random_position("KPvK", rng, stm);
        const Square wk = pos.king_square(WHITE), bk = pos.king_square(BLACK);
        const Square p = pos.piece_squares[WHITE][PAWN].squares[0];
        auto won = [](int us, Square a, Square pawn, Square b) {
            const int m = file_of(pawn) >= 4 ? 7 : 0;
            return probe_kpk(us, Square(a ^ m), Square(pawn ^ m), Square(b ^ m));
        };
        const bool win = won(stm, wk, p, bk);
        ExpectedCase c{pos.to_fen(), win ? (stm == WHITE ? 2 : -2) : 0, win ? UNKNOWN_DTZ : 0, "KPK bitbase"};
        if (win && stm == WHITE && rank_of(p) < 6) {
            for (int step : {8, 16}) {
                const Square to = Square(p + step);
                if ((step == 16 && (rank_of(p) != 1 || !pos.is_empty(Square(p + 8)))) || !pos.is_empty(to))
                    continue;
                // after the push the bare king moves; a legal placement only
                if (chebyshev_distance[wk][bk] > 1 && won(1, wk, to, bk)) {
                    c.dtz = 1;
                    c.why = "KPK bitbase: a pawn push keeps the win";
                }
            }
        }
        cases.push_back(c);
    }
    return cases;
}

const KxkRetrogradeSolver& solver(PieceType piece) {
    static const KxkRetrogradeSolver queen(QUEEN);
    static const KxkRetrogradeSolver rook(ROOK);
    return piece == QUEEN ? queen : rook;
}

// Queen or rook against king from the solver: the distance to zeroing is
// the distance to mate; a mated side counts -1.
std::vector<ExpectedCase> solver_cases(PieceType piece, std::mt19937& rng, int count) {
    const KxkRetrogradeSolver& s = solver(piece);
    const std::string name = piece == QUEEN ? "KQvK" : "KRvK";
    std::vector<ExpectedCase> cases;
    while (int(cases.size()) < count) {
        const Color stm = Color(rng() & 1);
        Position pos = random_position(name, rng, stm);
        const int16_t v = s.value(stm, pos.king_square(WHITE), pos.piece_squares[WHITE][piece].squares[0],
                                  pos.king_square(BLACK));
        if (v == KxkRetrogradeSolver::ILLEGAL)
            continue;
        ExpectedCase c{pos.to_fen(), 0, 0, name + " solver"};
        if (v != KxkRetrogradeSolver::DRAW) {
            c.wdl = stm == WHITE ? 2 : -2;
            c.dtz = stm == WHITE ? v : v == 0 ? -1 : -v;
        }
        cases.push_back(c);
    }
    return cases;
}

void check_case(const ExpectedCase& c) {
    Position pos = load(c.fen);
    Position flipped = pos;
    flipped.flip_colours();
    for (Position* p : {&pos, &flipped}) {
        const std::string fen = p->to_fen();
        ProbeStatus status;
        const int wdl = lookup_wdl(*p, &status);
        ASSERT_NE(status, PROBE_FAILED) << fen;
        EXPECT_EQ(wdl, c.wdl) << fen << " (" << c.why << ")";
        const int dtz = lookup_dtz(*p, &status);
        ASSERT_NE(status, PROBE_FAILED) << fen;
        EXPECT_EQ(p->to_fen(), fen) << "the lookups leave the position as it was";
        if (c.dtz == UNKNOWN_DTZ) {
            EXPECT_EQ(sign(dtz), sign(c.wdl)) << fen << " (" << c.why << ")";
            EXPECT_EQ(std::abs(dtz) > 100, std::abs(c.wdl) == 1) << fen;
        } else {
            EXPECT_EQ(sign(dtz), sign(c.dtz)) << fen << " (" << c.why << ")";
            EXPECT_LE(std::abs(dtz - c.dtz), 1) << fen << " dtz " << dtz << " expected " << c.dtz << " (" << c.why
                                                << ")";
        }
    }
}

class Lookup : public testing::Test {
protected:
    void SetUp() override { use_tables(test_syzygy_dir()); }
};

TEST_F(Lookup, KnownResults) {
    std::mt19937 rng(15);
    std::vector<ExpectedCase> cases(std::begin(HAND_CASES), std::end(HAND_CASES));
    const int generated = sanitized() ? 40 : 150;
    for (auto more : {kpk_cases(rng, generated), solver_cases(QUEEN, rng, generated),
                      solver_cases(ROOK, rng, generated)})
        cases.insert(cases.end(), more.begin(), more.end());
    if (!sanitized()) {
        EXPECT_GE(cases.size(), 300u);
    }
    for (const ExpectedCase& c : cases)
        check_case(c);
}

TEST_F(Lookup, KnownFivePieceResults) {
    if (!shared_tables_present())
        GTEST_SKIP() << "the shared 5-piece tables are not present";
    use_tables(shared_syzygy_dir());
    for (const ExpectedCase& c : FIVE_PIECE_CASES)
        check_case(c);
}

// Every position's result is the best of its moves' results (ignoring the
// fifty-move rule, where win and cursed win are both wins), and its DTZ is
// one more than the best reply's, to within the ply the halved files allow.
void check_against_moves(Position& pos) {
    const std::string fen = pos.to_fen();
    ProbeStatus status;
    const int wdl = lookup_wdl(pos, &status);
    ASSERT_NE(status, PROBE_FAILED) << fen;
    const int dtz = lookup_dtz(pos, &status);
    ASSERT_NE(status, PROBE_FAILED) << fen;

    int best_sign = -2;
    int shortest_win = INFINITE_VALUE, longest_loss = 0;
    LegalMoveList legal(pos);
    CheckContext ci;
    pos.build_check_context(ci);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e) {
        PositionState st;
        pos.make_move(e->move, st, pos.gives_check(e->move, ci));
        const int child_wdl = lookup_wdl(pos, &status);
        ASSERT_NE(status, PROBE_FAILED) << fen << " then " << pos.to_fen();
        best_sign = std::max(best_sign, -sign(child_wdl));
        const bool mated = pos.checkers() && LegalMoveList(pos).size() == 0;
        int reach = 0;  // the distance this move gives the mover, 0 when it does not keep the result
        if (mated) {
            reach = 1;
        } else if (pos.state()->halfmove_clock == 0) {
            reach = std::abs(child_wdl) == 2 ? 1 : std::abs(child_wdl) == 1 ? 101 : 0;
        } else {
            const int child_dtz = lookup_dtz(pos, &status);
            ASSERT_NE(status, PROBE_FAILED) << fen << " then " << pos.to_fen();
            if (child_dtz)
                reach = std::abs(child_dtz) + 1;
        }
        if (child_wdl < 0 && reach)
            shortest_win = std::min(shortest_win, reach);
        if (child_wdl > 0)
            longest_loss = std::max(longest_loss, reach);
        pos.unmake_move();
    }
    if (legal.size() == 0) {
        best_sign = pos.checkers() ? -1 : 0;
        longest_loss = 1;
    }
    ASSERT_EQ(sign(wdl), best_sign) << fen;
    ASSERT_EQ(sign(dtz), sign(wdl)) << fen;
    ASSERT_EQ(std::abs(dtz) > 100, std::abs(wdl) == 1) << fen << " dtz " << dtz;
    if (wdl > 0) {
        ASSERT_LE(std::abs(dtz - shortest_win), 1) << fen << " dtz " << dtz;
    }
    if (wdl < 0) {
        ASSERT_LE(std::abs(-dtz - longest_loss), 1) << fen << " dtz " << dtz;
    }

    // the colour-flipped twin has the same results
    Position flipped = pos;
    flipped.flip_colours();
    EXPECT_EQ(lookup_wdl(flipped, &status), wdl) << fen;
    EXPECT_EQ(lookup_dtz(flipped, &status), dtz) << fen;
}

void check_tables_against_moves(const std::string& dir, int max_pieces, int per_table) {
    std::mt19937 rng(16);
    for (const std::string& name : table_names_in(dir, max_pieces))
        for (int i = 0; i < per_table; ++i) {
            Position pos = random_position(name, rng, Color(i & 1), i % 4 >= 2);
            check_against_moves(pos);
            if (testing::Test::HasFatalFailure())
                return;
        }
}

TEST_F(Lookup, EveryTableAgreesWithItsMoves) { check_tables_against_moves(test_syzygy_dir(), 4, sanitized() ? 6 : 40); }

TEST_F(Lookup, FivePieceTablesAgreeWithTheirMoves) {
    if (!shared_tables_present())
        GTEST_SKIP() << "the shared 5-piece tables are not present";
    use_tables(shared_syzygy_dir());
    check_tables_against_moves(shared_syzygy_dir(), 5, sanitized() ? 3 : 25);
}

// Random pawn-against-pawn positions right after a double step.
TEST_F(Lookup, EnPassantPositionsAgreeWithTheirMoves) {
    std::mt19937 rng(17);
    int checked = 0;
    while (checked < (sanitized() ? 20 : 150)) {
        const Color stm = Color(rng() & 1);
        const int file = int(rng() % 8), side = rng() & 1 ? 1 : -1;
        if (file + side < 0 || file + side > 7)
            continue;
        // the pawn that just moved two squares, and the one beside it
        const int mover_rank = stm == WHITE ? 4 : 3;
        char board[64] = {};
        board[make_square(file, mover_rank)] = stm == WHITE ? 'p' : 'P';
        board[make_square(file + side, mover_rank)] = stm == WHITE ? 'P' : 'p';
        for (char king : {'K', 'k'}) {
            int s;
            do
                s = int(rng() % 64);
            while (board[s]);
            board[s] = king;
        }
        std::string fen = fen_of_board(board, stm);
        const std::string ep = square_text(make_square(file, stm == WHITE ? 5 : 2));
        fen.replace(fen.find(" - 0 1"), 6, " " + ep + " 0 1");
        Position pos;
        if (!pos.set_from_fen(fen, nullptr, false, true) || pos.state()->en_passant_square == NO_SQUARE)
            continue;
        check_against_moves(pos);
        if (HasFatalFailure())
            return;
        ++checked;
    }
}

TEST_F(Lookup, KvKIsADrawWithoutTables) {
    use_tables("<empty>");
    Position pos = load("8/8/3k4/8/8/4K3/8/8 w - - 0 1");
    ProbeStatus status;
    EXPECT_EQ(lookup_wdl(pos, &status), 0);
    EXPECT_EQ(status, PROBE_FROM_TABLE);
    EXPECT_EQ(lookup_dtz(pos, &status), 0);
    EXPECT_EQ(status, PROBE_FROM_TABLE);
}

// Without the position's own table a capture that reaches the best result
// still decides; one that does not leaves the lookup failed.
TEST_F(Lookup, AMissingTableUnlessACaptureDecides) {
    const TempDir dir;
    write_file(dir / "KRvK.rtbw", read_file(test_syzygy_dir() + "/KRvK.rtbw"));
    use_tables(dir.path());
    ProbeStatus status;
    Position recaptured = load("8/8/8/8/8/3k4/3r4/3R3K w - - 0 1");  // Rxd2 Kxd2
    lookup_wdl(recaptured, &status);
    EXPECT_EQ(status, PROBE_FAILED);
    Position hanging = load("8/8/3k4/8/8/8/r7/R5K1 w - - 0 1");  // Rxa2 wins
    EXPECT_EQ(lookup_wdl(hanging, &status), 2);
    EXPECT_EQ(status, PROBE_FROM_CAPTURE);
}

TEST_F(Lookup, CastlingRightsAreNotLookedUp) {
    Position pos = load("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    ProbeStatus status;
    lookup_wdl(pos, &status);
    EXPECT_EQ(status, PROBE_FAILED);
    lookup_dtz(pos, &status);
    EXPECT_EQ(status, PROBE_FAILED);
}

}  // namespace
