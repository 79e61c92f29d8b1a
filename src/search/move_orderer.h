// The staged move source of a search node: the hash move first, then each
// stage's moves generated and rated only when the stage before is used up,
// so that a node that cuts off early never generates its quiet moves.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/history.h"
#include "search/ply_frame.h"

// Each constructor picks the first stage of its sequence; leaving the last
// stage of a sequence enters the stage after it, which ends the sequence.
enum MoveOrderStage : uint8_t {
    // main search, not in check
    STAGE_MAIN_HASH_MOVE,
    STAGE_GOOD_CAPTURES,
    STAGE_KILLERS,
    STAGE_GOOD_QUIETS,
    STAGE_OTHER_QUIETS,
    STAGE_BAD_CAPTURES,
    // any orderer whose position is in check
    STAGE_EVASION_HASH_MOVE,
    STAGE_EVASIONS,
    // quiescence at depth 0
    STAGE_QS_HASH_MOVE,
    STAGE_QS_CAPTURES,
    STAGE_QS_QUIET_CHECKS,
    // quiescence at depth -1 to -4
    STAGE_QS_DEEP_HASH_MOVE,
    STAGE_QS_DEEP_CAPTURES,
    // probcut
    STAGE_PROBCUT_HASH_MOVE,
    STAGE_PROBCUT_CAPTURES,
    // quiescence below depth -4
    STAGE_RECAPTURE_START,
    STAGE_RECAPTURES,
    STAGE_DONE,
};

// One per node, on the searching thread's stack; it allocates nothing and
// points into itself, so it is neither copied nor moved.
struct MoveOrderer {
    // Main search. pair_row is the pair-history row of the previous move
    // (null reads as zero); frame holds the node's killers.
    MoveOrderer(const Position& pos, const PieceToHistory& piece_to_history, const PairHistoryRow* pair_row,
                Move hash_move, Depth depth, Move refutation_move, const PlyFrame* frame);
    // Quiescence: captures and quiet checks at depth 0, captures down to -4,
    // below that only captures onto recapture_square (the hash move dropped).
    MoveOrderer(const Position& pos, const PieceToHistory& piece_to_history, Move hash_move, Depth depth,
                Square recapture_square);
    // Probcut: captures whose full exchange value exceeds threshold.
    MoveOrderer(const Position& pos, const PieceToHistory& piece_to_history, Move hash_move, Value threshold);

    MoveOrderer(const MoveOrderer&) = delete;
    MoveOrderer& operator=(const MoveOrderer&) = delete;

    // The next pseudo-legal move, NO_MOVE when every stage is used up; the
    // caller tests legality.
    Move next_ordered_move();

    // the exchange threshold of every orderer but probcut's
    static constexpr int32_t NO_EXCHANGE_THRESHOLD = 32767;

    // Moves from the front, deferred bad captures from the back. Left
    // unzeroed: a value is read only where this orderer rated it.
    ScoredMove list[MOVE_LIST_CAPACITY];
    // set by set_first_stage, which every constructor calls
    ScoredMove* cursor;                   // into list or killer_slots
    ScoredMove* stage_end;
    ScoredMove* quiets_end;
    ScoredMove* bad_captures_end;         // where the next deferred capture goes
    const Position& position;
    const PieceToHistory* history;
    // The defaults are those of the orderers outside the main search; each
    // constructor sets what its kind of node differs in.
    const PairHistoryRow* pair_row = nullptr;  // null outside the main search
    const PlyFrame* frame = nullptr;           // null outside the main search
    Move hash_move;                            // NO_MOVE unless it passed validation
    Move refutation_move = NO_MOVE;
    int16_t depth = 0;
    Square recapture_square = NO_SQUARE;       // NO_SQUARE outside the recapture stages
    int32_t exchange_threshold = NO_EXCHANGE_THRESHOLD;
    ScoredMove killer_slots[3] = {};           // killer 0, killer 1, refutation move
    MoveOrderStage stage;

private:
    Move next_move_of_any_stage();
    // a quiet move not already served as the hash move, a killer or the refutation
    bool not_served_earlier(Move m) const {
        return m != hash_move && m != killer_slots[0].move && m != killer_slots[1].move &&
               m != killer_slots[2].move;
    }
    void advance_stage();
    void set_first_stage(MoveOrderStage first);
    Move pick_best();
    int32_t rate_capture(Move m) const;
    int32_t rate_quiet(Move m) const;
    void rate_moves();
};
