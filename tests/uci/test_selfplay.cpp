// The engine plays short games against itself through the UCI dialogue: every
// move it sends is legal, every "go" ends in a "bestmove", and both
// processes still answer and exit cleanly at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "selfplay.h"

namespace {

const char* end_name(GameEnd end) {
    switch (end) {
    case GameEnd::NONE: return "none";
    case GameEnd::CHECKMATE: return "checkmate";
    case GameEnd::STALEMATE: return "stalemate";
    case GameEnd::FIFTY_MOVES: return "fifty moves";
    case GameEnd::REPETITION: return "repetition";
    case GameEnd::INSUFFICIENT_MATERIAL: return "insufficient material";
    case GameEnd::PLY_CAP: return "ply cap";
    }
    return "?";
}

std::string transcript(const GameRecord& game) {
    std::string text = std::string(end_name(game.end)) + " after";
    for (const std::string& m : game.moves)
        text += " " + m;
    return text;
}

// The sanitizer build plays fewer and shorter games with smaller searches.
int ply_cap() { return sanitized() ? 60 : 160; }
const char* go_nodes() { return sanitized() ? "go nodes 1000" : "go nodes 5000"; }

struct Match {
    const char* fen;  // "startpos" or a FEN
    bool engine_one_white;
    const char* go;
};

// Two engines, the second on two threads; each game of the list, then the
// checks that both processes survived.
void play_match(const std::vector<Match>& games, bool chess960) {
    EngineProcess one, two;
    ASSERT_TRUE(start_engine(one, 1, chess960));
    ASSERT_TRUE(start_engine(two, 2, chess960));
    for (const Match& m : games) {
        EngineProcess& white = m.engine_one_white ? one : two;
        EngineProcess& black = m.engine_one_white ? two : one;
        const GameRecord game = play_game(white, black, m.fen, chess960, m.go, ply_cap());
        EXPECT_EQ(game.fault, "") << m.fen << ": " << transcript(game);
        EXPECT_NE(game.end, GameEnd::NONE);
        std::cout << "[ game     ] " << m.go << ": " << transcript(game) << "\n";
    }
    EXPECT_TRUE(one.ready());
    EXPECT_TRUE(two.ready());
    EXPECT_EQ(one.quit(), 0);
    EXPECT_EQ(two.quit(), 0);
}

TEST(SelfPlay, StandardGamesEndByTheRules) {
    std::vector<Match> games = {{"startpos", true, go_nodes()}, {"startpos", false, "go depth 4"}};
    if (sanitized())
        games.resize(1);
    play_match(games, false);
}

TEST(SelfPlay, Chess960GamesEndByTheRules) {
    std::vector<std::string> fens;
    std::ifstream in(std::string(VORLAX_TEST_DATA) + "/openings960.epd");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            fens.push_back(line);
    ASSERT_FALSE(fens.empty());
    if (sanitized())
        fens.resize(1);
    std::vector<Match> games;
    for (size_t i = 0; i < fens.size(); ++i)
        games.push_back({fens[i].c_str(), i % 2 == 0, i % 2 ? "go depth 4" : go_nodes()});
    play_match(games, true);
}

// The referee itself, on positions that end (or do not end) the game.
TEST(SelfPlay, RefereeEndsGamesByTheRules) {
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
        GameEnd end;
    };
    const Case cases[] = {
        {START_FEN, {}, GameEnd::NONE},
        {START_FEN, {"f2f3", "e7e5", "g2g4", "d8h4"}, GameEnd::CHECKMATE},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, GameEnd::STALEMATE},
        {"8/8/8/4k3/8/8/4K3/4R3 w - - 99 80", {"e2d2"}, GameEnd::FIFTY_MOVES},
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", {"a1a8"}, GameEnd::CHECKMATE},  // mate outranks the clock
        {START_FEN, {"g1f3", "g8f6", "f3g1", "f6g8"}, GameEnd::NONE},
        {START_FEN, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, GameEnd::REPETITION},
        {"8/8/8/4k3/8/8/4K3/4B3 w - - 0 1", {}, GameEnd::INSUFFICIENT_MATERIAL},
        {"5b2/8/8/4k3/8/8/4K3/2B5 w - - 0 1", {}, GameEnd::INSUFFICIENT_MATERIAL},  // both on dark squares
        {"4b3/8/8/4k3/8/8/4K3/2B5 w - - 0 1", {}, GameEnd::NONE},
        {"8/8/8/4k3/8/8/4K3/3NN3 w - - 0 1", {}, GameEnd::NONE},
    };
    for (const Case& c : cases) {
        GameBoard board;
        ASSERT_TRUE(board.set(c.fen, false)) << c.fen;
        for (const std::string& m : c.moves)
            ASSERT_TRUE(board.play(m)) << c.fen << " " << m;
        EXPECT_EQ(end_name(board.end_by_rules()), std::string(end_name(c.end))) << c.fen;
    }
    // castling in the notation of the game
    GameBoard standard, chess960;
    ASSERT_TRUE(standard.set("4k3/8/8/8/8/8/8/4K2R w K - 0 1", false));
    ASSERT_TRUE(chess960.set("4k3/8/8/8/8/8/8/4K2R w H - 0 1", true));
    EXPECT_FALSE(standard.play("e1h1"));
    EXPECT_TRUE(standard.play("e1g1"));
    EXPECT_FALSE(chess960.play("e1g1"));
    EXPECT_TRUE(chess960.play("e1h1"));
}

}  // namespace
