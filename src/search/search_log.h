// The search log: one block of text per search of the main thread, when
// "Log File" names a file. Written for people; nothing reads it back. A name
// that cannot be opened as a regular file (a directory, a pipe, a missing
// folder) yields no log and one "info string" at the first search it fails;
// a write that fails later is not reported.
#pragma once

#include <string>

// After the time plan: opens the file named by the search's log file name
// for appending and writes the header, unless the name is blank or
// "<empty>". Main search thread only.
void open_search_log();
// After each completed iteration: the iteration line, when the log is open.
void write_search_log_line();
// After the search: the summary, then the file is closed.
void close_search_log();

// The main thread's iteration line without its line end: depth, score in
// pawns from White's side (or "#" and the mate count), time, nodes and the
// principal variation in standard algebraic notation.
std::string format_pv_line();
