// The board: pieces as a square array, bitboards and piece lists, the
// castling geometry of the game, and the chain of per-move state records.
#pragma once

#include <string>

#include "base/node_counter.h"
#include "base/settings.h"
#include "board/bitboard.h"
#include "board/types.h"

struct SearchThread;

// Per-move record. The fields up to plies_since_null are carried over by
// make_move; the rest are set anew for every record. The two counters stop
// at 255 rather than wrap.
struct PositionState {
    int32_t non_pawn_material[2];
    Score psq_score;
    Key material_key;
    Key pawn_key;
    CastlingRights castling_rights;
    Square en_passant_square;
    uint8_t halfmove_clock;
    uint8_t plies_since_null;
    // not carried over
    Key position_key;
    Move last_move;
    PieceType captured_piece;
    Bitboard checkers;
    PositionState* previous_state;
};

// Check information of the side to move, valid until a move is made.
struct CheckContext {
    Bitboard check_squares[6];
    Bitboard own_pinned;
    Bitboard discovery_candidates;
    Square enemy_king_square;
};

// A piece list: order is observable (generation order), so removal swaps
// the last element into the freed slot. A legal position holds at most 16
// pieces per colour, so 16 slots always suffice.
struct SquareList {
    Square squares[16];
    uint8_t count;
};

extern const Key zobrist_keys[781];
extern Score piece_square_scores[2][6][64];
extern Score piece_square_bonus[6][8][4];

constexpr int ZOBRIST_CASTLING = 768;
constexpr int ZOBRIST_EN_PASSANT = 772;
constexpr int ZOBRIST_SIDE = 780;

inline Key zobrist_piece(Color c, PieceType t, int s) { return zobrist_keys[384 * c + 64 * t + s]; }

void init_psqt();

// The board's start-up tables: attack tables, then the piece-square table.
void init_board_tables();

struct Position {
    Piece board[64];
    Bitboard colour_bb[2];
    Bitboard type_bb[7];
    SquareList piece_squares[2][6];
    // the slot of each occupied square in its piece list; stale when empty
    uint8_t piece_slot[64];
    PositionState start_state;
    PositionState* current_state;
    uint8_t castling_mask[64];
    Square castling_rook_square[16];
    Bitboard castling_path[16];
    Bitboard castling_king_path[16];
    Color side_to_move;
    // unmake counts it back down, so it cannot stop at a maximum: wide instead
    int32_t game_ply;
    NodeCounter node_count;  // read by other threads during a search
    bool chess960;
    SearchThread* owner_thread;

    Position() { reset_to_empty(); }
    Position(const Position& other) { copy_position(other); }
    Position& operator=(const Position& other) {
        copy_position(other);
        return *this;
    }

    // Setup and keys
    void reset_to_empty();
    void place_piece(Square s, Color c, PieceType t);
    void remove_piece(Square s);
    void relocate_piece(Square from, Square to);
    void add_castling_right(Color c, Square rook_square);
    void copy_position(const Position& source);
    Key compute_material_key() const;
    Key compute_pawn_key() const;
    Key compute_position_key() const;
    Score compute_psq_score() const;
    int32_t compute_non_pawn_material(Color c) const;

    Bitboard attackers_by_colour(Square s, Color c) const;
    Bitboard attackers_by_colour_occupied(Square s, Color c, Bitboard occupancy) const;
    // whether c attacks s: the steppers first, and a slider's line is
    // looked up only when one of its kind stands on a line with s
    bool is_attacked_occupied(Square s, Color c, Bitboard occupancy) const;
    // both colours at once: one slider lookup each instead of two
    Bitboard attackers_occupied(Square s, Bitboard occupancy) const;
    bool en_passant_capturable(Square e) const;

    // Making moves
    void make_move(Move m, PositionState& st, bool gives_check);
    // The same, for a caller that needs no check context of its own: it is
    // built here to tell whether m gives check.
    void make_move(Move m, PositionState& st);
    void unmake_move();
    void make_null_move(PositionState& st);
    void unmake_null_move();
    bool is_en_passant_capture(Move m) const;
    bool is_capture(Move m) const;
    // converts with uci_to_move and plays the move; nothing for an unknown text
    void play_uci_move(const std::string& text, PositionState& st);

