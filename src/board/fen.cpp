// FEN text in and out, the board diagram and the colour flip.
//
// Reading rejects every text that would give a position outside what the
// rest of the engine relies on: exactly 64 squares in 8 ranks, one king per
// colour, at most 16 pieces per colour (piece lists) and no more promoted
// pieces than missing pawns allow, no pawn on the first
// or last rank, a side of w or b, the side not to move not in check, and
// castling only for a king on its first rank.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/position.h"

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void skip_blanks(const std::string& text, size_t& i) {
    while (i < text.size() && is_blank(text[i]))
        ++i;
}

// Pieces beyond the initial set (one queen, two of each minor and rook)
// plus the pawns still on the board: at most 8 in a game. Bounding it keeps
// every reachable position within the 256 entries of a move list (15
// queens could exceed them); one to spare admits the odd test position
// with a third rook.
constexpr int MAX_PROMOTED_SURPLUS = 9;

// Counter fields beyond these read as the bound: the clock stops at 255 and
// move numbers are read as signed 16-bit values.
constexpr int MAX_HALFMOVE_CLOCK = 255;
constexpr int MAX_FULLMOVE = 32767;

int promoted_beyond_pawns(const Position& pos, Color c) {
    auto surplus = [&](PieceType t, int initial) { return std::max(0, pos.piece_count(c, t) - initial); };
    return surplus(QUEEN, 1) + surplus(ROOK, 2) + surplus(BISHOP, 2) + surplus(KNIGHT, 2) +
           pos.piece_count(c, PAWN);
}

// A signed decimal number, taken as the nearest value within [low, high]
// however long it is; false leaves the value alone.
bool read_clamped(const std::string& text, size_t& i, int low, int high, int& value) {
    size_t at = i;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    // once past both bounds the remaining digits change nothing
    const long beyond = std::max(std::abs(long(low)), std::abs(long(high))) + 1;
    long number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        number = std::min(number * 10 + (text[at] - '0'), beyond);
    if (negative)
        number = -number;
    value = int(std::clamp(number, long(low), long(high)));
    i = at;
    return true;
}

int piece_letter_index(char c) {
    for (int i = 0; i < 14; ++i)
        if (piece_letters[i] == c && c != ' ')
            return i;
    return -1;
}

}  // namespace

char swap_letter_case(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::islower(u) ? char(std::toupper(u)) : char(std::tolower(u));
}

