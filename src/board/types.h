// Scalar types shared by every module: squares, colours, pieces, moves,
// castling rights, values and packed middle-game/end-game scores.
// The bit layouts are visible outside the program (book keys, move text,
// hash entries), so they are fixed.
#pragma once

#include <cstdint>
#include <string>

using Bitboard = uint64_t;
using Key = uint64_t;
using Square = uint8_t;
using Color = uint8_t;
using PieceType = uint8_t;
using Piece = uint8_t;
using Move = uint16_t;
using CastlingRights = uint8_t;
using Value = int32_t;
using Score = int32_t;
using Depth = int32_t;

// Squares
constexpr Square NO_SQUARE = 64;

constexpr int file_of(int s) { return s & 7; }
constexpr int rank_of(int s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return Square(rank * 8 + file); }
constexpr Square relative_square(Color c, int s) { return Square(s ^ (56 * c)); }
constexpr int relative_rank(Color c, int r) { return r ^ (7 * c); }
inline std::string square_text(int s) {
    return std::string{char('a' + file_of(s)), char('1' + rank_of(s))};
}

// Colours
constexpr Color WHITE = 0;
constexpr Color BLACK = 1;
constexpr Color NO_COLOR = 2;  // side to move of an emptied position

// Piece types and pieces
constexpr PieceType PAWN = 0;
constexpr PieceType KNIGHT = 1;
constexpr PieceType BISHOP = 2;
constexpr PieceType ROOK = 3;
constexpr PieceType QUEEN = 4;
constexpr PieceType KING = 5;
constexpr PieceType NO_PIECE_TYPE = 6;  // also the index of the all-pieces bitboard
constexpr PieceType ALL_PIECES = 6;

constexpr Piece PIECE_EMPTY = 6;
constexpr Piece make_piece(Color c, PieceType t) { return Piece(c * 8 + t); }
constexpr Color color_of(Piece p) { return Color(p >> 3); }
constexpr PieceType type_of(Piece p) { return PieceType(p & 7); }

inline constexpr char piece_letters[] = "PNBRQK  pnbrqk";

// Moves: to in bits 0-5, from in bits 6-11, promotion type - KNIGHT in
// bits 12-13, kind in bits 14-15.
constexpr int MOVE_NORMAL = 0;
constexpr int MOVE_CASTLING = 1;
constexpr int MOVE_EN_PASSANT = 2;
constexpr int MOVE_PROMOTION = 3;

constexpr Move NO_MOVE = 0;
constexpr Move NULL_MOVE = 65;

constexpr Square move_to(Move m) { return Square(m & 63); }
constexpr Square move_from(Move m) { return Square((m >> 6) & 63); }
constexpr int move_kind(Move m) { return m >> 14; }
constexpr PieceType promotion_type(Move m) { return PieceType(((m >> 12) & 3) + KNIGHT); }
constexpr bool is_move_ok(Move m) { return move_from(m) != move_to(m); }

constexpr Move encode_move(int from, int to) { return Move(from * 64 + to); }
constexpr Move encode_castling(int king, int rook) { return Move(0x4000 | king * 64 | rook); }
constexpr Move encode_en_passant(int from, int to) { return Move(0x8000 | from * 64 | to); }
constexpr Move encode_promotion(int from, int to, PieceType type) {
    return Move(0xC000 | (type - KNIGHT) << 12 | from * 64 | to);
}

constexpr int MOVE_LIST_CAPACITY = 256;

struct ScoredMove {
    Move move;
    int32_t value;
};

// Castling rights
constexpr CastlingRights WHITE_KINGSIDE = 1;
constexpr CastlingRights WHITE_QUEENSIDE = 2;
constexpr CastlingRights BLACK_KINGSIDE = 4;
constexpr CastlingRights BLACK_QUEENSIDE = 8;

// Values
constexpr Value NO_VALUE = 32767;
constexpr Value INFINITE_VALUE = 32766;
constexpr Value MATE_VALUE = 32765;
constexpr Value MATE_BOUND = 32508;
constexpr Value TABLEBASE_WIN = 32637;
constexpr Value KNOWN_WIN_VALUE = 10921;
// The highest score that is not a mate: output shows a tablebase win in
// centipawns and only what lies beyond this as a mate.
constexpr Value MATE_TEXT_BOUND = TABLEBASE_WIN - 1;
constexpr Value DRAW_VALUE = 0;

constexpr int MAX_SEARCH_PLY = 128;

// Scores: mg * 65536 + eg in two's complement; the halves are read back
// separately and a Score is never divided as a whole.
constexpr Score make_score(int mg, int eg) {
    return Score(uint32_t(mg) * 65536u + uint32_t(eg));
}
constexpr Value mg_value(Score s) { return Value(int32_t(uint32_t(s) + 32768u) >> 16); }
constexpr Value eg_value(Score s) { return Value(int16_t(uint16_t(uint32_t(s) & 0xFFFF))); }

constexpr int MG = 0;
constexpr int EG = 1;

inline constexpr Value piece_values[2][7] = {
    {198, 817, 836, 1270, 2521, 0, 0},
    {258, 846, 857, 1281, 2558, 0, 0},
};
// The pawn's end-game value: the unit of 100 centipawns in output and of
// the search's pawn-sized margins.
constexpr Value PAWN_UNIT = piece_values[EG][PAWN];
static_assert(PAWN_UNIT == 258);