    // Queries
    Bitboard line_blockers(Color blocker_colour, Color king_colour) const;
    void build_check_context(CheckContext& ci) const;
    bool is_pseudo_legal(Move m) const;
    bool is_legal(Move m, Bitboard own_pinned) const;
    // is_legal for castling, en passant and king moves
    bool is_legal_king_or_special(Move m) const;
    bool gives_check(Move m, const CheckContext& ci) const;
    Value static_exchange(Move m) const;
    Value static_exchange_quick(Move m) const;
    int count_all_pieces() const;
    int count_non_pawn_pieces(Color c) const;
    bool has_bishop_pair(Color c) const;
    bool is_draw() const;
    // is_draw once the quick test has not settled it
    bool is_draw_by_clock_or_repetition() const;

    // FEN text and display
    bool set_from_fen(const std::string& fen, SearchThread* owner, bool chess960_flag,
                      bool read_counters);
    std::string to_fen() const;
    std::string print_position() const;
    void flip_colours();

    // Small accessors
    // Color and PieceType are both bytes, so the accessors carry distinct names
    Bitboard all_pieces() const { return type_bb[ALL_PIECES]; }
    Bitboard colour_pieces(Color c) const { return colour_bb[c]; }
    Bitboard type_pieces(PieceType t) const { return type_bb[t]; }
    Bitboard type_pieces(PieceType t1, PieceType t2) const { return type_bb[t1] | type_bb[t2]; }
    Bitboard pieces(Color c, PieceType t) const { return colour_bb[c] & type_bb[t]; }
    Bitboard pieces(Color c, PieceType t1, PieceType t2) const {
        return colour_bb[c] & (type_bb[t1] | type_bb[t2]);
    }
    int piece_count(Color c, PieceType t) const { return piece_squares[c][t].count; }
    Square king_square(Color c) const { return piece_squares[c][KING].squares[0]; }
    Piece piece_on(Square s) const { return board[s]; }
    bool is_empty(Square s) const { return board[s] == PIECE_EMPTY; }
    const PositionState* state() const { return current_state; }
    Bitboard checkers() const { return current_state->checkers; }
    Key position_key() const { return current_state->position_key; }
    Key material_key() const { return current_state->material_key; }
    Key pawn_key() const { return current_state->pawn_key; }
    // a position that failed to load, or was emptied, has no side to move
    bool has_side_to_move() const { return side_to_move == WHITE || side_to_move == BLACK; }
};

// Inline: the legality tests and the exchange loop call them per move.
inline Bitboard Position::attackers_by_colour_occupied(Square s, Color c, Bitboard occupancy) const {
    return (pawn_attack_table[c ^ 1][s] & pieces(c, PAWN)) |
           (empty_board_attacks[KNIGHT][s] & pieces(c, KNIGHT)) |
           (empty_board_attacks[KING][s] & pieces(c, KING)) |
           (bishop_attacks(s, occupancy) & pieces(c, BISHOP, QUEEN)) |
           (rook_attacks(s, occupancy) & pieces(c, ROOK, QUEEN));
}

inline bool Position::is_attacked_occupied(Square s, Color c, Bitboard occupancy) const {
    if ((pawn_attack_table[c ^ 1][s] & pieces(c, PAWN)) | (empty_board_attacks[KNIGHT][s] & pieces(c, KNIGHT)) |
        (empty_board_attacks[KING][s] & pieces(c, KING)))
        return true;
    const Bitboard diagonal = pieces(c, BISHOP, QUEEN);
    const Bitboard straight = pieces(c, ROOK, QUEEN);
    return ((empty_board_attacks[BISHOP][s] & diagonal) && (bishop_attacks(s, occupancy) & diagonal)) ||
           ((empty_board_attacks[ROOK][s] & straight) && (rook_attacks(s, occupancy) & straight));
}

inline Bitboard Position::attackers_by_colour(Square s, Color c) const {
    return attackers_by_colour_occupied(s, c, all_pieces());
}

inline Bitboard Position::attackers_occupied(Square s, Bitboard occupancy) const {
    return (pawn_attack_table[BLACK][s] & pieces(WHITE, PAWN)) | (pawn_attack_table[WHITE][s] & pieces(BLACK, PAWN)) |
           (empty_board_attacks[KNIGHT][s] & type_bb[KNIGHT]) | (empty_board_attacks[KING][s] & type_bb[KING]) |
           (bishop_attacks(s, occupancy) & type_pieces(BISHOP, QUEEN)) |
           (rook_attacks(s, occupancy) & type_pieces(ROOK, QUEEN));
}

