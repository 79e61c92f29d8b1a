// The value stored for a position, before captures and en passant are
// resolved, against results known without the tables.
#include "eval/kpk.h"
#include "tablebase_fixture.h"
#include "tablebases/probe.h"

namespace {

// Every test starts from the test tables; raw() reads the value stored for a position, without
// resolving captures or en passant.
class RawProbe : public testing::Test {
protected:
    void SetUp() override { use_tables(test_syzygy_dir()); }

    // The status starts as PROBE_FROM_TABLE, so the expectation afterwards fails whenever the
    // probe leaves any other status. The stored value is returned even then, so the caller's
    // comparison also reports.
    static int raw(const std::string& fen) {
        Position pos = load(fen);
        ProbeStatus status = PROBE_FROM_TABLE;
        const int v = probe_wdl_table(pos, &status);
        EXPECT_EQ(status, PROBE_FROM_TABLE) << fen;
        return v;
    }
};

// One row: a position, its expected stored value on the -2..2 scale from the side to move, and the
// reason printed on failure.
struct RawCase {
    const char* fen;
    int wdl;
    const char* why;
};

// No capture is possible in any of these, so the stored value is the result.
const RawCase RAW_CASES[] = {
    {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", 2, "queen against bare king, queen side to move"},
    {"8/8/8/4k3/8/8/8/4K2Q b - - 0 1", -2, "the bare king cannot reach the queen"},
    {"8/8/8/4K3/8/8/8/4k2q b - - 0 1", 2, "colours swapped"},
    {"8/8/8/4K3/8/8/8/4k2q w - - 0 1", -2, "colours swapped, bare king to move"},
    {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0, "stalemate"},
    {"8/8/8/3k4/8/8/8/4K1N1 w - - 0 1", 0, "a knight cannot mate"},
    {"8/8/8/3k4/8/8/8/4K1N1 b - - 0 1", 0, "a knight cannot mate"},
    {"8/8/8/3k4/8/8/2b5/4K3 w - - 0 1", 0, "a bishop cannot mate"},
    {"8/8/8/3k4/8/8/2b5/4K3 b - - 0 1", 0, "a bishop cannot mate"},
    {"8/3k4/8/8/8/2r5/4K3/7R w - - 0 1", 0, "rook against rook, nothing hangs"},
    {"8/3k4/8/8/8/2r5/4K3/7R b - - 0 1", 0, "rook against rook, nothing hangs"},
    {"8/8/8/4k3/8/8/8/2B1K1N1 w - - 0 1", 2, "bishop and knight mate the bare king"},
    {"8/8/8/4k3/8/8/8/2B1K1N1 b - - 0 1", -2, "bishop and knight mate the bare king"},
    {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -2, "rook against bare king"},
};

// The rows come in pairs with the side to move swapped, so each material is checked from both
// sides.
TEST_F(RawProbe, KnownResults) {
    for (const RawCase& c : RAW_CASES)
        EXPECT_EQ(raw(c.fen), c.wdl) << c.fen << " (" << c.why << ")";
}

// Every legal king, pawn and king position, either side to move, against
// the evaluation's bitbase: the resolved result always agrees on win
// versus draw, the stored one wherever the mover has no capture.
TEST_F(RawProbe, KpvkAgreesWithTheBitbase) {
    // In sanitized builds only every seventh placement is checked; the counter still walks them
    // all, so the sample spreads over the whole board.
    const int stride = sanitized() ? 7 : 1;
    int compared = 0, counter = 0;
    for (int wk = 0; wk < 64; ++wk)
        for (int pawn = 8; pawn < 56; ++pawn)
            for (int bk = 0; bk < 64; ++bk)
                for (Color stm : {WHITE, BLACK}) {
                    // Because of the short-circuit, the counter advances only for placements with
                    // three distinct squares, and the stride samples among those.
                    if (wk == pawn || bk == pawn || wk == bk || counter++ % stride)
                        continue;
                    char board[64] = {};
                    board[wk] = 'K';
                    board[pawn] = 'P';
                    board[bk] = 'k';
                    Position pos;
                    // Placements the parser refuses are skipped and never reach compared.
                    if (!pos.set_from_fen(fen_of_board(board, stm), nullptr, false, true))
                        continue;
                    // The bitbase is probed with the pawn on files a to d: XOR with 7 flips the
                    // file held in the low three bits, so e2 (12) becomes d2 (11), and both kings
                    // move with it.
                    const int mirror = file_of(pawn) >= 4 ? 7 : 0;
                    const bool won =
                        probe_kpk(stm, Square(wk ^ mirror), Square(pawn ^ mirror), Square(bk ^ mirror));
                    // The bitbase answers for White; a White win seen by Black to move is a loss,
                    // so the sign flips.
                    const int expected_sign = won ? (stm == WHITE ? 1 : -1) : 0;

                    ProbeStatus status;
                    const int resolved = lookup_wdl(pos, &status);
                    ASSERT_NE(status, PROBE_FAILED) << pos.to_fen();
                    ASSERT_EQ((resolved > 0) - (resolved < 0), expected_sign) << pos.to_fen();

                    // A legal capture can reach a better result than the stored one, so the stored
                    // value may only be lower there; without a capture both must match.
                    ScoredMove captures[MOVE_LIST_CAPACITY];
                    CheckContext ci;
                    pos.build_check_context(ci);
                    bool can_capture = false;
                    // The list from generate_captures is filtered again for real captures that are
                    // legal under the current pins.
                    for (ScoredMove* e = captures, *end = generate_captures(captures, pos); e != end; ++e)
                        can_capture |= pos.is_capture(e->move) && pos.is_legal(e->move, ci.own_pinned);
                    status = PROBE_FROM_TABLE;
                    const int stored = probe_wdl_table(pos, &status);
                    ASSERT_EQ(status, PROBE_FROM_TABLE);
                    if (can_capture)
                        ASSERT_LE(stored, resolved) << pos.to_fen();
                    else
                        ASSERT_EQ(stored, resolved) << pos.to_fen();
                    ++compared;
                }
    // Guards against the loops skipping almost everything through illegal placements or parser
    // refusals.
    EXPECT_GT(compared, sanitized() ? 40000 : 300000);
}

// King against king resolves to a draw with no table registered at all.
TEST_F(RawProbe, BareKingsNeedNoTable) {
    use_tables("<empty>");
    Position pos = load("8/8/3k4/8/8/4K3/8/8 w - - 0 1");
    ProbeStatus status = PROBE_FROM_TABLE;
    EXPECT_EQ(probe_wdl_table(pos, &status), 0);
    EXPECT_EQ(status, PROBE_FROM_TABLE);
}

}  // namespace
