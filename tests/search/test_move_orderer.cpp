// The staged move source: over many positions the legal moves handed out are
// exactly those of the stages asked for, each once and in stage order; the
// fixed cases pin the tie, deferral, killer and partition rules.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "search/move_orderer.h"
#include "support/test_support.h"

namespace {

// Selects which of the three MoveOrderer constructors drain uses.
enum class OrdererKind { MAIN, QUIESCENCE, PROBCUT };

// Not every field applies to every kind. Killers and the refutation are used only by MAIN,
// recapture only by QUIESCENCE, and threshold only by PROBCUT; depth is ignored for PROBCUT.
struct OrdererSetup {
    OrdererKind kind = OrdererKind::MAIN;
    Move hash = NO_MOVE;
    int depth = 1;
    Move killers[2] = {NO_MOVE, NO_MOVE};
    Move refutation = NO_MOVE;
    Square recapture = NO_SQUARE;
    Value threshold = 0;
};

// stage is read right after next_ordered_move returns, so it names the stage that produced move.
struct HandedOut {
    Move move;
    MoveOrderStage stage;
};

// Runs the orderer of the setup to its end; further calls must keep saying NO_MOVE.
std::vector<HandedOut> drain(const Position& pos, const OrdererSetup& s, const PieceToHistory& history,
                             const PairHistoryRow* pair_row) {
    // Only the killer slots of the frame are set; every other field stays zeroed.
    PlyFrame frame{};
    frame.killers[0] = s.killers[0];
    frame.killers[1] = s.killers[1];
    std::vector<HandedOut> out;
    auto run = [&](MoveOrderer& orderer) {
        // The loop is capped at twice the list capacity, so an orderer that never returns NO_MOVE
        // fails the checks instead of looping forever.
        for (int i = 0; i < 2 * MOVE_LIST_CAPACITY; ++i) {
            const Move m = orderer.next_ordered_move();
            if (m == NO_MOVE)
                break;
            out.push_back({m, orderer.stage});
        }
        // After the end, two more calls must still return NO_MOVE.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(orderer.next_ordered_move(), NO_MOVE);
    };
    // MAIN is the only kind that gets the pair row, the refutation and the frame; QUIESCENCE gets
    // the depth and the recapture square, and PROBCUT gets the threshold.
    if (s.kind == OrdererKind::MAIN) {
        MoveOrderer orderer(pos, history, pair_row, s.hash, s.depth, s.refutation, &frame);
        run(orderer);
    } else if (s.kind == OrdererKind::QUIESCENCE) {
        MoveOrderer orderer(pos, history, s.hash, s.depth, s.recapture);
        run(orderer);
    } else {
        MoveOrderer orderer(pos, history, s.hash, s.threshold);
        run(orderer);
    }
    return out;
}

// Copies the moves from the start of the list up to the end pointer that the generator returns.
std::vector<Move> generated(ScoredMove* (*generator)(ScoredMove*, const Position&), const Position& pos) {
    ScoredMove list[MOVE_LIST_CAPACITY] = {};
    std::vector<Move> moves;
    for (ScoredMove* e = list; e != generator(list, pos); ++e)
        moves.push_back(e->move);
    return moves;
}

// The ordering rules, as the search expects them.
int32_t capture_value(const Position& pos, Move m) {
    // An en passant move lands on an empty square, so its victim is taken to be a pawn.
    const PieceType victim = move_kind(m) == MOVE_EN_PASSANT ? PAWN : type_of(pos.piece_on(move_to(m)));
    // The victim's middlegame value, less 200 for each rank the target square lies from the
    // mover's side (relative_rank), so a capture nearer the mover's own side rates higher.
    return piece_values[MG][victim] - 200 * relative_rank(pos.side_to_move, rank_of(move_to(m)));
}

int32_t quiet_value(const Position& pos, const PieceToHistory& history, const PairHistoryRow* row, Move m) {
    const Piece pc = pos.piece_on(move_from(m));
    // Quiet moves rate as piece-to history plus, when a row is given, the pair history for the
    // same piece and square.
    return history[pc][move_to(m)] + (row ? (*row)[pc][move_to(m)].load() : 0);
}

int32_t evasion_value(const Position& pos, const PieceToHistory& history, Move m) {
    // 268435456 is 2 to the 28th. A losing evasion is pushed below every other evasion, and a
    // non-losing capture is lifted above every quiet evasion. Among those captures, the victim's
    // value minus the mover's piece type breaks ties, so the cheaper attacker comes first.
    const Value e = pos.static_exchange_quick(m);
    if (e < 0)
        return e - 268435456;
    if (pos.is_capture(m)) {
        const PieceType victim = move_kind(m) == MOVE_EN_PASSANT ? PAWN : type_of(pos.piece_on(move_to(m)));
        return piece_values[MG][victim] - type_of(pos.piece_on(move_from(m))) + 268435455;
    }
    // A quiet evasion with a non-negative quick exchange rates by history alone.
    return history[pos.piece_on(move_from(m))][move_to(m)];
}

std::string text(Move m) { return move_to_uci(m, true) + " (" + std::to_string(m) + ")"; }

// Empty when the orderer behaved; else what went wrong.
std::string check_orderer(const Position& pos, const OrdererSetup& s, const PieceToHistory& history,
                          const PairHistoryRow* row, int (&stage_counts)[STAGE_DONE]) {
    // Stage counts add up over all calls, so the caller can check that every stage was reached.
    const std::vector<HandedOut> out = drain(pos, s, history, row);
    for (const HandedOut& h : out)
        ++stage_counts[h.stage];
    const bool in_check = pos.checkers() != 0;
    CheckContext ci;
    pos.build_check_context(ci);
    // Legality is tested against the pinned set from the check context, the same way for every
    // move.
    auto legal = [&](Move m) { return pos.is_legal(m, ci.own_pinned); };

    // The hash move that must come first.
    Move hash = s.hash != NO_MOVE && pos.is_pseudo_legal(s.hash) ? s.hash : NO_MOVE;
    // ProbCut keeps the hash move only if it is a capture whose full exchange value beats the
    // threshold.
    if (s.kind == OrdererKind::PROBCUT && hash != NO_MOVE &&
        !(pos.is_capture(hash) && pos.static_exchange(hash) > s.threshold))
        hash = NO_MOVE;
    // Below depth -4, a quiescence orderer not in check uses only the recapture stage, which takes
    // no hash move.
    if (s.kind == OrdererKind::QUIESCENCE && !in_check && s.depth < -4)
        hash = NO_MOVE;

    // The legal moves the stages can produce.
    std::set<Move> expected;
    // Only legal moves that pass the stage's filter are expected; pseudo-legal moves that fail
    // is_legal may be handed out but are never required.
    auto add_legal = [&](const std::vector<Move>& moves, auto keep) {
        for (Move m : moves)
            if (legal(m) && keep(m))
                expected.insert(m);
    };
    auto all = [](Move) { return true; };
    MoveOrderStage first_stage, last_stage;
    // In check, every kind falls back to the evasion stages, and MAIN owes every legal move.
    if (in_check || s.kind == OrdererKind::MAIN) {
        LegalMoveList list(pos);
        for (const ScoredMove* e = list.begin(); e != list.finish(); ++e)
            expected.insert(e->move);
        first_stage = in_check ? STAGE_EVASION_HASH_MOVE : STAGE_MAIN_HASH_MOVE;
        last_stage = in_check ? STAGE_EVASIONS : STAGE_BAD_CAPTURES;
    } else if (s.kind == OrdererKind::PROBCUT) {
        add_legal(generated(generate_captures, pos),
                  [&](Move m) { return pos.static_exchange(m) > s.threshold; });
        first_stage = STAGE_PROBCUT_HASH_MOVE, last_stage = STAGE_PROBCUT_CAPTURES;
    } else if (s.depth >= 0) {
        add_legal(generated(generate_captures, pos), all);
        add_legal(generated(generate_quiet_checks, pos), all);
        first_stage = STAGE_QS_HASH_MOVE, last_stage = STAGE_QS_QUIET_CHECKS;
    } else if (s.depth >= -4) {
        add_legal(generated(generate_captures, pos), all);
        first_stage = STAGE_QS_DEEP_HASH_MOVE, last_stage = STAGE_QS_DEEP_CAPTURES;
    } else {
        add_legal(generated(generate_captures, pos), [&](Move m) { return move_to(m) == s.recapture; });
        first_stage = STAGE_RECAPTURES, last_stage = STAGE_RECAPTURES;
    }
    // The hash move counts as expected only when it is also legal.
    if (hash != NO_MOVE && legal(hash))
        expected.insert(hash);

    // Everything handed out comes from the hash move, the killer slots or
    // the generators of the stages.
    std::set<Move> sources;
    // sources is a superset that also holds illegal pseudo-legal moves; a handed-out move is only
    // required to belong to it.
    auto add_source = [&](const std::vector<Move>& moves) { sources.insert(moves.begin(), moves.end()); };
    if (in_check)
        add_source(generated(generate_evasions, pos));
    else {
        add_source(generated(generate_captures, pos));
        if (s.kind == OrdererKind::MAIN)
            add_source(generated(generate_quiets, pos));
        if (s.kind == OrdererKind::QUIESCENCE && s.depth >= 0)
            add_source(generated(generate_quiet_checks, pos));
    }
    std::vector<Move> killer_slots = {s.killers[0], s.killers[1]};
    // The refutation is a third killer slot, added only when it differs from both killers.
    if (s.refutation != NO_MOVE && s.refutation != s.killers[0] && s.refutation != s.killers[1])
        killer_slots.push_back(s.refutation);
    std::vector<Move> killers_expected, killers_seen;
    // Killers are owed only by a MAIN orderer out of check, in slot order. Empty slots, a copy of
    // the hash move, moves that are not pseudo-legal and captures are skipped.
    if (s.kind == OrdererKind::MAIN && !in_check)
        for (Move k : killer_slots)
            if (k != NO_MOVE && k != hash && pos.is_pseudo_legal(k) && !pos.is_capture(k))
                killers_expected.push_back(k);
    sources.insert(killers_expected.begin(), killers_expected.end());
    if (hash != NO_MOVE)
        sources.insert(hash);

    std::set<Move> seen, legal_seen;
    for (const HandedOut& h : out) {
        // set::insert reports false for a move already handed out, which catches duplicates.
        if (!seen.insert(h.move).second)
            return "handed out twice: " + text(h.move);
        if (!sources.count(h.move))
            return "from no stage's source: " + text(h.move);
        if (legal(h.move))
            legal_seen.insert(h.move);
    }
    // The message lists every missing and every extra legal move, not just the first.
    if (legal_seen != expected) {
        std::string msg = "legal moves differ; missing:";
        for (Move m : expected)
            if (!legal_seen.count(m))
                msg += ' ', msg += text(m);
        msg += "; extra:";
        for (Move m : legal_seen)
            if (!expected.count(m))
                msg += ' ', msg += text(m);
        return msg;
    }

    // The stage order, and what each stage may hand out.
    if (hash != NO_MOVE && (out.empty() || out[0].move != hash || out[0].stage != first_stage))
        return "the hash move " + text(hash) + " is not first";
    // The quiet-check stage must follow the generator's own order, so that order is taken once
    // here.
    const std::vector<Move> checks_order =
        in_check ? std::vector<Move>{} : generated(generate_quiet_checks, pos);
    int last_check_index = -1;
    MoveOrderStage previous_stage = first_stage;
    int64_t previous_value = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const Move m = out[i].move;
        const MoveOrderStage st = out[i].stage;
        const std::string where = "stage " + std::to_string(st) + " move " + text(m);
        // Stages must never go backward and must stay within the range of this orderer's kind.
        if (st < previous_stage || st < first_stage || st > last_stage)
            return "out of stage order: " + where;
        // The greatest-first check restarts at each new stage, since values are not comparable
        // across stages.
        const bool new_stage = i == 0 || st != previous_stage;
        previous_stage = st;
        int64_t value = 0;
        bool sorted = true;
        switch (st) {
        case STAGE_MAIN_HASH_MOVE:
        case STAGE_EVASION_HASH_MOVE:
        case STAGE_QS_HASH_MOVE:
        case STAGE_QS_DEEP_HASH_MOVE:
        case STAGE_PROBCUT_HASH_MOVE:
            if (i != 0 || m != hash)
                return "hash stage: " + where;
            break;
        case STAGE_GOOD_CAPTURES:
        case STAGE_BAD_CAPTURES:
            // Quiet promotions are allowed among the captures. The good and bad split follows the
            // sign of the quick exchange value, with zero counting as good.
            if (!pos.is_capture(m) && move_kind(m) != MOVE_PROMOTION)
                return "not a capture: " + where;
            if ((pos.static_exchange_quick(m) >= 0) != (st == STAGE_GOOD_CAPTURES))
                return "exchange on the wrong side: " + where;
            value = capture_value(pos, m);
            break;
        case STAGE_KILLERS:
            // Killers are checked against killers_expected at the end, not by value.
            killers_seen.push_back(m);
            sorted = false;
            break;
        case STAGE_GOOD_QUIETS:
        case STAGE_OTHER_QUIETS:
            // the under-promotions by capture are generated with the quiets
            if (pos.is_capture(m) && move_kind(m) != MOVE_PROMOTION)
                return "capture among quiets: " + where;
            value = quiet_value(pos, history, row, m);
            // Only strictly positive values belong in the good quiets, so a quiet move with zero
            // history falls into the other quiets.
            if ((value > 0) != (st == STAGE_GOOD_QUIETS))
                return "quiet on the wrong side of the partition: " + where;
            // The other quiets are checked for sorting only above depth 2; at depth 2 they keep
            // their partition order.
            sorted = st == STAGE_GOOD_QUIETS || s.depth > 2;
            break;
        case STAGE_EVASIONS:
            value = evasion_value(pos, history, m);
            break;
        case STAGE_QS_CAPTURES:
        case STAGE_QS_DEEP_CAPTURES:
            value = capture_value(pos, m);
            break;
        // find returns the list's size for a move that was not generated, and the index must rise
        // strictly from one quiet check to the next.
        case STAGE_QS_QUIET_CHECKS: {
            const int index =
                int(std::find(checks_order.begin(), checks_order.end(), m) - checks_order.begin());
            if (index == int(checks_order.size()) || index <= last_check_index)
                return "quiet checks out of generation order: " + where;
            last_check_index = index;
            sorted = false;
            break;
        }
        case STAGE_PROBCUT_CAPTURES:
            // This uses the full exchange value, not the quick one, against the threshold.
            if (pos.static_exchange(m) <= s.threshold)
                return "probcut capture not above the threshold: " + where;
            value = capture_value(pos, m);
            break;
        case STAGE_RECAPTURES:
            if (move_to(m) != s.recapture)
                return "not a recapture: " + where;
            value = capture_value(pos, m);
            break;
        default:
            return "unexpected stage: " + where;
        }
        // Equal values pass, so ties may come out in any order here; the fixed cases pin the tie
        // order.
        if (sorted && !new_stage && value > previous_value)
            return "not greatest first: " + where;
        previous_value = value;
    }
    // The killer stage must give exactly the expected killers, in slot order.
    if (killers_seen != killers_expected)
        return "killer stage differs";
    return "";
}

