// Move generation: the fixed order, the kinds as sets, evasions and checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "support/test_support.h"

namespace {

using Generator = ScoredMove* (*)(ScoredMove*, const Position&);

// Runs a generator into a ScoredMove buffer of MOVE_LIST_CAPACITY entries and copies out just the
// moves, in generated order, up to the returned end pointer.
std::vector<Move> generate(Generator gen, const Position& pos) {
    ScoredMove list[MOVE_LIST_CAPACITY];
    ScoredMove* end = gen(list, pos);
    std::vector<Move> moves;
    for (ScoredMove* e = list; e != end; ++e)
        moves.push_back(e->move);
    return moves;
}

// Joins moves with single spaces; an empty list gives an empty string, which several tests compare
// with "". chess960 is passed on to move_to_uci.
std::string uci_list(const std::vector<Move>& moves, bool chess960 = false) {
    std::string text;
    for (Move m : moves) {
        if (!text.empty())
            text += ' ';
        text += move_to_uci(m, chess960);
    }
    return text;
}

// Writes moves with the position's own chess960 flag.
std::string uci_list(Generator gen, const Position& pos) {
    return uci_list(generate(gen, pos), pos.chess960);
}

// The suite positions, Chess960 ones with rook-file castling letters.
std::vector<Position> suite_positions() {
    std::vector<Position> positions;
    for (const auto& [fen, chess960] : suite_fens())
        positions.push_back(load(fen, chess960));
    return positions;
}

// Every suite position and the positions one move after it.
void for_suite_and_children(const std::function<void(Position&)>& visit) {
    for (Position& pos : suite_positions())
        walk_tree(pos, 1, visit);
}

// A multiset keeps repeated moves counted, so two lists match only with the same moves the same
// number of times, in any order.
std::multiset<Move> as_set(const std::vector<Move>& moves) {
    return std::multiset<Move>(moves.begin(), moves.end());
}

// Any duplicate makes the std::set smaller than the vector.
bool has_duplicates(const std::vector<Move>& moves) {
    return std::set<Move>(moves.begin(), moves.end()).size() != moves.size();
}

}  // namespace

TEST(MoveGeneration, StartPositionOrder) {
    Position pos = load(START_FEN);
    // Single pushes come file by file, then double pushes, then knight moves. With no pins or
    // checks, the legal list is the same list in the same order.
    EXPECT_EQ(uci_list(generate_non_evasions, pos),
              "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 "
              "b1a3 b1c3 g1f3 g1h3");
    EXPECT_EQ(uci_list(generate_captures, pos), "");
    EXPECT_EQ(uci_list(generate_legal, pos), uci_list(generate_non_evasions, pos));
}

