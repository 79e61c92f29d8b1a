// Move generators by kind. Each writes into the caller's list (room for
// MOVE_LIST_CAPACITY entries, unchecked) and returns the new end; the order
// of the moves written is fixed and observable.
#pragma once

#include "board/position.h"

ScoredMove* generate_captures(ScoredMove* list, const Position& pos);
ScoredMove* generate_quiets(ScoredMove* list, const Position& pos);
ScoredMove* generate_non_evasions(ScoredMove* list, const Position& pos);
ScoredMove* generate_evasions(ScoredMove* list, const Position& pos);
ScoredMove* generate_checks(ScoredMove* list, const Position& pos);
ScoredMove* generate_quiet_checks(ScoredMove* list, const Position& pos);
ScoredMove* generate_legal(ScoredMove* list, const Position& pos);

// The legal moves of one position, built on construction.
struct LegalMoveList {
    ScoredMove entries[MOVE_LIST_CAPACITY];
    ScoredMove* end;

    explicit LegalMoveList(const Position& pos);
    const ScoredMove* begin() const { return entries; }
    const ScoredMove* finish() const { return end; }
    size_t size() const { return size_t(end - entries); }
    bool contains(Move m) const;
};
