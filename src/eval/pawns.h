// placeholder until the pawn table lands
#pragma once
struct PawnTable {};
