// "position" and the diagnostic commands that show the game position.
#include <gtest/gtest.h>

#include <algorithm>

#include "transcript.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// "keys" prints four lines; the first holds the FEN.
std::string fen_after(const std::string& commands) {
    // The four lines of "keys" close the replies, so the FEN line is always the fourth from the
    // end, whatever earlier commands printed; with fewer than four lines the readable "(no keys)"
    // fails the comparison instead of indexing out of range.
    const Transcript t = run_engine_with(commands + "\nkeys\n");
    const auto lines = replies(t);
    return lines.size() >= 4 ? lines[lines.size() - 4] : std::string("(no keys)");
}

// Sorting the whitespace-split words lets move lists be compared whatever order the engine
// generates them in and whatever trailing space a line has.
std::vector<std::string> sorted_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    std::sort(words.begin(), words.end());
    return words;
}

// Each case's commands are followed by "keys". For example, "e2e4 e8d7" from the FEN with clock 0
// 1: the pawn move resets the clock, the king move makes it 1, and Black's move turns the move
// number to 2. The "\r" case shows a trailing carriage return leaves the FEN intact, and the two
// castling cases show king-takes-rook notation under Chess960 reaching the same board as e1g1 in
// standard notation.
TEST(Position, SetsTheGamePosition) {
    struct Case {
        const char* commands;
        std::string fen;
    };
    const Case cases[] = {
        {"", START},
        {"position startpos", START},
        {"position startpos moves e2e4 e7e5",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
        {"position startpos e2e4", START},  // a word other than "moves": no move played
        {"position fen 8/8/8/8/8/8/8/K1k5 b - - 3 40", "8/8/8/8/8/8/8/K1k5 b - - 3 40"},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7",
         "8/3k4/8/8/4P3/8/8/4K3 w - - 1 2"},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\r", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
        {"position startpos moves e2e4\nposition", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"position startpos moves e2e4\nflip", "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"position startpos moves e2e4\nflip\nflip", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"setoption name UCI_Chess960 value true\nposition fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1 moves e1h1",
         "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
        {"position fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
    };
    // The commands go into the failure message, so a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(fen_after(c.commands), "FEN: " + c.fen) << c.commands;
}

// After e2e4 it is Black's move and e2 is empty, so the second e2e4 is illegal. The legal e7e5
// after it is still not played, and the position stays after 1.e4 with Black to move. Only "keys"
// replies, so its FEN is the first line.
TEST(Position, IllegalMoveKeepsTheMovesBeforeItAndDropsTheRest) {
    const Transcript t = run_engine_with("position startpos moves e2e4 e2e4 e7e5\nkeys\n");
    EXPECT_EQ(t.err, "ERROR: Illegal Move 'e2e4'\n");
    ASSERT_FALSE(replies(t).empty());
    EXPECT_EQ(replies(t)[0], "FEN: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
}

// A pawn move resets the half-move clock to 0, and the move number stays 1 because Black is now to
// move.
TEST(Position, PromotionLetterMayBeUpperCase) {
    EXPECT_EQ(fen_after("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8N"),
              "FEN: N7/7k/8/8/8/8/8/K7 b - - 0 1");
}

TEST(Keys, PrintsTheKeysInSixteenHexDigits) {
    const Transcript t = run_engine_with("keys\nposition startpos moves e2e4\nkeys\n");
    const auto lines = replies(t);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "FEN: " + START);
    // the position key is the book key
    EXPECT_EQ(lines[1], "Posi key: 463B96181691FC9C");
    EXPECT_EQ(lines[5], "Posi key: 823C9B50FD114196");
    // Indexes 2 and 6 are the two material lines, and 3 and 7 the two pawn lines. The pattern
    // fixes only their shape and length, not their values.
    for (size_t i : {2u, 6u})
        EXPECT_TRUE(fits(lines[i], "Matl key: HHHHHHHHHHHHHHHH")) << lines[i];
    for (size_t i : {3u, 7u})
        EXPECT_TRUE(fits(lines[i], "Pawn key: HHHHHHHHHHHHHHHH")) << lines[i];
    EXPECT_NE(lines[3], lines[7]);  // a pawn moved
    EXPECT_EQ(lines[2], lines[6]);  // nothing was captured
}

TEST(Show, PrintsTheDiagramWithFenKeyAndCheckers) {
    const Transcript t = run_engine_with("position fen 4k3/8/8/8/8/5n2/8/4K3 w - - 0 1\nshow\n");
    const auto lines = replies(t);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], " +---+---+---+---+---+---+---+---+");
    EXPECT_EQ(lines[1], "8| . |   | . |   | k |   | . |   |");
    EXPECT_EQ(lines[11], "3|   | . |   | . |   | n |   | . |");
    EXPECT_EQ(lines[15], "1|   | . |   | . | K | . |   | . |");
    EXPECT_EQ(lines[17], "   A   B   C   D   E   F   G   H");
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], "FEN: 4k3/8/8/8/8/5n2/8/4K3 w - - 0 1");
    EXPECT_TRUE(fits(lines[20], "Key: HHHHHHHHHHHHHHHH")) << lines[20];
    // The knight on f3 checks the king on e1. Each checker is followed by a space.
    EXPECT_EQ(lines[21], "Checkers: Nf3 ");
}

