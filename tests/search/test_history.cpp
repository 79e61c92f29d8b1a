// The history tables' update rules.
#include <climits>
#include <memory>

#include "search/history.h"
#include "support/test_support.h"

namespace {

// The rows fit depth * depth + depth - 1, e.g. 4 * 4 + 4 - 1 = 19 at depth 4 and 341 at depth 18.
// Depth 18 is the first depth whose bonus is above the 323 that apply_history_bonus still accepts.
TEST(History, BonusByDepth) {
    const struct {
        int depth, bonus;
    } rows[] = {{1, 1}, {2, 5}, {3, 11}, {16, 271}, {17, 305}, {18, 341}};
    for (const auto& r : rows)
        EXPECT_EQ(history_bonus(r.depth), r.bonus) << r.depth;
}

// Each row is entry, bonus, scale and the result. The result is a fixed gain plus the part of the
// old entry that is kept, truncated toward zero. The gain is 32 per bonus unit at
// PIECE_TO_HISTORY_SCALE and 64 per unit at MOVE_PAIR_HISTORY_SCALE, e.g. 323 * 32 = 10336 and 100
// * 64 = 6400.
TEST(History, ApplyBonus) {
    const struct {
        int32_t entry;
        int bonus, scale;
        int32_t result;
    } rows[] = {
        {0, 1, PIECE_TO_HISTORY_SCALE, 32},
        {0, -1, PIECE_TO_HISTORY_SCALE, -32},
        {1000, 323, PIECE_TO_HISTORY_SCALE, 10339},    // 10336 + trunc(3.09)
        {-500, -10, PIECE_TO_HISTORY_SCALE, -804},     // -320 + trunc(-484.57), toward zero
        {-1000, 5, MOVE_PAIR_HISTORY_SCALE, -670},     // 320 + trunc(-990.23)
        {100, 100, MOVE_PAIR_HISTORY_SCALE, 6480},     // 6400 + trunc(80.47)
        // a bonus above 323 changes nothing
        {1000, 324, PIECE_TO_HISTORY_SCALE, 1000},
        {1000, -324, MOVE_PAIR_HISTORY_SCALE, 1000},
        // an entry at the limit decays like any other
        {HISTORY_LIMIT, 0, PIECE_TO_HISTORY_SCALE, HISTORY_LIMIT},
        {HISTORY_LIMIT, 323, PIECE_TO_HISTORY_SCALE, 838840},               // 10336 + trunc(828504.49)
        {-HISTORY_LIMIT, -1, PIECE_TO_HISTORY_SCALE, -267606983},           // -32 + trunc(-267606951.51)
        // values from outside the range come back clamped
        {INT32_MAX, 0, PIECE_TO_HISTORY_SCALE, HISTORY_LIMIT},
        {INT32_MIN, 0, MOVE_PAIR_HISTORY_SCALE, -HISTORY_LIMIT},
        {0, INT_MIN, PIECE_TO_HISTORY_SCALE, 0},
    };
    // The inputs are streamed into the failure message so a failing row can be told apart from the
    // others.
    for (const auto& r : rows)
        EXPECT_EQ(apply_history_bonus(r.entry, r.bonus, r.scale), r.result)
            << r.entry << " " << r.bonus << " " << r.scale;
}

// These pieces index the first dimension of the history and refutation tables in the checks below.
constexpr Piece WHITE_PAWN = make_piece(WHITE, PAWN);
constexpr Piece WHITE_KNIGHT = make_piece(WHITE, KNIGHT);
constexpr Piece BLACK_PAWN = make_piece(BLACK, PAWN);

// 1. e4 e5 played; the node is White's, with e5 the first move searched at its parent.
struct RewardFixture : ::testing::Test {
    // One PositionState for each of the two moves SetUp plays, kept as members so they live as
    // long as pos.
    PositionState states[2];
    Position pos = load(START_FEN);
    // The frames are zeroed and ss points at the last one, so ss - 1 and ss - 2 are the parent and
    // grandparent plies that the reward functions read.
    PlyFrame frames[4] = {};
    PlyFrame* ss = &frames[3];
    std::unique_ptr<ThreadHistory> history = std::make_unique<ThreadHistory>();

