// The evaluation's per-thread caches. Each search thread owns one; the
// protocol thread has its own for "eval", so it never writes the tables of a
// thread that is searching.
#pragma once

#include "eval/material.h"
#include "eval/pawns.h"

struct EvalCaches {
    MaterialTable material_table;
    PawnTable pawn_table;
};