std::vector<std::pair<std::string, bool>> all_fens() {
    std::vector<std::pair<std::string, bool>> fens;
    // Lines from the bench file are marked as not chess960; a missing file yields no lines, which
    // the size assertion in the test then catches.
    std::ifstream in(std::string(VORLAX_TEST_DATA) + "/bench_positions.fen");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            fens.push_back({line, false});
    for (auto& f : suite_fens())
        fens.push_back(f);
    return fens;
}

bool stored_as_killer(const Position& pos, Move m) {
    // Normal moves onto an empty square, plus castling; captures, en passant and promotions are
    // left out.
    return (move_kind(m) == MOVE_NORMAL && pos.is_empty(move_to(m))) || move_kind(m) == MOVE_CASTLING;
}

TEST(MoveOrderer, HandsOutEachLegalMoveOfItsStagesOnceInStageOrder) {
    const auto fens = all_fens();
    // Requires more than 127 positions before the test starts.
    ASSERT_GT(fens.size(), 37u + 90u);
    // A fixed seed makes every run draw the same setups.
    std::mt19937 rng(20240611);
    // chance(n) is true when the random value divides evenly by n, roughly one time in n.
    auto chance = [&](int n) { return int(rng() % unsigned(n)) == 0; };

    // killers and refutations as the search stores them: quiet moves that are not promotions
    std::vector<Move> stored_pool;
    // Pooling stored-style moves from all positions yields killers that are often not pseudo-legal
    // in the position under test.
    for (const auto& [fen, chess960] : fens) {
        Position pos = load(fen, chess960);
        LegalMoveList legal(pos);
        for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e)
            if (stored_as_killer(pos, e->move))
                stored_pool.push_back(e->move);
    }
    ASSERT_FALSE(stored_pool.empty());

    // Each run below rewrites every entry of both tables, so nothing carries over from one run to
    // the next.
    static PieceToHistory history;
    static PairHistoryRow pair_row;
    // Fewer runs and a shallower walk are used when sanitized() is true.
    const int runs_per_position = sanitized() ? 3 : 9;
    int positions = 0, runs = 0;
    int stage_counts[STAGE_DONE] = {};

    for (const auto& [fen, chess960] : fens) {
        Position root = load(fen, chess960);
        walk_tree(root, sanitized() ? 0 : 1, [&](Position& pos) {
            // An ASSERT inside the lambda leaves only the lambda, so later positions must stop
            // here on their own.
            if (HasFatalFailure())
                return;
            ++positions;
            LegalMoveList legal(pos);
            std::vector<Move> own_stored, illegal_pseudo;
            for (const ScoredMove* e = legal.begin(); e != legal.finish(); ++e)
                if (stored_as_killer(pos, e->move))
                    own_stored.push_back(e->move);
            CheckContext ci;
            pos.build_check_context(ci);
            // Pseudo-legal moves that fail is_legal serve as hash moves that pass is_pseudo_legal
            // but must not count as expected.
            for (Move m : generated(pos.checkers() ? generate_evasions : generate_non_evasions, pos))
                if (!pos.is_legal(m, ci.own_pinned))
                    illegal_pseudo.push_back(m);

            // About one draw in four is no move; of the rest, about half come from this position's
            // own stored-style moves when it has any, and the others from the shared pool.
            auto stored_move = [&]() -> Move {
                if (chance(4))
                    return NO_MOVE;
                if (!own_stored.empty() && chance(2))
                    return own_stored[rng() % own_stored.size()];
                return stored_pool[rng() % stored_pool.size()];
            };

            for (int r = 0; r < runs_per_position; ++r) {
                // history: often zero (ties), else mixed signs
                const bool zero = chance(3);
                // Fills 14 piece indices by 64 squares.
                for (int p = 0; p < 14; ++p)
                    for (int t = 0; t < 64; ++t) {
                        // An all-zero run forces ties everywhere; otherwise about a third of the
                        // entries stay zero among values from -3000 to 3000 (pair values -2000 to
                        // 2000).
                        history[p][t] = zero || chance(3) ? 0 : int32_t(rng() % 6001) - 3000;
                        pair_row[p][t].store(zero || chance(2) ? 0 : int32_t(rng() % 4001) - 2000);
                    }

                OrdererSetup s;
                const OrdererKind kinds[] = {OrdererKind::MAIN, OrdererKind::QUIESCENCE, OrdererKind::PROBCUT};
                // Cycling through the kinds with r gives each kind about a third of the runs.
                s.kind = kinds[r % 3];
                // The hash is none, a legal move, an illegal pseudo-legal move, a raw random
                // value, or a stored-style move from any position.
                switch (rng() % 5) {
                case 0: s.hash = NO_MOVE; break;
                case 1: s.hash = legal.size() ? legal.entries[rng() % legal.size()].move : NO_MOVE; break;
                case 2:
                    s.hash = illegal_pseudo.empty() ? Move(rng())
                                                    : illegal_pseudo[rng() % illegal_pseudo.size()];
                    break;
                case 3: s.hash = Move(rng()); break;
                default: s.hash = stored_pool[rng() % stored_pool.size()]; break;
                }
                if (s.kind == OrdererKind::MAIN) {
                    s.depth = 1 + int(rng() % 12);
                    s.killers[0] = stored_move();
                    s.killers[1] = stored_move();
                    if (s.killers[1] == s.killers[0])
                        s.killers[1] = NO_MOVE;  // the search never stores one killer twice
                    // Drawing a killer a quarter of the time exercises the rule that a refutation
                    // equal to a killer is not offered.
                    s.refutation = chance(4) ? s.killers[rng() % 2] : stored_move();
                } else if (s.kind == OrdererKind::QUIESCENCE) {
                    const int depths[] = {0, -1, -5};
                    // One depth for each quiescence branch: 0 with quiet checks, -1 captures only,
                    // -5 recaptures only.
                    s.depth = depths[rng() % 3];
                    const Move last = pos.state()->last_move;
                    if (chance(5))
                        s.recapture = NO_SQUARE;
                    else if (is_move_ok(last) && chance(2))
                        s.recapture = move_to(last);
                    else {
                        // one of the opponent's pieces, most often a target
                        Bitboard targets = pos.colour_pieces(pos.side_to_move ^ 1);
                        // Drops up to three of the lowest set bits but always keeps at least one,
                        // so lsb has a square to return.
                        for (int skip = int(rng() % 4); skip > 0 && (targets & (targets - 1)); --skip)
                            targets &= targets - 1;
                        s.recapture = lsb(targets);
                    }
                } else {
                    const Value thresholds[] = {-400, 0, 100, 250};
                    s.threshold = thresholds[rng() % 4];
                }

                ++runs;
                // Matches drain, where only the MAIN orderer reads a pair row.
                const PairHistoryRow* row = s.kind == OrdererKind::MAIN ? &pair_row : nullptr;
                const std::string error = check_orderer(pos, s, history, row, stage_counts);
                // The first failure stops the test, and the message carries the FEN and the whole
                // setup needed to replay it.
                ASSERT_EQ(error, "") << pos.to_fen() << " kind " << int(s.kind) << " depth " << s.depth
                                     << " hash " << s.hash << " killers " << s.killers[0] << " "
                                     << s.killers[1] << " refutation " << s.refutation;
            }
        });
        if (HasFatalFailure())
            return;
    }
    // With at least three runs per position, runs must outnumber positions.
    EXPECT_GT(runs, positions);
    // every stage that holds moves was reached
    for (int st = 0; st < STAGE_DONE; ++st)
        EXPECT_TRUE(st == STAGE_RECAPTURE_START || stage_counts[st] > 0) << "stage " << st;
}

