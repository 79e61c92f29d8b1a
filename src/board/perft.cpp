// Perft: the leaf count of the legal move tree, root moves listed.
#include "board/perft.h"

#include <iomanip>
#include <sstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "base/output.h"

namespace {

// The width of the move text and of the dotted count in the per-move lines.
constexpr int MOVE_FIELD_WIDTH = 7;
constexpr int COUNT_FIELD_WIDTH = 16;

// The number of legal moves, without clearing a whole list first: the
// last level is counted, not made, so this is the cost of perft.
uint64_t count_legal(const Position& pos) {
    ScoredMove moves[MOVE_LIST_CAPACITY];
    return uint64_t(generate_legal(moves, pos) - moves);
}

}  // namespace

uint64_t perft_count(Position& pos, int16_t depth) {
    // a position that failed to load has no side and no move
    if (depth <= 1 || !pos.has_side_to_move())
        return count_legal(pos);
    ScoredMove moves[MOVE_LIST_CAPACITY];
    ScoredMove* end = generate_legal(moves, pos);
    CheckContext ci;
    pos.build_check_context(ci);
    uint64_t total = 0;
    PositionState st;
    for (ScoredMove* e = moves; e != end; ++e) {
        pos.make_move(e->move, st, pos.gives_check(e->move, ci));
        total += depth > 2 ? perft_count(pos, int16_t(depth - 1)) : count_legal(pos);
        pos.unmake_move();
    }
    return total;
}

uint64_t perft_divide(Position& pos, int16_t depth) {
    LegalMoveList moves(pos);
    uint64_t total = 0;
    for (const ScoredMove* e = moves.begin(); e != moves.finish(); ++e) {
        uint64_t count = 1;
        if (depth > 1) {
            PositionState st;
            pos.make_move(e->move, st);
            count = depth == 2 ? LegalMoveList(pos).size() : perft_count(pos, int16_t(depth - 1));
            pos.unmake_move();
        }
        // formatted apart, so the shared stream keeps the flags it had
        std::ostringstream line;
        line << std::left << std::setw(MOVE_FIELD_WIDTH) << move_to_san(e->move, pos)
             << std::right << std::setfill('.') << std::setw(COUNT_FIELD_WIDTH) << count;
        print_line(line.str());
        total += count;
    }
    return total;
}
