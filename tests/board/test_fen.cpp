/*
 * Tests FEN reading and writing on Position. The perft and Chess960 EPD suites must round-trip
 * through set_from_fen and to_fen, with the stored key equal to a full recomputation. Malformed
 * texts must be refused and leave an object that can be emptied and reused. The en-passant,
 * counter, castling-letter, diagram and colour-flip rules are checked case by case. The fixture
 * fills the engine tables and gives each test one Position to reload, while read_epd and
 * with_en_passant turn suite lines into expected texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "support/test_support.h"

namespace {

class FenTest : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables(); }
    Position pos;
};

// One suite line: the FEN before the first semicolon, and the text after the last one.
struct EpdLine {
    std::string fen;
    std::string notation;  // the last field of a Chess960 line
};

// Lines without a semicolon are skipped, and trailing blanks are trimmed from the FEN. A file that
// cannot be opened yields an empty list, which the size checks in the callers turn into a failure.
std::vector<EpdLine> read_epd(const std::string& name) {
    std::vector<EpdLine> lines;
    std::ifstream in(std::string(VORLAX_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        size_t semicolon = line.find(';');
        if (semicolon == std::string::npos)
            continue;
        std::string fen = line.substr(0, semicolon);
        while (!fen.empty() && fen.back() == ' ')
            fen.pop_back();
        size_t last = line.rfind(';');
        lines.push_back({fen, line.substr(last + 1)});
    }
    return lines;
}

// the FEN with its en-passant field replaced
std::string with_en_passant(const std::string& fen, const std::string& ep) {
    // Skips three blanks to reach the start of the fourth field. For "... w KQkq e3 0 1", at lands
    // on e3 and end on the blank after it, so only e3 is replaced.
    size_t at = 0;
    for (int blanks = 0; blanks < 3; ++blanks)
        at = fen.find(' ', at) + 1;
    size_t end = fen.find(' ', at);
    return fen.substr(0, at) + ep + fen.substr(end);
}

TEST_F(FenTest, StandardSuiteRoundTrips) {
    std::vector<EpdLine> lines = read_epd("perft.epd");
    ASSERT_GT(lines.size(), 90u);
    int kept_en_passant = 0;
    for (const EpdLine& line : lines) {
        // The third argument is the Chess960 flag. The fourth makes the counters in the text
        // count: the Counters test shows that with it false, the clock reads 0 and the ply 1 for
        // Black to move.
        ASSERT_TRUE(pos.set_from_fen(line.fen, nullptr, false, true)) << line.fen;
        std::string fen = pos.to_fen();
        // a square where no capture is legal is not recorded
        if (pos.state()->en_passant_square == NO_SQUARE)
            EXPECT_EQ(fen, with_en_passant(line.fen, "-"));
        else {
            EXPECT_EQ(fen, line.fen);
            ++kept_en_passant;
        }
        // The key kept up to date while loading must equal one recomputed from the board.
        EXPECT_EQ(pos.position_key(), pos.compute_position_key());
        Position again;
        ASSERT_TRUE(again.set_from_fen(fen, nullptr, false, true));
        EXPECT_EQ(again.to_fen(), fen);
        EXPECT_EQ(again.position_key(), pos.position_key());
    }
    // At least one line must keep its square, so the branch that compares the full text also runs.
    EXPECT_GT(kept_en_passant, 0);
}

TEST_F(FenTest, Chess960SuiteRoundTrips) {
    std::vector<EpdLine> lines = read_epd("perft960.epd");
    ASSERT_GT(lines.size(), 50u);
    // each position comes twice: X-FEN letters and rook files
    std::string previous_xfen_result;
    for (const EpdLine& line : lines) {
        ASSERT_TRUE(pos.set_from_fen(line.fen, nullptr, true, true)) << line.fen;
        std::string fen = pos.to_fen();
        // The twin written with rook-file letters comes after its X-FEN line. It must read back
        // unchanged and equal the text written for that line, so the X-FEN line is also written
        // with file letters.
        if (line.notation.find("shredder") != std::string::npos) {
            EXPECT_EQ(fen, line.fen);
            EXPECT_EQ(previous_xfen_result, fen) << "X-FEN twin of " << line.fen;
        } else {
            previous_xfen_result = fen;
        }
        // Reading the written text again must give the same text and the same key.
        Position again;
        ASSERT_TRUE(again.set_from_fen(fen, nullptr, true, true));
        EXPECT_EQ(again.to_fen(), fen);
        EXPECT_EQ(again.position_key(), pos.position_key());
    }
}

TEST_F(FenTest, RejectedTexts) {
    struct Case {
        const char* fen;
        bool chess960;
        const char* why;
    };
    // Each case carries the reason it must fail. Some texts appear under both flags, such as K
    // naming a rook that stands only on the queen side, and are refused either way.
    const Case cases[] = {
        {"", false, "empty text"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", false, "no side to move"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", false, "side letter x"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR - KQkq - 0 1", false, "side letter -"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wb KQkq - 0 1", false, "side word wb"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", false, "letter X"},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "digit 9"},
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "rank of 9 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR1 w KQkq - 0 1", false, "last rank of 9"},
        {"rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "rank 6 of 9 by digits"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", false, "nine ranks"},
        {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "seven ranks"},
        {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "rank of 7 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1", false, "no white king"},
        {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", false, "no black king"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq - 0 1", false, "two white kings"},
        {"4k3/8/8/8/8/8/k7/4K3 w - - 0 1", false, "two black kings"},
        {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", false, "white pawn on the first rank"},
        {"P3k3/8/8/8/8/8/8/4K3 b - - 0 1", false, "white pawn on the last rank"},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", false, "black pawn on the first rank"},
        {"4k2p/8/8/8/8/8/8/4K3 w - - 0 1", false, "black pawn on the last rank"},
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", false, "black in check with White to move"},
        {"4k3/8/8/8/8/8/8/4K1r1 b - - 0 1", false, "white in check with Black to move"},
        {"4k3/8/8/8/NNNNNNNN/NNNNNNNN/8/4K3 w - - 0 1", false, "17 white pieces"},
        {"k7/8/8/QQQQQQQ1/QQQQQQQQ/8/8/4K3 b - - 0 1", false, "15 white queens"},
        {"k7/8/8/8/QQQQQQ2/PPPPP3/8/4K3 b - - 0 1", false, "more queens than missing pawns"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", false, "file letters without the flag"},
        {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", false, "K without a rook"},
        {"4k3/8/8/8/8/8/8/4K3 w q - 0 1", false, "q without a rook"},
        {"4k3/8/8/8/8/8/8/4K2R w H - 0 1", false, "H without the flag"},
        {"4k3/8/8/8/8/8/8/4K2R w G - 0 1", true, "no rook on g1"},
        {"4k3/8/8/8/8/8/8/4K2R w I - 0 1", true, "file I"},
        {"4k3/8/8/8/8/8/8/4K2R w X - 0 1", false, "castling letter X"},
        {"4k3/8/8/8/8/8/4K3/7R w K - 0 1", false, "king off its first rank"},
        {"4k3/8/8/8/8/8/4K3/7R w H - 0 1", true, "king off its first rank, file letter"},
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", false, "K with the rook on the queen side only"},
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", true, "K with the rook on the queen side only, Chess960"},
        {"4k3/8/8/8/8/8/8/4K2R w Q - 0 1", false, "Q with the rook on the king side only"},
        {"r3k3/8/8/8/8/8/8/4K3 b k - 0 1", false, "k with the rook on the queen side only"},
        {"4k2r/8/8/8/8/8/8/4K3 b q - 0 1", true, "q with the rook on the king side only, Chess960"},
        {"4k3/8/8/8/8/8/8/RR5K w AB - 0 1", true, "two rooks named for one side of the king"},
        {"4k3/8/8/8/8/8/8/4K1RR w GH - 0 1", true, "two rooks named for the king side"},
        {"4k3/8/8/8/8/8/8/4K2R w HK - 0 1", true, "a file letter and K for the same rook"},
        {"4k3/8/8/8/8/8/8/4K2R w KK - 0 1", false, "K twice"},
        {"r3k3/8/8/8/8/8/8/4K3 b qq - 0 1", false, "q twice"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(pos.set_from_fen(c.fen, nullptr, c.chess960, true)) << c.why << ": " << c.fen;
        // whatever was left is safe to empty and reuse
        pos.reset_to_empty();
        // After reset_to_empty no side is to move, and the start position must load again, so a
        // failed read leaves nothing that blocks the next one.
        EXPECT_FALSE(pos.has_side_to_move());
        EXPECT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    }
}

TEST_F(FenTest, BoundsThatAreAccepted) {
    // sixteen pieces of a colour is the most a list holds
    EXPECT_TRUE(pos.set_from_fen("4k3/8/8/8/QQQQQQQQ/RRBBNNQ1/8/4K3 b - - 0 1", nullptr, false, true));
    // Eight queens on the fourth rank and one on the third make nine; with two rooks, two bishops,
    // two knights and the king, that is sixteen white pieces.
    EXPECT_EQ(pos.piece_count(WHITE, QUEEN), 9);
    // promoted pieces up to the missing pawns, with one to spare
    EXPECT_TRUE(pos.set_from_fen("k7/8/8/8/QQQQQ3/PPPPP3/8/4K3 b - - 0 1", nullptr, false, true));
    EXPECT_TRUE(pos.set_from_fen("1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/RR2K2R w - - 0 1", nullptr, false, true));
    // the side to move may be in check
    EXPECT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K1r1 w - - 0 1", nullptr, false, true));
    // The checker set holds only the rook on g1.
    EXPECT_EQ(pos.checkers(), square_bit[sq("g1")]);
    // counters may be missing
    EXPECT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K3 b", nullptr, false, true));
    // Missing castling, en-passant and counter fields are written back as -, -, 0 and 1.
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
}

TEST_F(FenTest, EnPassantField) {
    struct Case {
        const char* fen;
        Square expected;
        int halfmove;
    };
    // The halfmove clock reads as written when the square is dropped, but as 0 when the square is
    // kept, since a kept square means a pawn has just moved two squares.
    const Case cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 7 1", NO_SQUARE, 7},            // nobody can capture
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 1", sq("e3"), 0},            // d4 can
        {"4k3/8/8/8/3pP3/8/8/4K3 w - e6 7 1", NO_SQUARE, 7},           // wrong rank for the side
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e6 7 1", NO_SQUARE, 7},
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 7 1", NO_SQUARE, 7},         // e3 is occupied
        {"4k3/8/8/8/3pP3/8/4N3/4K3 b - e3 7 1", NO_SQUARE, 7},         // e2 could not have been left
        {"8/8/8/8/k2pP2R/8/8/4K3 b - e3 7 1", NO_SQUARE, 7},           // the capture exposes the king
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 7 1", sq("e6"), 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e9 7 1", NO_SQUARE, 7},           // junk is ignored
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(pos.set_from_fen(c.fen, nullptr, false, true)) << c.fen;
        EXPECT_EQ(pos.state()->en_passant_square, c.expected) << c.fen;
        EXPECT_EQ(pos.state()->halfmove_clock, c.halfmove) << c.fen;
        // A dropped square must also stay out of the key.
        EXPECT_EQ(pos.position_key(), pos.compute_position_key());
    }
}

TEST_F(FenTest, Counters) {
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K3 w - - 5 0", nullptr, false, true));
    // Fullmove 0 gives ply 0 and is written as 1. With Black to move, fullmove 20 gives ply 2 × 19
    // + 1 = 39.
    EXPECT_EQ(pos.game_ply, 0);
    EXPECT_EQ(pos.state()->halfmove_clock, 5);
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 w - - 5 1");
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K3 b - - 5 20", nullptr, false, true));
    EXPECT_EQ(pos.game_ply, 39);
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 b - - 5 20");
    // With the last argument false the counters in the text are ignored: the clock is 0, and the
    // ply is 1 because Black is to move.
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K3 b - - 5 20", nullptr, false, false));
    EXPECT_EQ(pos.game_ply, 1);
    EXPECT_EQ(pos.state()->halfmove_clock, 0);
    // Counters that cannot be read fall back to 0 and 1, and a negative fullmove is written as 1.
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K3 w - - x y", nullptr, false, true));
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K3 w - - 3 -4", nullptr, false, true));
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 w - - 3 1");
}

TEST_F(FenTest, CountersOutOfRangeReadAsTheNearestValue) {
    struct Case {
        const char* counters;
        int halfmove;
        int fullmove;
    };
    // The halfmove clock is clamped to 0..255 and the fullmove to 1..32767, even for numbers too
    // long for any integer. With Black to move the ply is 2 × (fullmove − 1) + 1, so 32767 gives
    // 65533.
    const Case cases[] = {
        {"300 99999", 255, 32767},
        {"256 32768", 255, 32767},
        {"255 32767", 255, 32767},
        {"-5 -4", 0, 1},
        {"-300 0", 0, 1},
        {"99999999999999999999 -99999999999999999999", 255, 1},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string("4k3/8/8/8/8/8/8/4K3 b - - ") + c.counters;
        ASSERT_TRUE(pos.set_from_fen(fen, nullptr, false, true)) << fen;
        EXPECT_EQ(pos.state()->halfmove_clock, c.halfmove) << fen;
        EXPECT_EQ(pos.game_ply, 2 * (c.fullmove - 1) + 1) << fen;
        EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K3 b - - " + std::to_string(c.halfmove) + " " +
                                    std::to_string(c.fullmove))
            << fen;
    }
}

TEST_F(FenTest, MoveNumberKeepsCountingPastTheLargestFullmoveField) {
    // Fullmove 32767 is the largest value read, yet four reversible plies still carry the written
    // number to 32769 and the clock to 4, and unmaking all four restores the loaded text.
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K2R w - - 0 32767", nullptr, false, true));
    std::vector<PositionState> states(4);
    const char* moves[] = {"h1h2", "e8d8", "h2h1", "d8e8"};
    for (int i = 0; i < 4; ++i)
        pos.play_uci_move(moves[i], states[i]);
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K2R w - - 4 32769");
    for (int i = 0; i < 4; ++i)
        pos.unmake_move();
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/4K2R w - - 0 32767");
}

TEST_F(FenTest, CastlingLetters) {
    // The standard start position with its castling rights written as rook-file letters.
    const std::string start_960 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1";
    ASSERT_TRUE(pos.set_from_fen(start_960, nullptr, true, true));
    EXPECT_EQ(pos.to_fen(), start_960);
    EXPECT_EQ(pos.castling_rook_square[WHITE_KINGSIDE], sq("h1"));
    EXPECT_EQ(pos.castling_rook_square[WHITE_QUEENSIDE], sq("a1"));
    EXPECT_EQ(pos.castling_rook_square[BLACK_KINGSIDE], sq("h8"));
    EXPECT_EQ(pos.castling_rook_square[BLACK_QUEENSIDE], sq("a8"));
    Key key_960 = pos.position_key();

    // the start position with the Chess960 flag on reads KQkq as outer rooks
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, true, true));
    EXPECT_EQ(pos.to_fen(), start_960);
    // Both spellings give the same key, the fixed value that also appears in the start diagram.
    EXPECT_EQ(pos.position_key(), key_960);
    EXPECT_EQ(pos.position_key(), 0x463B96181691FC9CULL);
    EXPECT_TRUE(pos.chess960);

    // with the Chess960 flag, the outermost rook on each side of the king
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/1R1K2R1 w KQ - 0 1", nullptr, true, true));
    // On 1R1K2R1 the king is on d1, so K takes the outermost rook on g1 and Q the one on b1, and
    // they are written back as G and B.
    EXPECT_EQ(pos.castling_rook_square[WHITE_KINGSIDE], sq("g1"));
    EXPECT_EQ(pos.castling_rook_square[WHITE_QUEENSIDE], sq("b1"));
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/8/8/8/1R1K2R1 w GB - 0 1");
    ASSERT_TRUE(pos.set_from_fen("1r2k1r1/8/8/8/8/8/8/RR1K1RR1 w KQkq - 0 1", nullptr, true, true));
    // Both colours follow the same rule: White's outer rooks are on a1 and g1, Black's on b8 and
    // g8, and they are written White first, king side before queen side.
    EXPECT_EQ(pos.to_fen(), "1r2k1r1/8/8/8/8/8/8/RR1K1RR1 w GAgb - 0 1");
    // a king beyond both rooks castles towards them
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/RR5K w B - 0 1", nullptr, true, true));
    EXPECT_EQ(pos.state()->castling_rights, WHITE_QUEENSIDE);
    EXPECT_EQ(pos.castling_rook_square[WHITE_QUEENSIDE], sq("b1"));
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/RR5K w Q - 0 1", nullptr, true, true));
    EXPECT_EQ(pos.castling_rook_square[WHITE_QUEENSIDE], sq("a1"));
    // With the king on h1 no rook stands on its king side, so K is refused.
    EXPECT_FALSE(pos.set_from_fen("4k3/8/8/8/8/8/8/RR5K w K - 0 1", nullptr, true, true));

    // standard chess keeps only a king on e1/e8 with its rook in the corner
    const struct {
        const char* fen;
        const char* kept;
    } standard[] = {
        {"4k3/8/8/8/8/8/8/1R1K2R1 w KQ - 0 1", "-"},
        {"4k3/8/8/8/8/8/8/5K1R w K - 0 1", "-"},
        {"4k3/8/8/8/8/8/8/R3K1R1 w KQ - 0 1", "Q"},
        {"1r2k2r/8/8/8/8/8/8/4K3 w kq - 0 1", "k"},
        {"r2k3r/8/8/8/8/8/8/4K3 w kq - 0 1", "-"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "KQkq"},
    };
    for (const auto& c : standard) {
        // Only the castling field, the third word of the written text, is compared.
        ASSERT_TRUE(pos.set_from_fen(c.fen, nullptr, false, true)) << c.fen;
        std::istringstream words(pos.to_fen());
        std::string board, side, castling;
        words >> board >> side >> castling;
        EXPECT_EQ(castling, c.kept) << c.fen;
    }

    // rights in the text's order come out in the order of the bits
    ASSERT_TRUE(pos.set_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", nullptr, false, true));
    EXPECT_EQ(pos.to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(pos.set_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", nullptr, false, true));
    // A dash sets no rights at all.
    EXPECT_EQ(pos.state()->castling_rights, 0);
}

// The legal moves of a position as sorted move values.
std::vector<Move> legal_moves(const Position& pos) {
    std::vector<Move> moves;
    LegalMoveList legal(pos);
    for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e)
        moves.push_back(e->move);
    // Sorting makes two lists compare equal whatever order the generator produced them in.
    std::sort(moves.begin(), moves.end());
    return moves;
}

TEST_F(FenTest, WrittenCastlingRightsReadBackTheSame) {
    std::vector<std::pair<std::string, bool>> fens;
    for (const EpdLine& line : read_epd("perft.epd"))
        fens.push_back({line.fen, false});
    for (const EpdLine& line : read_epd("perft960.epd"))
        fens.push_back({line.fen, true});
    // odd fields: rights that are dropped, a king beyond both rooks
    for (const char* fen : {"4k3/8/8/8/8/8/8/5K1R w K - 0 1", "4k3/8/8/8/8/8/8/1R1K2R1 w KQ - 0 1",
                            "r3k1r1/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1"})
        for (bool chess960 : {false, true})
            fens.push_back({fen, chess960});
    // A king beyond both white rooks named by B, with Black's rights given as file letters.
    fens.push_back({"1r2k1r1/8/8/8/8/8/8/RR5K w Bgb - 0 1", true});
    // Texts the parser refuses are skipped. Each accepted text is written, read again with the
    // same flag, and must keep its rights, the rook square of each of the four right bits, and its
    // legal moves.
    for (const auto& [fen, chess960] : fens) {
        if (!pos.set_from_fen(fen, nullptr, chess960, true))
            continue;
        Position again;
        ASSERT_TRUE(again.set_from_fen(pos.to_fen(), nullptr, chess960, true)) << pos.to_fen();
        EXPECT_EQ(again.state()->castling_rights, pos.state()->castling_rights) << fen;
        for (int bit : {1, 2, 4, 8})
            EXPECT_EQ(again.castling_rook_square[bit], pos.castling_rook_square[bit]) << fen << " " << bit;
        EXPECT_EQ(legal_moves(again), legal_moves(pos)) << fen;
    }
}

TEST_F(FenTest, StartDiagram) {
    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    // Dark squares show a dot and light squares a blank, and the key is printed as 16 uppercase
    // hex digits.
    const std::string expected =
        " +---+---+---+---+---+---+---+---+\n"
        "8| r | n | b | q | k | b | n | r |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "7| p | p | p | p | p | p | p | p |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "6| . |   | . |   | . |   | . |   |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "5|   | . |   | . |   | . |   | . |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "4| . |   | . |   | . |   | . |   |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "3|   | . |   | . |   | . |   | . |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "2| P | P | P | P | P | P | P | P |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "1| R | N | B | Q | K | B | N | R |\n"
        " +---+---+---+---+---+---+---+---+\n"
        "   A   B   C   D   E   F   G   H\n"
        "\n"
        "FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
        "Key: 463B96181691FC9C\n"
        "Checkers: <none>";
    EXPECT_EQ(pos.print_position(), expected);
}

TEST_F(FenTest, DiagramListsCheckers) {
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", nullptr, false, true));
    std::string text = pos.print_position();
    // Each checker is written as a piece letter and a square followed by a blank, so the line ends
    // in a blank.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Checkers: Nf3 ");
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/1b6/5n2/8/4K3 w - - 0 1", nullptr, false, true));
    text = pos.print_position();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Checkers: Nf3 Bb4 ");
    // a small key keeps its leading zeros
    EXPECT_NE(text.find("Key: "), std::string::npos);
    // The five characters of the label plus sixteen digits reach up to the line break, so leading
    // zeros are printed.
    EXPECT_EQ(text.find('\n', text.find("Key: ")) - text.find("Key: "), 5u + 16u);
}

TEST_F(FenTest, FlipColours) {
    ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 12", nullptr, false, true));
    pos.flip_colours();
    // Flipping mirrors the ranks and swaps letter case, side to move and the en-passant square, e3
    // to e6, while the counters stay the same. Flipping twice restores the text.
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 12");
    pos.flip_colours();
    EXPECT_EQ(pos.to_fen(), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 12");

    ASSERT_TRUE(pos.set_from_fen(START_FEN, nullptr, false, true));
    pos.flip_colours();
    // The start board is symmetric under the flip, so only the side to move changes.
    EXPECT_EQ(pos.to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");

    for (const char* name : {"perft.epd", "perft960.epd"}) {
        bool chess960 = std::string(name) == "perft960.epd";
        for (const EpdLine& line : read_epd(name)) {
            ASSERT_TRUE(pos.set_from_fen(line.fen, nullptr, chess960, true));
            std::string fen = pos.to_fen();
            pos.flip_colours();
            ASSERT_TRUE(pos.has_side_to_move()) << fen;
            EXPECT_EQ(pos.chess960, chess960);
            // Since the side to move changes, the written text must differ from the original.
            EXPECT_NE(pos.to_fen(), fen);
            pos.flip_colours();
            EXPECT_EQ(pos.to_fen(), fen);
        }
    }
}

TEST(SwapLetterCase, Letters) {
    // Letters change case; any other character passes through unchanged.
    EXPECT_EQ(swap_letter_case('a'), 'A');
    EXPECT_EQ(swap_letter_case('Q'), 'q');
    EXPECT_EQ(swap_letter_case('/'), '/');
    EXPECT_EQ(swap_letter_case('3'), '3');
}

}  // namespace
