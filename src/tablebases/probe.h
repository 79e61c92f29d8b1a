// Probing internals: the table probes, shared by the lookups, the root
// filters and the tests.
#pragma once

#include <memory>

#include "tablebases/registry.h"
#include "tablebases/tablebases.h"

// Inside lookup_dtz only: the DTZ file stores the other side to move.
constexpr ProbeStatus PROBE_OTHER_SIDE = -1;

// A failed probe: the status says so, and the value returned with it means
// nothing.
inline int fail_probe(ProbeStatus* status) {
    *status = PROBE_FAILED;
    return 0;
}

// The root score of a WdlScore, by WdlScore + 2.
inline constexpr int tb_wdl_values[5] = {-32636, -2, 0, 2, 32636};

// The DtzScore of a position reached by a zeroing move, by its WdlScore + 2.
inline constexpr int dtz_of_wdl[5] = {-1, -101, 0, 101, 1};

// The table side to probe and whether the position's colours are flipped
// to match the table's own.
struct TableOrientation {
    int side;
    bool flip;
};
TableOrientation orientation_of(const Position& pos, const TableHeader& header);

// The name's first colour for the position: Black when its material is the
// table's with colours swapped.
Color first_colour(const Position& pos, const TableHeader& header);

// The squares of pos in the index order of one stored side (side), with
// the colours flipped when flip is set. In the pawn form the leading pawn
// picks the file sub-table, returned in file. False when the position's
// pieces do not fill the table's slots exactly.
bool gather_squares(const Position& pos, const TableHeader& header, const SubTable* files, int side, bool flip,
                    Square* p, int& file);
uint64_t index_of(const TableHeader& header, Square* p, const SideEncoding& side);

// Maps and decodes the DTZ file of a registered signature, named for pos;
// null when it is missing or unusable (a damaged one is reported).
std::unique_ptr<DtzTable> load_dtz_table(const WdlTable& wdl, const Position& pos);

// The value stored for pos in its WDL table, before captures and en
// passant are resolved. Loads the table on first use. Bare kings are a
// draw without a table (status unchanged).
WdlScore probe_wdl_table(Position& pos, ProbeStatus* status);

// Captures (or evasions) searched with alpha-beta before the table is
// probed, so that a capture that reaches beta needs no probe.
WdlScore wdl_capture_search(Position& pos, WdlScore alpha, WdlScore beta, ProbeStatus* status);

// The distance stored for pos in its DTZ table, for a position whose result
// is wdl; status PROBE_OTHER_SIDE when the file stores the other side to
// move. Main search thread only (the DTZ cache).
DtzScore probe_dtz_table(Position& pos, WdlScore wdl, ProbeStatus* status);
