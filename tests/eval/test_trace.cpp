/*
 * Checks the evaluation trace: the table that trace_evaluation prints, and the global eval_trace
 * rows that evaluate_traced fills with one double per row, colour and phase. The helpers clear the
 * rows, run one traced evaluation and copy the rows out, so two positions can still be compared
 * after the global has been overwritten. The tests pin the start-position table and require traced
 * and plain evaluation to agree. They also require the columns to swap when colours flip, check
 * how one row turns scores into pawns, and cover known endings, low material, which caches get
 * written and positions that failed to load.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "eval/trace.h"
#include "evaluation_fixture.h"

namespace {

// Zeroes both phases of both colours in every row, so a copy taken after one traced evaluation
// carries no terms left over from an earlier one.
void clear_trace() {
    for (auto& row : eval_trace)
        for (auto& colour : row) colour[MG] = colour[EG] = 0.0;
}

struct TraceCopy {
    // Rows by colour by phase, the same shape as eval_trace, held by value so that a second traced
    // call cannot change it.
    double terms[TRACE_TERM_COUNT][2][2];
};

TraceCopy traced(const Position& pos, Value& value) {
    clear_trace();
    value = evaluate_traced(pos);
    TraceCopy copy;
    // Copies the rows as one flat run of TRACE_TERM_COUNT * 4 doubles: two colours times two
    // phases per row.
    std::copy(&eval_trace[0][0][0], &eval_trace[0][0][0] + TRACE_TERM_COUNT * 4, &copy.terms[0][0][0]);
    return copy;
}

// These rows hold one net value in the White slot rather than a score per side. The table prints
// them as dashes in both colour columns, and flipping colours negates them instead of swapping
// them.
bool white_only(int row) {
    return row == TRACE_PAWNS || row == TRACE_MATERIAL || row == TRACE_IMBALANCE || row == TRACE_TOTAL;
}

// Both colour columns match row for row, so every Total is zero, and the table is the same
// whichever side moves.
constexpr const char* START_TABLE =
    "         Entity |    White    |    Black    |     Total    \n"
    "                |   MG    EG  |   MG    EG  |   MG    EG   \n"
    "----------------+-------------+-------------+--------------\n"
    "       Material | ----- ----- | ----- ----- | +0.00 +0.00\n"
    "      Imbalance | ----- ----- | ----- ----- | +0.00 +0.00\n"
    "          Pawns | ----- ----- | ----- ----- | +0.00 +0.00\n"
    "        Knights | +0.12 +0.00 | +0.12 +0.00 | +0.00 +0.00\n"
    "         Bishop | -0.06 -0.28 | -0.06 -0.28 | +0.00 +0.00\n"
    "          Rooks | -0.27 +0.00 | -0.27 +0.00 | +0.00 +0.00\n"
    "         Queens | +0.00 +0.00 | +0.00 +0.00 | +0.00 +0.00\n"
    "       Mobility | -0.73 -0.84 | -0.73 -0.84 | +0.00 +0.00\n"
    "    King safety | +0.89 -0.06 | +0.89 -0.06 | +0.00 +0.00\n"
    "        Threats | +0.00 +0.00 | +0.00 +0.00 | +0.00 +0.00\n"
    "   Passed pawns | +0.00 +0.00 | +0.00 +0.00 | +0.00 +0.00\n"
    "          Space | +0.36 +0.00 | +0.36 +0.00 | +0.00 +0.00\n"
    "----------------+-------------+-------------+--------------\n"
    "          Total | ----- ----- | ----- ----- | +0.00 +0.00\n";

}  // namespace

TEST(Trace, StartPositionTable) {
    EXPECT_EQ(trace_evaluation(position_of(START_FEN)),
              std::string(START_TABLE) + "\nEvaluation: +0.08 (white side)\n");
    // Same position with Black to move: the table is unchanged and only the closing value flips
    // sign, since it is still seen from White's side.
    EXPECT_EQ(trace_evaluation(position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")),
              std::string(START_TABLE) + "\nEvaluation: -0.08 (white side)\n");
}

TEST(Trace, TracedValueEqualsEvaluateAndColumnsSwapWithColours) {
    for (const std::string& fen : corpus_fens()) {
        const Position pos = position_of(fen);
        Position flipped = pos;
        flipped.flip_colours();
        Value value = 0, flipped_value = 0;
        // Each position is evaluated into its own copy, because the second traced call overwrites
        // the global rows.
        const TraceCopy original = traced(pos, value);
        const TraceCopy mirrored = traced(flipped, flipped_value);
        EXPECT_EQ(value, evaluate(pos)) << fen;
        EXPECT_EQ(flipped_value, evaluate(flipped)) << fen;
        for (int row = 0; row < TRACE_TERM_COUNT; ++row)
            for (int phase : {MG, EG}) {
                // A white-only row flips sign with the colours; every other row trades its White
                // and Black columns.
                if (white_only(row)) {
                    EXPECT_EQ(mirrored.terms[row][WHITE][phase], -original.terms[row][WHITE][phase]) << fen << " " << row;
                } else {
                    EXPECT_EQ(mirrored.terms[row][WHITE][phase], original.terms[row][BLACK][phase]) << fen << " " << row;
                    EXPECT_EQ(mirrored.terms[row][BLACK][phase], original.terms[row][WHITE][phase]) << fen << " " << row;
                }
            }
    }
}

TEST(Trace, RowColumnsInPawns) {
    clear_trace();
    // Scores print divided by 258. White 31 gives +0.12 and -258 gives -1.00, Black 26 gives
    // +0.10, and the Total 31 - 26 = 5 gives +0.02.
    record_trace_term(TRACE_KNIGHTS, make_score(31, -258), make_score(26, 0));
    // A white-only row shows dashes in the colour columns and its value in Total for both phases:
    // -60/258 rounds to -0.23.
    record_trace_term(TRACE_IMBALANCE, make_score(-60, -60), 0);
    std::ostringstream out;
    // print_trace_term formats with whatever flags the stream carries, so the sign, the point and
    // two decimals are set here.
    out << std::showpoint << std::showpos << std::fixed << std::setprecision(2);
    print_trace_term(out, TRACE_KNIGHTS);
    print_trace_term(out, TRACE_IMBALANCE);
    EXPECT_EQ(out.str(),
              " | +0.12 -1.00 | +0.10 +0.00 | +0.02 -1.00\n"
              " | ----- ----- | ----- ----- | -0.23 -0.23\n");
}

TEST(Trace, KnownEndingShowsOnlyItsValue) {
    for (const char* fen : {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1"}) {
        const Position pos = position_of(fen);
        const std::string text = trace_evaluation(pos);
        // The closing line is from White's side, so the value is negated when Black is to move.
        const Value white_view = pos.side_to_move == WHITE ? evaluate(pos) : -evaluate(pos);
        std::ostringstream expected;
        expected << std::showpos << std::fixed << std::setprecision(2) << "\nEvaluation: " << white_view / 258.0
                 << " (white side)\n";
        ASSERT_GE(text.size(), expected.str().size());
        EXPECT_EQ(text.substr(text.size() - expected.str().size()), expected.str()) << fen;
        std::istringstream lines(text);
        int rows = 0;
        // Counts the table rows and checks every number in them; header lines, separators, the
        // closing line and anything without a column bar are skipped.
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find(" | ");
            if (line.empty() || line[0] == '-' || line.find("Entity") != std::string::npos ||
                line.find("MG") != std::string::npos || line.find("Evaluation") == 0 || bar == std::string::npos)
                continue;
            // Fields start at the first bar, so the row name, which may hold spaces, is never
            // parsed as a field.
            std::istringstream fields(line.substr(bar));
            for (std::string field; fields >> field;)
                if (field != "|" && field != "-----") {
                    EXPECT_EQ(field, "+0.00") << line;
                }
            ++rows;
        }
        // Twelve entity rows from Material to Space, plus Total.
        EXPECT_EQ(rows, 13);
    }
}

TEST(Trace, LittleMaterialShowsNoSpace) {
    const Position pos = position_of("4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22");
    // Makes sure the position really has little non-pawn material before the Space row is checked.
    ASSERT_LT(pos.current_state->non_pawn_material[WHITE] + pos.current_state->non_pawn_material[BLACK], 12222);
    const std::string text = trace_evaluation(pos);
    EXPECT_NE(text.find("          Space | +0.00 +0.00 | +0.00 +0.00 | +0.00 +0.00\n"), std::string::npos) << text;
}

TEST(Trace, WritesOnlyTheTablesItIsGiven) {
    init_engine_tables();
    static EvalCaches searching;  // stands for a thread in the middle of a search
    static EvalCaches own;
    Position pos;
    ASSERT_TRUE(pos.set_from_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", nullptr,
                                 false, true));
    // Only own is passed. After the trace, own's material and pawn slots hold this position's keys
    // and searching's slots do not.
    const std::string text = trace_evaluation(pos, own);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(searching.material_table.slot(pos.material_key())->key, pos.material_key());
    EXPECT_NE(searching.pawn_table.slot(pos.pawn_key())->key, pos.pawn_key());
    EXPECT_EQ(own.material_table.slot(pos.material_key())->key, pos.material_key());
    EXPECT_EQ(own.pawn_table.slot(pos.pawn_key())->key, pos.pawn_key());
}

TEST(Trace, PositionThatFailedToLoadGivesNoTable) {
    init_engine_tables();
    Position empty;
    // A default Position gives an empty string rather than a table.
    EXPECT_EQ(trace_evaluation(empty), "");
    Position failed;
    // 'X' is not a piece letter, so set_from_fen fails and the position stays unloaded.
    failed.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", nullptr, false, true);
    EXPECT_EQ(trace_evaluation(failed), "");
}