// From/to text (with a promotion letter), or a raw 16-bit value in hex; the
// move need not be legal, or even pseudo-legal, in the case's position.
Move raw_move(const std::string& t) {
    // "-" stands for no move.
    if (t == "-")
        return NO_MOVE;
    // A value after "0x" is read as hex, so the move can be any raw bit pattern.
    if (t.rfind("0x", 0) == 0)
        return Move(std::strtoul(t.c_str(), nullptr, 16));
    const Square from = sq(t.substr(0, 2).c_str()), to = sq(t.substr(2, 2).c_str());
    // The promotion letter's index in "nbrq" is added to KNIGHT, so n maps to KNIGHT and the next
    // letters to the following piece types.
    if (t.size() == 5)
        return encode_promotion(from, to, PieceType(std::string("nbrq").find(t[4]) + KNIGHT));
    return encode_move(from, to);
}

std::vector<std::string> words(const std::string& t) {
    std::istringstream in(t);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// One fixed case. depth_or_threshold is the depth for MAIN and QUIESCENCE and the threshold for
// PROBCUT.
struct EdgeCase {
    const char* name;
    const char* fen;
    OrdererKind kind;
    int depth_or_threshold;
    const char* hash;
    const char* killers;     // killer 0, killer 1, refutation ("-" for none)
    const char* recapture;   // square, or "-"
    const char* history;     // "e1d2=50": the history entry of the piece on e1 moving to d2
    const char* expected;    // the whole sequence; a final "..." checks a prefix only
};

// White has six legal moves here: two pawn pushes and four king steps.
constexpr const char* PAWN_KING = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
// Rxb1 and Rxd5 both lose the exchange; Rxb1 rates higher
constexpr const char* ROOK_BAD = "7k/8/4p3/3p4/8/8/p7/1n1R3K w - - 0 1";
// Both the pawn on e4 and the queen can take on d5.
constexpr const char* PROBCUT = "4k3/8/8/3p4/4P3/8/8/3QK3 w - - 0 1";
// The rook on e5 checks the king; the knight can capture it on e5 or block on e3.
constexpr const char* EVASION = "7k/8/8/4r3/2N5/8/8/4K3 w - - 0 1";
// The knight and the bishop each have one pawn capture, on b5 and h5.
constexpr const char* TIES = "7k/8/8/1p5p/8/2N2B2/8/K7 w - - 0 1";
// Ra8 is a quiet check; the king moves are the other quiet moves.
constexpr const char* QUIET_CHECK = "7k/8/8/8/8/8/8/R3K3 w - - 0 1";

constexpr OrdererKind MAIN = OrdererKind::MAIN;
constexpr OrdererKind QS = OrdererKind::QUIESCENCE;
constexpr OrdererKind PROBCUT_KIND = OrdererKind::PROBCUT;

// Each case gives the whole sequence handed out, so it pins the tie order, the order of deferred
// moves and the order the partition leaves, none of which the randomised test checks.
const EdgeCase EDGE_CASES[] = {
    // the hash move
    {"no hash move", PAWN_KING, MAIN, 1, "-", "- - -", "-", "", "e2e3 e2e4 e1d1 e1f1 e1d2 e1f2"},
    {"valid hash move first, never again", PAWN_KING, MAIN, 1, "e2e4", "- - -", "-", "",
     "e2e4 e2e3 e1d1 e1f1 e1d2 e1f2"},
    {"hash move from an empty square", PAWN_KING, MAIN, 1, "e3e4", "- - -", "-", "",
     "e2e3 e2e4 e1d1 e1f1 e1d2 e1f2"},
    {"garbage hash move", PAWN_KING, MAIN, 1, "0xBEEF", "- - -", "-", "", "e2e3 e2e4 e1d1 e1f1 e1d2 e1f2"},
    {"losing capture as hash move", ROOK_BAD, MAIN, 1, "d1b1", "- - -", "-", "",
     "d1b1 d1c1 d1e1 d1f1 d1g1 d1d2 d1d3 d1d4 h1g1 h1g2 h1h2 d1d5"},
    {"probcut: quiet hash move dropped, equal captures in generation order", PROBCUT, PROBCUT_KIND, 100,
     "e4e5", "- - -", "-", "", "e4d5 d1d5"},
    {"probcut: capture hash move above the threshold", PROBCUT, PROBCUT_KIND, 100, "d1d5", "- - -", "-", "",
     "d1d5 e4d5"},
    {"probcut: nothing above the threshold", PROBCUT, PROBCUT_KIND, 198, "d1d5", "- - -", "-", "", ""},
    // captures
    {"equal captures: the first generated first", TIES, MAIN, 1, "-", "- - -", "-", "", "c3b5 f3h5 ..."},
    {"losing captures after the quiets, in deferral order", ROOK_BAD, MAIN, 1, "-", "- - -", "-", "",
     "d1c1 d1e1 d1f1 d1g1 d1d2 d1d3 d1d4 h1g1 h1g2 h1h2 d1b1 d1d5"},
    // killers
    {"killers and refutation before the quiets, not repeated", ROOK_BAD, MAIN, 1, "-", "h1g2 d1d3 d1f1", "-", "",
     "h1g2 d1d3 d1f1 d1c1 d1e1 d1g1 d1d2 d1d4 h1g1 h1h2 d1b1 d1d5"},
    {"killer equal to the hash move, a capture, a move not pseudo-legal", ROOK_BAD, MAIN, 1, "d1e1",
     "d1e1 d1b1 d1a1", "-", "", "d1e1 d1c1 d1f1 d1g1 d1d2 d1d3 d1d4 h1g1 h1g2 h1h2 d1b1 d1d5"},
    {"refutation equal to a killer is not offered", ROOK_BAD, MAIN, 1, "-", "h1g2 d1d3 d1d3", "-", "",
     "h1g2 d1d3 d1c1 d1e1 d1f1 d1g1 d1d2 d1d4 h1g1 h1h2 d1b1 d1d5"},
    // quiet moves: [e2e3 0, e2e4 7, e1d1 -5, e1f1 0, e1d2 0, e1f2 9] partitions to
    // [e1f2, e2e4 | e1d1, e1f1, e1d2, e2e3]
    {"depth 2: non-positive quiets in partition order", PAWN_KING, MAIN, 2, "-", "- - -", "-",
     "e2e4=7 e1d1=-5 e1f2=9", "e1f2 e2e4 e1d1 e1f1 e1d2 e2e3"},
    {"depth 3: non-positive quiets sorted", PAWN_KING, MAIN, 3, "-", "- - -", "-", "e2e4=7 e1d1=-5 e1f2=9",
     "e1f2 e2e4 e1f1 e1d2 e2e3 e1d1"},
    // evasions: [e1d1 e1f1 e1d2 e1f2 Ne3 Nxe5]; the lazy pick swaps Nxe5 with e1d1
    {"evasions: captures, then quiet by history, then losing", EVASION, MAIN, 5, "-", "- - -", "-", "e1d2=50",
     "c4e5 e1d2 e1f1 e1f2 e1d1 c4e3"},
    {"evasions: valid hash move first", EVASION, MAIN, 5, "e1d1", "- - -", "-", "e1d2=50",
     "e1d1 c4e5 e1d2 e1f1 e1f2 c4e3"},
    {"evasions: a hash move that ignores the check", EVASION, MAIN, 5, "c4b6", "- - -", "-", "e1d2=50",
     "c4e5 e1d2 e1f1 e1f2 e1d1 c4e3"},
    {"quiescence in check: evasions at any depth", EVASION, QS, -7, "e1d1", "- - -", "e5", "",
     "e1d1 c4e5 e1f1 e1d2 e1f2 c4e3"},
    // quiescence
    {"quiescence depth 0: quiet hash move, captures, quiet checks", QUIET_CHECK, QS, 0, "e1d2", "- - -", "-", "",
     "e1d2 a1a8"},
    {"quiescence depth -1: no quiet checks", QUIET_CHECK, QS, -1, "-", "- - -", "-", "", ""},
    {"quiescence depth 0: captures unfiltered", ROOK_BAD, QS, 0, "h1g2", "- - -", "-", "", "h1g2 d1b1 d1d5"},
    {"quiescence depth -5: recaptures only, hash move dropped", ROOK_BAD, QS, -5, "d1d5", "- - -", "b1", "",
     "d1b1"},
    {"quiescence depth -5 without a recapture square", ROOK_BAD, QS, -5, "-", "- - -", "-", "", ""},
};

TEST(MoveOrderer, EdgeCases) {
    // pair_row is static and never written in this test, so it stays zero, while history is zeroed
    // again for each case.
    static PieceToHistory history;
    static PairHistoryRow pair_row;
    for (const EdgeCase& c : EDGE_CASES) {
        SCOPED_TRACE(c.name);
        Position pos = load(c.fen);
        std::memset(history, 0, sizeof history);
        for (const std::string& w : words(c.history)) {
            // The first four characters give the from and to squares; the number after "=" is
            // stored under the piece on the from square in the case's position.
            const Move m = raw_move(w.substr(0, 4));
            history[pos.piece_on(move_from(m))][move_to(m)] = std::stoi(w.substr(5));
        }
        const std::vector<std::string> k = words(c.killers);
        OrdererSetup s;
        s.kind = c.kind;
        s.hash = raw_move(c.hash);
        s.killers[0] = raw_move(k[0]);
        s.killers[1] = raw_move(k[1]);
        s.refutation = raw_move(k[2]);
        // ProbCut cases run at depth 0; threshold is set for every kind but only ProbCut reads it.
        s.depth = c.kind == PROBCUT_KIND ? 0 : c.depth_or_threshold;
        s.threshold = c.depth_or_threshold;
        s.recapture = std::string(c.recapture) == "-" ? NO_SQUARE : sq(c.recapture);

        std::string got;
        // Moves are joined with single spaces to match the form of the expected strings.
        for (const HandedOut& h : drain(pos, s, history, &pair_row))
            got.append(got.empty() ? 0 : 1, ' ').append(move_to_uci(h.move, false));
        std::string expected = c.expected;
        // A trailing "..." (with its space) is cut off, and got is cut to the same length, so only
        // the prefix is compared.
        if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
            expected.resize(expected.size() - 4);
            got.resize(std::min(got.size(), expected.size()));
        }
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