// Inline: the check context and the evaluation's pins ask it at every node.
inline Bitboard Position::line_blockers(Color blocker_colour, Color king_colour) const {
    Square ksq = king_square(king_colour);
    Color enemy = king_colour ^ 1;
    Bitboard candidates =
        ((empty_board_attacks[BISHOP][ksq] & type_pieces(BISHOP, QUEEN)) |
         (empty_board_attacks[ROOK][ksq] & type_pieces(ROOK, QUEEN))) &
        colour_pieces(enemy);
    Bitboard result = 0;
    Bitboard occupied = all_pieces();
    while (candidates) {
        Square s = pop_lsb(candidates);
        Bitboard between = squares_between[ksq][s] & occupied;
        if (between && !more_than_one(between) && (between & colour_pieces(blocker_colour)))
            result |= between;
    }
    return result;
}

// Inline: make_move and unmake_move call these several times per move.
inline void Position::place_piece(Square s, Color c, PieceType t) {
    board[s] = make_piece(c, t);
    colour_bb[c] |= square_bit[s];
    type_bb[t] |= square_bit[s];
    type_bb[ALL_PIECES] |= square_bit[s];
    SquareList& list = piece_squares[c][t];
    piece_slot[s] = list.count;
    list.squares[list.count++] = s;
}

inline void Position::remove_piece(Square s) {
    Piece pc = board[s];
    Color c = color_of(pc);
    PieceType t = type_of(pc);
    colour_bb[c] ^= square_bit[s];
    type_bb[t] ^= square_bit[s];
    type_bb[ALL_PIECES] ^= square_bit[s];
    // the last element fills the freed slot
    SquareList& list = piece_squares[c][t];
    Square last = list.squares[--list.count];
    uint8_t slot = piece_slot[s];
    list.squares[slot] = last;
    piece_slot[last] = slot;
}

inline void Position::relocate_piece(Square from, Square to) {
    Piece pc = board[from];
    Color c = color_of(pc);
    PieceType t = type_of(pc);
    Bitboard from_to = square_bit[from] | square_bit[to];
    colour_bb[c] ^= from_to;
    type_bb[t] ^= from_to;
    type_bb[ALL_PIECES] ^= from_to;
    board[to] = pc;
    board[from] = PIECE_EMPTY;
    uint8_t slot = piece_slot[from];
    piece_squares[c][t].squares[slot] = to;
    piece_slot[to] = slot;
}

// Inline: asked of nearly every move the search and the orderer see. Most
// moves are neither the king's nor castling nor en passant, and only a pin
// can make them illegal; the others are judged out of line.
inline bool Position::is_legal(Move m, Bitboard own_pinned) const {
    Square from = move_from(m);
    Square ksq = king_square(side_to_move);
    int kind = move_kind(m);
    if (from != ksq && (kind == MOVE_NORMAL || kind == MOVE_PROMOTION))
        return !(own_pinned & square_bit[from]) || (full_line[from][move_to(m)] & square_bit[ksq]);
    return is_legal_king_or_special(m);
}

// Inline: the orderer and the search ask it of most moves they see.
inline bool Position::is_capture(Move m) const {
    switch (move_kind(m)) {
    case MOVE_NORMAL:
        return !is_empty(move_to(m));
    case MOVE_PROMOTION:
        return board[move_from(m)] == make_piece(side_to_move, PAWN) && !is_empty(move_to(m));
    case MOVE_EN_PASSANT:
        return is_en_passant_capture(m);
    default:
        return false;
    }
}

inline Value Position::static_exchange_quick(Move m) const {
    Square from = move_from(m);
    Square to = move_to(m);
    if (piece_values[MG][type_of(board[from])] <= piece_values[MG][type_of(board[to])])
        return KNOWN_WIN_VALUE;
    if (move_kind(m) == MOVE_EN_PASSANT)
        return KNOWN_WIN_VALUE;
    return static_exchange(m);
}

// Inline: the evaluation asks them of every position it scores.
inline int Position::count_non_pawn_pieces(Color c) const {
    return piece_count(c, KNIGHT) + piece_count(c, BISHOP) + piece_count(c, ROOK) +
           piece_count(c, QUEEN);
}

inline bool Position::has_bishop_pair(Color c) const {
    Bitboard bishops = pieces(c, BISHOP);
    return (bishops & LIGHT_SQUARES) && (bishops & ~LIGHT_SQUARES);
}

// Inline: asked at every node. Soon after a capture, a pawn move or a null
// move neither the clock nor a repetition can apply.
inline bool Position::is_draw() const {
    const PositionState* st = current_state;
    if (st->halfmove_clock < draw_clock_plies && (st->halfmove_clock < 2 || st->plies_since_null < 2))
        return false;
    return is_draw_by_clock_or_repetition();
}

char swap_letter_case(char c);

inline constexpr char side_letters[] = "wb-";
inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
