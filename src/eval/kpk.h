// King and pawn against king, solved at start-up: one bit per position,
// set when the pawn side wins.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int KPK_INDEX_COUNT = 196608;

extern uint32_t kpk_bitbase[KPK_INDEX_COUNT / 32];

void init_kpk_bitbase();

// Squares already normalised: pawn on files a-d and ranks 2-7, the pawn
// side moving up. us is 0 when the pawn side is to move, 1 otherwise.
bool probe_kpk(int us, Square strong_king, Square pawn, Square weak_king);

int kpk_index(int us, Square strong_king, Square pawn, Square weak_king);