bool Position::set_from_fen(const std::string& fen, SearchThread* owner, bool chess960_flag,
                            bool read_counters) {
    reset_to_empty();
    size_t i = 0;
    const size_t n = fen.size();

    // Placement, from a8 rank by rank
    int rank = 7, file = 0;
    int colour_count[2] = {0, 0};
    for (; i < n && !is_blank(fen[i]); ++i) {
        char ch = fen[i];
        if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 8)
                return false;
        } else if (ch == '/') {
            if (file != 8 || rank == 0)
                return false;
            --rank;
            file = 0;
        } else {
            int index = piece_letter_index(ch);
            if (index < 0 || file >= 8)
                return false;
            Color c = Color(index >> 3);
            PieceType t = PieceType(index & 7);
            if (colour_count[c] == 16 || (t == PAWN && (rank == 0 || rank == 7)) ||
                (t == KING && piece_count(c, KING) > 0))
                return false;
            place_piece(make_square(file, rank), c, t);
            ++colour_count[c];
            ++file;
        }
    }
    if (rank != 0 || file != 8 || piece_count(WHITE, KING) != 1 || piece_count(BLACK, KING) != 1)
        return false;
    if (promoted_beyond_pawns(*this, WHITE) > MAX_PROMOTED_SURPLUS ||
        promoted_beyond_pawns(*this, BLACK) > MAX_PROMOTED_SURPLUS)
        return false;

    // Side to move
    skip_blanks(fen, i);
    if (i >= n || (fen[i] != 'w' && fen[i] != 'b'))
        return false;
    side_to_move = fen[i] == 'w' ? WHITE : BLACK;
    ++i;
    if (i < n && !is_blank(fen[i]))
        return false;
    const Color us = side_to_move;
    const Color them = us ^ 1;
    if (attackers_by_colour(king_square(them), us))
        return false;

    // Castling: K and Q take the outermost rook on their side of the king,
    // never one beyond it; with the Chess960 flag a file letter names the
    // rook. Each side of a king is named at most once, and standard chess
    // keeps only the rights of a king on e1/e8 with its rook in the corner.
    skip_blanks(fen, i);
    CastlingRights named = 0;
    for (; i < n && !is_blank(fen[i]); ++i) {
        char ch = fen[i];
        if (ch == '-')
            continue;
        Color c = std::isupper(static_cast<unsigned char>(ch)) ? WHITE : BLACK;
        char letter = char(std::toupper(static_cast<unsigned char>(ch)));
        int back_rank = relative_rank(c, 0);
        int king_file = file_of(king_square(c));
        Piece rook = make_piece(c, ROOK);
        Square rook_square = NO_SQUARE;
        if (letter == 'K') {
            for (int f = 7; f > king_file && rook_square == NO_SQUARE; --f)
                if (board[make_square(f, back_rank)] == rook)
                    rook_square = make_square(f, back_rank);
        } else if (letter == 'Q') {
            for (int f = 0; f < king_file && rook_square == NO_SQUARE; ++f)
                if (board[make_square(f, back_rank)] == rook)
                    rook_square = make_square(f, back_rank);
        } else if (chess960_flag && letter >= 'A' && letter <= 'H') {
            Square s = make_square(letter - 'A', back_rank);
            if (board[s] == rook)
                rook_square = s;
        } else {
            return false;
        }
        // a king off its first rank cannot castle
        if (rook_square == NO_SQUARE || rank_of(king_square(c)) != back_rank)
            return false;
        bool queen_side = file_of(rook_square) < king_file;
        CastlingRights bit = CastlingRights(1 << (2 * c + (queen_side ? 1 : 0)));
        if (named & bit)
            return false;
        named |= bit;
        if (!chess960_flag && (king_file != 4 || file_of(rook_square) != (queen_side ? 0 : 7)))
            continue;
        add_castling_right(c, rook_square);
    }

    // En passant: kept only where the double step could have happened
    // (both squares it crossed empty) and a capture is legal
    skip_blanks(fen, i);
    if (i < n) {
        char ch = fen[i++];
        if (ch >= 'a' && ch <= 'h' && i < n) {
            char digit = fen[i++];
            if ((digit == '6' && us == WHITE) || (digit == '3' && us == BLACK)) {
                Square e = make_square(ch - 'a', digit - '1');
                Square origin = Square(us == WHITE ? e + 8 : e - 8);
                if (is_empty(e) && is_empty(origin) && en_passant_capturable(e))
                    start_state.en_passant_square = e;
            }
        }
    }

    // Counters
    int halfmove = 0, fullmove = 1;
    if (read_counters) {
        skip_blanks(fen, i);
        if (read_clamped(fen, i, 0, MAX_HALFMOVE_CLOCK, halfmove)) {
            skip_blanks(fen, i);
            read_clamped(fen, i, 1, MAX_FULLMOVE, fullmove);
        }
    }
    start_state.halfmove_clock = start_state.en_passant_square == NO_SQUARE ? uint8_t(halfmove) : uint8_t(0);
    game_ply = 2 * (fullmove - 1) + (us == BLACK ? 1 : 0);

    // The start record from scratch
    start_state.material_key = compute_material_key();
    start_state.pawn_key = compute_pawn_key();
    start_state.position_key = compute_position_key();
    start_state.psq_score = compute_psq_score();
    start_state.non_pawn_material[WHITE] = compute_non_pawn_material(WHITE);
    start_state.non_pawn_material[BLACK] = compute_non_pawn_material(BLACK);
    start_state.checkers = attackers_by_colour_occupied(king_square(us), them, all_pieces());

    node_count = 0;
    owner_thread = owner;
    chess960 = chess960_flag;
    return true;
}