    // e4 goes in the grandparent frame and e5 in the parent frame. move_count 1 marks e5 as the
    // parent's first move. Killer 0 is preset to b1a3 so the tests can see whether it moves to
    // slot 1.
    void SetUp() override {
        pos.play_uci_move("e2e4", states[0]);
        pos.play_uci_move("e7e5", states[1]);
        (ss - 2)->current_move = encode_move(sq("e2"), sq("e4"));
        (ss - 1)->current_move = encode_move(sq("e7"), sq("e5"));
        (ss - 1)->move_count = 1;
        ss->killers[0] = encode_move(sq("b1"), sq("a3"));
        // move_pair_history lives outside the fixture's ThreadHistory, so it needs its own clear;
        // without it, entries from earlier tests would remain.
        history->clear();
        clear_move_pair_history();
    }

    // Reads the pair entry indexed by the previous move's piece and target square, then by the
    // piece and target square of the move that answers it.
    int32_t pair(Piece prev_piece, const char* prev_sq, Piece piece, const char* to) const {
        return move_pair_history[prev_piece][sq(prev_sq)][piece][sq(to)].load();
    }
    // Walks every entry of the four-level table and stops at the first nonzero one.
    bool pairs_untouched() const {
        for (auto& a : move_pair_history)
            for (auto& b : a)
                for (auto& c : b)
                    for (auto& v : c)
                        if (v.load())
                            return false;
        return true;
    }
    // Covers piece_to_history and the pair table only; killers and refutations are checked
    // separately.
    bool tables_untouched() const {
        for (auto& row : history->piece_to_history)
            for (int32_t v : row)
                if (v)
                    return false;
        return pairs_untouched();
    }
    bool refutations_untouched() const {
        for (auto& row : history->refutation_moves)
            for (Move m : row)
                if (m != NO_MOVE)
                    return false;
        return true;
    }
};

// Depth 3 gives a bonus of 11, so each piece-to entry moves from zero by 11 * 32 = 352 and each
// pair entry by 11 * 64 = 704, upward for the best move and downward for each other quiet move.
TEST_F(RewardFixture, QuietBestMoveRewardedOthersPunished) {
    const Move best = encode_move(sq("g1"), sq("f3"));
    const Move quiets[] = {encode_move(sq("d2"), sq("d4")), encode_move(sq("b1"), sq("c3"))};
    reward_quiet_move(pos, *history, ss, best, 3, quiets, 2);

    // The new best move takes killer slot 0 and pushes the old b1a3 into slot 1.
    EXPECT_EQ(ss->killers[0], best);
    EXPECT_EQ(ss->killers[1], encode_move(sq("b1"), sq("a3")));
    // The refutation is stored under the piece and target square of the parent's move e5.
    EXPECT_EQ(history->refutation_moves[BLACK_PAWN][sq("e5")], best);
    // bonus 11
    EXPECT_EQ(history->piece_to_history[WHITE_KNIGHT][sq("f3")], 352);
    EXPECT_EQ(history->piece_to_history[WHITE_PAWN][sq("d4")], -352);
    EXPECT_EQ(history->piece_to_history[WHITE_KNIGHT][sq("c3")], -352);
    // The pair entries are indexed by the parent's move, e5, and the move made at this node.
    EXPECT_EQ(pair(BLACK_PAWN, "e5", WHITE_KNIGHT, "f3"), 704);
    EXPECT_EQ(pair(BLACK_PAWN, "e5", WHITE_PAWN, "d4"), -704);
    EXPECT_EQ(pair(BLACK_PAWN, "e5", WHITE_KNIGHT, "c3"), -704);
    // e5, refuted at once, loses history_bonus(4) = 19 after e4
    EXPECT_EQ(pair(WHITE_PAWN, "e4", BLACK_PAWN, "e5"), -1216);

    // the same killer again leaves the second one alone
    reward_quiet_move(pos, *history, ss, best, 3, nullptr, 0);
    // best already sits in slot 0, so b1a3 is not overwritten; a null quiet list with a count of 0
    // is accepted.
    EXPECT_EQ(ss->killers[1], encode_move(sq("b1"), sq("a3")));
}

TEST_F(RewardFixture, NotTheParentsFirstMoveNoMalusForIt) {
    (ss - 1)->move_count = 2;
    reward_quiet_move(pos, *history, ss, encode_move(sq("g1"), sq("f3")), 3, nullptr, 0);
    EXPECT_EQ(pair(WHITE_PAWN, "e4", BLACK_PAWN, "e5"), 0);
    EXPECT_EQ(pair(BLACK_PAWN, "e5", WHITE_KNIGHT, "f3"), 704);
}

// At depth 18 the bonus is 341, which is above 323, so apply_history_bonus leaves every entry as
// it was; killers and the refutation are still updated.
TEST_F(RewardFixture, FromDepthEighteenOnlyKillersAndRefutationLearn) {
    const Move best = encode_move(sq("g1"), sq("f3"));
    const Move quiets[] = {encode_move(sq("d2"), sq("d4"))};
    reward_quiet_move(pos, *history, ss, best, 18, quiets, 1);
    EXPECT_EQ(ss->killers[0], best);
    EXPECT_EQ(history->refutation_moves[BLACK_PAWN][sq("e5")], best);
    EXPECT_TRUE(tables_untouched());
}

TEST_F(RewardFixture, NoRealMoveIsNeverRewarded) {
    // Both values run against the same fixture state, so the second pass also checks that the
    // first one wrote nothing.
    for (Move m : {NO_MOVE, NULL_MOVE}) {
        reward_quiet_move(pos, *history, ss, m, 3, nullptr, 0);
        EXPECT_EQ(ss->killers[0], encode_move(sq("b1"), sq("a3")));
        EXPECT_TRUE(refutations_untouched());
        EXPECT_TRUE(tables_untouched());
    }
}

// With a null parent move there is no previous piece or square, so only piece_to_history changes
// (+352).
TEST_F(RewardFixture, AfterANullMoveNoRefutationOrPairEntry) {
    (ss - 1)->current_move = NULL_MOVE;
    const Move best = encode_move(sq("g1"), sq("f3"));
    reward_quiet_move(pos, *history, ss, best, 3, nullptr, 0);
    EXPECT_EQ(history->piece_to_history[WHITE_KNIGHT][sq("f3")], 352);
    EXPECT_TRUE(refutations_untouched());
    EXPECT_TRUE(pairs_untouched());
}

TEST_F(RewardFixture, PreviousMoveRewardedUnlessACaptureOrNotARealMove) {
    // The parent's e5 is rewarded as an answer to e4 by the depth-3 bonus of 11, i.e. 11 * 64 =
    // 704.
    reward_previous_move(pos, ss, 3);
    EXPECT_EQ(pair(WHITE_PAWN, "e4", BLACK_PAWN, "e5"), 704);

    // Clearing first lets the next check see only what the second call writes.
    clear_move_pair_history();
    (ss - 2)->current_move = NULL_MOVE;
    // A null grandparent move leaves no pair to update.
    reward_previous_move(pos, ss, 3);
    EXPECT_TRUE(tables_untouched());

    // 2. d4 exd4: the previous move captured
    PositionState more[2];
    // The PositionStates for these two moves are declared in the test body, so they live until the
    // test ends.
    pos.play_uci_move("d2d4", more[0]);
    pos.play_uci_move("e5d4", more[1]);
    (ss - 2)->current_move = encode_move(sq("d2"), sq("d4"));
    (ss - 1)->current_move = encode_move(sq("e5"), sq("d4"));
    // exd4 captured, so the previous move earns nothing.
    reward_previous_move(pos, ss, 3);
    EXPECT_TRUE(tables_untouched());
}

}  // namespace
