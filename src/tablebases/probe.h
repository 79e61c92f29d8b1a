// Probing internals: the table probes, shared by the lookups and the tests.
#pragma once

#include <memory>

#include "tablebases/registry.h"
#include "tablebases/tablebases.h"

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
