// The search-thread record. This module holds the part the evaluation
// needs: the per-thread material and pawn tables, reached through the
// owning thread of a position. The pool and the search complete it.
#pragma once

#include "eval/material.h"
#include "eval/pawns.h"

struct SearchThread {
    virtual ~SearchThread() = default;

    MaterialTable material_table;
    PawnTable pawn_table;
};

// Element 0 of the pool; owner of the game position.
SearchThread* main_thread();

// Tables for positions the protocol thread evaluates itself ("eval"), so
// that it never writes the tables of a thread that is searching.
SearchThread* protocol_thread();