// The start position has 20 moves, none of them a check or a capture. "Quiet moves: " and "Legal
// moves: " are both 13 characters, which substr(13) strips.
TEST(Moves, ListsTheGroupsOutOfCheck) {
    const Transcript t = run_engine_with("moves\n");
    const auto lines = replies(t);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "");
    const std::vector<std::string> all = sorted_words(
        "a3 a4 b3 b4 c3 c4 d3 d4 e3 e4 f3 f4 g3 g4 h3 h4 Na3 Nc3 Nf3 Nh3");
    EXPECT_EQ(lines[1].substr(0, 13), "Quiet moves: ");
    EXPECT_EQ(sorted_words(lines[1].substr(13)), all);
    EXPECT_EQ(lines[2], "Check moves: ");
    EXPECT_EQ(lines[3], "Quiet Check moves: ");
    EXPECT_EQ(lines[4], "Capture moves: ");
    EXPECT_EQ(lines[5].substr(0, 13), "Legal moves: ");
    EXPECT_EQ(sorted_words(lines[5].substr(13)), all);
    EXPECT_EQ(lines[5].back(), ' ');
}

// None of the knight's moves appear, and the king's own square e2 is taken by the knight, leaving
// these four squares.
TEST(Moves, LeavesOutMovesOfPinnedPieces) {
    // the knight on e2 is pinned to its king by the rook on e8
    const Transcript t = run_engine_with("position fen k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1\nmoves\n");
    const auto lines = replies(t);
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::string> king_moves = sorted_words("Kd1 Kd2 Kf1 Kf2");
    EXPECT_EQ(sorted_words(lines[1].substr(13)), king_moves);
    EXPECT_EQ(lines[2], "Check moves: ");
    EXPECT_EQ(lines[3], "Quiet Check moves: ");
    EXPECT_EQ(lines[4], "Capture moves: ");
    EXPECT_EQ(sorted_words(lines[5].substr(13)), king_moves);
}

// In check only three lines come. "Evasion moves: " is 15 characters long. Kd2 and Kf2 stay on the
// rook's rank, while Kxe2 takes the unguarded rook.
TEST(Moves, InCheckListsOnlyTheEvasions) {
    const Transcript t = run_engine_with("position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1\nmoves\n");
    const auto lines = replies(t);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].substr(0, 15), "Evasion moves: ");
    EXPECT_EQ(sorted_words(lines[1].substr(15)), sorted_words("Kd1 Kf1 Kxe2"));
    EXPECT_EQ(sorted_words(lines[2].substr(13)), sorted_words("Kd1 Kf1 Kxe2"));
}

// After a FEN that is rejected the position is empty; nothing may crash on it.
TEST(EmptiedPosition, EveryCommandStaysHarmless) {
    // An emptied position shows a board without pieces and "-" in place of a side to move.
    const std::string empty_fen = "FEN: 8/8/8/8/8/8/8/8 - - - 0 1";
    // The 'X' makes the first FEN invalid. Its moves then fail against the emptied position, and
    // "go searchmoves e2e4" fails once more.
    const Transcript t = run_engine_with(
        "position fen rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e5\n"
        "keys\nmoves\neval\nflip\nshow\ngo searchmoves e2e4\nperft 2 current\n"
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1\nkeys\nposition fen\nkeys\nisready\n");
    // Status 0 shows the engine read every command and exited normally.
    EXPECT_EQ(t.status, 0);
    const auto lines = replies(t);
    // keys 4, moves 2, eval and flip nothing, show 22, go 1, keys 4, keys 4, readyok
    ASSERT_EQ(lines.size(), 38u) << t.out;
    EXPECT_EQ(lines[0], empty_fen);
    EXPECT_EQ(lines[1], "Posi key: 0000000000000000");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "Legal moves: ");
    EXPECT_EQ(lines[6 + 19], empty_fen);
    EXPECT_EQ(lines[6 + 21], "Checkers: <none>");
    EXPECT_EQ(lines[28], "bestmove (none)");
    // Both later "keys" commands also show the emptied position.
    EXPECT_EQ(lines[29], empty_fen);
    EXPECT_EQ(lines[33], empty_fen);
    EXPECT_EQ(lines[37], "readyok");

    const auto errors = t.err_lines();
    // One Illegal Move error comes from the first position's move list and the other from
    // "searchmoves".
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "ERROR: Illegal Move 'e2e4'"), 2);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "ERROR: invalid FEN, position skipped"), 1);
    EXPECT_EQ(t.err.find("e7e5"), std::string::npos);  // the rest of the line is dropped
    // On the emptied position "perft" writes no summary to stderr.
    EXPECT_EQ(t.err.find("Leaf nodes"), std::string::npos);
}

}  // namespace
