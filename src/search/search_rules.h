// The depth limits, margins and formula constants of the alpha-beta and
// quiescence searches, in the order the node meets them. Depths are in
// plies, values in internal units (PAWN_UNIT to a pawn). Every one of them
// moves the node counts.
#pragma once

#include "board/types.h"
#include "eval/evaluate.h"

// The highest value that is not a known win: beyond it a score no longer
// measures a position, so the rules that trust one stop there.
constexpr Value ORDINARY_VALUE_LIMIT = KNOWN_WIN_VALUE - 1;

// Node bookkeeping
constexpr int POLL_INTERVAL = 5000;  // nodes between looks at the clock and the node limit
// a tablebase result is stored deeper than any search of the node reaches
constexpr Depth TABLEBASE_DEPTH_BONUS = 6;
// a tablebase win (loss) that the fifty-move rule spoils scores just above (below) a draw
constexpr Value SPOILT_RESULT_VALUE = 2;
// the evaluation includes the tempo of the side to move, which a null move hands over
constexpr Value NULL_MOVE_EVAL_OFFSET = 2 * TEMPO_BONUS;

// Razoring: a shallow node far below alpha asks the quiescence search
constexpr Depth RAZOR_MAX_DEPTH = 3;
constexpr Depth RAZOR_FULL_WINDOW_DEPTH = 1;  // here the quiescence value is the result
constexpr Value RAZOR_DEPTH_ONE_MARGIN = 554;
constexpr int RAZOR_MARGIN_COUNT = RAZOR_MAX_DEPTH + 1;  // razor_margins by depth

// Child futility: a shallow node whose evaluation beats beta by a margin
constexpr Depth CHILD_FUTILITY_MAX_DEPTH = 6;
constexpr Value FUTILITY_MARGIN_PER_PLY = 200;  // futility_margins[d] = 200 * d
constexpr int FUTILITY_MARGIN_COUNT = 7;        // futility_margins by depth, 0 to 6

// Null move: a side that can pass and still fail high is cut
constexpr Depth NULL_MOVE_MIN_DEPTH = 2;
// reduction (67 * depth + 823) / 256, about a quarter of the depth plus three ...
constexpr int NULL_MOVE_R_PER_PLY = 67;
constexpr int NULL_MOVE_R_BASE = 823;
constexpr int NULL_MOVE_R_SCALE = 256;
// ... and a ply more for each pawn the evaluation is above beta, up to three
constexpr Depth NULL_MOVE_SURPLUS_MAX = 3;
// deeper, or near a known win, where zugzwang costs most, the cut is verified
constexpr Depth NULL_MOVE_UNVERIFIED_MAX_DEPTH = 11;

// Probcut: a good capture that beats beta by a margin at a reduced depth
constexpr Depth PROBCUT_MIN_DEPTH = 5;
constexpr Value PROBCUT_MARGIN = 198;
constexpr Depth PROBCUT_REDUCTION = 4;

// Internal iterative deepening: a node without a hash move finds one
constexpr Depth IID_PV_MIN_DEPTH = 5;
constexpr Depth IID_NON_PV_MIN_DEPTH = 8;
constexpr Value IID_NON_PV_MARGIN = PAWN_UNIT;  // only where the evaluation is near beta
constexpr Depth IID_REDUCTION = 2;
constexpr int IID_NON_PV_DEPTH_DIVISOR = 4;  // non-PV nodes: a quarter of the depth less again

// Singular extension: a hash move that no other move comes near is searched deeper
constexpr Depth SINGULAR_MIN_DEPTH = 8;
constexpr Depth SINGULAR_HASH_DEPTH_MARGIN = 3;  // the stored search may be this much shallower
constexpr Value SINGULAR_MARGIN_PER_PLY = 2;     // r_beta = tt_value - 2 * depth
constexpr int SINGULAR_DEPTH_DIVISOR = 2;        // the other moves are searched at half depth
constexpr Depth SINGULAR_EXTENSION = 1;
constexpr Depth CHECK_EXTENSION = 1;  // for a check that does not lose material

// Quiet moves not searched at all
constexpr Depth MOVE_COUNT_PRUNING_MAX_DEPTH = 15;
constexpr int LATE_MOVE_LIMIT_DEPTHS = MOVE_COUNT_PRUNING_MAX_DEPTH + 1;  // late_move_limits by depth
constexpr Depth HISTORY_PRUNING_MAX_DEPTH = 4;  // a move with bad histories is left out
constexpr Depth QUIET_FUTILITY_MAX_DEPTH = 6;   // futility at the depth the move would get
constexpr Value QUIET_FUTILITY_MARGIN = PAWN_UNIT;
constexpr Depth EXCHANGE_PRUNING_MAX_DEPTH = 3;  // a move that loses material is left out
// relative ranks count from 0: a pawn from the fifth rank on is never pruned
constexpr int ADVANCED_PAWN_RANK = 4;
// late_move_limits[improving][d] = LATE_MOVE_BASE + LATE_MOVE_SCALE * (d + LATE_MOVE_SHIFT)^1.8
constexpr double LATE_MOVE_BASE[2] = {2.4, 2.9};
constexpr double LATE_MOVE_SCALE[2] = {0.773, 1.045};
constexpr double LATE_MOVE_SHIFT[2] = {0.0, 0.49};
constexpr double LATE_MOVE_EXPONENT = 1.8;

// Late-move reductions of quiet moves
constexpr Depth LMR_MIN_DEPTH = 3;
constexpr int LMR_MIN_MOVE_NUMBER = 2;
constexpr Depth CUT_NODE_EXTRA_REDUCTION = 1;    // an expected fail high is searched shallower
constexpr int HISTORY_REDUCTION_DIVISOR = 14980;  // a ply less (or more) per this much history
constexpr Depth ESCAPE_REDUCTION_RELIEF = 1;     // a piece that moves out of a losing exchange
constexpr Depth REDUCED_MIN_DEPTH = 1;           // a reduced search never drops into the quiescence search
// reduction_table[pv][improving][d][m] = REDUCTION_BASE + ln(d) ln(m) / REDUCTION_DIVISOR,
// 0 below REDUCTION_MIN; non-PV nodes that are not improving reduce a ply more
constexpr int REDUCTION_TABLE_SIZE = 64;  // by depth and by move number
constexpr double REDUCTION_BASE[2] = {0.799, 0.484};
constexpr double REDUCTION_DIVISOR[2] = {2.281, 3.023};
constexpr double REDUCTION_MIN = 1.5;
constexpr int NOT_IMPROVING_EXTRA_REDUCTION = 1;

// History: the parent's quiet move, when no move here answers it, is rewarded
constexpr Depth PREVIOUS_MOVE_REWARD_MIN_DEPTH = 3;

// Quiescence search
constexpr Value QS_FUTILITY_MARGIN = 129;
// hash depths: with checks (or in check), and captures alone
constexpr Depth QS_CHECKS_DEPTH = 0;
constexpr Depth QS_CAPTURES_DEPTH = -1;

static_assert(CHILD_FUTILITY_MAX_DEPTH < FUTILITY_MARGIN_COUNT && QUIET_FUTILITY_MAX_DEPTH < FUTILITY_MARGIN_COUNT);
