/*
 * Builds the text table of the "eval" command from the global eval_trace, which is shared state.
 * trace_evaluation zeroes the table, then runs evaluate_traced, which fills its rows through
 * record_trace_term. It then prints each row through print_trace_term, in printed_rows order,
 * followed by the total.
 */
#include "eval/trace.h"

#include <iomanip>
#include <sstream>


double eval_trace[TRACE_TERM_COUNT][2][2];

namespace {

constexpr const char* SEPARATOR = "----------------+-------------+-------------+--------------\n";

struct TraceRow {
    TraceTerm term;
    const char* label;
};

// in the order printed
constexpr TraceRow printed_rows[] = {
    {TRACE_MATERIAL, "       Material"},   {TRACE_IMBALANCE, "      Imbalance"},
    {TRACE_PAWNS, "          Pawns"},      {TRACE_KNIGHTS, "        Knights"},
    {TRACE_BISHOPS, "         Bishop"},    {TRACE_ROOKS, "          Rooks"},
    {TRACE_QUEENS, "         Queens"},     {TRACE_MOBILITY, "       Mobility"},
    {TRACE_KING_SAFETY, "    King safety"}, {TRACE_THREATS, "        Threats"},
    {TRACE_PASSED_PAWNS, "   Passed pawns"}, {TRACE_SPACE, "          Space"},
};

bool usable(const Position& pos) {
    return pos.has_side_to_move() && pos.piece_count(WHITE, KING) == 1 && pos.piece_count(BLACK, KING) == 1;
}

}  // namespace

void record_trace_term(TraceTerm row, Score white, Score black) {
    // Scores become pawns here: a middle-game part of twice PAWN_UNIT is stored as 2.00.
    eval_trace[row][WHITE][MG] = mg_value(white) / double(PAWN_UNIT);
    eval_trace[row][WHITE][EG] = eg_value(white) / double(PAWN_UNIT);
    eval_trace[row][BLACK][MG] = mg_value(black) / double(PAWN_UNIT);
    eval_trace[row][BLACK][EG] = eg_value(black) / double(PAWN_UNIT);
}

void print_trace_term(std::ostream& out, TraceTerm row) {
    const double(&t)[2][2] = eval_trace[row];
    // These rows fill only the total column, so their colour columns print dashes.
    if (row == TRACE_MATERIAL || row == TRACE_IMBALANCE || row == TRACE_PAWNS || row == TRACE_TOTAL)
        out << " | ----- ----- | ----- ----- | ";
    else
        out << " | " << std::setw(5) << t[WHITE][MG] << " " << std::setw(5) << t[WHITE][EG] << " | "
            << std::setw(5) << t[BLACK][MG] << " " << std::setw(5) << t[BLACK][EG] << " | ";
    // The total column is white minus black, phase by phase.
    out << std::setw(5) << t[WHITE][MG] - t[BLACK][MG] << " " << std::setw(5) << t[WHITE][EG] - t[BLACK][EG]
        << "\n";
}

std::string trace_evaluation(const Position& pos, EvalCaches& caches) {
    // A position with no side to move, or without exactly one king per colour, gives an empty
    // text.
    if (!usable(pos)) return "";


    // Rows this evaluation does not record would otherwise keep an earlier position's numbers.
    for (auto& row : eval_trace)
        for (auto& colour : row) colour[MG] = colour[EG] = 0.0;

    Value v = evaluate_traced(pos, caches);
    // The value is negated when black is to move, so that it is given from white's side.
    if (pos.side_to_move == BLACK) v = -v;

    std::ostringstream out;
    // The showpos flag marks positive numbers with a plus sign, and fixed with precision 2 gives
    // two decimals.
    out << std::showpoint << std::showpos << std::fixed << std::setprecision(2);
    out << "         Entity |    White    |    Black    |     Total    \n"
        << "                |   MG    EG  |   MG    EG  |   MG    EG   \n"
        << SEPARATOR;
    for (const TraceRow& row : printed_rows) {
        out << row.label;
        print_trace_term(out, row.term);
    }
    out << SEPARATOR << "          Total";
    print_trace_term(out, TRACE_TOTAL);
    out << "\nEvaluation: " << v / double(PAWN_UNIT) << " (white side)\n";
    return out.str();
}