std::string Position::to_fen() const {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            Piece pc = board[make_square(file, rank)];
            if (pc == PIECE_EMPTY) {
                ++empty;
                continue;
            }
            if (empty)
                fen += char('0' + empty);
            empty = 0;
            fen += piece_letters[pc];
        }
        if (empty)
            fen += char('0' + empty);
        if (rank > 0)
            fen += '/';
    }

    fen += ' ';
    fen += side_letters[side_to_move];
    fen += ' ';

    CastlingRights rights = current_state->castling_rights;
    if (!rights)
        fen += '-';
    for (int i = 0; i < 4; ++i) {
        int bit = 1 << i;
        if (!(rights & bit))
            continue;
        if (chess960)
            fen += char((i < 2 ? 'A' : 'a') + file_of(castling_rook_square[bit]));
        else
            fen += "KQkq"[i];
    }

    Square ep = current_state->en_passant_square;
    fen += ' ';
    fen += ep == NO_SQUARE ? std::string("-") : square_text(ep);
    fen += ' ';
    fen += std::to_string(current_state->halfmove_clock);
    fen += ' ';
    fen += std::to_string((game_ply - (side_to_move == BLACK ? 1 : 0)) / 2 + 1);
    return fen;
}

std::string Position::print_position() const {
    const std::string separator = " +---+---+---+---+---+---+---+---+\n";
    std::string text = separator;
    for (int rank = 7; rank >= 0; --rank) {
        std::string row = rank % 2 ? "| . |   | . |   | . |   | . |   |" : "|   | . |   | . |   | . |   | . |";
        for (int file = 0; file < 8; ++file) {
            Piece pc = board[make_square(file, rank)];
            if (pc != PIECE_EMPTY)
                row[2 + 4 * file] = piece_letters[pc];
        }
        text += char('1' + rank);
        text += row;
        text += '\n';
        text += separator;
    }
    for (char letter = 'A'; letter <= 'H'; ++letter) {
        text += "   ";
        text += letter;
    }

    text += "\n\nFEN: ";
    text += to_fen();
    text += "\n";

    char key[17];
    std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(position_key()));
    text += "Key: ";
    text += key;
    text += "\n";

    text += "Checkers: ";
    Bitboard b = checkers();
    if (!b)
        text += "<none>";
    while (b) {
        Square s = pop_lsb(b);
        text += piece_letters[type_of(board[s])];
        text += square_text(s);
        text += ' ';
    }
    return text;
}

void Position::flip_colours() {
    std::string fen = to_fen();
    std::vector<std::string> words;
    size_t start = 0;
    for (int w = 0; w < 4; ++w) {
        size_t end = fen.find(' ', start);
        words.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    std::string rest = fen.substr(start - 1);  // the blank and the two counters

    std::vector<std::string> ranks;
    size_t from = 0;
    for (;;) {
        size_t slash = words[0].find('/', from);
        ranks.push_back(words[0].substr(from, slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }

    std::string flipped;
    for (size_t r = ranks.size(); r-- > 0;) {
        flipped += ranks[r];
        if (r > 0)
            flipped += '/';
    }
    flipped += ' ';
    flipped += words[1] == "w" ? "B" : "W";
    flipped += ' ';
    flipped += words[2];
    flipped += ' ';
    for (char& c : flipped)
        c = swap_letter_case(c);

    std::string ep = words[3];
    if (ep != "-")
        ep[1] = ep[1] == '3' ? '6' : ep[1] == '6' ? '3' : ep[1];
    flipped += ep;
    flipped += rest;

    SearchThread* owner = owner_thread;
    bool flag = chess960;
    set_from_fen(flipped, owner, flag, true);
}
