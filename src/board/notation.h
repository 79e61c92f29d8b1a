// Text forms of moves and scores: UCI coordinates for the protocol,
// standard algebraic notation for people, and the "cp"/"mate" score text.
#pragma once

#include <span>
#include <string>

#include "board/position.h"

// The start position read by the UCI loop. The piece and side letters are
// the constants of the scalar types and the position.
inline constexpr const char* initial_fen = START_FEN;

// "(none)" and "(null)" for the two special values; castling is written as
// the king's two-square move unless chess960 is set (king takes rook).
std::string move_to_uci(Move m, bool chess960);

// "cp " with the value in centipawns, or "mate " with the signed move count.
std::string score_to_uci(Value v);

// Each move preceded by one blank, in the current UCI_Chess960 mode.
std::string pv_to_uci(std::span<const Move> moves);

// The position is changed and restored inside (the check mark needs the move
// made), hence writable.
std::string move_to_san(Move m, Position& pos);

// The legal move whose text equals the given one, else NO_MOVE.
Move san_to_move(const std::string& text, Position& pos);
Move uci_to_move(const std::string& text, Position& pos);
