#include <algorithm>

#include "board/movegen.h"
#include "tablebases/probe.h"

namespace {

// room for the captures plus the underpromotions added to them
constexpr int PROBE_LIST_CAPACITY = MOVE_LIST_CAPACITY + 64;

// The cached DTZ table of the position's material, most recently used
// first; null when it cannot be had.
DtzTable* dtz_table_for(const Position& pos) {
    const Key key = pos.material_key();
    for (int i = 0; i < DTZ_CACHE_SLOTS; ++i) {
        DtzCacheSlot& slot = dtz_cache[i];
        if (key && (slot.stored_key == key || slot.swapped_key == key)) {
            std::rotate(dtz_cache, dtz_cache + i, dtz_cache + i + 1);
            return dtz_cache[0].dtz_table.get();
        }
    }
    TableKeySlot* found = find_table_slot(key);
    if (!found)
        return nullptr;
    const WdlTable& wdl = *found->wdl_table;
    free_dtz_table(dtz_cache[DTZ_CACHE_SLOTS - 1].dtz_table);
    std::rotate(dtz_cache, dtz_cache + DTZ_CACHE_SLOTS - 1, dtz_cache + DTZ_CACHE_SLOTS);
    // a failed load keeps the keys, so the material fails fast until evicted
    dtz_cache[0].stored_key = wdl.header.key;
    dtz_cache[0].swapped_key = wdl.header.swapped_key;
    dtz_cache[0].dtz_table = load_dtz_table(wdl, pos);
    return dtz_cache[0].dtz_table.get();
}

ScoredMove* generate_probe_moves(ScoredMove* list, const Position& pos, bool all_moves) {
    if (pos.checkers())
        return generate_evasions(list, pos);
    return all_moves ? generate_non_evasions(list, pos) : generate_captures(list, pos);
}

bool is_pawn_move(const Position& pos, Move m) { return type_of(pos.piece_on(move_from(m))) == PAWN; }

// A legal move other than an en-passant capture, among the captures or
// evasions given and, out of check, the quiet moves.
bool has_move_besides_en_passant(const Position& pos, const ScoredMove* begin, const ScoredMove* end,
                                 const CheckContext& ci) {
    for (const ScoredMove* e = begin; e != end; ++e)
        if (move_kind(e->move) != MOVE_EN_PASSANT && pos.is_legal(e->move, ci.own_pinned))
            return true;
    if (pos.checkers())
        return false;
    ScoredMove quiets[MOVE_LIST_CAPACITY];
    const ScoredMove* quiet_end = generate_quiets(quiets, pos);
    for (const ScoredMove* e = quiets; e != quiet_end; ++e)
        if (pos.is_legal(e->move, ci.own_pinned))
            return true;
    return false;
}

// The best result of the legal en-passant captures, -3 when there is none.
WdlScore best_en_passant(Position& pos, const ScoredMove* begin, const ScoredMove* end, const CheckContext& ci,
                         ProbeStatus* status) {
    WdlScore best = -3;
    for (const ScoredMove* e = begin; e != end; ++e) {
        const Move m = e->move;
        if (move_kind(m) != MOVE_EN_PASSANT || !pos.is_legal(m, ci.own_pinned))
            continue;
        PositionState st;
        pos.make_move(m, st, pos.gives_check(m, ci));
        const WdlScore v = -wdl_capture_search(pos, -2, 2, status);
        pos.unmake_move();
        if (*status == PROBE_FAILED)
            return 0;
        best = std::max(best, v);
    }
    return best;
}

// The moves of a position with an en-passant square and the best result of
// its legal en-passant captures: both lookups weigh them against the table.
struct EnPassantCaptures {
    ScoredMove moves[MOVE_LIST_CAPACITY];
    const ScoredMove* end;
    CheckContext ci;
    WdlScore best;  // -3 when there is none

