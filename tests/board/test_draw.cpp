// The draw test: the move clock with its setting, and repetitions along the
// chain of state records.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "board/notation.h"
#include "base/settings.h"
#include "support/test_support.h"

namespace {

// Moves played in order; the records stay in place as long as the position.
struct Game {
    std::deque<PositionState> states;
    void play(Position& pos, const std::string& move) {
        states.emplace_back();
        Move m = uci_to_move(move, pos);
        ASSERT_NE(m, NO_MOVE) << move;
        pos.play_uci_move(move, states.back());
    }
    void pass(Position& pos) {
        states.emplace_back();
        pos.make_null_move(states.back());
    }
};

}  // namespace

TEST(Draw, MoveClock) {
    struct Case {
        const char* fen;
        bool draw;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w - - 99 80", false},
        {"4k3/8/8/8/8/8/8/4K2R w - - 100 80", true},
        // in check with a reply
        {"4k3/8/8/8/8/8/8/4K2r w - - 100 80", true},
        // checkmated at the limit: the clock does not save the mated side
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 100 80", false},
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 120 80", false},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen);
        EXPECT_EQ(pos.is_draw(), c.draw) << c.fen;
    }
}

TEST(Draw, MoveClockFollowsTheSetting) {
    // "Draw Clock Dist" 5 is a limit of 10 plies
    draw_clock_plies = 10;
    EXPECT_TRUE(load("4k3/8/8/8/8/8/8/4K2R w - - 10 80").is_draw());
    EXPECT_FALSE(load("4k3/8/8/8/8/8/8/4K2R w - - 9 80").is_draw());
    EXPECT_FALSE(load("6k1/8/8/8/8/8/5PPP/r5K1 w - - 10 80").is_draw());
    draw_clock_plies = 100;
    EXPECT_FALSE(load("4k3/8/8/8/8/8/8/4K2R w - - 10 80").is_draw());
}

TEST(Draw, Repetition) {
    Position pos = load(START_FEN);
    Game game;
    EXPECT_FALSE(pos.is_draw());
    for (const char* move : {"g1f3", "g8f6", "f3g1"}) {
        game.play(pos, move);
        EXPECT_FALSE(pos.is_draw()) << move;
    }
    game.play(pos, "f6g8");
    EXPECT_TRUE(pos.is_draw());
    // a pawn move ends the window
    game.play(pos, "e2e4");
    EXPECT_FALSE(pos.is_draw());
}

TEST(Draw, NoRepetitionAcrossANullMove) {
    Position pos = load(START_FEN);
    Game game;
    game.play(pos, "g1f3");
    game.pass(pos);
    game.play(pos, "f3g1");
    game.pass(pos);
    // the start key came back, but a null move lies within the last 4 plies
    EXPECT_FALSE(pos.is_draw());
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"})
        game.play(pos, move);
    EXPECT_TRUE(pos.is_draw());
}

TEST(Draw, RepetitionOfTheGameHistory) {
    Position game_position = load(START_FEN);
    Game game;
    for (const char* move : {"g1f3", "g8f6", "f3g1"})
        game.play(game_position, move);
    // a search copy sees the records played before it was made
    Position copy(game_position);
    EXPECT_FALSE(copy.is_draw());
    Game search;
    search.play(copy, "f6g8");
    EXPECT_TRUE(copy.is_draw());
    copy.unmake_move();
    search.play(copy, "b8c6");
    EXPECT_FALSE(copy.is_draw());
}

TEST(Draw, CountersStopAtTheirMaximumInLongGames) {
    Position pos = load(START_FEN);
    Game game;
    // 64 rounds of the knight shuffle: 256 reversible plies
    for (int round = 0; round < 64; ++round)
        for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"})
            game.play(pos, move);
    EXPECT_EQ(pos.state()->halfmove_clock, 255);
    EXPECT_EQ(pos.state()->plies_since_null, 255);
    EXPECT_EQ(pos.game_ply, 256);
    EXPECT_TRUE(pos.is_draw());

    // a null move restarts its counter; unmaking brings back each record's own
    game.pass(pos);
    EXPECT_EQ(pos.state()->plies_since_null, 0);
    EXPECT_EQ(pos.state()->halfmove_clock, 255);
    pos.unmake_null_move();
    for (int ply = 256; ply > 0; --ply) {
        ASSERT_EQ(pos.state()->halfmove_clock, std::min(ply, 255)) << ply;
        ASSERT_EQ(pos.state()->plies_since_null, std::min(ply, 255)) << ply;
        ASSERT_EQ(pos.game_ply, ply);
        pos.unmake_move();
    }
    EXPECT_EQ(pos.state()->halfmove_clock, 0);
    EXPECT_EQ(pos.to_fen(), START_FEN);
}

TEST(Draw, ClockReadBeyondItsRangeStillDraws) {
    // 300 reads as 255: past the limit, but checkmate still wins
    EXPECT_TRUE(load("4k3/8/8/8/8/8/8/4K2R w - - 300 80").is_draw());
    EXPECT_FALSE(load("6k1/8/8/8/8/8/5PPP/r5K1 w - - 300 80").is_draw());
}