// Queen promotions go to the capture list, even the push to empty b8, while the underpromotions,
// capturing ones included, go to the quiet list.
TEST(MoveGeneration, PromotionOrderByKind) {
    Position pos = load("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    std::string non_evasions = uci_list(generate_non_evasions, pos);
    // 59 characters hold ten five-letter moves and nine spaces; 71 adds the last two a8
    // promotions. Each target gets its four promotions in queen, rook, bishop, knight order, with
    // targets in the order b8, c8, a8.
    EXPECT_EQ(non_evasions.substr(0, 59),
              "b7b8q b7b8r b7b8b b7b8n b7c8q b7c8r b7c8b b7c8n b7a8q b7a8r");
    EXPECT_EQ(non_evasions.substr(0, 71),
              "b7b8q b7b8r b7b8b b7b8n b7c8q b7c8r b7c8b b7c8n b7a8q b7a8r b7a8b b7a8n");
    EXPECT_EQ(uci_list(generate_captures, pos), "b7b8q b7c8q b7a8q");
    EXPECT_EQ(uci_list(generate_quiets, pos),
              "b7b8r b7b8b b7b8n b7c8r b7c8b b7c8n b7a8r b7a8b b7a8n e1d1 e1f1 e1d2 e1e2 e1f2");
}

TEST(MoveGeneration, PieceOrderFollowsThePieceLists) {
    // knights in list order: the FEN places a8 first, so c6 comes before b1
    Position pos = load("4k3/8/2N5/8/8/8/8/1N2K3 w - - 0 1");
    EXPECT_EQ(uci_list(generate_captures, pos), "");
    std::string moves = uci_list(generate_quiets, pos);
    // The c6 knight's moves, starting with c6b4, all come before those of the b1 knight.
    EXPECT_EQ(moves.substr(0, 4), "c6b4");
    EXPECT_LT(moves.find("c6e7"), moves.find("b1a3"));
}

TEST(MoveGeneration, NoKingMoveNextToTheEnemyKing) {
    Position pos = load("8/8/8/3k4/8/3K4/8/8 w - - 0 1");
    // The d3 king may not step to c4, d4 or e4 beside the d5 king, so five moves remain.
    EXPECT_EQ(uci_list(generate_non_evasions, pos), "d3c2 d3d2 d3e2 d3c3 d3e3");
    // No capture is possible, so the quiet list equals the whole list.
    EXPECT_EQ(uci_list(generate_quiets, pos), "d3c2 d3d2 d3e2 d3c3 d3e3");
}

TEST(MoveGeneration, CastlingFromTheDestinationSquare) {
    // the rook crosses an attacked f1; the king does not move at all
    Position pos = load("4kr2/8/8/8/8/8/8/6KR w H - 0 1", true);
    // The move appears in both the pseudo-legal and the legal lists, although the f8 rook attacks
    // f1.
    EXPECT_NE(uci_list(generate_non_evasions, pos).find("g1h1"), std::string::npos);
    EXPECT_NE(uci_list(generate_legal, pos).find("g1h1"), std::string::npos);
    // standard chess: the king would cross f1
    Position standard = load("4kr2/8/8/8/8/8/8/4K2R w K - 0 1");
    // From e1 the king would pass the attacked f1, so this castling is left out.
    EXPECT_EQ(uci_list(generate_non_evasions, standard).find("e1g1"), std::string::npos);
}

TEST(MoveGeneration, CastlingOrderKingSideFirst) {
    Position pos = load("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    std::vector<Move> moves = generate(generate_non_evasions, pos);
    ASSERT_GE(moves.size(), 2u);
    // encode_castling(4, 7) is the king on square 4 taking the rook on square 7, the king-side
    // one; the queen-side rook on square 0 comes last.
    EXPECT_EQ(moves[moves.size() - 2], encode_castling(4, 7));
    EXPECT_EQ(moves.back(), encode_castling(4, 0));
    // Each rook can take the opposing rook straight up its file.
    EXPECT_EQ(uci_list(generate_captures, pos), "a1a8 h1h8");
}

TEST(MoveGeneration, EmptiedPositionYieldsNothing) {
    init_engine_tables();
    // A default-constructed Position: every generator, and LegalMoveList, must yield nothing.
    Position pos;
    for (Generator gen : {generate_captures, generate_quiets, generate_non_evasions,
                          generate_evasions, generate_checks, generate_quiet_checks,
                          generate_legal})
        EXPECT_TRUE(generate(gen, pos).empty());
    EXPECT_EQ(LegalMoveList(pos).size(), 0u);
    // a failed load leaves no side to move either
    Position failed;
    // X is not a FEN piece letter, so the load fails.
    EXPECT_FALSE(failed.set_from_fen("4k3/8/8/8/8/8/8/4K2X w - - 0 1", nullptr, false, true));
    for (Generator gen : {generate_captures, generate_quiets, generate_non_evasions,
                          generate_evasions, generate_checks, generate_quiet_checks,
                          generate_legal})
        EXPECT_TRUE(generate(gen, failed).empty());
}

TEST(MoveGeneration, LegalListFillsDroppedPlacesFromTheEnd) {
    // the bishop on d2 is pinned along a5-e1
    Position pos = load("4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1");
    EXPECT_EQ(uci_list(generate_non_evasions, pos),
              "d2c1 d2c3 d2e3 d2b4 d2f4 d2a5 d2g5 d2h6 e1d1 e1f1 e1e2 e1f2");
    // Each illegal move is overwritten by the current last entry, which is then tested in its
    // place. d2c1 gives way to e1f2, d2e3 to e1e2, d2f4 to e1f1 and d2g5 to e1d1. d2h6, by then
    // the last entry, is simply dropped. That leaves the three bishop moves along the pin and four
    // king moves.
    EXPECT_EQ(uci_list(generate_legal, pos), "e1f2 d2c3 e1e2 d2b4 e1f1 d2a5 e1d1");
}

TEST(MoveGeneration, LegalMoveListClearsItsEntries) {
    Position pos = load(START_FEN);
    LegalMoveList legal(pos);
    // The entry after the twenty moves and the last buffer slot both read as cleared.
    EXPECT_EQ(legal.size(), 20u);
    EXPECT_EQ(legal.entries[20].move, NO_MOVE);
    EXPECT_EQ(legal.entries[MOVE_LIST_CAPACITY - 1].value, 0);
    // contains finds a listed move and rejects one with a different destination.
    EXPECT_TRUE(legal.contains(encode_move(12, 28)));
    EXPECT_FALSE(legal.contains(encode_move(12, 36)));
}

TEST(MoveGeneration, KindsAgreeOverTheSuites) {
    int checked = 0;
    for_suite_and_children([&](const Position& pos) {
        std::vector<Move> legal = generate(generate_legal, pos);
        EXPECT_FALSE(has_duplicates(legal)) << pos.to_fen();
        // line_blockers(side_to_move, side_to_move) supplies the pinned set that is_legal takes.
        Bitboard pinned = pos.line_blockers(pos.side_to_move, pos.side_to_move);
        std::vector<Move> filtered;
        // In check, the evasion list is filtered. Otherwise captures and quiets must be disjoint,
        // together equal the non-evasion list, and that list is filtered.
        if (pos.checkers()) {
            for (Move m : generate(generate_evasions, pos))
                if (pos.is_legal(m, pinned))
                    filtered.push_back(m);
        } else {
            std::vector<Move> captures = generate(generate_captures, pos);
            std::vector<Move> quiets = generate(generate_quiets, pos);
            std::vector<Move> all = generate(generate_non_evasions, pos);
            std::vector<Move> joined = captures;
            joined.insert(joined.end(), quiets.begin(), quiets.end());
            EXPECT_FALSE(has_duplicates(joined)) << pos.to_fen();
            EXPECT_EQ(as_set(joined), as_set(all)) << pos.to_fen();
            for (Move m : all)
                if (pos.is_legal(m, pinned))
                    filtered.push_back(m);
        }
        EXPECT_EQ(as_set(filtered), as_set(legal)) << pos.to_fen();
        ++checked;
    });
    // The suites with their children must give over 2000 positions, so an empty or short suite
    // fails.
    EXPECT_GT(checked, 2000);
}

TEST(MoveGeneration, EvasionCases) {
    struct Case {
        const char* fen;
        const char* evasions;
    };
    const Case cases[] = {
        // double check: only the king, never along a checking line
        {"4r2k/8/8/8/1b6/8/2N5/4K3 w - - 0 1", "e1d1 e1f1 e1f2"},
        // rook check along the a-file: a2 stays on the line, then the block
        {"r6k/8/8/8/8/6R1/8/K7 w - - 0 1", "a1b1 a1b2 g3a3"},
        // a lone king gets king moves only
        {"r6k/8/8/8/8/8/8/K7 w - - 0 1", "a1b1 a1b2"},
        // the checking pawn is taken en passant
        {"7k/8/8/3pP3/4K3/8/8/8 w - d6 0 2", "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 e5d6"},
        // a knight gives check: no en-passant capture, although the square is set
        {"7k/8/8/3pP3/8/5n2/8/4K3 w - d6 0 2", "e1d1 e1f1 e1d2 e1e2 e1f2"},
        // pawns block and capture, promotions into the target
        {"1r5k/P7/8/8/8/8/8/1K6 w - - 0 1", "b1a1 b1c1 b1a2 b1c2 a7b8q a7b8r a7b8b a7b8n"},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen);
        ASSERT_TRUE(pos.checkers()) << c.fen;
        // The evasion lists are compared in full, order included.
        EXPECT_EQ(uci_list(generate_evasions, pos), c.evasions) << c.fen;
    }
}

TEST(MoveGeneration, CheckingMovesAreChecks) {
    int lists = 0;
    for_suite_and_children([&](const Position& pos) {
        if (pos.checkers())
            return;
        CheckContext ci;
        // The check context is built once per position and used by every gives_check call below.
        pos.build_check_context(ci);
        std::vector<Move> quiet_checks = generate(generate_quiet_checks, pos);
        std::vector<Move> checks = generate(generate_checks, pos);
        EXPECT_FALSE(has_duplicates(quiet_checks)) << pos.to_fen();
        EXPECT_FALSE(has_duplicates(checks)) << pos.to_fen();
        // Quiet checks may include knight promotions, capturing or not, but no other promotion and
        // no other capture.
        for (Move m : quiet_checks) {
            EXPECT_TRUE(pos.is_pseudo_legal(m)) << pos.to_fen() << " " << move_to_uci(m, true);
            EXPECT_TRUE(pos.gives_check(m, ci)) << pos.to_fen() << " " << move_to_uci(m, true);
            bool knight_promotion =
                move_kind(m) == MOVE_PROMOTION && promotion_type(m) == KNIGHT;
            EXPECT_TRUE(move_kind(m) != MOVE_PROMOTION || knight_promotion);
            EXPECT_TRUE(!pos.is_capture(m) || knight_promotion) << move_to_uci(m, true);
        }
        // The check list holds no promotion, no en passant and no pawn capture.
        for (Move m : checks) {
            EXPECT_TRUE(pos.is_pseudo_legal(m)) << pos.to_fen() << " " << move_to_uci(m, true);
            EXPECT_TRUE(pos.gives_check(m, ci)) << pos.to_fen() << " " << move_to_uci(m, true);
            EXPECT_NE(move_kind(m), MOVE_PROMOTION);
            EXPECT_NE(move_kind(m), MOVE_EN_PASSANT);
            bool pawn = type_of(pos.piece_on(move_from(m))) == PAWN;
            EXPECT_FALSE(pawn && pos.is_capture(m)) << pos.to_fen() << " " << move_to_uci(m, true);
        }
        ++lists;
    });
    // Over 1000 positions out of check must have been examined.
    EXPECT_GT(lists, 1000);
}

TEST(MoveGeneration, CheckingMoveCases) {
    struct Case {
        const char* fen;
        const char* quiet_checks;
        const char* checks;
    };
    const Case cases[] = {
        // castling is listed because the rook checks from f1
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "h1f1 h1h8 e1g1", "h1f1 h1h8 e1g1"},
        // a castling that does not check is absent
        {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "h1g1 h1h8", "h1g1 h1h8"},
        // the knight promotion checks; no promotion in the check list
        {"8/1P1k4/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", ""},
        {"8/1P6/3k4/8/8/8/8/4K3 w - - 0 1", "", ""},
        {"n1n5/1P6/3k4/8/8/8/8/4K3 w - - 0 1", "b7c8n", ""},
        // a checking capture by a piece belongs to the check list only
        {"n2k4/8/8/8/8/8/8/R3K3 w - - 0 1", "a1d1", "a1d1 a1a8"},
        // discovered checks: the knight checks wherever it goes
        {"3k4/8/8/8/1p6/3N4/8/3RK3 w - - 0 1", "d3c1 d3b2 d3f2 d3f4 d3c5 d3e5",
         "d3c1 d3b2 d3f2 d3b4 d3f4 d3c5 d3e5"},
        // a pawn push uncovers the bishop; one along the rook's file does not
        {"7k/8/8/8/3P4/8/8/B3K3 w - - 0 1", "d4d5", "d4d5"},
        {"3k4/8/8/8/8/8/3P4/3RK3 w - - 0 1", "", ""},
    };
    for (const Case& c : cases) {
        Position pos = load(c.fen);
        // In the knight-promotion cases, d7 is a knight's move from b8 and d6 from c8, which
        // decides whether b7b8n or b7c8n checks. Against d6, b7b8n does not check.
        EXPECT_EQ(uci_list(generate_quiet_checks, pos), c.quiet_checks) << c.fen;
        // In the discovered-check case, d3b4 takes the b4 pawn, so it appears only in the check
        // list.
        EXPECT_EQ(uci_list(generate_checks, pos), c.checks) << c.fen;
    }
}