    EnPassantCaptures(Position& pos, ProbeStatus* status) {
        end = generate_probe_moves(moves, pos, false);
        pos.build_check_context(ci);
        best = best_en_passant(pos, moves, end, ci, status);
    }
    bool other_moves(const Position& pos) const { return has_move_besides_en_passant(pos, moves, end, ci); }
};

DtzScore dtz_lookup(Position& pos, ProbeStatus* status, bool nested);

// Steps of the DTZ lookup after the capture search, before en passant.
DtzScore dtz_before_en_passant(Position& pos, WdlScore w, ProbeStatus* status, bool nested) {
    ScoredMove moves[MOVE_LIST_CAPACITY];
    const ScoredMove* end = generate_probe_moves(moves, pos, true);
    CheckContext ci;
    pos.build_check_context(ci);

    // A winning pawn move zeroes the counter at once.
    if (w > 0)
        for (const ScoredMove* e = moves; e != end; ++e) {
            const Move m = e->move;
            if (!is_pawn_move(pos, m) || pos.is_capture(m) || !pos.is_legal(m, ci.own_pinned))
                continue;
            PositionState st;
            pos.make_move(m, st, pos.gives_check(m, ci));
            const WdlScore v = -wdl_capture_search(pos, -2, 1 - w, status);
            pos.unmake_move();
            if (*status == PROBE_FAILED)
                return 0;
            if (v == w)
                return w == 2 ? 1 : 101;
        }

    const DtzScore stored = probe_dtz_table(pos, w, status);
    if (*status != PROBE_OTHER_SIDE)
        return *status == PROBE_FAILED ? 0 : stored;
    // The file holds the other side to move, whose positions are one ply
    // away. Their own lookups must find the file's side: another miss there
    // means the file's side bits cannot be trusted.
    if (nested)
        return fail_probe(status);

    if (w > 0) {
        DtzScore best = INFINITE_VALUE;
        for (const ScoredMove* e = moves; e != end; ++e) {
            const Move m = e->move;
            if (pos.is_capture(m) || is_pawn_move(pos, m) || !pos.is_legal(m, ci.own_pinned))
                continue;
            PositionState st;
            pos.make_move(m, st, pos.gives_check(m, ci));
            const DtzScore v = -dtz_lookup(pos, status, true);
            pos.unmake_move();
            if (*status == PROBE_FAILED)
                return 0;
            if (v > 0 && v + 1 < best)
                best = v + 1;
        }
        // a win with no winning quiet move contradicts the tables
        if (best == INFINITE_VALUE)
            return fail_probe(status);
        *status = PROBE_FROM_TABLE;
        return best;
    }

    DtzScore best = -1;
    for (const ScoredMove* e = moves; e != end; ++e) {
        const Move m = e->move;
        if (!pos.is_legal(m, ci.own_pinned))
            continue;
        PositionState st;
        pos.make_move(m, st, pos.gives_check(m, ci));
        DtzScore v;
        if (pos.state()->halfmove_clock == 0)
            v = w == -2 ? -1 : wdl_capture_search(pos, 1, 2, status) == 2 ? 0 : -101;
        else
            v = -dtz_lookup(pos, status, true) - 1;
        pos.unmake_move();
        if (*status == PROBE_FAILED)
            return 0;
        best = std::min(best, v);
    }
    *status = PROBE_FROM_TABLE;
    return best;
}

DtzScore dtz_lookup(Position& pos, ProbeStatus* status, bool nested) {
    *status = PROBE_FROM_TABLE;
    const WdlScore w = wdl_capture_search(pos, -2, 2, status);
    DtzScore d;
    if (*status == PROBE_FAILED || w == 0)
        d = 0;
    else if (*status == PROBE_FROM_CAPTURE)
        d = w == 2 ? 1 : 101;
    else
        d = dtz_before_en_passant(pos, w, status, nested);

    if (pos.state()->en_passant_square == NO_SQUARE)
        return d;
    if (*status == PROBE_FAILED)
        return 0;

    const EnPassantCaptures captures(pos, status);
    const WdlScore v1 = captures.best;
    if (*status == PROBE_FAILED)
        return 0;
    if (v1 < -2)
        return d;
    const DtzScore t = dtz_of_wdl[v1 + 2];
    if (d < -100) {
        if (t >= 0)
            d = t;
    } else if (d < 0) {
        if (t >= 0 || t < -100)
            d = t;
    } else if (d > 100) {
        if (t > 0)
            d = t;
    } else if (d > 0) {
        if (t == 1)
            d = t;
    } else if (t >= 0 || !captures.other_moves(pos)) {
        d = t;
    }
    return d;
}

}  // namespace

