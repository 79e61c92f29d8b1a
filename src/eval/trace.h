// The "eval" table: the static evaluation term by term, per colour and
// phase, in pawns.
#pragma once

#include <ostream>
#include <string>

#include "board/position.h"
#include "eval/eval_caches.h"

// Rows of eval_trace; the piece rows sit at their piece type's index.
enum TraceTerm : int {
    TRACE_PAWNS = 0,
    TRACE_KNIGHTS = 1,
    TRACE_BISHOPS = 2,
    TRACE_ROOKS = 3,
    TRACE_QUEENS = 4,
    TRACE_KING_SAFETY = 5,
    TRACE_MATERIAL = 6,
    TRACE_IMBALANCE = 7,
    TRACE_MOBILITY = 8,
    TRACE_THREATS = 9,
    TRACE_PASSED_PAWNS = 10,
    TRACE_SPACE = 11,
    TRACE_TOTAL = 12,
    TRACE_TERM_COUNT = 13,
};

// [row][colour][0 middle game, 1 end game], in pawns
extern double eval_trace[TRACE_TERM_COUNT][2][2];

// The table of the position's evaluation, ending in a newline. Evaluates a
// copy with the protocol thread's own tables, so a running search keeps its
// tables to itself; a position without both kings gives an empty text.
std::string trace_evaluation(const Position& pos, EvalCaches& caches);

// Same value as evaluate, recording every term into eval_trace.
Value evaluate_traced(const Position& pos, EvalCaches& caches);

void record_trace_term(TraceTerm row, Score white, Score black);
void print_trace_term(std::ostream& out, TraceTerm row);
