// Move and score text: UCI coordinates, standard algebraic notation, and the
// "cp"/"mate" scores of the info lines.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "base/settings.h"
#include "support/test_support.h"

// Castling is stored as king square then rook square. Standard mode prints the king's landing
// square (g1 or c1), and Chess960 prints the rook's square. So a king already on g1 castling
// kingside prints g1g1, and a b1 king castling queenside prints b1c1 without Chess960. Squares
// count from a1 = 0 along each rank, so 12 is e2, 48 is a7 and 56 is a8.
TEST(Notation, MoveToUci) {
    struct Case {
        Move move;
        bool chess960;
        const char* text;
    };
    const Case cases[] = {
        {encode_castling(4, 7), false, "e1g1"},   {encode_castling(4, 7), true, "e1h1"},
        {encode_castling(4, 0), false, "e1c1"},   {encode_castling(4, 0), true, "e1a1"},
        {encode_castling(60, 63), false, "e8g8"}, {encode_castling(1, 0), true, "b1a1"},
        {encode_castling(1, 0), false, "b1c1"},   {encode_castling(6, 7), false, "g1g1"},
        {encode_promotion(48, 56, QUEEN), false, "a7a8q"},
        {encode_promotion(48, 56, KNIGHT), false, "a7a8n"},
        {encode_promotion(9, 0, ROOK), false, "b2a1r"},
        {encode_en_passant(36, 43), false, "e5d6"},
        {encode_move(12, 28), false, "e2e4"},
        {NO_MOVE, false, "(none)"},
        {NULL_MOVE, true, "(null)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_to_uci(c.move, c.chess960), c.text);
}

// The expected centipawn texts round toward zero: 258 gives cp 100 and -257 gives cp -99. In this
// table 32636 is the largest value still printed as cp, and 32637 is the first printed as mate
// (mate 64). Near the top, neighbouring values share a move count: 32764 and 32763 both give mate
// 1. On the losing side, -32765 and -32764 both print mate 0.
TEST(Notation, ScoreToUci) {
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {258, "cp 100"},     {-1, "cp 0"},        {-257, "cp -99"},     {0, "cp 0"},
        {32636, "cp 12649"}, {-32636, "cp -12649"}, {32764, "mate 1"}, {32763, "mate 1"},
        {32762, "mate 2"},   {-32763, "mate -1"}, {-32765, "mate 0"},   {-32764, "mate 0"},
        {32637, "mate 64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(score_to_uci(c.value), c.text) << c.value;
}

// uci_chess960 is a global read by pv_to_uci, so it is put back to false at the end; otherwise
// later tests would print castling as king takes rook. Each move gets a leading space, and an
// empty list gives an empty string.
TEST(Notation, PvToUciFollowsTheChess960Option) {
    std::vector<Move> pv = {encode_move(12, 28), encode_move(52, 36), encode_castling(4, 7)};
    EXPECT_EQ(pv_to_uci({}), "");
    EXPECT_EQ(pv_to_uci(pv), " e2e4 e7e5 e1g1");
    uci_chess960 = true;
    EXPECT_EQ(pv_to_uci(pv), " e2e4 e7e5 e1h1");
    uci_chess960 = false;
}

// Each case parses the UCI text, prints it as SAN and parses that SAN back to the same move. It
// then compares FENs, so producing the + or # mark must leave the position as it was found.
TEST(Notation, MoveToSan) {
    struct Case {
        const char* fen;
        bool chess960;
        const char* uci;
        const char* san;
    };
    // In the Nd2 case the f3 knight is pinned by the h5 bishop against the d1 king, so no file
    // letter is needed. With queens on a1, a3 and c1, the a1 queen shares a file with a3 and a
    // rank with c1, so it needs its full square; the c1 queen needs only its file.
    const Case cases[] = {
        // castling in both modes, with a check mark too
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1c1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8g8", "O-O"},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", "O-O-O"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", "O-O+"},
        {"5k2/8/8/8/8/8/8/6KR w H - 0 1", true, "g1h1", "O-O+"},
        // promotions, by push and by capture
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8q", "a8=Q+"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8n", "a8=N"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7b8q", "axb8=Q+"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", false, "b2a1r", "bxa1=R+"},
        // disambiguation by file, rank and square, and a pinned twin
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", false, "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", false, "f3d2", "Nfd2"},
        {"4k3/8/8/7b/8/5N2/8/1N1K4 w - - 0 1", false, "b1d2", "Nd2"},
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", false, "a1a2", "R1a2"},
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", false, "a3a2", "R3a2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "a1b2", "Qa1b2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "c1b2", "Qcb2"},
        // pawn captures and en passant
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", false, "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "e5d6", "exd6"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", false, "e4d3", "exd3"},
        // check and mate marks, king and piece moves
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, "a1a8", "Ra8+"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", false, "a1a8", "Ra8#"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", false, "e8d7", "Kd7"},
        {START_FEN, false, "g1f3", "Nf3"},
        {START_FEN, false, "e2e4", "e4"},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen, c.chess960);
        std::string before = pos.to_fen();
        Move m = uci_to_move(c.uci, pos);
        ASSERT_NE(m, NO_MOVE) << c.fen << " " << c.uci;
        EXPECT_EQ(move_to_san(m, pos), c.san) << c.fen;
        EXPECT_EQ(san_to_move(c.san, pos), m) << c.fen;
        EXPECT_EQ(pos.to_fen(), before);
    }
    // NO_MOVE and NULL_MOVE print the same markers as move_to_uci gives them.
    Position start = load(START_FEN);
    EXPECT_EQ(move_to_san(NO_MOVE, start), "(none)");
    EXPECT_EQ(move_to_san(NULL_MOVE, start), "(null)");
}

// Promotion letters are accepted in either case, but squares must be lower case (E2E4 fails). The
// text must be exact: a missing or unknown promotion letter, a trailing space, an illegal move or
// a default-constructed Position all give NO_MOVE.
TEST(Notation, UciToMove) {
    Position promotion = load("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(uci_to_move("a7a8N", promotion), encode_promotion(48, 56, KNIGHT));
    EXPECT_EQ(uci_to_move("a7a8q", promotion), encode_promotion(48, 56, QUEEN));
    EXPECT_EQ(uci_to_move("a7a8", promotion), NO_MOVE);
    EXPECT_EQ(uci_to_move("a7a8x", promotion), NO_MOVE);
    // castling is the king's two-square move, or king takes rook in Chess960
    Position standard = load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(uci_to_move("e1g1", standard), encode_castling(4, 7));
    EXPECT_EQ(uci_to_move("e1h1", standard), NO_MOVE);
    // With Chess960 set, only king takes rook is castling, so e1g1 names no legal move.
    Position chess960 = load("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true);
    EXPECT_EQ(uci_to_move("e1h1", chess960), encode_castling(4, 7));
    EXPECT_EQ(uci_to_move("e1a1", chess960), encode_castling(4, 0));
    EXPECT_EQ(uci_to_move("e1g1", chess960), NO_MOVE);
    for (const char* junk : {"", "e2", "e2e5", "e2e4 ", "E2E4", "z9z9"})
        EXPECT_EQ(uci_to_move(junk, standard), NO_MOVE) << junk;
    Position empty;
    EXPECT_EQ(uci_to_move("e2e4", empty), NO_MOVE);
}

TEST(Notation, PlayUciMove) {
    Position pos = load(START_FEN);
    PositionState st;
    pos.play_uci_move("e2e4", st);
    EXPECT_EQ(pos.position_key(), 0x823C9B50FD114196ULL);
    // Black is to move now, so this e2e4 is illegal. It changes nothing and never links unused in,
    // which current_state still being st shows.
    PositionState unused;
    pos.play_uci_move("e2e4", unused);
    EXPECT_EQ(pos.current_state, &st);
    // play_uci_move must also bring check data up to date: after Ra8 the black king's checkers are
    // non-zero.
    PositionState check;
    Position mate = load("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
    mate.play_uci_move("a1a8", check);
    EXPECT_NE(mate.checkers(), 0u);
}

// Every legal move in each position must get a SAN and a UCI text unique within that position, and
// both must parse back to that exact move.
TEST(Notation, TextsRoundTripOverTheSuite) {
    std::vector<std::pair<std::string, bool>> fens = suite_fens();
    // the Chess960 suite's X-FEN lines, and castling fields that name odd rooks
    std::ifstream in960(std::string(VORLAX_TEST_DATA) + "/perft960.epd");
    // Each kept line is cut at its first semicolon so only the FEN remains; if the file cannot be
    // opened, nothing is added.
    for (std::string line; std::getline(in960, line);)
        if (line.find("xfen") != std::string::npos)
            fens.push_back({line.substr(0, line.find(';')), true});
    // These castling fields name rooks off the corners or a side with two rooks, and each is tried
    // in both modes.
    for (const char* fen : {"4k3/8/8/8/8/8/8/5K1R w K - 0 1", "4k3/8/8/8/8/8/8/1R1K2R1 w KQ - 0 1",
                            "4k3/8/8/8/8/8/8/4KR1R w K - 0 1", "r3k1r1/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1"})
        for (bool chess960 : {false, true})
            fens.push_back({fen, chess960});
    for (const auto& [fen, chess960] : fens) {
        Position pos = load(fen, chess960);
        LegalMoveList legal(pos);
        std::set<std::string> sans, ucis;
        for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e) {
            std::string san = move_to_san(e->move, pos);
            std::string uci = move_to_uci(e->move, chess960);
            EXPECT_TRUE(sans.insert(san).second) << fen << " " << san;
            EXPECT_TRUE(ucis.insert(uci).second) << fen << " " << uci;
            EXPECT_EQ(san_to_move(san, pos), e->move) << fen << " " << san;
            EXPECT_EQ(uci_to_move(uci, pos), e->move) << fen << " " << uci;
        }
    }
}