WdlScore wdl_capture_search(Position& pos, WdlScore alpha, WdlScore beta, ProbeStatus* status) {
    ScoredMove moves[PROBE_LIST_CAPACITY];
    ScoredMove* end;
    if (pos.checkers()) {
        end = generate_evasions(moves, pos);
    } else {
        end = generate_captures(moves, pos);
        // the generator gives the queen; the other promotions of a capture
        // can matter too (a stalemate avoided, a knight fork)
        ScoredMove* const generated = end;
        for (ScoredMove* e = moves; e != generated; ++e) {
            const Move m = e->move;
            if (move_kind(m) != MOVE_PROMOTION || pos.is_empty(move_to(m)))
                continue;
            for (PieceType t : {ROOK, BISHOP, KNIGHT})
                if (end < moves + PROBE_LIST_CAPACITY)
                    (end++)->move = encode_promotion(move_from(m), move_to(m), t);
        }
    }
    CheckContext ci;
    pos.build_check_context(ci);

    for (const ScoredMove* e = moves; e != end; ++e) {
        const Move m = e->move;
        if (!pos.is_capture(m) || move_kind(m) == MOVE_EN_PASSANT || !pos.is_legal(m, ci.own_pinned))
            continue;
        PositionState st;
        pos.make_move(m, st, pos.gives_check(m, ci));
        const WdlScore v = -wdl_capture_search(pos, -beta, -alpha, status);
        pos.unmake_move();
        if (*status == PROBE_FAILED)
            return 0;
        if (v > alpha) {
            if (v >= beta) {
                *status = PROBE_FROM_CAPTURE;
                return v;
            }
            alpha = v;
        }
    }

    const WdlScore v = probe_wdl_table(pos, status);
    if (*status == PROBE_FAILED)
        return 0;
    if (alpha >= v) {
        *status = alpha > 0 ? PROBE_FROM_CAPTURE : PROBE_FROM_TABLE;
        return alpha;
    }
    *status = PROBE_FROM_TABLE;
    return v;
}

DtzScore probe_dtz_table(Position& pos, WdlScore wdl, ProbeStatus* status) {
    if (pos.state()->castling_rights)
        return fail_probe(status);
    const DtzTable* table = dtz_table_for(pos);
    if (!table)
        return fail_probe(status);
    const TableHeader& header = table->header;
    const TableOrientation o = orientation_of(pos, header);
    Square p[TB_MAX_PIECES];
    int file;
    // the file's one side sits in sides[0]; its squares still take the
    // colours of the side needed
    if (!gather_squares(pos, header, table->files, 0, o.flip, p, file))
        return fail_probe(status);
    const int stored_side = table->dtz_flags[file] & DTZ_STORED_SIDE;
    if (o.side != stored_side && (header.has_pawns || !header.symmetric)) {
        *status = PROBE_OTHER_SIDE;
        return 0;
    }
    const SubTable& sub = table->files[file];
    const uint64_t index = index_of(header, p, sub.sides[0]);
    const int stored = sub.sections[0] && index != TB_NO_INDEX ? decompress_value(*sub.sections[0], index) : -1;
    const int r = stored < 0 ? -1 : dtz_value_of_byte(*table, file, stored, wdl);
    if (r < 0)
        return fail_probe(status);
    *status = PROBE_FROM_TABLE;
    const DtzScore d = r + (wdl == 2 || wdl == -2 ? 1 : 101);
    return wdl < 0 ? -d : d;
}

WdlScore lookup_wdl(Position& pos, ProbeStatus* status) {
    *status = PROBE_FROM_TABLE;
    const WdlScore v = wdl_capture_search(pos, -2, 2, status);
    if (pos.state()->en_passant_square == NO_SQUARE)
        return v;
    if (*status == PROBE_FAILED)
        return 0;

    // The table ignores en passant: the captures decide when they do better.
    const EnPassantCaptures captures(pos, status);
    const WdlScore best = captures.best;
    if (*status == PROBE_FAILED)
        return 0;
    if (best < -2)
        return v;
    if (best >= v) {
        *status = best > 0 ? PROBE_FROM_CAPTURE : PROBE_FROM_TABLE;
        return best;
    }
    if (v != 0)
        return v;
    // a draw by the table may be a stalemate that only en passant breaks
    if (captures.other_moves(pos))
        return 0;
    return best;
}

DtzScore lookup_dtz(Position& pos, ProbeStatus* status) { return dtz_lookup(pos, status, false); }
