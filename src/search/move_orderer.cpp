// SHIM (local only)
#include "search/move_orderer.h"
#include <algorithm>
#include "board/movegen.h"
static void rate(ScoredMove* b, ScoredMove* e, const Position& pos) {
    for (ScoredMove* m = b; m != e; ++m) { Piece v = pos.piece_on(move_to(m->move)); m->value = v == PIECE_EMPTY ? 0 : 1000 + piece_values[0][type_of(v)] ; }
    std::stable_sort(b, e, [](const ScoredMove& a, const ScoredMove& c) { return a.value > c.value; });
}
MoveOrderer::MoveOrderer(const Position& p, const PieceToHistory&, const PairHistoryRow*, Move hm, Depth, Move, PlyFrame*) : pos(p) {
    hash_move = hm && p.is_pseudo_legal(hm) ? hm : NO_MOVE;
    if (p.checkers()) end = generate_evasions(list, p); else { end = generate_captures(list, p); end = generate_quiets(end, p); }
    rate(list, end, p); cur = list;
}
MoveOrderer::MoveOrderer(const Position& p, const PieceToHistory&, Move hm, Depth d, Square rs) : pos(p) {
    hash_move = hm && p.is_pseudo_legal(hm) ? hm : NO_MOVE;
    if (p.checkers()) end = generate_evasions(list, p);
    else { end = generate_captures(list, p); if (d == 0) end = generate_quiet_checks(end, p);
        if (d < -4) { hash_move = NO_MOVE; end = std::remove_if(list, end, [&](const ScoredMove& m) { return rs == NO_SQUARE || move_to(m.move) != rs; }); } }
    rate(list, end, p); cur = list;
}
MoveOrderer::MoveOrderer(const Position& p, const PieceToHistory&, Move hm, Value th) : pos(p) {
    hash_move = NO_MOVE; (void)hm;
    end = generate_captures(list, p);
    end = std::remove_if(list, end, [&](const ScoredMove& m) { return p.static_exchange(m.move) <= th; });
    rate(list, end, p); cur = list;
}
Move MoveOrderer::next_ordered_move() {
    if (!hash_given) { hash_given = true; if (hash_move) return hash_move; }
    while (cur != end) { Move m = (cur++)->move; if (m != hash_move) return m; }
    return NO_MOVE;
}
